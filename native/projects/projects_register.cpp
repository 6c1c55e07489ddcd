/*
 * Registers the three project commands, each with its argument names. Values reach the handler by
 * position, so repoUrl is a[0] and basePath is a[1].
 */
#include "core/commands.h"
#include "projects/project_commands.h"

namespace nodara {

void register_project_commands(CommandTable& table) {
  using namespace projects;
  using A = const CommandArgs&;
  table.add({"clone_repo", {"repoUrl", "basePath"}, [](A a) { return clone_repo(a[0], a[1]); }});
  table.add({"get_git_remote", {"path"}, [](A a) { return get_git_remote(a[0]); }});
  table.add({"delete_project_folder", {"path"}, [](A a) { return delete_project_folder(a[0]); }});
}

}  // namespace nodara
