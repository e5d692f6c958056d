// The simulated lines in virtual time with a seeded generator: rings that go
// unanswered, are answered or declined, dialled calls, lines going offline,
// what is ignored, and the schedule over ten hours.

#include "phone_lines/phone_line_printers.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "features/phone_lines/data/datasources/simulated_phone_line_gateway.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kFirst = QStringLiteral("sim-line-0");
const QString kSecond = QStringLiteral("sim-line-1");

struct Seen {
  PhoneLineEventType type;
  QString lineId;
  std::optional<QString> number;
  PhoneLineState state;
  qint64 atMs;
  bool otherBusy;  // the other line, at the moment of the event
};

class SimulatedLinesTest : public ::testing::Test {
protected:
  void make(quint32 seed = 7) {
    gateway = std::make_unique<SimulatedPhoneLineGateway>(QRandomGenerator(seed));
    QObject::connect(&gateway->events(), &PhoneLineEventStream::event, [this](const PhoneLineEvent& e) {
      bool otherBusy = false;
      for (const auto& l : lines())
        if (l.id != e.line.id) otherBusy = l.isBusy();
      seen.append({e.type, e.line.id, e.number, e.line.state, clock.monotonicMs(), otherBusy});
    });
  }
  QList<PhoneLine> lines() { return runTask(gateway->listLines()).value_or(QList<PhoneLine>{}); }
  PhoneLine line(const QString& id) {
    for (const auto& l : lines())
      if (l.id == id) return l;
    return {};
  }
  // Advances until the next event, at most `limit`; the events since.
  QList<Seen> until(Millis limit) {
    const qsizetype from = seen.size();
    for (Millis t = 0ms; t < limit && seen.size() == from; t += 500ms) clock.advance(500ms);
    return seen.mid(from);
  }
  // Advances until a ring starts; its line id.
  QString nextRing() {
    for (int i = 0; i < 400; ++i) {
      const auto got = until(30s);
      for (const auto& e : got)
        if (e.type == PhoneLineEventType::ringing) return e.lineId;
    }
    return {};
  }

  ScopedFakeClock clock;
  std::unique_ptr<SimulatedPhoneLineGateway> gateway;
  QList<Seen> seen;
};

TEST_F(SimulatedLinesTest, TheTwoLinesAtStart) {
  make();
  EXPECT_TRUE(gateway->isSimulated());
  const auto all = lines();
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0], PhoneLine(kFirst, "Front desk", "Simulated USB telephony adapter"));
  EXPECT_EQ(all[1], PhoneLine(kSecond, "Line 2", "Simulated USB telephony adapter"));
  clock.advance(11999ms);
  EXPECT_TRUE(seen.isEmpty()) << "the first tick comes after 12 s at the earliest";
}

TEST_F(SimulatedLinesTest, AnUnansweredRingEndsAfterNineSeconds) {
  make();
  const QString id = nextRing();
  ASSERT_FALSE(id.isEmpty());
  const Seen ring = seen.last();
  ASSERT_TRUE(ring.number);
  EXPECT_TRUE(QRegularExpression(R"(^\+44 20 7[1-9]\d{5}$)").match(*ring.number).hasMatch()) << ring.number->toStdString();
  EXPECT_EQ(line(id).state, PhoneLineState::ringing);
  EXPECT_EQ(line(id).remoteNumber, ring.number);
  clock.advance(8999ms);
  EXPECT_EQ(line(id).state, PhoneLineState::ringing);
  clock.advance(1ms);
  const Seen end = seen.last();
  EXPECT_EQ(end.type, PhoneLineEventType::callEnded);
  EXPECT_EQ(end.lineId, id);
  EXPECT_EQ(end.number, std::nullopt);
  EXPECT_EQ(end.atMs - ring.atMs, 9000);
  EXPECT_EQ(line(id).remoteNumber, std::nullopt);
  EXPECT_EQ(line(id).state, PhoneLineState::idle);
}

