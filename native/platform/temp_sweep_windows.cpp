#include "platform/temp_sweep.h"

#include <system_error>

#include "platform/link_query.h"
#include "platform/remove_tree.h"

namespace nodara::platform {
namespace {

namespace fs = std::filesystem;

// Links and junctions are removed as links; their targets are never entered.
void sweep_folder(const fs::path& folder, TempSweep& result) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    std::error_code entry_ec;
    if (is_link(entry)) {
      fs::remove(entry, entry_ec);
      continue;
    }
    if (it->is_directory(entry_ec)) {
      sweep_folder(entry, result);
      fs::remove(entry, entry_ec);  // only when it is empty now
      continue;
    }
    const auto size = it->file_size(entry_ec);
    if (remove_file_force(entry)) {
      ++result.skipped_files;  // in use by a running program
    } else {
      ++result.removed_files;
      if (!entry_ec) result.freed_bytes += size;
    }
  }
}

}  // namespace

TempSweep sweep_temp_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point) {
  TempSweep result;
  sweep_folder(folder, result);
  return result;
}

}  // namespace nodara::platform
