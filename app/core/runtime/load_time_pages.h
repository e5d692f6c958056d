#pragma once

#include <cstddef>

// What the dynamic loader reads once, while it maps a library, and never
// again. The app library's table of symbol relocations (every vtable slot
// that points into Qt, well over a megabyte) is read from the file when the
// library loads; its pages stay mapped into the process, counted in its
// resident memory for as long as it runs, though nothing reads them after.
namespace LoadTimePages {
struct Pages {
  const void* start = nullptr;
  std::size_t bytes = 0;
};
// The whole pages of the relocation table of the loaded library that holds
// `addressInLibrary`, where they lie in a read-only part of it (the pages at
// either end are shared with the data beside the table); none where the
// address is in no library, or off Linux.
Pages relocationTable(const void* addressInLibrary);
// Lets go of those pages: they are clean pages of the file, so a later read
// (there is none) would simply read them in again. Returns the bytes let go.
std::size_t releaseRelocationTable(const void* addressInLibrary);
}  // namespace LoadTimePages
