#pragma once
// Paths that must be handed on exactly (into scripts, to other processes):
// refuse rather than replace what Unicode cannot represent.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs_path.h"

namespace nodara::platform {

// The path as UTF-8 text, or nothing when it cannot be represented as Unicode.
std::optional<std::string> path_to_utf8_exact(const std::filesystem::path& path);

}  // namespace nodara::platform
