/*
 * Checks that the fake secure store fails, stalls, delays or silently ignores calls as told, and
 * that its contents and call log stay true to what happened. Small coroutines turn each store call
 * into a text, and outcomeOf runs them and folds exceptions and timeouts into the same kind of
 * text, so one comparison covers every ending. Faults are set before the call they should affect.
 */
#include "support/qt_printers.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Op = FakeSecureStore::Op;

// What a call came to: "ok", "ok:<value>", "none", "fail:<kind>" or "stalled".
QString outcomeOf(std::function<QCoro::Task<QString>()> call) {
  try {
    // A call that has not ended within 100 ms gives no result and counts as stalled. Only the
    // store's own exception is turned into text; any other would fail the test.
    const auto r = runTask(call(), Millis(100));
    return r ? *r : QStringLiteral("stalled");
  } catch (const SecureStoreException& e) {
    return QStringLiteral("fail:%1").arg(int(e.kind()));
  }
}

// The key is taken by value so that the coroutine keeps its own copy while it is suspended. The
// "ok:" prefix keeps a stored empty value, "ok:", apart from a missing key, "none".
QCoro::Task<QString> readText(FakeSecureStore* s, QString key) {
  const auto v = co_await s->read(key);
  co_return v ? "ok:" + *v : QStringLiteral("none");
}
QCoro::Task<QString> writeText(FakeSecureStore* s, QString key, QString value) {
  co_await s->write(key, value);
  co_return QStringLiteral("ok");
}
QCoro::Task<QString> removeText(FakeSecureStore* s, QString key) {
  co_await s->remove(key);
  co_return QStringLiteral("ok");
}

TEST(FakeSecureStore, InjectedFaults) {
  const QString failure = QStringLiteral("fail:%1").arg(int(SecureStoreException::Kind::failure));
  const QString unavailable = QStringLiteral("fail:%1").arg(int(SecureStoreException::Kind::unavailable));
  // Each case gets a new store holding a = old, so no fault carries over. The outcome and the
  // contents are compared separately because an ignored write or delete reports "ok" while the old
  // value stays.
  struct Case {
    const char* name;
    std::function<void(FakeSecureStore&)> arrange;
    std::function<QCoro::Task<QString>(FakeSecureStore*)> act;
    QString outcome;
    QMap<QString, QString> after;
  };
  const std::vector<Case> cases = {
      {"no fault", [](auto&) {}, [](auto* s) { return writeText(s, "a", "new"); }, "ok", {{"a", "new"}}},
      {"write fails for its key", [](auto& s) { s.failOn(Op::write, QString("a")); },
       [](auto* s) { return writeText(s, "a", "new"); }, failure, {{"a", "old"}}},
      {"other keys unaffected", [](auto& s) { s.failOn(Op::write, QString("b")); },
       [](auto* s) { return writeText(s, "a", "new"); }, "ok", {{"a", "new"}}},
      {"overwrite claims success and keeps the old value", [](auto& s) { s.ignoreOn(Op::write, QString("a")); },
       [](auto* s) { return writeText(s, "a", "new"); }, "ok", {{"a", "old"}}},
      {"delete fails", [](auto& s) { s.failOn(Op::remove, QString("a"), SecureStoreException::Kind::unavailable); },
       [](auto* s) { return removeText(s, "a"); }, unavailable, {{"a", "old"}}},
      {"delete claims success and keeps the value", [](auto& s) { s.ignoreOn(Op::remove); },
       [](auto* s) { return removeText(s, "a"); }, "ok", {{"a", "old"}}},
      {"read stalls", [](auto& s) { s.stallOn(Op::read); }, [](auto* s) { return readText(s, "a"); }, "stalled",
       {{"a", "old"}}},
      {"a key's fault wins over the every-key fault",
       [](auto& s) {
         s.failOn(Op::read);
         // An empty fault for one key means normal behaviour, and it replaces the failure set for
         // every key: the read gives "ok:old".
         s.inject(Op::read, {}, QString("a"));
       },
       [](auto* s) { return readText(s, "a"); }, "ok:old", {{"a", "old"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSecureStore store;
    store.seed("a", "old");
    c.arrange(store);
    EXPECT_EQ(outcomeOf([&] { return c.act(&store); }), c.outcome);
    EXPECT_EQ(store.contents(), c.after);
  }
}

TEST(FakeSecureStore, DeleteFailsWhileOverwriteWorks) {
  FakeSecureStore store;
  store.seed("token", "secret");
  // The fault is tied to removal alone, so writing the same key still goes through and can blank
  // the value that cannot be deleted.
  store.failOn(Op::remove, QString("token"));
  EXPECT_EQ(outcomeOf([&] { return writeText(&store, "token", ""); }), "ok");
  EXPECT_NE(outcomeOf([&] { return removeText(&store, "token"); }), "ok");
  EXPECT_EQ(store.contents().value("token"), "");
}

TEST(FakeSecureStore, LatencyFollowsTheFakeClockAndFaultsCanBeCounted) {
  ScopedFakeClock clock;
  FakeSecureStore store;
  store.seed("k", "v");
  store.setLatency(Op::read, Millis(500));
  std::optional<QString> got;
  bool done = false;
  // The lambda captures nothing and gets pointers instead: the closure is gone after this
  // statement, while the coroutine is still waiting for its read and keeps only its parameters.
  [](FakeSecureStore* s, std::optional<QString>* out, bool* finished) -> QCoro::Task<> {
    *out = co_await s->read("k");
    *finished = true;
  }(&store, &got, &done);
  // At 499 ms of the 500 the read is still pending; the one millisecond after it completes the
  // read, which pins the exact limit.
  clock.advance(Millis(499));
  EXPECT_FALSE(done);
  clock.advance(Millis(1));
  EXPECT_TRUE(done);
  EXPECT_EQ(got, "v");

  store.clearFaults();
  // The last number is how many calls the fault lasts: the writes of "1" and "2" fail and "3" goes
  // through.
  store.inject(Op::write, {Millis(0), FakeSecureStore::Outcome::fail, SecureStoreException::Kind::failure, 2});
  EXPECT_NE(outcomeOf([&] { return writeText(&store, "k", "1"); }), "ok");
  EXPECT_NE(outcomeOf([&] { return writeText(&store, "k", "2"); }), "ok");
  EXPECT_EQ(outcomeOf([&] { return writeText(&store, "k", "3"); }), "ok");
  // Failed calls are logged too, so there are three writes; with the one read before them the log
  // holds four.
  EXPECT_EQ(store.callCount(Op::write, QString("k")), 3);
  EXPECT_EQ(store.callCount(Op::read), 1);
  ASSERT_EQ(store.calls().size(), 4);
  EXPECT_EQ(store.calls().last().value, "3");
}

TEST(FakeSecureStore, InstallReplacesTheProcessStore) {
  FakeSecureStore& fake = FakeSecureStore::install();
  EXPECT_EQ(&SecureStore::instance(), &fake);
  // The installed store is shared by the whole process, so it is taken out again before other
  // tests run.
  SecureStore::setInstance(nullptr);
}

}  // namespace
