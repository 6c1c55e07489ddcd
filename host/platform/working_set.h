#pragma once
#include <cstddef>

namespace nodara::host {

// Gives back to the OS the file pages this process holds but has not changed: the relocation
// and symbol tables the loader read once, library code that only ran while starting, fonts and
// caches read once. The OS drops exactly these pages under memory pressure; doing it once start-up
// has settled keeps an idle app from holding them for nothing. A page used again is read back
// from the file cache on its next touch. Pages the process changed (relocated data, anything
// written) are never given back. Heap pages the allocator has freed but still holds go back too.
// Returns the bytes of file pages given back (some may still be held by other processes).
std::size_t release_unchanged_file_pages();

}  // namespace nodara::host
