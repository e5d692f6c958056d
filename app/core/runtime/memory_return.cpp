#include "core/runtime/memory_return.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Long enough for a pipeline's threads to have ended after its stop.
constexpr int kMemoryReturnDelayMs = 3000;
#if defined(__GLIBC__)
constexpr int kSharedArenas = 4;
constexpr int kOwnMappingBytes = 1 << 20;
#endif
}  // namespace

void MemoryReturn::setUpAllocator() {
#if defined(__GLIBC__)
  // The C library gives each thread that allocates an arena of its own, up
  // to eight per core, and keeps them: every call and every page that plays
  // video starts and ends streaming threads, and each arena keeps the free
  // end of its heap (which malloc_trim leaves to all but the first), a
  // dozen megabytes more after each call. A few shared arenas hold the same
  // work.
  mallopt(M_ARENA_MAX, kSharedArenas);
  // A block of a megabyte or more (a video frame, a decoder's buffer) is
  // mapped on its own and unmapped when freed. Left to itself the library
  // raises this bound after the first such free, and a page of streams
  // then fills the heaps with frames whose pages stay pinned by the small
  // allocations made between them, long after the page closed.
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

void MemoryReturn::soon() {
#if defined(__GLIBC__)
  // At most one return waits. Work that lets go while one waits (a call's
  // card and tone going just as the return after a page runs) is given
  // back by one more, a little after it.
  static bool pending = false;
  static bool again = false;
  if (!QCoreApplication::instance()) return;
  if (pending) {
    again = true;
    return;
  }
  pending = true;
  QTimer::singleShot(kMemoryReturnDelayMs, QCoreApplication::instance(), [] {
    pending = false;
    malloc_trim(0);
    if (std::exchange(again, false)) soon();
  });
#endif
}
