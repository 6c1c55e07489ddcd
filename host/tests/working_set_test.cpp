/*
 * Tests release_unchanged_file_pages, which drops from memory those pages of read-only private
 * file mappings that still match the file, so they are read from the file again on their next use.
 * FilePages writes an eight-page file, maps it privately and reads every page so all of them are
 * in memory; in_memory reads the process's pagemap entry to tell whether a page is present. The
 * tests check that unchanged read-only pages leave memory and read back correctly, that pages
 * written before the mapping turned read-only stay in memory, and that writable mappings are not
 * touched.
 */
#include "platform/working_set.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace nodara::host {
namespace {

namespace fs = std::filesystem;

// The system page size, used for file layout, mapping length and pagemap offsets.
const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
constexpr std::size_t kPages = 8;

bool in_memory(const void* address) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  std::uint64_t entry = 0;
  // pagemap holds one 8-byte entry per virtual page, so the entry for an address sits at its page
  // number times 8: with 4096-byte pages, address 0x10000 is page 16 at offset 128.
  const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / kPage * sizeof entry);
  const bool read = pread(pagemap, &entry, sizeof entry, at) == sizeof entry;
  close(pagemap);
  // Bit 63 of an entry is the page-present flag; a failed open or read counts as not in memory.
  return read && (entry >> 63) != 0;
}

// A file of kPages pages, page i filled with the letter 'a' + i, mapped privately.
class FilePages : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("nodara-working-set-" + std::to_string(getpid()));
    std::ofstream out(path_, std::ios::binary);
    // Page i is filled with the letter 'a' + i, so any byte shows which page it came from.
    for (std::size_t i = 0; i < kPages; ++i) out << std::string(kPage, static_cast<char>('a' + i));
  }
  void TearDown() override {
    // Unmaps only when map() was called.
    if (map_) munmap(map_, kPages * kPage);
    fs::remove(path_);
  }
  char* map(int protection) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    map_ = static_cast<char*>(mmap(nullptr, kPages * kPage, protection, MAP_PRIVATE, fd, 0));
    close(fd);
    EXPECT_NE(map_, MAP_FAILED);
    // The volatile sum forces a real read of each page, bringing every page into memory.
    volatile char sum = 0;
    for (std::size_t i = 0; i < kPages; ++i) sum = static_cast<char>(sum + map_[i * kPage]);
    return map_;
  }
  char* map_ = nullptr;
  fs::path path_;
};

TEST_F(FilePages, UnchangedPagesOfAReadOnlyMappingAreGivenBackAndReadAgainUnchanged) {
  char* pages = map(PROT_READ);
  ASSERT_TRUE(in_memory(pages));
  // The count returned must cover at least the eight pages of this mapping.
  EXPECT_GE(release_unchanged_file_pages(), kPages * kPage);
  for (std::size_t i = 0; i < kPages; ++i) EXPECT_FALSE(in_memory(pages + i * kPage)) << "page " << i;
  // Each page reads back its own letter at offset 7, now reloaded from the file.
  for (std::size_t i = 0; i < kPages; ++i) EXPECT_EQ(pages[i * kPage + 7], 'a' + static_cast<int>(i));
}

// The loader writes relocations into a private mapping and then makes it read-only: those pages
// exist only in memory, and giving them back would bring the file's bytes back in their place.
TEST_F(FilePages, PagesChangedBeforeTheMappingTurnedReadOnlyAreKept) {
  char* pages = map(PROT_READ | PROT_WRITE);
  // Writing page 2 while the mapping is writable gives it a private copy that differs from the
  // file.
  std::memset(pages + 2 * kPage, 'Z', kPage);
  ASSERT_EQ(mprotect(pages, kPages * kPage, PROT_READ), 0);
  release_unchanged_file_pages();
  EXPECT_TRUE(in_memory(pages + 2 * kPage));
  EXPECT_EQ(pages[2 * kPage + 100], 'Z');
  // Page 3 was never written, so it is released and reads back from the file.
  EXPECT_FALSE(in_memory(pages + 3 * kPage));
  EXPECT_EQ(pages[3 * kPage + 100], 'd');
}

TEST_F(FilePages, AWritableMappingIsLeftAlone) {
  char* pages = map(PROT_READ | PROT_WRITE);
  // The mapping is still writable, so no page is released even though none was written.
  release_unchanged_file_pages();
  for (std::size_t i = 0; i < kPages; ++i) EXPECT_TRUE(in_memory(pages + i * kPage)) << "page " << i;
}

}  // namespace
}  // namespace nodara::host
