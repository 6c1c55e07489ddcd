#pragma once
#include <filesystem>

namespace nodara::host {

// The per-user data folder: $XDG_DATA_HOME or ~/.local/share (Linux), %APPDATA% (Windows).
std::filesystem::path user_data_home();

}  // namespace nodara::host
