// The session list and its sort, signing one session or all others out
// with and without a stored refresh token, the blocked answers and their
// messages, the telemetry they record and what never reaches a log.

#include "support/scoped_locale.h"
#include "support/test_world.h"

#include "core/observability/crash_reporter.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "features/sessions/data/session_api.h"
#include "features/sessions/presentation/controller/active_sessions_controller.h"
#include "l10n/keys/comm.h"

#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>

namespace {

// Checks the layer below the sessions page: how SessionApi turns backend answers into sessions,
// revoke results and devices, and how the controller's static helpers sort sessions and word a
// blocked answer. A test registers a reply, runs the call to its end with taskResult, and then
// reads the result, the recorded request or the breadcrumbs left behind. The fixture signs in with
// a recognisable refresh token, which later tests look for in request bodies and in log text. A
// reply registered again for the same route replaces the earlier one, which the table loops depend
// on.
FakeReply sessionsEnvelope(const QJsonValue& data, bool success = true) {
  return FakeReply::json(QJsonObject{{"success", success}, {"data", data}});
}

class SessionsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1", "access-1", "refresh-secret-77");
  }
  QString ago(qint64 seconds) const { return clock.nowUtc().addSecs(-seconds).toString(Qt::ISODateWithMs); }
  // Breadcrumbs whose message matches exactly, in the order they were recorded; empty when the
  // event did not happen.
  QList<CrashBreadcrumb> crumbs(const QString& message) const {
    QList<CrashBreadcrumb> out;
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
      if (b.message == message) out.append(b);
    return out;
  }
};

TEST_F(SessionsTest, EveryKeyOfTheListIsReadAndTheSortPutsThisSessionFirst) {
  // Mixes key spellings, a numeric id, a missing id, an entry that is no object, an unreadable
  // date and a "current" given as text, so that one list covers the lenient reading and the sort.
  const QJsonArray list{
      QJsonObject{{"sessionId", "old"}, {"deviceType", "Hub"}, {"lastSeen", ago(7200)}},
      QJsonObject{{"SessionId", 42}, {"DeviceType", "User"}, {"DeviceName", "Pixel"}, {"LastSeen", ago(60)}},
      QJsonObject{{"deviceType", "Web"}, {"lastSeen", ago(1)}},
      "not an object",
      QJsonObject{{"sessionId", "mine"}, {"lastSeen", ago(86400)}, {"current", true}},
      QJsonObject{{"sessionId", "never"}, {"lastSeen", "yesterday-ish"}, {"current", "true"}},
  };
  struct Case {
    const char* key;
    QJsonObject data;
  };
  // The same list under each of the three keys the reader accepts.
  const Case cases[] = {{"sessions", {{"sessions", list}}}, {"Sessions", {{"Sessions", list}}}, {"value", {{"value", list}}}};
  for (const Case& c : cases) {
    backend.on("GET", "/token/sessions", sessionsEnvelope(c.data));
    QList<SessionInfo> sessions = taskResult(SessionApi::sessions());
    // Six entries, five sessions: the plain string is dropped. The positions after it move up by
    // one, so "mine" is at 3 and "never" at 4.
    ASSERT_EQ(sessions.size(), 5) << c.key;
    EXPECT_EQ(sessions[1].sessionId, "42") << "any value, as text";
    EXPECT_EQ(sessions[1].deviceName, "Pixel");
    EXPECT_EQ(sessions[0].deviceType, "Hub");
    EXPECT_FALSE(sessions[4].lastSeen) << "a text that is not a date";
    EXPECT_FALSE(sessions[4].current) << "only the boolean true";
    EXPECT_TRUE(sessions[3].current);

    // Sorts in place. "mine" leads although it is a day old; then come the sessions with an id,
    // newest first (60 s, 7200 s, no date). The id-less one was seen 1 s ago and still goes last.
    ActiveSessionsController::sortSessions(sessions);
    QStringList order;
    for (const SessionInfo& s : sessions) order << (s.sessionId.isEmpty() ? QStringLiteral("<none>") : s.sessionId);
    EXPECT_EQ(order, (QStringList{"mine", "42", "old", "never", "<none>"})) << c.key;
  }
  EXPECT_TRUE(backend.requestsTo("/token/sessions").value(0).query.isEmpty());

  // A "sessions" value that is not an array gives an empty list, not an exception.
  backend.on("GET", "/token/sessions", sessionsEnvelope(QJsonObject{{"sessions", "nope"}}));
  EXPECT_TRUE(taskResult(SessionApi::sessions()).isEmpty());
  // An empty object still makes a session: the type defaults to "User", and without an id it
  // cannot be signed out.
  const SessionInfo bare = SessionInfo::fromJson({});
  EXPECT_EQ(bare.deviceType, "User");
  EXPECT_FALSE(bare.canSignOut());
}

