/*
 * Two runner commands. find_programs splits a comma-separated list, checks that each name is a
 * bare program name, and answers with those found on PATH in the order given. clean_temp_files
 * sweeps the temp folder of entries older than 24 hours and reports the folder and the sweep's
 * counts.
 */
#include <chrono>

#include "platform/fs_path.h"
#include "platform/launch.h"
#include "platform/system_paths.h"
#include "platform/temp_sweep.h"
#include "runner/runner_commands.h"

namespace nodara::runner {

namespace {

// A bare program name as PATH lookup takes it: nothing that could name a folder or an option.
bool is_program_name(const std::string& name) {
  // Empty names, names over 64 characters and names starting with '-' or '.' are refused before
  // the character check.
  if (name.empty() || name.size() > 64 || name.front() == '-' || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CommandResult find_programs(const std::string& names) {
  Json found = Json::array();
  // Only a wholly empty list is allowed to be empty. "a,,b" yields an empty middle name, which is
  // refused.
  if (names.empty()) return CommandResult::value(found);
  std::string::size_type start = 0;
  for (;;) {
    const auto end = names.find(',', start);
    const std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The first bad name fails the whole call, and names already found are not returned.
    if (!is_program_name(name)) return CommandResult::error("Invalid program name: '" + name + "'");
    if (platform::program_on_path(name)) found.push_back(name);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return CommandResult::value(found);
}

CommandResult clean_temp_files() {
  using namespace std::chrono;
  const auto folder = platform::temp_folder();
  // The cutoff is now minus 24 hours: a file last changed 2 hours ago is kept and one from 48
  // hours ago is a candidate.
  const auto swept = platform::sweep_temp_folder(folder, system_clock::now() - hours(24));
  return CommandResult::value(Json{{"folder", platform::path_to_utf8(folder)},
                                   {"removed_files", swept.removed_files},
                                   {"freed_bytes", swept.freed_bytes},
                                   {"skipped_files", swept.skipped_files}});
}

}  // namespace nodara::runner
