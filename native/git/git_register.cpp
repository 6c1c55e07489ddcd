/*
 * Adds each git command to the command table under its name, together with its argument names;
 * each lambda passes the arguments by position in that same order, so a[0] is always the path and
 * a[1] is the file or the message.
 */
#include "core/commands.h"
#include "git/git_commands.h"

namespace nodara {

void register_git_commands(CommandTable& table) {
  using namespace git;
  using A = const CommandArgs&;
  table.add({"git_get_changes", {"path"}, [](A a) { return git_get_changes(a[0]); }});
  table.add({"git_get_diff", {"path", "file"}, [](A a) { return git_get_diff(a[0], a[1]); }});
  table.add({"git_get_staged_diff", {"path"}, [](A a) { return git_get_staged_diff(a[0]); }});
  table.add({"git_stage_file", {"path", "file"}, [](A a) { return git_stage_file(a[0], a[1]); }});
  table.add({"git_unstage_file", {"path", "file"}, [](A a) { return git_unstage_file(a[0], a[1]); }});
  table.add({"git_discard_file", {"path", "file"}, [](A a) { return git_discard_file(a[0], a[1]); }});
  table.add({"git_commit", {"path", "message"}, [](A a) { return git_commit(a[0], a[1]); }});
  table.add({"git_push", {"path"}, [](A a) { return git_push(a[0]); }});
  table.add({"git_pull", {"path"}, [](A a) { return git_pull(a[0]); }});
  table.add({"git_fetch", {"path"}, [](A a) { return git_fetch(a[0]); }});
  table.add({"git_get_current_branch", {"path"}, [](A a) { return git_get_current_branch(a[0]); }});
  table.add({"git_get_sync_status", {"path"}, [](A a) { return git_get_sync_status(a[0]); }});
}

}  // namespace nodara
