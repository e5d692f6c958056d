// The relocation table the loader read for a library goes from the process's
// resident memory, and reads the same afterwards; an address in no library
// lets nothing go.

#include "core/runtime/load_time_pages.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// How many of the pages from `start` on are mapped into the process.
int residentPages(const LoadTimePages::Pages& pages) {
  QFile map(QStringLiteral("/proc/self/pagemap"));
  if (!map.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return -1;
  const auto first = reinterpret_cast<std::uintptr_t>(pages.start) / 4096;
  const qint64 count = qint64(pages.bytes / 4096);
  if (!map.seek(qint64(first) * 8)) return -1;
  const QByteArray entries = map.read(count * 8);
  int resident = 0;
  for (qint64 i = 0; i < entries.size() / 8; ++i) {
    std::uint64_t entry = 0;
    std::memcpy(&entry, entries.constData() + i * 8, 8);
    if (entry >> 63) ++resident;
  }
  return resident;
}

TEST(LoadTimePages, TheTableOfALoadedLibraryLeavesResidentMemoryAndReadsTheSame) {
  // Qt's core library stands in for the app's: any library the loader
  // relocated has such a table.
  const void* inQt = reinterpret_cast<const void*>(&qVersion);
  const LoadTimePages::Pages pages = LoadTimePages::relocationTable(inQt);
  ASSERT_GT(pages.bytes, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages.start) % 4096, 0u);
  EXPECT_EQ(pages.bytes % 4096, 0u);
  const QByteArray before(static_cast<const char*>(pages.start), qsizetype(pages.bytes));  // reads them in
  ASSERT_EQ(residentPages(pages), int(pages.bytes / 4096));

  EXPECT_EQ(LoadTimePages::releaseRelocationTable(inQt), pages.bytes);
  EXPECT_EQ(residentPages(pages), 0);
  // Clean pages of the file: read again, they hold what they held.
  EXPECT_EQ(QByteArray(static_cast<const char*>(pages.start), qsizetype(pages.bytes)), before);
  EXPECT_STREQ(qVersion(), QT_VERSION_STR);
}

TEST(LoadTimePages, AnAddressInNoLibraryLetsNothingGo) {
  int onStack = 0;
  const auto onHeap = std::make_unique<char[]>(64);
  for (const void* address : {static_cast<const void*>(&onStack), static_cast<const void*>(onHeap.get())}) {
    EXPECT_EQ(LoadTimePages::relocationTable(address).bytes, 0u);
    EXPECT_EQ(LoadTimePages::releaseRelocationTable(address), 0u);
  }
}

}  // namespace
