// Reading grants, relayed messages and relay answers leniently, and filing
// messages into threads, in a time zone other than UTC.

#include "support/fake_clock.h"

#include "features/agent_relay/domain/relay_models.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

// Local time is Tehran's (UTC+03:30) for the test, so local and UTC differ.
class RelayRecordsTest : public ::testing::Test {
protected:
  // The old value is copied before qputenv, which may invalidate the pointer from getenv. tzset()
  // makes the C library read the new zone; without it local times could still follow the old one.
  // The clock stands at 12:00 UTC, which is 15:30 local time.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) m_previousTz = tz;
    m_hadTz = tz != nullptr;
    qputenv("TZ", "Asia/Tehran");
    tzset();
    clock.setNowUtc(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
  }
  // The environment belongs to the whole process, so the zone is put back for the tests that
  // follow. A variable that was unset is removed again rather than set to an empty text, since the
  // two can mean different zones.
  void TearDown() override {
    if (m_hadTz) qputenv("TZ", m_previousTz.toUtf8()); else qunsetenv("TZ");
    tzset();
  }
  ScopedFakeClock clock;
  QString m_previousTz;
  bool m_hadTz = false;
};

TEST_F(RelayRecordsTest, GrantFieldsReadByTheirFirstPresentKey) {
  struct Case {
    const char* name;
    QJsonObject json;
    QList<RelayCapability> caps;
    bool revoked;
    bool active;
  };
  // One minute before the fixed clock, so just over.
  const QString past = QStringLiteral("2026-03-01T11:59:00Z");
  // The first key that is present decides, even when its value is null or of the wrong type, and
  // the later spelling is then ignored. So "a2a:*" as a plain text gives no capabilities although
  // the capitalised key holds a proper list.
  const Case cases[] = {
      {"caps deduplicated, first seen order, unknown and non-text skipped",
       {{"capabilities", QJsonArray{" A2A:Relay-Text ", "a2a:relay-text", "a2a:bogus", 7, QJsonValue::Null, "a2a:notify"}}},
       {RelayCapability::relayText, RelayCapability::notify}, false, true},
      {"caps that are no list", {{"capabilities", "a2a:*"}, {"Capabilities", QJsonArray{"a2a:*"}}}, {}, false, true},
      {"Pascal caps only when camel is missing", {{"Capabilities", QJsonArray{"a2a:*"}}}, {RelayCapability::all}, false, true},
      {"revoked as the text true", {{"revoked", "true"}}, {}, true, false},
      {"revoked as True or null is not revoked", {{"revoked", "True"}, {"Revoked", true}}, {}, false, true},
      {"a null first key decides", {{"revoked", QJsonValue::Null}, {"Revoked", true}}, {}, false, true},
      {"an expiry in the past", {{"expiresUtc", past}}, {}, false, false},
      {"an expiry that does not parse never ends", {{"expiresUtc", "soon"}}, {}, false, true},
      // 15:29 without zone is Tehran time, 11:59 UTC: already over.
      {"an expiry without zone is local time", {{"expiresAt", "2026-03-01T15:29:00"}}, {}, false, false},
      {"the same local time a minute later is still ahead", {{"expiresAt", "2026-03-01T15:31:00"}}, {}, false, true},
  };
  // isActive() combines the revoked flag with the expiry against the fake clock. Capabilities play
  // no part in it: most rows without any are still active. For the last row, 15:31 local is 12:01
  // UTC, one minute ahead.
  for (const Case& c : cases) {
    const RelayGrant g = RelayGrant::fromJson(c.json);
    EXPECT_EQ(g.capabilities, c.caps) << c.name;
    EXPECT_EQ(g.revoked, c.revoked) << c.name;
    EXPECT_EQ(g.isActive(), c.active) << c.name;
  }
  // A numeric id becomes text, the direction and autonomy are read whatever their case, and an
  // empty expiry means none rather than one already over.
  const RelayGrant g = RelayGrant::fromJson(
      {{"_id", 42}, {"Direction", " INBOUND "}, {"TargetUserId", "u"}, {"autonomy", "Auto-Low-Risk"}, {"expiresUtc", ""}});
  EXPECT_EQ(g.id, "42");
  EXPECT_EQ(g.direction, RelayDirection::inbound);
  EXPECT_EQ(g.autonomy, RelayAutonomy::autoLowRisk);
  EXPECT_EQ(g.expiresUtc, std::nullopt);
  // An unknown direction falls back to outbound.
  EXPECT_EQ(RelayGrant::fromJson({{"direction", "sideways"}}).direction, RelayDirection::outbound);
  const RelayGrant all = RelayGrant::fromJson({{"capabilities", QJsonArray{"a2a:*"}}});
  // The wildcard covers capabilities that are not listed by name, while a grant with only notify
  // allows nothing beyond it here.
  EXPECT_TRUE(all.allows(RelayCapability::postThread));
  EXPECT_FALSE(RelayGrant::fromJson({{"capabilities", QJsonArray{"a2a:notify"}}}).allows(RelayCapability::relayText));
}

