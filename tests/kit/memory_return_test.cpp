#include "core/runtime/memory_return.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
qint64 ownKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const auto m = QRegularExpression(QStringLiteral(R"(RssAnon:\s*(\d+) kB)")).match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}
#endif

// A page goes and, just before the return it asked for runs, a call's card
// goes too: the card's memory is let go only after that return (its
// deletion comes on a later turn). It is given back all the same.
TEST(MemoryReturn, WhatIsLetGoJustAfterAReturnRanIsGivenBackByTheNext) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
  MemoryReturn::soon();
  QTest::qWait(2500);
  // Medium blocks, every other one kept: what is let go lies between
  // blocks still in use, as an animation's pictures lie between a page's
  // allocations, so the C library cannot hand it back by itself.
  constexpr int kBlocks = 1024;
  constexpr size_t kBlock = 64 * 1024;
  std::vector<void*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::malloc(kBlock));
    std::memset(blocks.back(), 1, kBlock);
  }
  MemoryReturn::soon();
  QTest::qWait(1000);  // the first return has run
  for (int i = 0; i < kBlocks; i += 2) std::free(blocks[i]);
  const qint64 freed = ownKiB();
  QTest::qWait(3000);
  const qint64 after = ownKiB();
  for (int i = 1; i < kBlocks; i += 2) std::free(blocks[i]);
  EXPECT_LT(after, freed - 16 * 1024) << "own memory " << freed << " KiB, 3 s later " << after << " KiB";
#else
  GTEST_SKIP() << "reads the C library's heap";
#endif
}

}  // namespace
