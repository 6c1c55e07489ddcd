#pragma once
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

namespace nodara::platform {

// The user's temporary folder as the OS reports it (Linux: $TMPDIR, else /tmp).
std::filesystem::path temp_folder();

// The user's home folder (Linux: $HOME, else the password database; Windows:
// %USERPROFILE%), or nothing when the system names none.
std::optional<std::filesystem::path> home_folder();

// Full path of the running executable.
std::variant<std::filesystem::path, std::error_code> current_executable_path();

}  // namespace nodara::platform