TEST_F(RelayRecordsTest, MessagesReadLenientlyWithLocalTimes) {
  // Mixes key spellings and gives both an owner and an agent id. The blank text counts as missing,
  // so the body falls through to the transcript, which is trimmed to "hello".
  const RelayInboxMessage full = RelayInboxMessage::fromJson(
      {{"MessageId", "m1"}, {"Thread", "t1"}, {"Type", " RELAY-VOICE "}, {"OwnerUserId", "u-sam"},
       {"agentUserId", "agent-7"}, {"text", "   "}, {"Transcript", "  hello  "}, {"audioRef", ""},
       {"viaAgent", false}, {"SentAt", "2026-03-01T10:00:00Z"}, {"attribution", "from Mallory"}},
      RelayInboxDirection::received);
  EXPECT_EQ(full.messageId, "m1");
  EXPECT_EQ(full.threadId, "t1");
  EXPECT_EQ(full.type, RelayMessageType::relayVoice);
  EXPECT_EQ(full.withUserId, "u-sam");
  // For this received message the owner is the other person, and the separate agent id is kept
  // beside it.
  EXPECT_EQ(full.agentOwnerUserId, "agent-7");
  EXPECT_EQ(full.audioRef, std::nullopt);
  EXPECT_FALSE(full.viaAgent);
  EXPECT_EQ(full.displayBody("Voice message"), "hello");
  EXPECT_EQ(full.at.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
  // The time is kept in local form: 10:00 UTC plus 3:30 reads as 13:30, while the line above
  // proves that the instant is unchanged.
  EXPECT_EQ(full.at.toString("HH:mm"), "13:30");
  // The name comes from the lookup by user id. The message's own attribution, "from Mallory", is
  // not used, so a payload cannot choose the name shown.
  EXPECT_EQ(full.senderName([](const QString& id) { return id == "u-sam" ? QStringLiteral("Sam") : id; }), "Sam");

  const RelayInboxMessage bare = RelayInboxMessage::fromJson({{"type", "shout"}}, RelayInboxDirection::sent);
  EXPECT_TRUE(bare.messageId.isEmpty());
  EXPECT_EQ(bare.type, RelayMessageType::relayText);
  EXPECT_TRUE(bare.viaAgent);
  // Without any time field the message is stamped with the current time. QDateTime compares
  // instants, so local and UTC forms are equal here.
  EXPECT_EQ(bare.at, clock.nowUtc());
  EXPECT_EQ(bare.displayBody("Voice message"), "");
  // The first non-empty time decides; when it does not parse, later keys are not tried.
  const RelayInboxMessage unparsed =
      RelayInboxMessage::fromJson({{"receivedAt", "yesterday"}, {"sentAt", "2026-01-01T00:00:00Z"}},
                                  RelayInboxDirection::received);
  EXPECT_EQ(unparsed.at, clock.nowUtc());
  const RelayInboxMessage zoneless =
      RelayInboxMessage::fromJson({{"at", "2026-03-01T09:00:00"}}, RelayInboxDirection::received);
  // 09:00 without a zone is taken as local, and minus 3:30 gives 05:30 UTC.
  EXPECT_EQ(zoneless.at.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(5, 30), Qt::UTC));
  const RelayInboxMessage voice =
      RelayInboxMessage::fromJson({{"audioRef", "https://media.example/v.ogg"}}, RelayInboxDirection::received);
  // The label passed in stands for the body only when there is audio and no text. The bare message
  // above has neither and shows an empty body.
  EXPECT_EQ(voice.displayBody("Voice message"), "Voice message");
}

