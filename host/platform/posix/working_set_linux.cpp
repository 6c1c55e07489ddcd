#include "platform/working_set.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace nodara::host {
namespace {

// /proc/self/pagemap: one 64-bit entry per page. Bit 63: in memory. Bit 61: a page of the file
// itself (clear once the page was copied on write, e.g. relocated by the loader).
constexpr std::uint64_t kPresent = 1ull << 63;
constexpr std::uint64_t kFilePage = 1ull << 61;

bool unchanged_in_memory(std::uint64_t entry) { return (entry & (kPresent | kFilePage)) == (kPresent | kFilePage); }

struct Mapping {
  std::uintptr_t start = 0, end = 0;
  bool candidate = false;
};

// Private, read-only mappings of ordinary files. Writable ones are left alone: a thread may be
// changing a page between our look at it and its release. Shared mappings belong to others too;
// devices and memfds are not files a page is read back from, and a file deleted or replaced
// since (an upgraded library) is left as it is.
Mapping parse_maps_line(const char* line) {
  Mapping m;
  unsigned long start = 0, end = 0;
  char perms[5] = {};
  int path_at = 0;
  if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &path_at) < 3) return m;
  m.start = start;
  m.end = end;
  std::string_view path = path_at > 0 ? std::string_view(line + path_at) : std::string_view{};
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
  const bool read_only_private = perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p';
  const bool ordinary_file = path.starts_with('/') && !path.starts_with("/dev/") && !path.starts_with("/memfd:") &&
                             !path.ends_with(" (deleted)");
  m.candidate = read_only_private && ordinary_file;
  return m;
}

std::vector<Mapping> candidate_mappings() {
  std::vector<Mapping> found;
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return found;
  char* line = nullptr;
  std::size_t capacity = 0;
  while (getline(&line, &capacity, maps) > 0) {
    Mapping m = parse_maps_line(line);
    if (m.candidate && m.end > m.start) found.push_back(m);
  }
  std::free(line);
  std::fclose(maps);
  return found;
}

}  // namespace

std::size_t release_unchanged_file_pages() {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return 0;
  std::size_t released = 0;
  std::vector<std::uint64_t> entries;
  for (const Mapping& m : candidate_mappings()) {
    const std::size_t count = (m.end - m.start) / page;
    entries.resize(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(std::uint64_t));
    const auto at = static_cast<off_t>(m.start / page * sizeof(std::uint64_t));
    if (pread(pagemap, entries.data(), static_cast<std::size_t>(bytes), at) != bytes) continue;
    // Runs of unchanged file pages in memory, one madvise each.
    for (std::size_t i = 0; i < count;) {
      if (!unchanged_in_memory(entries[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < count && unchanged_in_memory(entries[j])) ++j;
      // For a private mapping's unchanged pages this only drops the process's hold on them;
      // the file's contents stay what the next touch sees.
      if (madvise(reinterpret_cast<void*>(m.start + i * page), (j - i) * page, MADV_DONTNEED) == 0)
        released += (j - i) * page;
      i = j;
    }
  }
  close(pagemap);
  // Heap pages freed during start-up but still held by the allocator.
  malloc_trim(0);
  return released;
}

}  // namespace nodara::host
