/*
 * Adds the three launcher commands to the table with their argument names; each lambda passes its
 * arguments to the launcher in the order listed.
 */
#include "core/commands.h"
#include "launchers/launcher_commands.h"

namespace nodara {

void register_launcher_commands(CommandTable& table) {
  using namespace launchers;
  using A = const CommandArgs&;
  table.add({"open_in_ide", {"path", "ide"}, [](A a) { return open_in_ide(a[0], a[1]); }});
  table.add({"open_in_terminal", {"path"}, [](A a) { return open_in_terminal(a[0]); }});
  table.add({"open_in_browser", {"path"}, [](A a) { return open_in_browser(a[0]); }});
}

}  // namespace nodara
