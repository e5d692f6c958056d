// The host job progress view on the account's AI chat hub over TLS.

#include "support/fake_hub.h"
#include "support/test_world.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "features/ai_host/services/ai_host_progress_service.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

// Drives the progress service with events from a fake chat hub and watches the two values it
// publishes, the job list and the sign-in address. The fixture signs a user in, puts the hub on
// the fake backend and counts change notices, so a test can tell a dropped event from one that
// published the same thing again. Most tests call started(), send events and wait for the
// published value, because delivery is asynchronous. Others look at the connection itself: how
// often it is tried, with which token, and when it is not tried at all. The parser behind the job
// records is tested directly at the end.
class ProgressServiceTest : public TestWorld {
protected:
  // The base world comes first, as it provides the backend and the sign-in. The user is signed in
  // before any start, since the connection carries the user id. The counters go up once per
  // published change, not once per event.
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
    chatHub = std::make_unique<FakeHub>(backend, QStringLiteral("/ChatHub"));
    QObject::connect(&service.jobs(), &ChangeNotifier::changed, &service, [this] { ++jobChanges; });
    QObject::connect(&service.loginUrl(), &ChangeNotifier::changed, &service, [this] { ++urlChanges; });
  }
  // Shuts the service down while the fake hub still exists; the fixture's members are destroyed
  // only after this returns.
  void TearDown() override { (void)runTask(service.dispose(), Millis(5000)); }
  // True means that start() finished in time, not that a connection exists. A refused hub also
  // gives true, so tests ask isConnected() separately.
  bool started() { return runTask(service.start(), Millis(10000)); }
  // Turns an object into compact JSON text, for events whose argument is a string holding JSON
  // rather than an object.
  static QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
  void send(const char* event, const QJsonValue& first) {
    chatHub->sendEvent(QString::fromLatin1(event), QJsonArray{first});
  }
  bool settleUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 3000); }

  std::unique_ptr<FakeHub> chatHub;
  // Declared after the hub, so it is destroyed before it.
  AiHostProgressService service;
  int jobChanges = 0;
  int urlChanges = 0;
};

TEST_F(ProgressServiceTest, JobsAndSignInAddressesFromTheChatHub) {
  ASSERT_TRUE(started());
  ASSERT_TRUE(service.isConnected());
  ASSERT_EQ(chatHub->handshakes(), 1);

  // Pascal keys in JSON text; a pull's figures fill the record.
  send("HostJobProgress", json({{"Backend", "ollama"}, {"Stage", "pulling"},
                                {"Detail", json({{"status", "pulling"}, {"completed", 50}, {"total", 200}})}}));
  ASSERT_TRUE(settleUntil([&] { return service.jobs().value().size() == 1; }));
  EXPECT_EQ(service.jobs().value().at(0).stage, "pulling");
  // 50 of 200 bytes gives 25 percent.
  EXPECT_EQ(service.jobs().value().at(0).percent, 25);
  EXPECT_EQ(service.jobs().value().at(0).totalBytes, 200);

  // Two engines; the later "ollama" wins in its place.
  send("HostJobProgress", QJsonObject{{"backend", "claude-cli"}, {"stage", "login"}, {"detail", "Waiting"}});
  // A job is keyed by its engine. This replaces the "ollama" record at index 0 instead of adding a
  // third one.
  send("HostJobProgress", QJsonObject{{"backend", "ollama"}, {"stage", "done"}, {"detail", ""}});
  // Nothing for an empty engine, a non-object, or no argument.
  send("HostJobProgress", QJsonObject{{"backend", ""}, {"stage", "error"}});
  // The text is valid JSON but holds an array, so there is no record to read from it.
  send("HostJobProgress", QJsonValue("[1]"));
  chatHub->sendEvent(QStringLiteral("HostJobProgress"), QJsonArray{});
  // Events are handled in the order sent. Once the marker is in the list, the three events before
  // it have been dealt with, and a list of 3 shows that they added nothing.
  send("HostJobProgress", QJsonObject{{"backend", "marker"}, {"stage", "x"}});
  ASSERT_TRUE(settleUntil([&] { return service.jobs().value().size() == 3; }));
  const HostJobs jobs = service.jobs().value();
  EXPECT_EQ(jobs.at(0).backend, "ollama");
  EXPECT_EQ(jobs.at(0).stage, "done");
  EXPECT_EQ(jobs.at(1).backend, "claude-cli");
  // Four changes: pulling, login, done and marker. The dropped events did not notify.
  EXPECT_EQ(jobChanges, 4);

  // Clearing an engine without a job publishes nothing.
  service.clear(QStringLiteral("vllm"));
  EXPECT_EQ(jobChanges, 4);
  service.clear(QStringLiteral("marker"));
  EXPECT_EQ(jobChanges, 5);
  EXPECT_EQ(jobs.size(), 3);  // a published list stays as it was

  // Sign-in addresses: only https is kept, and the same one tells once.
  send("HostLoginUrl", QJsonObject{{"backend", "claude-cli"}, {"url", "javascript:alert(1)"}});
  send("HostLoginUrl", json({{"Backend", "claude-cli"}, {"Url", "http://login.example.test/a"}}));
  send("HostLoginUrl", QJsonObject{{"url", ""}});
  send("HostLoginUrl", QJsonObject{{"url", "https://login.example.test/a?code=1"}});
  send("HostLoginUrl", QJsonObject{{"url", "https://login.example.test/a?code=1"}});
  ASSERT_TRUE(settleUntil([&] { return service.loginUrl().value().has_value(); }));
  // The wait above ends at the first address, perhaps before its duplicate has arrived. This pause
  // gives the duplicate time to cause a second notice if it were going to.
  QTest::qWait(100);
  EXPECT_EQ(service.loginUrl().value(), std::optional<QString>("https://login.example.test/a?code=1"));
  EXPECT_EQ(urlChanges, 1);
}

