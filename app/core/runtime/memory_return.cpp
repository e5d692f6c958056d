#include "core/runtime/memory_return.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Long enough for a pipeline's threads to have ended after its stop.
constexpr int kMemoryReturnDelayMs = 3000;
}  // namespace

void MemoryReturn::soon() {
#if defined(__GLIBC__)
  static bool pending = false;
  if (pending || !QCoreApplication::instance()) return;
  pending = true;
  QTimer::singleShot(kMemoryReturnDelayMs, QCoreApplication::instance(), [] {
    pending = false;
    malloc_trim(0);
  });
#endif
}
