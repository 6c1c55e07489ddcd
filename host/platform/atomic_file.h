#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nodara::host {

// Replaces `target` with `content` so that a crash leaves either the old or the
// new file, never a mix: temp file in the same folder, flush to disk, rename.
// Returns the {reason} text on failure.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace nodara::host
