/*
 * Finds files below an absolute folder whose names match a wildcard pattern. After checking the
 * pattern, the path and the root's listing, search walks the tree depth first, adding a folder's
 * matches before descending into its subfolders. name_matches compares case-insensitively where
 * the platform's paths are.
 */
#include <algorithm>
#include <cctype>

#include "platform/directory_listing.h"
#include "platform/fs_path.h"
#include "runner/runner_commands.h"

namespace nodara::runner {
namespace {

namespace fs = std::filesystem;

bool same_char(char a, char b) {
  // Each byte is folded on its own with std::tolower.
  if constexpr (platform::kCaseInsensitivePaths) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  }
  return a == b;
}

// Collects matches depth first; folders that cannot be listed are skipped.
void search(const fs::path& folder, std::string_view pattern, Json& found) {
  auto listing = platform::list_directory(folder);
  if (!std::holds_alternative<std::vector<platform::DirectoryEntry>>(listing)) return;
  auto entries = std::get<std::vector<platform::DirectoryEntry>>(std::move(listing));
  // Names sort by char value, so B.txt comes before a.txt.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : entries) {
    // Only Kind::Other entries are reported as matches; Directory entries are searched instead.
    if (entry.kind == platform::DirectoryEntry::Kind::Other && name_matches(entry.name, pattern))
      found.push_back(platform::path_to_utf8(folder / platform::path_from_utf8(entry.name)));
  }
  for (const auto& entry : entries) {
    if (entry.kind == platform::DirectoryEntry::Kind::Directory) search(folder / platform::path_from_utf8(entry.name), pattern, found);
  }
}

}  // namespace

bool name_matches(std::string_view name, std::string_view pattern) {
  // Iterative wildcard match with one backtrack point: linear in practice, no recursion.
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same_char(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch after a star, the star takes one more character and matching resumes after
      // it. For *.c against a.b.c, the star ends up covering a.b.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

CommandResult find_files_by_pattern(const std::string& path, const std::string& pattern) {
  // A pattern must be a single name, because separators or a NUL byte would reach beyond one name.
  if (pattern.empty() || pattern.find_first_of("/\\") != std::string::npos || pattern.find('\0') != std::string::npos)
    return CommandResult::error("Pattern must be a file name (with * and ? wildcards), without folders");
  if (!platform::usable_as_path(path) || !platform::path_from_utf8(path).is_absolute())
    return CommandResult::error("Cannot search '" + path + "': the path must be absolute");
  const fs::path root = platform::path_from_utf8(path);
  auto listing = platform::list_directory(root);
  // Only a failure to list the root is reported; search skips deeper folders that cannot be
  // listed.
  if (auto* reason = std::get_if<std::string>(&listing)) return CommandResult::error("Cannot search '" + path + "': " + *reason);
  Json found = Json::array();
  search(root, pattern, found);
  return CommandResult::value(std::move(found));
}

}  // namespace nodara::runner
