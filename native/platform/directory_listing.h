#pragma once
// Direct entries of one folder, with each entry's own type (links are not followed).
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace nodara::platform {

struct DirectoryEntry {
  // Link: a symbolic link, or on Windows any name-surrogate reparse point (junctions too).
  // Unknown: the entry's type could not be read.
  enum class Kind { Directory, Link, Other, Unknown };
  std::string name;  // UTF-8; undecodable names carry U+FFFD
  Kind kind;
};

// The entries in the order the file system delivers them ("." and ".." left out),
// or the {reason} when the folder cannot be opened.
std::variant<std::vector<DirectoryEntry>, std::string> list_directory(const std::filesystem::path& folder);

}  // namespace nodara::platform