TEST_F(SessionsTest, RevokingSendsTheRefreshTokenOnlyWhenOneIsStored) {
  backend.on("POST", "/token/revokeSession", sessionsEnvelope(QJsonObject{{"pushDelivered", true}}));
  // The space in the id shows that the query value is encoded on the way out and comes back
  // unchanged when decoded.
  const RevokeResult first = taskResult(SessionApi::revokeSession("s 1"));
  EXPECT_TRUE(first.revoked) << "a success without \"revoked\" counts as revoked";
  EXPECT_TRUE(first.pushDelivered);
  const RecordedRequest sent = backend.requestsTo("/token/revokeSession").value(0);
  EXPECT_EQ(sent.query.queryItemValue("sessionId", QUrl::FullyDecoded), "s 1");
  // Compares the whole body, so any further field sent along would fail the test.
  EXPECT_EQ(sent.json(), (QJsonObject{{"refreshToken", "refresh-secret-77"}}));

  // Signing in again with an empty refresh token removes the stored one. The log is cleared so
  // that value(0) below is the new request and not the one from before.
  signIn("u1", "access-2", "");
  backend.clearLog();
  backend.on("POST", "/token/revokeSession", sessionsEnvelope(QJsonObject{{"revoked", false}}));
  EXPECT_FALSE(taskResult(SessionApi::revokeSession("s2")).revoked);
  // Without a token there is no body at all, not an object with an empty field.
  EXPECT_TRUE(backend.requestsTo("/token/revokeSession").value(0).body.isEmpty());

  backend.on("POST", "/token/revokeOtherSessions", sessionsEnvelope(QJsonObject{{"revokedCount", 3.7}}));
  const RevokeOthersResult all = taskResult(SessionApi::revokeOtherSessions());
  EXPECT_TRUE(all.ok);
  // A fractional count is cut to 3, not rounded to 4.
  EXPECT_EQ(all.revokedCount, 3);
  const RecordedRequest allSent = backend.requestsTo("/token/revokeOtherSessions").value(0);
  EXPECT_TRUE(allSent.body.isEmpty());
  EXPECT_TRUE(allSent.query.isEmpty());
}

TEST_F(SessionsTest, BlockedAnswersAreNeverRevokedAndSayWhenTheDeviceMayTry) {
  // Taken once and used both for the unlock time and for the message, so the distance between them
  // is exactly the seconds of the case.
  const QDateTime now = clock.nowUtc();
  struct Case {
    qint64 seconds;
    QString expected;
  };
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The time reads as the reader writes a day and its time, never as a stamp.
  const ScopedLocale reader("en_US");
  // The expected texts are wall-clock times in UTC; in another zone the same instants would read
  // differently.
  const ScopedTimeZone zone("UTC");
  // Ninety minutes give "1" in the hours text, as the unit is cut off. Thirty seconds and a time
  // already ten minutes past share the "shortly" text.
  const Case cases[] = {
      {90 * 60, t.text(tx::commSessionsNewDeviceHours, 1, "Jan 15, 2026, 10:30 AM")},
      {5 * 60, t.text(tx::commSessionsNewDeviceMinutes, 5, "Jan 15, 2026, 9:05 AM")},
      {30, t.text(tx::commSessionsNewDeviceShortly, "Jan 15, 2026, 9:00 AM")},
      {-600, t.text(tx::commSessionsNewDeviceShortly, "Jan 15, 2026, 8:50 AM")},
  };
  for (const Case& c : cases) {
    const QString unlock = now.addSecs(c.seconds).toString(Qt::ISODate);
    // Says blocked and revoked at once, to pin which one wins, and spells two of its keys with
    // capitals.
    backend.on("POST", "/token/revokeSession",
               sessionsEnvelope(QJsonObject{{"Blocked", true}, {"revoked", true}, {"UnlockAtUtc", unlock}}));
    const RevokeResult r = taskResult(SessionApi::revokeSession("s1"));
    EXPECT_TRUE(r.blocked);
    EXPECT_FALSE(r.revoked) << "blocked is never revoked";
    ASSERT_TRUE(r.unlockAtUtc);
    EXPECT_EQ(ActiveSessionsController::blockedMessage(r.unlockAtUtc, now, t), c.expected) << c.seconds;
  }
  // Without an unlock time the message is the general one that names no moment.
  EXPECT_EQ(ActiveSessionsController::blockedMessage(std::nullopt, now, t), t.text(tx::commSessionsNewDeviceTryLater));

  // An empty unlock time reads as none, and the count of 2 must not turn a blocked answer into a
  // success.
  backend.on("POST", "/token/revokeOtherSessions",
             sessionsEnvelope(QJsonObject{{"blocked", true}, {"unlockAtUtc", ""}, {"revokedCount", 2}}));
  const RevokeOthersResult all = taskResult(SessionApi::revokeOtherSessions());
  EXPECT_TRUE(all.blocked);
  EXPECT_FALSE(all.ok);
  EXPECT_FALSE(all.unlockAtUtc);
  EXPECT_TRUE(crumbs("logout.all").isEmpty()) << "nothing was signed out";
}