TEST_F(SimulatedLinesTest, AnsweredAndDeclinedRings) {
  // Over several seeds the answered call lasts 10 to 17 s and the ring's 9 s time-out is gone.
  for (quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    seen.clear();
    make(seed);
    const QString id = nextRing();
    ASSERT_FALSE(id.isEmpty());
    const auto number = seen.last().number;
    const qint64 answeredAt = clock.monotonicMs();
    runTask(gateway->answer(id));
    ASSERT_EQ(seen.last().type, PhoneLineEventType::callStarted);
    EXPECT_EQ(seen.last().number, number);
    EXPECT_EQ(line(id).state, PhoneLineState::inCall);
    EXPECT_EQ(line(id).remoteNumber, number);
    runTask(gateway->answer(id));  // not ringing any more
    EXPECT_EQ(seen.last().type, PhoneLineEventType::callStarted);
    // Only this line's end counts (the other line may ring meanwhile).
    qint64 endedAt = -1;
    for (int i = 0; i < 40 && endedAt < 0; ++i) {
      clock.advance(500ms);
      for (const auto& e : seen)
        if (e.lineId == id && e.type == PhoneLineEventType::callEnded && e.atMs >= answeredAt) endedAt = e.atMs;
    }
    EXPECT_GE(endedAt - answeredAt, 10000);
    EXPECT_LE(endedAt - answeredAt, 17000);
  }

  // Declined: hang-up on the ring ends it at once, and its time-out fires nothing later.
  seen.clear();
  make(11);
  const QString id = nextRing();
  runTask(gateway->hangup(id));
  EXPECT_EQ(seen.last().type, PhoneLineEventType::callEnded);
  EXPECT_EQ(line(id).state, PhoneLineState::idle);
  const qsizetype count = seen.size();
  clock.advance(9s);
  for (qsizetype i = count; i < seen.size(); ++i)
    EXPECT_FALSE(seen[i].lineId == id && seen[i].type == PhoneLineEventType::callEnded);
}

TEST_F(SimulatedLinesTest, DialledCallsAndWhatDialIgnores) {
  make();
  runTask(gateway->dial(kFirst, "   "));
  runTask(gateway->dial(kFirst, ""));
  runTask(gateway->dial("sim-line-9", "+1 555"));
  EXPECT_TRUE(seen.isEmpty()) << "blanks and unknown lines do nothing";
  runTask(gateway->dial(kFirst, "  +1 555 0100 "));
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].type, PhoneLineEventType::callStarted);
  EXPECT_EQ(seen[0].number, "+1 555 0100");
  EXPECT_EQ(line(kFirst).state, PhoneLineState::inCall);
  runTask(gateway->dial(kFirst, "+1 555 0199"));  // busy
  EXPECT_EQ(seen.size(), 1);
  EXPECT_EQ(line(kFirst).remoteNumber, "+1 555 0100");

  qint64 endedAt = -1;
  const qint64 dialledAt = clock.monotonicMs();
  for (int i = 0; i < 30 && endedAt < 0; ++i) {
    clock.advance(500ms);
    for (const auto& e : seen)
      if (e.lineId == kFirst && e.type == PhoneLineEventType::callEnded) endedAt = e.atMs;
  }
  EXPECT_GE(endedAt - dialledAt, 8000);
  EXPECT_LE(endedAt - dialledAt, 13000);

  // A ringing line is not dialled either; unknown ids are ignored by every operation.
  const QString ringing = nextRing();
  const qsizetype count = seen.size();
  runTask(gateway->dial(ringing, "+1 555"));
  runTask(gateway->answer("nope"));
  runTask(gateway->hangup("nope"));
  EXPECT_EQ(seen.size(), count);
  EXPECT_EQ(line(ringing).state, PhoneLineState::ringing);
}

TEST_F(SimulatedLinesTest, LinesGoOfflineAndBack) {
  // The toggle takes the second line, or the first while the second is busy;
  // seeds are tried until both were seen.
  bool sawSecond = false, sawFirst = false;
  for (quint32 seed = 1; seed < 60 && !(sawSecond && sawFirst); ++seed) {
    seen.clear();
    make(seed);
    for (int tick = 0; tick < 40; ++tick) {
      // Keep the second line busy now and then with an outgoing call.
      if (tick % 2 == 1 && line(kSecond).state == PhoneLineState::idle) runTask(gateway->dial(kSecond, "+1"));
      for (const auto& e : until(26s)) {
        if (e.type != PhoneLineEventType::disconnected && e.type != PhoneLineEventType::connected) continue;
        EXPECT_EQ(e.number, std::nullopt);
        if (e.lineId == kSecond) sawSecond = true;
        if (e.lineId == kFirst) {
          EXPECT_TRUE(e.otherBusy) << "the first line toggles only while the second is busy";
          sawFirst = true;
        }
        if (e.type == PhoneLineEventType::disconnected) {
          EXPECT_EQ(e.state, PhoneLineState::offline);
          EXPECT_EQ(line(e.lineId).remoteNumber, std::nullopt);
          runTask(gateway->dial(e.lineId, "+1 555"));
          EXPECT_EQ(line(e.lineId).state, PhoneLineState::offline) << "an offline line is not dialled";
        }
      }
    }
  }
  EXPECT_TRUE(sawSecond);
  EXPECT_TRUE(sawFirst);
}

