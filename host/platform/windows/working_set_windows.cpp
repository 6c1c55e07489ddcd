#include "platform/working_set.h"

#include <windows.h>
#include <psapi.h>

namespace nodara::host {

// Windows never loses a page it trims from a working set (a changed page goes to the page file
// first), so every mapped file and image region can be offered. VirtualUnlock on pages that are
// not locked takes them out of the working set; they stay on the standby list and come back on
// their next touch as a soft fault.
std::size_t release_unchanged_file_pages() {
  PROCESS_MEMORY_COUNTERS before{};
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  MEMORY_BASIC_INFORMATION region{};
  for (auto* at = static_cast<char*>(nullptr); VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
    const DWORD readable = PAGE_READONLY | PAGE_EXECUTE_READ;
    if (region.State == MEM_COMMIT && (region.Type == MEM_IMAGE || region.Type == MEM_MAPPED) &&
        (region.Protect & readable) != 0 && (region.Protect & PAGE_GUARD) == 0)
      VirtualUnlock(region.BaseAddress, region.RegionSize);
  }
  PROCESS_MEMORY_COUNTERS after{};
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  return before.WorkingSetSize > after.WorkingSetSize ? before.WorkingSetSize - after.WorkingSetSize : 0;
}

}  // namespace nodara::host
