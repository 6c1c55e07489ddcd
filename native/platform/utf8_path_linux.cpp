#include "platform/utf8_path.h"

#include "core/utf8.h"

namespace nodara::platform {

// Linux paths are byte strings; they count as Unicode when they are valid UTF-8.
std::optional<std::string> path_to_utf8_exact(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}

}  // namespace nodara::platform
