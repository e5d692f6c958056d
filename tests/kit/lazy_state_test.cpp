/*
 * Checks that a LazyState makes its object on first use, keeps it until its holder goes and can be
 * a member while its type is only declared, and that AppRoot drops a slot's content on close().
 * The tests share the one AppRoot::current(), which owns the holder.
 */
#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Must stay a mere declaration: with the full type above KeptHolder, the test would no longer show
// that LazyState takes an incomplete one.
struct KeptCounter;

// A holder that names its state's type without seeing it, as a service's
// header does for a state of one of its files.
class KeptHolder {
public:
  explicit KeptHolder(AppRoot::Key) {}
  LazyState<KeptCounter> state;
};

struct KeptCounter {
  static inline int alive = 0;
  int n = 0;
  KeptCounter() { ++alive; }
  ~KeptCounter() { --alive; }
};

struct SlotStore {
  virtual ~SlotStore() = default;
  virtual QString name() const { return QStringLiteral("default"); }
};
struct FakeSlotStore final : SlotStore {
  QString name() const override { return QStringLiteral("fake"); }
};

}  // namespace

TEST(LazyStateTest, IsMadeOnFirstUseOnlyAndGoesWithItsHolder) {
  AppRoot& root = AppRoot::current();
  KeptHolder& holder = root.get<KeptHolder>();
  EXPECT_EQ(KeptCounter::alive, 0) << "made before anyone asked for it";
  holder.state.get().n = 7;
  // The maker's object would hold 0, so 7 means it was not used.
  EXPECT_EQ(holder.state.get([] { return KeptCounter(); }).n, 7) << "made again on a later use";
  EXPECT_EQ(KeptCounter::alive, 1);
  // Destroying the holder must run the state's destructor, though the type was incomplete where
  // the holder was declared.
  root.destroy<KeptHolder>();
  EXPECT_EQ(KeptCounter::alive, 0);
  EXPECT_EQ(root.get<KeptHolder>().state.get().n, 0) << "a new holder starts empty";
}

TEST(LazyStateTest, AMadeStateStartsFromWhatItsMakerGives) {
  LazyState<int> state;
  EXPECT_EQ(state.get([] { return 3; }), 3);
  EXPECT_EQ(state.get([] { return 4; }), 3) << "the maker runs once";
}

TEST(AppRootSlotTest, HoldsWhatFillsItUntilTheRootCloses) {
  AppRoot& root = AppRoot::current();
  EXPECT_EQ(root.slot<SlotStore>(), nullptr);
  root.slot<SlotStore>() = std::make_unique<FakeSlotStore>();
  EXPECT_EQ(root.slot<SlotStore>()->name(), "fake");
  root.close();
  EXPECT_EQ(root.slot<SlotStore>(), nullptr) << "a closed root keeps nothing";
}