TEST_F(SimulatedLinesTest, TenHoursKeepTheTimersBoundedAndEverySequenceIsOneOfTheKnownOnes) {
  make(42);
  // Play each line's events through its own little machine.
  enum class Was { idle, ringing, answered, dialled, offline };
  QHash<QString, Was> was{{kFirst, Was::idle}, {kSecond, Was::idle}};
  QHash<QString, qint64> since;
  int answered = 0, dialled = 0, rings = 0, toggles = 0;
  qsizetype checked = 0;
  int maxPending = 0;
  for (qint64 ms = 0; ms < 10LL * 3600 * 1000; ms += 250) {
    clock.advance(250ms);
    maxPending = std::max(maxPending, clock.pendingCount());
    // Answer every third ring, dial now and then, so every path is taken.
    for (; checked < seen.size(); ++checked) {
      const Seen e = seen[checked];
      Was& state = was[e.lineId];
      const qint64 took = e.atMs - since.value(e.lineId);
      switch (e.type) {
        case PhoneLineEventType::ringing:
          EXPECT_EQ(state, Was::idle);
          state = Was::ringing;
          if ((++rings) % 3 == 0) {
            since[e.lineId] = e.atMs;
            runTask(gateway->answer(e.lineId));
          }
          break;
        case PhoneLineEventType::callStarted:
          EXPECT_TRUE(state == Was::ringing || state == Was::idle);
          state = state == Was::ringing ? Was::answered : Was::dialled;
          since[e.lineId] = e.atMs;
          break;
        case PhoneLineEventType::callEnded:
          if (state == Was::ringing) {
            EXPECT_EQ(took, 9000) << "an unanswered ring";
          }
          if (state == Was::answered) {
            ++answered;
            EXPECT_GE(took, 10000);
            EXPECT_LE(took, 17000);
          }
          if (state == Was::dialled) {
            ++dialled;
            EXPECT_GE(took, 8000);
            EXPECT_LE(took, 13000);
          }
          EXPECT_NE(state, Was::idle);
          EXPECT_NE(state, Was::offline);
          state = Was::idle;
          break;
        case PhoneLineEventType::disconnected:
          EXPECT_EQ(state, Was::idle);
          state = Was::offline;
          ++toggles;
          break;
        case PhoneLineEventType::connected:
          EXPECT_EQ(state, Was::offline);
          state = Was::idle;
          break;
      }
      if (e.type == PhoneLineEventType::ringing) since[e.lineId] = e.atMs;
    }
    if (ms % 60000 == 0 && line(kFirst).state == PhoneLineState::idle) runTask(gateway->dial(kFirst, "+1 555"));
  }
  EXPECT_LE(maxPending, 3) << "one tick timer and at most one per line";
  EXPECT_GT(answered, 0);
  EXPECT_GT(dialled, 0);
  EXPECT_GT(toggles, 0);
}

TEST_F(SimulatedLinesTest, NothingFiresAfterDispose) {
  make();
  runTask(gateway->dial(kFirst, "+1 555"));
  bool done = false;
  QObject::connect(&gateway->events(), &PhoneLineEventStream::done, [&] { done = true; });
  const qsizetype count = seen.size();
  EXPECT_TRUE(runTask(gateway->dispose()));
  EXPECT_TRUE(done);
  EXPECT_EQ(clock.pendingCount(), 0) << "the tick and the call's timer are cancelled";
  clock.advance(10h);
  runTask(gateway->dial(kSecond, "+1 555"));
  runTask(gateway->hangup(kFirst));
  EXPECT_EQ(seen.size(), count);
  EXPECT_TRUE(lines().isEmpty());
}

}  // namespace
