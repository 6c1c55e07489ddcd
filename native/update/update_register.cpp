/*
 * Registers the async install_update_silent command, whose one downloadUrl argument goes to
 * update::install_update_silent.
 */
#include "core/commands.h"
#include "update/update_commands.h"

namespace nodara {

void register_update_commands(CommandTable& table) {
  table.add({"install_update_silent", {"downloadUrl"},
             [](const CommandArgs& a) { return update::install_update_silent(a[0]); }, /*async=*/true});
}

}  // namespace nodara
