#pragma once
// Clearing the user's temporary folder without touching what is not theirs to
// remove. Each system has its own rule; both skip whatever they cannot remove.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace nodara::platform {

struct TempSweep {
  std::uint64_t removed_files = 0;
  std::uint64_t freed_bytes = 0;
  // Files the rule allowed but the system refused to remove (in use, no right).
  std::uint64_t skipped_files = 0;
};

// Linux: this user's own regular files below `folder` last modified before
// `cutoff`. Links are never followed (nor removed), other file systems are not
// entered, and other users' files, sockets, pipes and devices stay.
// Windows: every file below `folder` and the subfolders left empty; files in
// use stay (`cutoff` is not used there).
TempSweep sweep_temp_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point cutoff);

}  // namespace nodara::platform
