// The local stores through power cuts: the app writes on a disk that loses
// its power at a random write or sync (cut_disk.h), starts again on what the
// disk kept, and must find every write it acknowledged and open every
// store. Now and then a store starts from nothing, so that cuts also fall
// while it is being made.

#include "cut_disk.h"

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/config/app_paths.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/offline_queue.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/misc/data/training_pictures_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <type_traits>

namespace {

constexpr int kRounds = 1000;
constexpr int kSlots = 8;
// Writes in one round at most: the cut falls within them.
constexpr int kWritesPerRound = 12;
// A store starts from nothing every this many rounds.
constexpr int kFreshEvery = 25;

struct Figures {
  int cuts = 0;
  qint64 acknowledged = 0;
  int lost = 0;
  int unopened = 0;
  int torn = 0;
  int dropped = 0;
  int vanished = 0;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
  return out << f.cuts << " cuts, " << f.acknowledged << " acknowledged writes, " << f.lost << " lost, " << f.unopened
             << " stores not opened; the disk dropped " << f.dropped << " writes, tore " << f.torn << " and lost "
             << f.vanished << " new files";
}

class PowerCutTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    disk.watch(dir.path());
    signIn(QStringLiteral("u1"));
  }
  void TearDown() override { disk.forget(); }

  // What one store is asked to do and to show after each start.
  struct Store {
    // Writes the i-th value; true when the store acknowledged it.
    std::function<bool(qint64 i)> write;
    // What is missing of the acknowledged writes, or why the store did not open.
    std::function<QStringList()> problems;
    // Forgets what was acknowledged: the store starts from nothing.
    std::function<void()> forget;
    // Lets go of the store's files before the power comes back.
    std::function<void()> close = [] {};
  };

  // Cuts the power `rounds` times over the store's writes and says what was lost.
  Figures cut(Store store, int rounds = kRounds) {
    Figures figures;
    std::mt19937 random(20270103);
    qint64 next = 0;
    // How many changes the open and a round of writes make, so that cuts
    // fall anywhere in them.
    const std::int64_t before = disk.ops();
    for (int n = 0; n < kWritesPerRound; ++n) store.write(next++);
    restart(store, random(), 0);
    const std::int64_t span = std::max<std::int64_t>(disk.ops() - before, 1);
    for (int round = 0; round < rounds; ++round) {
      // The power goes somewhere in the start or the writes of this round.
      if (round % kFreshEvery == kFreshEvery - 1) {
        restart(store, random(), 1 + std::int64_t(random() % span), /*fresh=*/true);
      } else {
        restart(store, random(), 1 + std::int64_t(random() % span));
      }
      ++figures.cuts;
      const QStringList problems = store.problems();
      if (!problems.isEmpty()) {
        for (const QString& p : problems) ADD_FAILURE() << "round " << round << ": " << p.toStdString();
        figures.lost += static_cast<int>(problems.filter(QStringLiteral("lost")).size());
        figures.unopened += static_cast<int>(problems.filter(QStringLiteral("open")).size());
        if (figures.lost + figures.unopened > 5) break;
      }
      for (int n = 0; n < kWritesPerRound && !disk.poweredOff(); ++n) {
        const bool kept = store.write(next++);
        if (kept && !disk.poweredOff()) ++figures.acknowledged;
      }
      figures.torn += last.tornWrites;
      figures.dropped += last.droppedWrites;
      figures.vanished += last.vanishedFiles;
    }
    disk.forget();
    return figures;
  }

  // Acknowledgements count only while the power is on.
  bool acknowledged(bool ok) const { return ok && !disk.poweredOff(); }

  CutDisk& disk = CutDisk::install();
  CutDisk::Restart last;

private:
  void restart(Store& store, std::uint32_t seed, std::int64_t nextCut, bool fresh = false) {
    restartApp(true, [&] {
      store.close();
      Preferences::setInstance(nullptr);
      const QStringList open = disk.openFiles();
      ASSERT_TRUE(open.isEmpty()) << "still open: " << open.join(", ").toStdString();
      last = disk.restart(seed);
      if (fresh) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        store.forget();
      }
      disk.arm(nextCut);
    });
  }
};

// Runs the task to its end on an event loop that wakes when it ends: the
// database answers from its own thread, and a poll would wait 10 ms a turn.
template <typename T>
T drive(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  auto run = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        value = true;
      } else {
        value = co_await std::move(inner);
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  QCoro::Task<> running = run(std::move(task));
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

QString value(qint64 i) { return QStringLiteral("v%1:").arg(i) + QString(120, QChar(u'a' + char16_t(i % 26))); }

qint64 generationOf(const QString& text) {
  const qsizetype colon = text.indexOf(u':');
  bool ok = false;
  const qint64 i = text.mid(1, colon - 1).toLongLong(&ok);
  return colon > 1 && ok && text == value(i) ? i : -1;
}

QStringList preferencesProblems() {
  Preferences& prefs = Preferences::instance();
  if (!prefs.isStoreSound()) return {QStringLiteral("the preferences did not open: ") + prefs.damageReport().join("; ")};
  return {};
}

}  // namespace

