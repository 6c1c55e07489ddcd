#pragma once
// The small script that installs a downloaded update after the application
// has ended, then starts it again.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"

namespace nodara::platform {

// Windows: "NodaraUpdate-Setup.exe". Linux: ".deb" packages keep their kind, anything else is an AppImage.
std::string installer_file_name(const std::string& download_url);

// "nodara_updater.bat" on Windows, "nodara_updater.sh" on Linux.
std::string updater_script_name();

// The script's whole content; both paths are UTF-8 text.
std::string updater_script_text(const std::string& installer, const std::string& exe);

// Starts the script without a window and without waiting for it.
std::optional<ProcessError> start_updater_script(const std::filesystem::path& script);

}  // namespace nodara::platform
