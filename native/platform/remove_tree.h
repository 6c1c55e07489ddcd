#pragma once
// Deletion that never leaves the tree it was given: links and junctions inside
// are removed as links, their targets stay. Read-only entries are removed too.
#include <filesystem>
#include <system_error>

namespace nodara::platform {

// Removes the folder (or file) and everything below it, depth first; stops at
// the first failure, keeping what was already removed. A missing path is an error.
std::error_code remove_tree(const std::filesystem::path& root);

// Removes one file even when it is marked read-only.
std::error_code remove_file_force(const std::filesystem::path& file);

}  // namespace nodara::platform
