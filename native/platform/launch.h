#pragma once
// Starting outside programs for the user: IDEs, a terminal, the default handler.
// Nothing here waits for the started program.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace nodara::platform {

// Windows: "cmd /c where NAME" exits 0. Linux: NAME is found on PATH.
bool program_on_path(const std::string& name);

// Opens the folder with a program found on PATH. Windows: "cmd /c NAME PATH".
std::optional<ProcessError> launch_program_on_path(const std::string& name, const std::string& folder);

// Starts an installed program file with the folder as its one argument
// (Windows runs a ".cmd" file through the command interpreter).
std::optional<ProcessError> launch_program_file(const std::filesystem::path& program, const std::string& folder);

// A new console window in the folder. Windows: "cmd /c start "" /D FOLDER cmd";
// Linux: x-terminal-emulator, then $TERMINAL, with the folder as working directory.
std::optional<ProcessError> open_terminal(const std::string& folder);

// A web address, folder or file with its default handler. Windows: "cmd /c start "" TARGET"; Linux: xdg-open.
std::optional<ProcessError> open_with_default_handler(const std::string& target);

enum class IdeFamily { Antigravity2, AntigravityIde };

// The usual install locations of an IDE family, in the order they are tried.
std::vector<std::filesystem::path> ide_install_candidates(IdeFamily family);

}  // namespace nodara::platform
