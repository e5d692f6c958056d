// Only the newest read of a kind may store its answer; other kinds are not
// touched, and clearing makes every running read stale.

#include "core/runtime/latest_read.h"

#include <gtest/gtest.h>

namespace {

enum class Read { rows, detail };

TEST(LatestRead, NewestOfEachKindWinsAndClearDropsAll) {
  LatestRead reads;
  const LatestRead::Ticket first = reads.start(Read::rows);
  const LatestRead::Ticket detail = reads.start(Read::detail);
  EXPECT_TRUE(reads.isLatest(first));
  const LatestRead::Ticket second = reads.start(Read::rows);
  EXPECT_FALSE(reads.isLatest(first)) << "an older read of the same kind is stale";
  EXPECT_TRUE(reads.isLatest(second));
  EXPECT_TRUE(reads.isLatest(detail)) << "another kind is not touched";

  reads.clear();
  EXPECT_FALSE(reads.isLatest(second));
  EXPECT_FALSE(reads.isLatest(detail));
  // A ticket from before the clear never matches a new read's generation.
  const LatestRead::Ticket fresh = reads.start(Read::rows);
  EXPECT_TRUE(reads.isLatest(fresh));
  EXPECT_FALSE(reads.isLatest(first));
  EXPECT_EQ(fresh.generation, first.generation) << "generations restart, the clear's epoch tells them apart";
}

}  // namespace
