/*
 * Adds the six runner commands to the command table. Each entry lists its argument keys, and the
 * values reach the runner function as a[0], a[1] in that same order.
 */
#include "core/commands.h"
#include "runner/runner_commands.h"

namespace nodara {

void register_runner_commands(CommandTable& table) {
  using namespace runner;
  using A = const CommandArgs&;
  table.add({"find_files_by_pattern", {"path", "pattern"}, [](A a) { return find_files_by_pattern(a[0], a[1]); }});
  table.add({"find_project_processes", {"path"}, [](A a) { return find_project_processes(a[0]); }});
  table.add({"end_project_processes", {"path"}, [](A a) { return end_project_processes(a[0]); }});
  table.add({"ensure_ssh_key", {}, [](A) { return ensure_ssh_key(); }});
  table.add({"find_programs", {"names"}, [](A a) { return find_programs(a[0]); }});
  table.add({"clean_temp_files", {}, [](A) { return clean_temp_files(); }});
}

}  // namespace nodara