TEST_F(PowerCutTest, PreferencesKeepEveryAcknowledgedSetting) {
  QMap<int, qint64> acked;
  Store store;
  store.write = [&](qint64 i) {
    const int slot = int(i % kSlots);
    const bool ok = acknowledged(Preferences::instance().setString(QStringLiteral("p%1").arg(slot), value(i)));
    if (ok) acked[slot] = i;
    return ok;
  };
  store.problems = [&] {
    QStringList problems = preferencesProblems();
    for (auto it = acked.begin(); it != acked.end(); ++it) {
      const qint64 found = generationOf(Preferences::instance().getString(QStringLiteral("p%1").arg(it.key())).value_or(QString()));
      if (found < it.value()) problems << QStringLiteral("lost p%1 = v%2 (found %3)").arg(it.key()).arg(it.value()).arg(found);
    }
    return problems;
  };
  store.forget = [&] { acked.clear(); };
  const Figures figures = cut(store);
  std::cout << "preferences: " << figures << std::endl;
  EXPECT_EQ(figures.lost + figures.unopened, 0);
}

TEST_F(PowerCutTest, TheOfflineQueueKeepsEveryAcknowledgedCommand) {
  QMap<int, qint64> acked;
  Store store;
  store.write = [&](qint64 i) {
    const int slot = int(i % kSlots);
    bool ok = false;
    try {
      ok = runTask(OfflineQueue::instance().enqueueToggle("d1", QString::number(slot), i % 2 == 0, i));
    } catch (const OfflineQueueStoreError&) {
    }
    ok = acknowledged(ok);
    if (ok) acked[slot] = i;
    return ok;
  };
  store.problems = [&] {
    QStringList problems = preferencesProblems();
    QMap<QString, qint64> stored;
    for (const QueuedToggle& item : runTask(OfflineQueue::instance().items()).value_or(QList<QueuedToggle>{}))
      stored[item.socketId] = item.ts;
    for (auto it = acked.begin(); it != acked.end(); ++it) {
      if (stored.value(QString::number(it.key()), -1) < it.value())
        problems << QStringLiteral("lost the command of socket %1 at %2").arg(it.key()).arg(it.value());
    }
    return problems;
  };
  store.forget = [&] { acked.clear(); };
  const Figures figures = cut(store);
  std::cout << "offline queue: " << figures << std::endl;
  EXPECT_EQ(figures.lost + figures.unopened, 0);
}

TEST_F(PowerCutTest, TheUsageLedgerKeepsEveryRecordedCount) {
  std::optional<AiUsageStore> ledger;
  qint64 committed = 0;
  auto open = [&]() -> AiUsageStore& {
    if (!ledger) ledger.emplace(Preferences::instance(), QStringLiteral("u1"));
    return *ledger;
  };
  Store store;
  store.write = [&](qint64 i) {
    const bool ok = acknowledged(runTask(open().record("served", QStringLiteral("model-%1").arg(i % 5), "p1", 1, 2)));
    if (ok) committed += 3;
    return ok;
  };
  store.problems = [&] {
    QStringList problems = preferencesProblems();
    qint64 total = 0;
    for (const AiUsageRecord& r : open().all()) total += r.sentTokens + r.receivedTokens;
    if (total < committed) problems << QStringLiteral("lost %1 of %2 recorded tokens").arg(committed - total).arg(committed);
    // At most the one record under way when the power went is counted besides.
    committed = std::max(committed, total);
    return problems;
  };
  store.forget = [&] { committed = 0; };
  store.close = [&] { ledger.reset(); };
  const Figures figures = cut(store);
  std::cout << "usage ledger: " << figures << std::endl;
  EXPECT_EQ(figures.lost + figures.unopened, 0);
}

