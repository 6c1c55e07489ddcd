#pragma once
// Questions about links that std::filesystem of MinGW cannot answer on
// Windows (it sees no links there): same answers on both systems.
#include <filesystem>
#include <system_error>

namespace nodara::platform {

// The path with every link resolved, as std::filesystem::weakly_canonical
// means it: the existing part resolved by the system, the rest appended.
std::filesystem::path resolved_path(const std::filesystem::path& path, std::error_code& ec);

// Whether the name itself is a link (symbolic link or junction), not followed.
bool is_link(const std::filesystem::path& path);

// Whether anything at all sits at the name, a dangling link included.
bool entry_exists(const std::filesystem::path& path);

}  // namespace nodara::platform