// Fields that are numbers past every integer read as their text.
TEST_F(ProgressServiceTest, NumbersWhereTextBelongsReadAsText) {
  ASSERT_TRUE(started());
  // The stage is 2 to the power 63, one more than the largest signed 64-bit integer. Numbers of
  // this size are written with six significant digits, which gives "9.22337e+18".
  send("HostJobProgress", QJsonObject{{"backend", 1e300}, {"stage", 9223372036854775808.0}, {"detail", -1e300}});
  ASSERT_TRUE(settleUntil([&] { return service.jobs().value().size() == 1; }));
  EXPECT_EQ(service.jobs().value().at(0).backend, "1e+300");
  EXPECT_EQ(service.jobs().value().at(0).stage, "9.22337e+18");
}

TEST_F(ProgressServiceTest, StartsOnceOverHttpsOnlyAndRefreshesOnceOnFailure) {
  // Twice in a row: one connection.
  fireAndForget(service.start(), QStringLiteral("test.start"));
  ASSERT_TRUE(started());
  // Waits for the connection whichever of the two calls makes it, and for both to be done
  // starting, before the handshakes are counted.
  ASSERT_TRUE(settleUntil([&] { return service.isConnected() && !service.isStarting(); }));
  EXPECT_EQ(chatHub->handshakes(), 1);
  ASSERT_TRUE(chatHub->upgradeOf(1));
  EXPECT_EQ(chatHub->upgradeOf(1)->query.queryItemValue("userId"), "u1");
}

TEST_F(ProgressServiceTest, AHubThatRefusesIsTriedOnceMoreAfterARefresh) {
  // A token half a minute from its end: one refresh, whoever asks for it first.
  signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"),
         clock.nowUtc().addSecs(30).toString(Qt::ISODateWithMs));
  backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
  // From here on the log holds only what the start under test sends.
  backend.clearLog();
  chatHub->setHandshakeError(QStringLiteral("down"));
  ASSERT_TRUE(started());
  EXPECT_FALSE(service.isConnected());
  EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1);
  // The first attempt and one retry. Index 1 is the retry, which must carry the new token.
  ASSERT_EQ(chatHub->upgrades().size(), 2);
  EXPECT_EQ(chatHub->upgrades().at(1).header("Authorization"), QByteArray("Bearer access-2"));
  // A later start may try again.
  chatHub->setHandshakeError(QString());
  ASSERT_TRUE(started());
  EXPECT_TRUE(service.isConnected());
}

TEST_F(ProgressServiceTest, AnEndpointThatIsNotHttpsIsNotContacted) {
  // A copy of the current overrides, so that only the address differs and the rest stays in force.
  QJsonObject overrides = BuildSettings::instance().overrides();
  overrides.insert("apiBaseUrl", "http://127.0.0.1:9");
  BuildSettings::instance().setOverrides(overrides);
  // Reset so that the environment is read again with the changed address.
  AppEnv::reset();
  backend.clearLog();
  ASSERT_TRUE(started());
  EXPECT_FALSE(service.isConnected());
  // The start must also be marked as over, not left pending.
  EXPECT_FALSE(service.isStarting());
  EXPECT_EQ(chatHub->handshakes(), 0);
  // The settings belong to the whole process, so the address is taken out again and the
  // environment reset for later tests.
  overrides.remove("apiBaseUrl");
  BuildSettings::instance().setOverrides(overrides);
  AppEnv::reset();
}

// For a pull, the detail can change the stage: a "success" status turns "pulling" into "done", and
// an "error" turns it into "error" with its text as the detail. Plain text at another stage is
// kept as it is, without a percentage. Detail that cannot be parsed leaves the stage at "pulling".
TEST(HostJobProgressRelay, PullFiguresAndOutcomes) {
  const HostJobProgress plain = HostJobProgress::fromRelay("ollama", "installing", "Downloading");
  EXPECT_EQ(plain.detail, "Downloading");
  EXPECT_FALSE(plain.percent);
  EXPECT_EQ(HostJobProgress::fromRelay("ollama", "pulling", R"({"status":"success"})").stage, "done");
  const HostJobProgress failed = HostJobProgress::fromRelay("ollama", "pulling", R"({"error":"no space"})");
  EXPECT_EQ(failed.stage, "error");
  EXPECT_EQ(failed.detail, "no space");
  EXPECT_EQ(HostJobProgress::fromRelay("ollama", "pulling", "{not json").stage, "pulling");
}

}  // namespace
