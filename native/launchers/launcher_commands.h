#pragma once
// Opening a project in an IDE, a terminal, or with the system's default handler.
// They start the program and answer at once; none waits for it.
#include <string>

#include "core/command_result.h"

namespace nodara::launchers {

CommandResult open_in_ide(const std::string& path, const std::string& ide);
CommandResult open_in_terminal(const std::string& path);
CommandResult open_in_browser(const std::string& path);

}  // namespace nodara::launchers
