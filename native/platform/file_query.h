#pragma once
#include <filesystem>
#include <system_error>

namespace nodara::platform {

// Whether the file system answers a metadata query for the path (links followed).
inline bool metadata_readable(const std::filesystem::path& p) {
  std::error_code ec;
  const auto st = std::filesystem::status(p, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

}  // namespace nodara::platform
