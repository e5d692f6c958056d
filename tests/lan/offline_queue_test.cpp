// The offline queue: one item per socket, replay in order, kept across a
// restart, and nothing lost to a replay that runs meanwhile.

#include "lan_world.h"
#include "unwritable_store.h"

#include "core/runtime/async.h"
#include "core/services/lan/device_control.h"
#include "core/services/lan/offline_queue.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/preferences.h"
#include "support/numbers_without_integer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>
#include <memory>
#include <stdexcept>

class OfflineQueueTest : public LanWorld {
protected:

  OfflineQueue& queue() { return OfflineQueue::instance(); }
  void enqueue(const QString& device, const QString& socket, bool on, qint64 ts) {
    ASSERT_TRUE(runTask(queue().enqueueToggle(device, socket, on, ts)));
  }
  QList<QueuedToggle> items() { return runTask(queue().items()).value_or(QList<QueuedToggle>{}); }
  static QStringList keys(const QList<QueuedToggle>& list) {
    QStringList out;
    for (const auto& i : list) out << i.key();
    return out;
  }
};

TEST_F(OfflineQueueTest, ANewerCommandForTheSameSocketReplacesTheOlderAtTheEnd) {
  enqueue("d1", "1", true, 100);
  enqueue("d1", "2", true, 101);
  enqueue("d1", "1", false, 102);
  const auto list = items();
  // The newer d1|1 does not take the older one's place: that item goes and the new one is
  // appended, so d1|2 moves to the front.
  EXPECT_EQ(keys(list), (QStringList{"d1|2", "d1|1"}));
  EXPECT_EQ(list.last(), (QueuedToggle{"d1", "1", false, 102}));
}

TEST_F(OfflineQueueTest, ReplaySendsInOrderAndKeepsWhatDidNotGoThrough) {
  enqueue("d1", "1", true, 1);
  enqueue("d2", "1", true, 2);
  enqueue("d3", "1", true, 3);
  enqueue("d4", "1", true, 4);
  QStringList sentOrder;
  const auto sent = runTask(DeviceControl::instance().syncQueue([&](QueuedToggle item) -> QCoro::Task<bool> {
    sentOrder << item.deviceId;
    // This throws from a plain lambda, before any task exists, so the replay has to guard the call
    // itself as well as the awaited send. d3 shows the other failure, an answer of false.
    if (item.deviceId == "d2") throw std::runtime_error("publish failed");
    return [](bool ok) -> QCoro::Task<bool> { co_return ok; }(item.deviceId != "d3");
  }));
  // d1 and d4 count as sent; d2 and d3 stay, in their old order, and the replay went on past both.
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(sentOrder, (QStringList{"d1", "d2", "d3", "d4"}));
  EXPECT_EQ(keys(items()), (QStringList{"d2|1", "d3|1"}));
  EXPECT_EQ(runTask(queue().flush([](QueuedToggle) -> QCoro::Task<bool> { co_return true; })), 2);
  EXPECT_EQ(runTask(queue().length()), 0);
}

TEST_F(OfflineQueueTest, SurvivesARestartAndBelongsToItsUser) {
  enqueue("d1", "1", true, 10);
  // A restart: the preferences are read again from their file.
  Preferences::setInstance(std::make_unique<Preferences>(prefsPath()));
  EXPECT_EQ(items(), (QList<QueuedToggle>{{"d1", "1", true, 10}}));

  // The same preferences now serve u2, and u1's item is found again after the switch back, so
  // items are kept by user and not dropped at sign-in.
  signIn("u2", "access-2");
  EXPECT_TRUE(items().isEmpty()) << "another account sees u1's commands";
  signIn("u1");
  EXPECT_EQ(items().size(), 1);
}