TEST_F(RelayRecordsTest, RelayAnswersByStatus) {
  struct Case {
    QJsonObject json;
    // The position in the RelaySendResult variant: 0 delivered, 1 needs confirmation, 2 denied.
    // Reordering the alternatives would break these numbers.
    size_t variant;
  };
  const Case cases[] = {
      {{}, 0},
      {{{"status", "failed"}}, 0},
      {{{"status", " NEEDS_CONFIRMATION "}, {"intentToken", "t"}}, 1},
      {{{"status", "Denied"}, {"reason", "no"}}, 2},
  };
  // The status is trimmed and read without regard to case. A missing one and the unlisted "failed"
  // both land on the delivered alternative.
  for (const Case& c : cases) EXPECT_EQ(RelayResult::fromJson(c.json).index(), c.variant);
  const RelaySendResult held = RelayResult::fromJson({{"status", "needs_confirmation"}, {"intentToken", "t1"}, {"reason", "r"}});
  EXPECT_EQ(std::get<RelayNeedsConfirmation>(held).intentToken, "t1");
  const RelaySendResult sent = RelayResult::fromJson({{"messageId", "m9"}, {"deliveredAt", "2026-03-01T10:00:00Z"}});
  EXPECT_EQ(std::get<RelayDelivered>(sent).messageId, "m9");
}

TEST_F(RelayRecordsTest, ThreadsGroupByKeyAndSortByLocalTime) {
  const auto msg = [](const char* id, const char* thread, const char* with, const char* at, RelayInboxDirection d) {
    RelayInboxMessage m;
    m.messageId = id;
    m.threadId = thread;
    m.withUserId = with;
    m.direction = d;
    // parseTime returns an optional that is dereferenced unchecked, so the times passed to this
    // helper must parse.
    m.at = *RelayWire::parseTime(at);
    return m;
  };
  using D = RelayInboxDirection;
  // The zone-less time is Tehran's: 13:00 local is 09:30 UTC, before the 10:00Z reply.
  const QList<RelayInboxMessage> inbox{
      msg("r1", "t1", "u-me", "2026-03-01T10:00:00Z", D::sent),
      msg("a", "", "u-noor", "2026-03-01T08:00:00Z", D::received),
      msg("q1", "t1", "u-sam", "2026-03-01T13:00:00", D::received),
      msg("b", "", "u-noor", "2026-03-01T11:00:00Z", D::received),
  };
  // Threads are sorted by their latest message, newest first: b at 11:00 UTC, t1 at 10:00, a at
  // 08:00. Read as UTC, q1's 13:00 would wrongly put t1 in front. Messages without a thread id
  // each get a thread of their own, "msg:" plus the message id, even when they come from the same
  // person.
  const QList<RelayThread> threads = RelayThread::group(inbox);
  ASSERT_EQ(threads.size(), 3);
  EXPECT_EQ(threads[0].id, "msg:b");
  EXPECT_EQ(threads[1].id, "t1");
  EXPECT_EQ(threads[2].id, "msg:a");
  // r1, the sent message, stands first in the input and names u-me, but the received q1 decides.
  EXPECT_EQ(threads[1].withUserId, "u-sam") << "the other person comes from the received message";
  // Within a thread the order is oldest first, so q1 at 09:30 UTC comes before r1 at 10:00.
  EXPECT_EQ(threads[1].messages.front().messageId, "q1");
  EXPECT_TRUE(threads[1].hasIncoming());

  EXPECT_EQ(RelayThread::messagesFor(inbox, "t1").size(), 2);
  ASSERT_EQ(RelayThread::messagesFor(inbox, "msg:a").size(), 1) << "a thread without id shows its message";
  // Two messages have an empty thread id, yet the empty key finds neither; they are reached only
  // through their "msg:" keys.
  EXPECT_TRUE(RelayThread::messagesFor(inbox, "").isEmpty());
}

}  // namespace
