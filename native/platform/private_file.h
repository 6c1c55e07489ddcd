#pragma once
// Files the updater writes and later runs live in a temporary folder that, on
// Linux, other users share: they are created afresh, owned and writable by us
// only, and never opened through a link someone else planted.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

namespace nodara::platform {

// Replaces any file of that name with a new, empty one opened for writing ("wb").
std::variant<std::FILE*, std::error_code> create_private_file(const std::filesystem::path& file);

}  // namespace nodara::platform
