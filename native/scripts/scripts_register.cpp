/*
 * Registers the script and tasks-file commands in the command table. Each entry pairs a command
 * name and its argument names with a lambda that hands the arguments positionally to the matching
 * scripts function, so a[0] is the first listed name, a[1] the second, and so on.
 */
#include "core/commands.h"
#include "scripts/script_commands.h"

namespace nodara {

void register_script_commands(CommandTable& table) {
  using namespace scripts;
  using A = const CommandArgs&;
  table.add({"list_script_files", {"path"}, [](A a) { return list_script_files(a[0]); }});
  table.add({"read_script_file", {"projectPath", "scriptPath"}, [](A a) { return read_script_file(a[0], a[1]); }});
  table.add({"create_script_file", {"path", "filename", "content"},
             [](A a) { return create_script_file(a[0], a[1], a[2]); }});
  table.add({"delete_script_file", {"projectPath", "scriptPath"}, [](A a) { return delete_script_file(a[0], a[1]); }});
  table.add({"read_absolute_file", {"path"}, [](A a) { return read_absolute_file(a[0]); }});
  table.add({"read_tasks_json", {"path"}, [](A a) { return read_tasks_json(a[0]); }});
  table.add({"write_tasks_json", {"path", "content"}, [](A a) { return write_tasks_json(a[0], a[1]); }});
}

}  // namespace nodara
