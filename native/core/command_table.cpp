#include "core/commands.h"

namespace nodara {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    // Table order. A module's call is added here when its handlers land.
    register_workspace_commands(t);
    return t;
  }();
  return table;
}

}  // namespace nodara