TEST_F(SessionsTest, SignOutsRecordTheirTelemetryAndNoSecretReachesALog) {
  backend.on("POST", "/token/revokeSession", sessionsEnvelope(QJsonObject{{"revoked", true}}));
  backend.on("POST", "/token/revokeOtherSessions", sessionsEnvelope(QJsonObject{{"revokedCount", 2}}));
  // Both calls succeed, and each should leave exactly one breadcrumb of its own kind.
  taskResult(SessionApi::revokeSession("sess-9"));
  taskResult(SessionApi::revokeOtherSessions());
  const QList<CrashBreadcrumb> revoked = crumbs("session.revoked");
  ASSERT_EQ(revoked.size(), 1);
  EXPECT_EQ(revoked[0].data.value("reason").toString(), "user_revoked_session");
  // Checks for the key and leaves its value open.
  EXPECT_TRUE(revoked[0].data.contains("sessionId"));
  const QList<CrashBreadcrumb> all = crumbs("logout.all");
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].data.value("userId").toString(), "u1");
  EXPECT_EQ(all[0].data.value("sessionCount").toInt(), 2);

  // The log service starts before the failing revoke, so that whatever this failure writes can end
  // up in its buffer file.
  runTask(DiagnosticLogService::instance().init());
  // A failing revoke is reported with its request; the body stays out of it.
  backend.on("POST", "/token/revokeSession", FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500));
  // A server error comes out as an exception, unlike a blocked answer, which is an ordinary
  // result.
  EXPECT_THROW(taskResult(SessionApi::revokeSession("sess-10")), ApiException);
  // Pending log entries have to be in the file before it is read below.
  runTask(DiagnosticLogService::instance().flush());
  // Gathers breadcrumbs, crash events and the diagnostic buffer into one text, so a single search
  // covers all three places.
  QString everything;
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
    everything += b.message + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson());
  for (const CrashEvent& e : crashes->events) everything += QString::fromUtf8(QJsonDocument(e.toJson()).toJson());
  QFile buffer(DiagnosticLogService::instance().bufferFilePath());
  if (buffer.open(QIODevice::ReadOnly)) everything += QString::fromUtf8(buffer.readAll());
  // The fixture's token was still stored during both single revokes, and it is what their bodies
  // carry; none of the collected text may repeat it.
  EXPECT_FALSE(everything.contains("refresh-secret-77"));
}

TEST(SessionsDevices, OnlyHubTypesAreHubsAndAVoiceHubIsNot) {
  // Letter case does not matter: "hublite" is a hub and "voicehub" is not. An empty type is no hub
  // either.
  const std::pair<const char*, bool> cases[] = {
      {"VoiceHub", false}, {"voicehub", false}, {"SmartHub", true}, {"Hub", true},   {"hublite", true},
      {"MainHub", true},   {"RaspberryHub", true}, {"hubhub", true}, {"", false},   {"Camera", false}};
  for (const auto& [type, hub] : cases) {
    UserDevice d;
    d.type = type;
    EXPECT_EQ(d.isHub(), hub) << type;
  }
  // isOnline is present and false, so isAlive is not consulted; it counts when it is the one flag
  // there, as the next check shows.
  const UserDevice first = UserDevice::fromJson({{"Id", "h1"}, {"isOnline", false}, {"isAlive", true}});
  EXPECT_FALSE(first.online) << "the first present flag decides";
  EXPECT_TRUE(UserDevice::fromJson({{"IsAlive", true}}).online);
}

TEST_F(SessionsTest, DevicesWithoutAnIdAreDroppedAndHubsKeepTheirOrder) {
  // Four devices with differing key spellings; the second has no id and is dropped, which leaves
  // v, h2 and h1.
  backend.on("GET", "/device/getByUserId",
             sessionsEnvelope(QJsonObject{{"Devices", QJsonArray{QJsonObject{{"deviceId", "v"}, {"deviceType", "VoiceHub"}},
                                                                 QJsonObject{{"deviceType", "Hub"}},
                                                                 QJsonObject{{"id", "h2"}, {"deviceType", "SmartHub"}},
                                                                 QJsonObject{{"DeviceId", "h1"}, {"type", "hub"}}}}}));
  const QList<UserDevice> devices = taskResult(SessionApi::devicesByUser("u 1"));
  ASSERT_EQ(devices.size(), 3);
  EXPECT_EQ(backend.requestsTo("/device/getByUserId").value(0).query.queryItemValue("userId", QUrl::FullyDecoded), "u 1");
  // Served by the same reply. The voice hub is filtered out, and h2 stays ahead of h1 as the
  // backend sent them, not sorted by id.
  const QList<UserDevice> hubs = taskResult(SessionApi::hubsByUser("u1"));
  ASSERT_EQ(hubs.size(), 2);
  EXPECT_EQ(hubs[0].id, "h2");
  EXPECT_EQ(hubs[1].id, "h1");
}

}  // namespace
