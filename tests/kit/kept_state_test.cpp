/*
 * Checks that a KeptState makes its content on first use, keeps it as long as its holder and
 * refuses another type, and that an AppRoot slot is emptied by close(). The tests share the one
 * AppRoot::current().
 */
#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

struct KeptCounter {
  // Counts live objects. A copy would not be counted but its end would, so the count holds only
  // while states are built in place.
  static inline int alive = 0;
  int n = 0;
  KeptCounter() { ++alive; }
  ~KeptCounter() { --alive; }
};

class KeptHolder {
public:
  explicit KeptHolder(AppRoot::Key) {}
  KeptState state;
};

struct SlotStore {
  virtual ~SlotStore() = default;
  virtual QString name() const { return QStringLiteral("default"); }
};
struct FakeSlotStore final : SlotStore {
  QString name() const override { return QStringLiteral("fake"); }
};

}  // namespace

TEST(KeptStateTest, IsMadeOnFirstUseOnlyAndGoesWithItsHolder) {
  AppRoot& root = AppRoot::current();
  KeptHolder& holder = root.get<KeptHolder>();
  EXPECT_EQ(KeptCounter::alive, 0) << "made before anyone asked for it";
  holder.state.get<KeptCounter>().n = 7;
  // This maker would give n = 0, so 7 shows that the first object was kept.
  EXPECT_EQ(holder.state.get<KeptCounter>([] { return KeptCounter(); }).n, 7) << "made again on a later use";
  EXPECT_EQ(KeptCounter::alive, 1);
  root.destroy<KeptHolder>();
  EXPECT_EQ(KeptCounter::alive, 0);
  EXPECT_EQ(root.get<KeptHolder>().state.get<KeptCounter>().n, 0) << "a new holder starts empty";
}

TEST(KeptStateTest, AskedForAsAnotherTypeThrows) {
  KeptState state;
  state.get<int>([] { return 3; });
  EXPECT_THROW(state.get<QString>(), std::logic_error);
  EXPECT_EQ(state.get<int>(), 3);
}

TEST(AppRootSlotTest, HoldsWhatFillsItUntilTheRootCloses) {
  AppRoot& root = AppRoot::current();
  EXPECT_EQ(root.slot<SlotStore>(), nullptr);
  // slot() gives a reference to the owning pointer, so assigning to it fills the slot.
  root.slot<SlotStore>() = std::make_unique<FakeSlotStore>();
  EXPECT_EQ(root.slot<SlotStore>()->name(), "fake");
  root.close();
  EXPECT_EQ(root.slot<SlotStore>(), nullptr) << "a closed root keeps nothing";
}