TEST_F(OfflineQueueTest, ACommandQueuedDuringAReplayIsKept) {
  enqueue("d1", "1", true, 1);
  enqueue("d2", "1", true, 2);
  // Holds the send of d1 open until the test completes it, so the two commands below arrive in the
  // middle of a replay.
  Completer<bool> firstSend;
  auto replay = start(queue().flush([&](QueuedToggle item) -> QCoro::Task<bool> {
    if (item.deviceId == "d1") return [](Completer<bool> c) -> QCoro::Task<bool> { co_return co_await c.future(); }(firstSend);
    return []() -> QCoro::Task<bool> { co_return false; }();
  }));
  auto late = startVoid(queue().enqueueToggle("d9", "4", true, 3));
  auto sameSocket = startVoid(queue().enqueueToggle("d2", "1", false, 4));
  QTest::qWait(20);
  EXPECT_FALSE(late.done()) << "the queue changed under a running replay";
  firstSend.complete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return replay.done() && late.done() && sameSocket.done(); }, 3000));
  EXPECT_EQ(replay.value(), 1);
  // The replay ends with d1 sent and d2 kept. Then d9 is appended, and the newer command for d2
  // replaces the kept one at the end, giving d9, then d2 with time 4.
  EXPECT_EQ(items(), (QList<QueuedToggle>{{"d9", "4", true, 3}, {"d2", "1", false, 4}}));
}

TEST_F(OfflineQueueTest, ReadsStoredItemsStrictly) {
  QJsonArray list;
  list.append(QJsonObject{{"deviceId", "d1"}, {"socketId", "1"}, {"status", "true"}, {"ts", "12"}});
  list.append(QJsonObject{{"deviceId", "d2"}, {"socketId", "2"}, {"status", true}, {"ts", 12.5}});
  list.append("junk");
  list.append(QJsonObject{{"status", true}, {"ts", 7}});
  QJsonObject stored;
  stored.insert("items", list);
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(OfflineQueue::cacheKey, stored)));
  // The text "true" reads as false and the times "12" and 12.5 as 0, the entry that is no object
  // is left out, and missing ids become empty; a bad field does not cost its item.
  EXPECT_EQ(items(), (QList<QueuedToggle>{{"d1", "1", false, 0}, {"d2", "2", true, 0}, {"", "", true, 7}}));
  EXPECT_EQ(QueuedToggle::fromMap(QueuedToggle{"a", "b", true, 5}.toMap()), (QueuedToggle{"a", "b", true, 5}));
}

TEST(QueuedToggleMap, ATimeNoIntegerStandsForReadsAsNone) {
  for (const auto& n : numbersWithoutInteger()) {
    const QVariantMap map{{"deviceId", "d"}, {"socketId", "1"}, {"status", true}, {"ts", n.value}};
    EXPECT_EQ(QueuedToggle::fromMap(map), (QueuedToggle{"d", "1", true, 0})) << n.name;
  }
  const qint64 least = std::numeric_limits<qint64>::min();
  // The least qint64 is itself a valid time and must survive the trip through the map, so a range
  // check may not shut it out.
  EXPECT_EQ(QueuedToggle::fromMap(QueuedToggle{"d", "1", false, least}.toMap()).ts, least);
}

TEST_F(OfflineQueueTest, AStoreThatCannotKeepACommandSaysSoAndReplaysNothing) {
  ASSERT_TRUE(UnwritableStore::install(dir.path()));
  EXPECT_THROW(runTask(queue().enqueueToggle("d1", "1", true, 10)), OfflineQueueStoreError);
  EXPECT_THROW(runTask(queue().enqueueToggle("d2", "1", false, 11)), OfflineQueueStoreError);
  // This store keeps a value in memory even when its write fails, so the queue has to take the
  // command back out itself; otherwise the flush below would send it.
  EXPECT_TRUE(items().isEmpty()) << "a command the user was told is not kept is still there";
  int sends = 0;
  EXPECT_EQ(runTask(queue().flush([&](QueuedToggle) -> QCoro::Task<bool> {
              ++sends;
              return []() -> QCoro::Task<bool> { co_return true; }();
            })),
            0);
  EXPECT_EQ(sends, 0);
}