TEST_F(PowerCutTest, TheMessageStoreKeepsEverySavedPage) {
  QSet<qint64> acked;
  Store store;
  store.write = [&](qint64 i) {
    QVariantList page;
    for (int m = 0; m < 5; ++m) {
      page << QVariantMap{{"id", QStringLiteral("m%1-%2").arg(i).arg(m)},
                          {"from", "u2"},
                          {"to", "u1"},
                          {"body", QStringLiteral("message %1 of page %2").arg(m).arg(i)},
                          {"timestamp", i * 10 + m}};
    }
    bool ok = false;
    try {
      drive(ChatLocalDb::saveMessages("u1", "u2", page));
      ok = acknowledged(true);
    } catch (const std::exception&) {
    }
    if (ok) acked.insert(i);
    return ok;
  };
  store.problems = [&] {
    int count = 0;
    try {
      count = drive(ChatLocalDb::getMessagesCount("u1", "u2"));
    } catch (const std::exception& e) {
      return QStringList{QStringLiteral("the message store did not open: %1").arg(e.what())};
    }
    QStringList problems;
    // Pages are kept whole; the one under way when the power went may be there too.
    if (count % 5 != 0) problems << QStringLiteral("lost part of a page: %1 messages").arg(count);
    if (count < acked.size() * 5) problems << QStringLiteral("lost %1 of %2 saved messages").arg(acked.size() * 5 - count).arg(acked.size() * 5);
    return problems;
  };
  store.forget = [&] { acked.clear(); };
  const Figures figures = cut(store);
  std::cout << "message store: " << figures << std::endl;
  EXPECT_EQ(figures.lost + figures.unopened, 0);
}

TEST_F(PowerCutTest, TheOutboxNeitherLosesATextNorBringsBackASentOne) {
  QSet<QString> queued;
  QSet<QString> sent;
  Store store;
  // Every third write hands the oldest queued text to the server.
  store.write = [&](qint64 i) {
    bool ok = false;
    try {
      if (i % 3 == 2 && !queued.isEmpty()) {
        const QString id = *std::min_element(queued.begin(), queued.end());
        drive(ChatLocalDb::outboxMarkSent(id, "u1", true, true));
        ok = acknowledged(true);
        if (ok) {
          queued.remove(id);
          sent.insert(id);
        }
      } else {
        const QString id = QStringLiteral("c%1").arg(i, 8, 10, QChar(u'0'));
        const QVariantMap payload{{"text", QStringLiteral("text %1").arg(i)}};
        const QVariantMap message{{"id", id}, {"from", "u1"}, {"to", "u2"}, {"body", payload.value("text")}, {"timestamp", i}};
        drive(ChatLocalDb::outboxEnqueue(id, "u1", "u2", "text", payload, message));
        ok = acknowledged(true);
        if (ok) queued.insert(id);
      }
    } catch (const std::exception&) {
    }
    return ok;
  };
  store.problems = [&] {
    QStringList problems;
    QSet<QString> rows;
    try {
      for (const QVariant& row : drive(ChatLocalDb::outboxAll("u1"))) rows.insert(row.toMap().value("clientMsgId").toString());
    } catch (const std::exception& e) {
      return QStringList{QStringLiteral("the outbox did not open: %1").arg(e.what())};
    }
    for (const QString& id : queued)
      if (!rows.contains(id)) problems << QStringLiteral("lost the queued text %1").arg(id);
    for (const QString& id : sent)
      if (rows.contains(id)) problems << QStringLiteral("lost the sending of %1: it would go out again").arg(id);
    // A text under way when the power went may be there too.
    for (const QString& id : rows)
      if (!sent.contains(id)) queued.insert(id);
    return problems;
  };
  store.forget = [&] {
    queued.clear();
    sent.clear();
  };
  const Figures figures = cut(store);
  std::cout << "outbox: " << figures << std::endl;
  EXPECT_EQ(figures.lost + figures.unopened, 0);
}

TEST_F(PowerCutTest, TheUploadDraftKeepsItsLastSaveWithItsOwnPicture) {
  qint64 acked = -1;
  auto picture = [](qint64 i) { return QByteArray("picture ") + QByteArray::number(i) + QByteArray(600, 'p'); };
  Store store;
  store.write = [&](qint64 i) {
    TrainingDraftState state;
    state.label = QStringLiteral("d%1").arg(i);
    state.type = QStringLiteral("cat");
    state.bytes = picture(i);
    state.basis = QSizeF(100, 100);
    state.color = Qt::red;
    drive(TrainingPicturesStore::saveDraft(state));
    const bool ok = acknowledged(true);
    if (ok) acked = i;
    return ok;
  };
  store.problems = [&] {
    QStringList problems = preferencesProblems();
    if (acked < 0) return problems;
    const std::optional<TrainingDraft> draft = TrainingPicturesStore::loadDraft();
    if (!draft) return problems << QStringLiteral("lost the draft d%1").arg(acked);
    const qint64 found = draft->label.mid(1).toLongLong();
    if (found < acked) problems << QStringLiteral("lost the draft d%1 (found %2)").arg(acked).arg(draft->label);
    if (draft->bytes != picture(found)) problems << QStringLiteral("lost the picture of %1").arg(draft->label);
    acked = found;
    return problems;
  };
  store.forget = [&] { acked = -1; };
  const Figures figures = cut(store);
  std::cout << "upload draft: " << figures << std::endl;
  EXPECT_EQ(figures.lost + figures.unopened, 0);
}
