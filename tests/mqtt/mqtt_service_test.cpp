/*
 * Runs the MQTT service against a real broker and checks connecting, routing, commands,
 * reconnecting and account changes. The fixture gives each test a fresh world, a broker with known
 * passwords, a second client that observes and publishes, and network links the test controls.
 * Reconnect delays run on the fake clock and move only when a test advances it, while broker
 * traffic takes real time and is waited for. Most tests sign in first and then register a
 * recorder, because handlers belong to the session they were registered in. The other fixtures
 * replace the endpoint to make a subscription or a connection fail.
 */
#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "core/services/lan/device_control.h"
#include "core/services/lan/offline_queue.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/mqtt/paho_mqtt_client.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/active_account_change.h"
#include "mqtt_recorder.h"
#include "support/fake_network_links.h"
#include "support/mqtt_broker.h"
#include "support/run_task.h"
#include "support/test_ca.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QWebSocket>
#include <QRegularExpression>

#include <chrono>
#include <memory>
#include <thread>

namespace {

struct DelayCase {
  int failures;
  qint64 wallMs;
  qint64 expectedMs;
};

class MqttBackOff : public ::testing::TestWithParam<DelayCase> {};

// The delay is 2000 ms doubled for each failure after the first, plus the milliseconds within the
// current wall-clock second, and at most 120000. Three failures at wall time 5 give 8000 + 5 =
// 8005. Seven would give 128000 and are cut to 120000; the limit covers the jitter too, so 999 ms
// adds nothing there.
TEST_P(MqttBackOff, DoublesFromTwoSecondsWithWallClockJitterUpToTwoMinutes) {
  const DelayCase& c = GetParam();
  EXPECT_EQ(mqttReconnectDelay(c.failures, c.wallMs).count(), c.expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Table, MqttBackOff,
                         ::testing::Values(DelayCase{0, 1'700'000'000'000, 2000},  // clamped to one failure
                                           DelayCase{1, 1'700'000'000'000, 2000},
                                           DelayCase{1, 1'700'000'000'999, 2999},
                                           DelayCase{2, 1'700'000'000'250, 4250},
                                           DelayCase{3, 5, 8005},
                                           DelayCase{4, 1'700'000'000'999, 16999},
                                           DelayCase{5, 1'700'000'000'500, 32500},
                                           DelayCase{6, 1'700'000'000'999, 64999},
                                           DelayCase{7, 1'700'000'000'000, 120000},
                                           DelayCase{7, 1'700'000'000'999, 120000},
                                           DelayCase{8, 1'700'000'000'123, 120000},
                                           DelayCase{50, 1'700'000'000'999, 120000}));

TEST(MqttNames, TopicFilterAndClientId) {
  EXPECT_EQ(mqttUserNamespaceFilter("u1"), "halvix/u/u1/#");
  EXPECT_EQ(mqttDeviceClientId("u1", 1768467600000), "app-u1-1768467600000");
}

// A slash adds a topic level, "+" and "#" are MQTT wildcards, and a NUL is not allowed in a topic.
// Both ids are checked, while spaces, dashes and accented letters pass through unchanged.
TEST(MqttNames, CommandTopicRefusesIdsThatWouldMoveIt) {
  EXPECT_EQ(mqttCommandTopic("u1", QString::fromUtf8("strip-1 é")), QString::fromUtf8("halvix/u/u1/cmd/strip-1 é/socket"));
  // The NUL is appended as a QChar because a C string literal would end at it and leave just "a".
  const QString nul = QString("a") + QChar(0);
  for (const QString& bad : {QString(), QString("a/b"), QString("+"), QString("x#"), nul}) {
    EXPECT_EQ(mqttCommandTopic(bad, "strip-1"), std::nullopt) << bad.toStdString();
    EXPECT_EQ(mqttCommandTopic("u1", bad), std::nullopt) << bad.toStdString();
  }
}

// The fresh world with the broker as the MQTT endpoint and the computer's
// links in the test's hands.
class MqttServiceTest : public TestWorld {
protected:
  // Reads the broker member, so it can be called only once the fixture object is fully built.
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }

  static MqttService& service() { return MqttService::instance(); }

  // One socket command, awaited to the broker's acknowledgement.
  static bool command(const QString& deviceId, const QString& socketId, bool on) {
    // A timeout counts as false, so a false result alone does not tell a refused command from one
    // that was never acknowledged.
    return runTask(service().changeSocketStatus(deviceId, socketId, on), Millis(10000)).value_or(false);
  }

  // Registers `rec` under `tag` and waits for the attempt to end.
  void connect(MqttRecorder& rec, const QString& tag, QObject* owner, bool all = true) {
    // Success here means that the attempt ended, not that it connected; a refused token passes as
    // well. Callers check isConnected() themselves. With `all` false the named handlers stay
    // empty, which the service treats as left out.
    const MqttDeviceHandlers h = rec.handlers(all);
    MqttNamedHandlers named;
    if (all) {
      named.onTemperature = h.onTemperature;
      named.onTemperatureAlive = h.onTemperatureAlive;
      named.onDetectorReading = h.onDetectorReading;
      named.onDetectorAlive = h.onDetectorAlive;
      named.onCoverReading = h.onCoverReading;
      named.onCoverAlive = h.onCoverAlive;
      named.onVoiceHub = h.onVoiceHub;
      named.onVoiceHubAlive = h.onVoiceHubAlive;
    }
    ASSERT_TRUE(runTask(service().connect(owner, h.onAlive, h.onConnectionState, h.onSocket, tag, named), Millis(20000)))
        << broker.log().toStdString();
  }

  // u1 signed in and connected under "dashboard".
  void connectSignedIn(MqttRecorder& rec) {
    // The sign-in has to come first: handlers registered without a session are dropped when an
    // account signs in.
    signIn("u1", "token-1");
    connect(rec, "dashboard", &rec.owner);
    ASSERT_TRUE(service().isConnected()) << broker.log().toStdString();
  }

  // The broker acknowledges the subscription on its own time: publish until
  // the first message comes through.
  bool deliverUntilSeen(MqttRecorder& rec, const QString& topic, const QByteArray& payload, const QString& line) {
    // Up to 50 rounds of 100 ms, about five seconds in all. The message may be delivered more than
    // once, so callers look for the line instead of counting it.
    for (int i = 0; i < 50; ++i) {
      observer().publish(topic, payload);
      if (QTest::qWaitFor([&] { return rec.calls.contains(line); }, 100)) return true;
    }
    return false;
  }

  // Made on first use, so tests that need no second client open no second connection. It is
  // declared after the broker and therefore destroyed before it.
  MqttTestClient& observer() {
    if (!m_observer) m_observer = std::make_unique<MqttTestClient>(broker.tcpUri(), "observer", "observer-pw");
    return *m_observer;
  }

  int breadcrumbs(const QString& message) const {
    int n = 0;
    // Counts exact matches, so a breadcrumb recorded twice is noticed.
    for (const auto& b : CrashReporter::instance().breadcrumbs()) n += b.message == message ? 1 : 0;
    return n;
  }

  // One attempt that ended without a connection: reported once, one timer.
  void expectOneFailedAttempt(const MqttRecorder& rec) {
    // Holds for an attempt that got as far as building a client. The state callback runs once,
    // even when the broker refused several handshakes within that attempt.
    EXPECT_FALSE(service().isConnected());
    EXPECT_EQ(rec.calls, QStringList{"connection false"});
    EXPECT_EQ(breadcrumbs("mqtt.disconnected"), 1);
    EXPECT_EQ(service().failureCount(), 1);
    EXPECT_TRUE(service().hasReconnectPending());
  }

  // Waits in real time and runs the event loop, which lets queued callbacks arrive. It does not
  // move the fake clock, so no back-off timer fires because of it.
  bool waitFor(const std::function<bool()>& condition, int ms = 10000) { return QTest::qWaitFor(condition, ms); }

  // At 36 characters this makes a client id of 4 + 36 + 1 + 13 = 54 characters, with the prefix,
  // the dash and a 13-digit time.
  static constexpr const char* guidUser = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // Each pair is a user name and its password. The access token serves as the MQTT password, so
  // signing in with another token makes the broker refuse the connection.
  MqttBroker broker{{{"u1", "token-1"}, {"u2", "token-2"}, {guidUser, "token-g"}, {"observer", "observer-pw"}}};
  FakeNetworkLinks links{{NetworkLink::wifi}};
  std::unique_ptr<MqttTestClient> m_observer;
};

// The first registration opens the connection and the second joins it, so only the first hears
// "connection true".
TEST_F(MqttServiceTest, ConnectsOverWssAndRoutesTheUsersDeviceStateToEverySet) {
  signIn("u1", "token-1");
  QObject dashboardOwner;
  QObject devicesOwner;
  MqttRecorder dashboard{"dashboard"};
  MqttRecorder devices{"devices"};
  connect(dashboard, "dashboard", &dashboardOwner);
  ASSERT_TRUE(service().isConnected()) << broker.log().toStdString();
  connect(devices, "devices", &devicesOwner, false);

  EXPECT_EQ(service().boundUserId(), "u1");
  EXPECT_EQ(service().tags(), (QStringList{"dashboard", "devices"}));
  EXPECT_EQ(dashboard.calls, QStringList{"dashboard:connection true"});
  EXPECT_TRUE(devices.calls.isEmpty());  // connected before it registered
  EXPECT_EQ(breadcrumbs("mqtt.connected"), 1);
  // The client id ends in the fake clock's time, which lets the test predict it exactly.
  EXPECT_TRUE(broker.log().contains("as app-u1-" + QString::number(clock.nowMsSinceEpoch())));

  ASSERT_TRUE(deliverUntilSeen(dashboard, "halvix/u/u1/device/P1/socketstate", R"({"socketId":"2","status":true})",
                               "dashboard:socket P1 2 true"));
  // Seeing the line in the first recorder does not prove that the second set got it, so that is
  // waited for separately.
  ASSERT_TRUE(waitFor([&] { return devices.calls.contains("devices:socket P1 2 true"); }));
  dashboard.calls.clear();
  devices.calls.clear();

  // Another user's tree is not delivered even when the broker passes it on.
  observer().publish("halvix/u/u2/device/P9/status", "online");
  // Published after the foreign message on the same connection, so it also marks the point by
  // which P9 would have shown up.
  observer().publish("halvix/u/u1/device/P1/status", "online");
  ASSERT_TRUE(waitFor([&] { return devices.calls.size() == 1; }));
  EXPECT_EQ(devices.calls, QStringList{"devices:alive P1 true"});
  // The sets run in registration order, so the dashboard already has its five liveness calls when
  // the devices set records its one.
  EXPECT_EQ(dashboard.calls.size(), 5);
  EXPECT_FALSE(dashboard.calls.join(' ').contains("P9"));

  // Payloads that are not UTF-8 read as empty text.
  dashboard.calls.clear();
  // The byte 0xff never occurs in valid UTF-8. The text becomes empty and not "onl", and an empty
  // status means not alive. The message for P2 then shows that P1's has been handled.
  observer().publish("halvix/u/u1/device/P1/status", QByteArray("onl\xff", 4));
  observer().publish("halvix/u/u1/device/P2/status", "online");
  ASSERT_TRUE(waitFor([&] { return dashboard.calls.contains("dashboard:alive P2 true"); }));
  EXPECT_EQ(dashboard.calls.first(), "dashboard:alive P1 false");
}

// MQTT 3.1 allows brokers to refuse client ids over 23 characters; ours are
// longer for every real user id.
TEST_F(MqttServiceTest, AFullLengthUserIdConnects) {
  signIn(guidUser, "token-g");
  QObject owner;
  MqttRecorder rec;
  connect(rec, "dashboard", &owner);
  EXPECT_TRUE(service().isConnected()) << broker.log().toStdString();
  EXPECT_EQ(service().boundUserId(), guidUser);
}

// Checks the refused ids before the valid commands, so that the final message count covers them
// too.
TEST_F(MqttServiceTest, SocketCommandReachesTheBrokerAsExactUtf8Bytes) {
  signIn("u1", "token-1");
  QObject owner;
  MqttRecorder rec;
  EXPECT_FALSE(command("A1", "2", true));  // not connected: nothing sent
  connect(rec, "dashboard", &owner);
  ASSERT_TRUE(service().isConnected());
  // Subscribed before the first command, because commands are not retained and a later subscriber
  // would miss them.
  observer().subscribe("halvix/u/u1/cmd/#");

  for (const QString& refused : {QString(), QString("a/b"), QString("+"), QString("x#"), QString("a") + QChar(0)})
    EXPECT_FALSE(command(refused, "1", true)) << refused.toStdString();

  ASSERT_TRUE(command("A1", "2", true));
  const auto sent = observer().waitForMessage("halvix/u/u1/cmd/A1/socket");
  ASSERT_TRUE(sent);
  // The keys come in alphabetical order and the text is compact, so the bytes can be compared as a
  // whole.
  EXPECT_EQ(sent->payload, QByteArray(R"({"deviceId":"A1","socketId":"2","status":true})"));
  EXPECT_EQ(sent->qos, 1);
  EXPECT_FALSE(sent->retained);

  ASSERT_TRUE(command(QString::fromUtf8("café€"), "1", false));
  const auto accented = observer().waitForMessage(QString::fromUtf8("halvix/u/u1/cmd/café€/socket"));
  ASSERT_TRUE(accented);
  // "é" is the two bytes c3 a9 and "€" the three bytes e2 82 ac. They are written out so that the
  // comparison does not depend on how this source file is decoded.
  EXPECT_EQ(accented->payload, QByteArray("{\"deviceId\":\"caf\xc3\xa9\xe2\x82\xac\",\"socketId\":\"1\",\"status\":false}"));
  EXPECT_EQ(observer().messages().size(), 2);  // the refused ids sent nothing
}

// The token is corrected while the retry is pending, which shows that the next attempt reads it
// afresh.
TEST_F(MqttServiceTest, WrongTokenIsRefusedThenRetriedOnTheBackOff) {
  signIn("u1", "wrong-token");
  QObject owner;
  MqttRecorder rec;
  connect(rec, "dashboard", &owner);
  expectOneFailedAttempt(rec);
  // The broker refuses three handshakes, yet the service counts them as one failed attempt. Code 5
  // is MQTT's "not authorized".
  EXPECT_EQ(broker.log().count("Sending CONNACK to ::ffff:127.0.0.1 (0, 5)"), 3) << broker.log().toStdString();

  replaceToken("u1", "token-1");
  clock.advance(Millis(1999));  // the wall clock stands on a whole second: no jitter
  EXPECT_FALSE(service().isConnecting());
  clock.advance(Millis(1));
  // The first delay is exactly 2000 ms: nothing starts at 1999, and the next millisecond starts
  // the attempt.
  EXPECT_TRUE(service().isConnecting());
  ASSERT_TRUE(waitFor([&] { return service().isConnected(); })) << broker.log().toStdString();
  // A success resets the count, so a later loss begins again at the shortest delay.
  EXPECT_EQ(service().failureCount(), 0);
  EXPECT_EQ(rec.calls, (QStringList{"connection false", "connection true"}));
}

// Follows the failure count through a loss, a failed retry, a success and a second loss: 1, 2, 0,
// 1.
TEST_F(MqttServiceTest, SurvivesABrokerRestartOnTheBackOffAndStartsOverAfterASuccess) {
  MqttRecorder rec;
  connectSignedIn(rec);

  broker.stop();
  ASSERT_TRUE(waitFor([&] { return rec.calls.contains("connection false"); }));
  // Losing a working connection counts as the first failure, so the first retry is due after two
  // seconds.
  EXPECT_EQ(service().failureCount(), 1);
  ASSERT_TRUE(service().hasReconnectPending());

  clock.advance(Millis(2000));  // broker still down: the attempt fails
  ASSERT_TRUE(waitFor([&] { return !service().isConnecting(); }));
  EXPECT_EQ(service().failureCount(), 2);
  EXPECT_TRUE(service().hasReconnectPending());

  broker.start();
  // Two failures double the wait to 4000 ms. The clock has moved by whole seconds so far, so there
  // is still no jitter.
  clock.advance(Millis(3999));
  EXPECT_FALSE(service().isConnecting());
  clock.advance(Millis(1));
  ASSERT_TRUE(waitFor([&] { return service().isConnected(); })) << broker.log().toStdString();
  EXPECT_EQ(service().failureCount(), 0);

  // Proves that the new connection subscribed again, since being connected alone would deliver
  // nothing.
  ASSERT_TRUE(deliverUntilSeen(rec, "halvix/u/u1/device/A1/socketstate", R"({"id":"1","status":true})",
                               "socket A1 1 true"));

  broker.restart();
  // Both conditions are waited for together, because the restarted broker is up again before the
  // service has noticed the loss.
  ASSERT_TRUE(waitFor([&] { return !service().isConnected() && service().hasReconnectPending(); }));
  EXPECT_EQ(service().failureCount(), 1);  // back to two seconds
  clock.advance(Millis(2000));
  ASSERT_TRUE(waitFor([&] { return service().isConnected(); }));
}

// The attempt starts for u1 and finds u2 signed in when the token arrives. It has to end silently:
// no connection, no timer and no state callback.
TEST_F(MqttServiceTest, AnAccountChangeDuringAnAttemptBindsNothing) {
  signIn("u1", "token-1");
  MqttServicePorts ports = MqttServicePorts::defaults();
  ports.accessToken = [this]() -> QCoro::Task<QString> {
    // The token is fetched before the switch, so it belongs to u1 while the active account is
    // already u2.
    const QString token = co_await ApiClient::freshAccessToken();
    signIn("u2", "token-2");  // the account switches while the token is read
    co_return token;
  };
  service().setPorts(ports);
  QObject owner;
  MqttRecorder rec;
  connect(rec, "dashboard", &owner);

  EXPECT_FALSE(service().isConnected());
  EXPECT_FALSE(service().hasReconnectPending());
  EXPECT_TRUE(service().boundUserId().isEmpty());
  EXPECT_TRUE(rec.calls.isEmpty());
  // No client for u1 ever introduced itself to the broker.
  EXPECT_FALSE(broker.log().contains("app-u1-"));

  // The default ports have to return first, or the next attempt would switch the account again
  // while reading the token.
  service().setPorts(MqttServicePorts::defaults());
  // The handlers are registered again, this time under u2's session, and the connection is bound
  // to u2.
  connect(rec, "dashboard", &owner);
  EXPECT_TRUE(service().isConnected());
  EXPECT_EQ(service().boundUserId(), "u2");
}

// Ending a session on purpose must not look like a lost connection, which would schedule a retry.
TEST_F(MqttServiceTest, AccountChangeTeardownDisconnectsOnceAndSchedulesNothing) {
  MqttRecorder rec;
  connectSignedIn(rec);
  // Drops the "connection true" line, so the list below shows just what the teardown caused.
  rec.calls.clear();

  ASSERT_TRUE(runTask(ActiveAccountChange::teardown()));
  EXPECT_FALSE(service().isConnected());
  EXPECT_FALSE(service().isWanted());
  EXPECT_FALSE(service().hasReconnectPending());
  EXPECT_EQ(rec.calls, QStringList{"connection false"});
  EXPECT_EQ(breadcrumbs("mqtt.disconnected"), 1);
  // Waits for the broker's own record of the disconnect, since the service's state alone would not
  // show that the broker was told.
  ASSERT_TRUE(waitFor([&] { return broker.log().contains(QRegularExpression("Client app-u1-\\d+ disconnected\\.")); }))
      << broker.log().toStdString();

  // 130 seconds is more than the longest back-off of 120, so a leftover timer of any length would
  // have fired by now.
  clock.advance(Millis(130'000));
  EXPECT_FALSE(service().isConnecting());
  EXPECT_TRUE(service().tags().isEmpty()) << "the old account's handlers went with its session";
}

// Holds one attempt at its token, ends it, and lets another account connect before the first one
// resumes.
TEST_F(MqttServiceTest, DisconnectInTheMiddleOfAnAttemptLetsTheNextAccountConnect) {
  signIn("u1", "token-1");
  auto release = std::make_shared<Completer<bool>>();
  MqttServicePorts ports = MqttServicePorts::defaults();
  ports.accessToken = [release]() -> QCoro::Task<QString> {
    // The attempt stays suspended here until the test completes the future, which makes the
    // overlap exact instead of a matter of timing.
    co_await release->future();
    co_return QStringLiteral("token-1");
  };
  service().setPorts(ports);
  QObject owner;
  MqttRecorder rec;
  const MqttDeviceHandlers h = rec.handlers(false);
  // Not awaited: the call runs up to the held token and returns its task, so the service is
  // already connecting on the next line.
  auto first = service().connect(&owner, h.onAlive, h.onConnectionState, h.onSocket, "dashboard");
  EXPECT_TRUE(service().isConnecting());

  // Gives up the suspended attempt. Without this the service would still be busy with u1 when u2
  // connects.
  service().disconnect();
  signIn("u2", "token-2");
  service().setPorts(MqttServicePorts::defaults());
  connect(rec, "dashboard", &owner, false);
  EXPECT_EQ(service().boundUserId(), "u2");
  EXPECT_TRUE(service().isConnected());

  release->complete(true);  // the abandoned attempt resumes and changes nothing
  // The old attempt is run to its end before the last checks, so any harm it did to u2's
  // connection would show in them.
  EXPECT_TRUE(runTask(std::move(first)));
  EXPECT_EQ(service().boundUserId(), "u2");
  EXPECT_TRUE(service().isConnected());
}

// Each callback is tied to the owner it was registered with, even when one tag holds callbacks
// from two owners.
TEST_F(MqttServiceTest, HandlersStopWithTheirOwnerAndKeptCallbacksWithTheirs) {
  signIn("u1", "token-1");
  // Held by pointer so that the test can end the first screen while the others go on.
  auto screen = std::make_unique<QObject>();
  QObject list;
  MqttRecorder first{"first"};
  MqttRecorder second{"second"};
  MqttRecorder devices{"devices"};
  connect(first, "dashboard", screen.get());
  ASSERT_TRUE(service().isConnected());
  connect(devices, "devices", &list, false);
  // A new screen under the same tag gives only the three main callbacks: the
  // named ones of the first screen stay, still tied to it.
  QObject secondScreen;
  connect(second, "dashboard", &secondScreen, false);
  first.calls.clear();

  // The temperature still reaches the first recorder although the second now has the tag's main
  // callbacks.
  ASSERT_TRUE(deliverUntilSeen(first, "halvix/u/u1/device/T1/temperature", R"({"temperature":20})",
                               "first:temperature T1 20 -"));
  EXPECT_FALSE(second.calls.join(' ').contains("temperature"));

  // Ends the first owner, and with it the named callbacks that were still tied to it.
  screen.reset();
  first.calls.clear();
  // Sent ahead of the status message, so once the status has arrived the temperature has had its
  // chance to reach the ended screen.
  observer().publish("halvix/u/u1/device/T1/temperature", R"({"temperature":21})");
  observer().publish("halvix/u/u1/device/T1/status", "online");
  ASSERT_TRUE(waitFor([&] { return devices.calls.contains("devices:alive T1 true"); }));
  EXPECT_TRUE(first.calls.isEmpty());
  EXPECT_TRUE(second.calls.contains("second:alive T1 true"));

  {
    QObject shortLived;
    MqttRecorder gone{"gone"};
    connect(gone, "camera", &shortLived, false);
    // Tags are listed in the order in which they were registered.
    EXPECT_EQ(service().tags(), (QStringList{"dashboard", "devices", "camera"}));
  }
  // "camera" vanished with its owner and no other call was needed. "dashboard" stays, because the
  // second screen still holds its main callbacks.
  EXPECT_EQ(service().tags(), (QStringList{"dashboard", "devices"}));
}

TEST_F(MqttServiceTest, ACallbackLeftOutKeepsTheOneTheTagHad) {
  signIn("u1", "token-1");
  MqttRecorder first{"first"};
  MqttRecorder second{"second"};
  connect(first, "devices", &first.owner, false);
  ASSERT_TRUE(service().isConnected());
  // The second registration brings only its alive callback.
  const MqttDeviceHandlers h = second.handlers(false);
  // The connection and socket callbacks are passed empty, which means "keep what the tag has" and
  // not "remove".
  ASSERT_TRUE(runTask(service().connect(&second.owner, h.onAlive, {}, {}, "devices"), Millis(20000)));
  EXPECT_EQ(service().tags(), QStringList{"devices"});
  first.calls.clear();

  // The socket callback is still the first recorder's, while the alive callback below is the
  // second's.
  ASSERT_TRUE(deliverUntilSeen(first, "halvix/u/u1/device/P1/socketstate", R"({"socketId":"1","status":true})",
                               "first:socket P1 1 true"));
  observer().publish("halvix/u/u1/device/P1/status", "online");
  ASSERT_TRUE(waitFor([&] { return second.calls.contains("second:alive P1 true"); }));
  // The alive callback was replaced and not added to, so the first recorder hears nothing of the
  // status.
  EXPECT_FALSE(first.calls.join(' ').contains("alive"));
}

// Without a session there is nothing to retry for, so this is not counted as a failure that waits
// on the back-off.
TEST_F(MqttServiceTest, NoSessionEndsWithoutATimerAndItsHandlersStayWithIt) {
  QObject owner;
  MqttRecorder rec;
  connect(rec, "dashboard", &owner);
  EXPECT_FALSE(service().isConnected());
  EXPECT_FALSE(service().hasReconnectPending());
  EXPECT_TRUE(rec.calls.isEmpty());
  // Changes to a different link, because reporting the same links again would be dropped and prove
  // nothing.
  links.setLinks({NetworkLink::mobile});
  EXPECT_FALSE(service().isConnected());
  EXPECT_FALSE(service().hasReconnectPending()) << "a network change without a session schedules nothing";

  signIn("u1", "token-1");
  links.setLinks({NetworkLink::wifi});
  // Nothing is expected to happen, so there is no condition to wait for; a fixed wait gives a
  // wrong attempt time to show itself.
  QTest::qWait(200);
  EXPECT_FALSE(service().isConnected()) << "the signed-out handlers are not the account's";
  EXPECT_TRUE(service().tags().isEmpty());
  EXPECT_TRUE(rec.calls.isEmpty());
}

// The fake clock is never advanced here, so the connection below can come only from the change of
// links.
TEST_F(MqttServiceTest, ANetworkChangeCutsTheBackOffShort) {
  signIn("u1", "wrong-token");
  QObject owner;
  MqttRecorder rec;
  connect(rec, "dashboard", &owner);
  ASSERT_TRUE(service().hasReconnectPending());
  replaceToken("u1", "token-1");
  links.setLinks({NetworkLink::wifi, NetworkLink::vpn});
  // The pending timer is gone as soon as the links change, before the new attempt has finished.
  EXPECT_FALSE(service().hasReconnectPending());
  ASSERT_TRUE(waitFor([&] { return service().isConnected(); }));

  broker.stop();
  ASSERT_TRUE(waitFor([&] { return service().hasReconnectPending(); }));
  links.setLinks({NetworkLink::wifi, NetworkLink::vpn});  // the same links again: dropped
  EXPECT_TRUE(service().hasReconnectPending());
  EXPECT_FALSE(service().isConnecting());
}

// A broker of the test's own on the backend's TLS websocket: it accepts the
// connection and answers every SUBSCRIBE with the refusal code, which an
// MQTT 3.1 mosquitto cannot send.
class MqttRefusedSubscriptionTest : public MqttServiceTest {
protected:
  // Points the service at the fake backend instead of the broker. The broker settings of the base
  // fixture are not used.
  QJsonObject extraSettings() const override { return QJsonObject{{"mqttUrl", backend.wsUrl("/mqtt").toString()}}; }
  void SetUp() override {
    MqttServiceTest::SetUp();
    backend.onWebSocket("/mqtt", [this](QWebSocket* socket, const RecordedRequest&) {
      QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, socket](const QByteArray& packet) {
        // The packet type is the upper half of the first byte: 0x82, a SUBSCRIBE, shifted right by
        // four gives 8. The cast to an unsigned type comes first because 0x82 is negative in a
        // signed char.
        const int type = packet.isEmpty() ? 0 : static_cast<quint8>(packet.at(0)) >> 4;
        if (type == 1) socket->sendBinaryMessage(QByteArray::fromHex("20020000"));  // CONNACK accepted
        if (type == 8 && packet.size() >= 4) {  // SUBSCRIBE: refused, by its packet id
          ++subscribes;
          // The packet id is at bytes 2 and 3 as long as the remaining length fits in one byte,
          // that is, below 128. For "halvix/u/u1/#" it is 2 + 2 + 13 + 1 = 18. The answer is a
          // SUBACK with three bytes to follow: that id and 0x80, the failure code.
          socket->sendBinaryMessage(QByteArray::fromHex("9003") + packet.mid(2, 2) + QByteArray::fromHex("80"));
        }
        if (type == 12) socket->sendBinaryMessage(QByteArray::fromHex("d000"));  // PINGRESP
      });
    });
  }
  int subscribes = 0;
};

TEST_F(MqttRefusedSubscriptionTest, ARefusedSubscriptionIsAFailedConnectionOnTheBackOff) {
  signIn("u1", "token-1");
  MqttRecorder rec;
  connect(rec, "dashboard", &rec.owner);
  // One SUBSCRIBE only: the refusal ends the attempt, and a new one has to wait for the timer.
  EXPECT_EQ(subscribes, 1);
  expectOneFailedAttempt(rec);  // never reported as connected
  EXPECT_EQ(breadcrumbs("mqtt.connected"), 0);
  EXPECT_EQ(crashes->at("mqtt.subscribe").size(), 1);
  // value_or(true) makes a timeout fail this check, so the command was really answered with false.
  EXPECT_FALSE(runTask(service().changeSocketStatus("A1", "1", true)).value_or(true));
}

// A command counts as sent on the broker's PUBACK: one lost on the way stays
// queued, and the next connection replays it once it is subscribed again,
// with no screen open.
TEST_F(MqttServiceTest, ACommandLostBeforeItsAcknowledgementStaysQueuedForTheNextConnection) {
  signIn("u1", "token-1");
  DeviceControl& control = DeviceControl::instance();
  // Holds the number sent by each replay the service starts by itself, so it shows how many
  // replays ran as well as how much they sent.
  QList<int> replays;
  QObject::connect(&control, &DeviceControl::queueReplayed, &control, [&](int sent) { replays.append(sent); });
  {
    // The recorder and its owner end with this block. The connection stays up, which shows that
    // the replay needs no registered handlers.
    MqttRecorder screen;  // a screen that connects and goes
    connect(screen, "devices", &screen.owner, false);
  }
  ASSERT_TRUE(service().isConnected());
  ASSERT_TRUE(runTask(OfflineQueue::instance().enqueueToggle("A1", "2", true, 100)));

  // A paused broker keeps the connection open but answers nothing, so the command goes out and its
  // acknowledgement does not come.
  broker.pause();
  // Started without waiting, because it cannot finish while the broker is paused.
  auto replay = start(control.syncQueue([](QueuedToggle item) {
    return MqttService::instance().changeSocketStatus(item.deviceId, item.socketId, item.status);
  }));
  QTest::qWait(300);
  EXPECT_FALSE(replay.done()) << "counted as sent before the broker acknowledged it";
  broker.stop();
  ASSERT_TRUE(waitFor([&] { return replay.done(); }));
  // The lost command counts as not sent, and the entry is still in the queue.
  EXPECT_EQ(replay.value(), 0);
  EXPECT_EQ(runTask(OfflineQueue::instance().length()), 1);
  EXPECT_TRUE(replays.isEmpty());

  broker.start();
  // Subscribed before the clock moves, so the observer is listening when the reconnect triggers
  // the replay.
  observer().subscribe("halvix/u/u1/cmd/#");
  ASSERT_TRUE(service().hasReconnectPending());
  // Computes the delay from the same failure count and clock time that the service used, so the
  // clock moves exactly to the retry.
  clock.advance(mqttReconnectDelay(service().failureCount(), clock.nowMsSinceEpoch()));
  const auto sent = observer().waitForMessage("halvix/u/u1/cmd/A1/socket", Millis(10000));
  ASSERT_TRUE(sent) << broker.log().toStdString();
  EXPECT_EQ(sent->payload, QByteArray(R"({"deviceId":"A1","socketId":"2","status":true})"));
  ASSERT_TRUE(waitFor([&] { return !replays.isEmpty(); }));
  EXPECT_EQ(replays, QList<int>{1});
  EXPECT_EQ(runTask(OfflineQueue::instance().length()), 0);
  // Replayed only once the subscription stood.
  const QString log = broker.log();
  // The observer subscribed before the reconnect, so the last SUBACK in the log is the service's
  // own. A missing line gives -1, which the first half of the check catches.
  const int subscribed = log.lastIndexOf("Sending SUBACK");
  const int received = log.lastIndexOf("Received PUBLISH from app-u1-");
  EXPECT_TRUE(subscribed >= 0 && received > subscribed) << log.toStdString();
}

// A name of this machine that reaches the broker but is not on its
// certificate (which names 127.0.0.1 and localhost); empty when none.
QString otherLoopbackName() {
  const QString name = QHostInfo::localHostName();
  if (name.isEmpty() || name == u"localhost") return {};
  const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
  return addresses.contains(QHostAddress::LocalHost) ? name : QString();
}

struct RefusedEndpoint {
  const char* name;
  // Settings over the broker's; an empty object skips the case.
  std::function<QJsonObject(const MqttBroker&)> settings;
  bool clientBuilt;  // false: refused before any client was made
};

class MqttRefusedEndpointTest : public MqttServiceTest, public ::testing::WithParamInterface<RefusedEndpoint> {
protected:
  QJsonObject extraSettings() const override {
    QJsonObject extra = broker.settingsExtra();
    const QJsonObject more = GetParam().settings(broker);
    // Inserting an existing key replaces it, so a case changes one setting and keeps the rest of
    // the broker's.
    for (auto it = more.begin(); it != more.end(); ++it) extra.insert(it.key(), it.value());
    return extra;
  }
};

// The cases fail at different points, but each must leave one counted failure, a pending retry and
// no MQTT login in the broker's log.
TEST_P(MqttRefusedEndpointTest, NoConnectIsSentAndTheBackOffWaits) {
  if (GetParam().settings(broker).isEmpty()) GTEST_SKIP() << "this machine's name does not resolve to 127.0.0.1";
  signIn("u1", "token-1");
  QObject owner;
  MqttRecorder rec;
  connect(rec, "dashboard", &owner);
  if (GetParam().clientBuilt) {
    expectOneFailedAttempt(rec);
  } else {
    EXPECT_FALSE(service().isConnected());
    // With no client there was no connection state to report, so the callback stays silent even
    // though the failure is counted.
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_EQ(service().failureCount(), 1);
    EXPECT_TRUE(service().hasReconnectPending());
  }
  EXPECT_FALSE(broker.log().contains("as app-u1-"));
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, MqttRefusedEndpointTest,
    ::testing::Values(
        RefusedEndpoint{"UntrustedCertificate",
                        [](const MqttBroker&) { return QJsonObject{{"extraCaCertificates", ""}}; }, true},
        RefusedEndpoint{"CertificateForAnotherHost",
                        [](const MqttBroker& b) {
                          const QString name = otherLoopbackName();
                          // The empty object makes the test skip itself on a machine without a
                          // suitable name.
                          if (name.isEmpty()) return QJsonObject{};
                          return QJsonObject{{"mqttUrl", b.wssUrl().replace("127.0.0.1", name)}};
                        },
                        true},
        RefusedEndpoint{"WebsocketWithoutTls",
                        [](const MqttBroker& b) {
                          // Only the scheme changes. The service turns the plain websocket address
                          // down before it builds a client.
                          return QJsonObject{{"mqttUrl", b.wssUrl().replace("wss://", "ws://")}};
                        },
                        false}),
    [](const ::testing::TestParamInfo<RefusedEndpoint>& info) { return std::string(info.param.name); });

// An earlier client's messages that are still on their way to the UI thread
// when it is dropped never reach anybody.
TEST_F(MqttServiceTest, ADroppedClientsLateCallbacksAreNotDelivered) {
  PahoMqttClient::Settings s;
  s.serverUri = broker.wssUrl();
  s.clientId = "late-test";
  s.userName = "u1";
  s.password = "token-1";
  int delivered = 0;
  int lost = 0;
  PahoMqttClient::Events events;
  events.message = [&](const QString&, const QByteArray&, bool) { ++delivered; };
  events.connectionLost = [&] { ++lost; };
  s.trustStorePath = TestCa::instance().caCertPath();
  // Uses the client directly, without the service, so that the test decides exactly when it is
  // dropped.
  auto client = std::make_unique<PahoMqttClient>(s, events);
  const auto result = runTask(client->connect(), Millis(10000));
  ASSERT_TRUE(result && result->accepted) << (result ? result->reason.toStdString() : "no answer");
  ASSERT_TRUE(runTask(client->subscribe("late/#", 1), Millis(10000)).value_or(false));
  // Publishes until one message comes through. Without this, the zero at the end could just mean
  // that the subscription never worked.
  for (int i = 0; i < 20 && delivered == 0; ++i) {
    observer().publish("late/x", "1");
    QTest::qWait(50);
  }
  ASSERT_GT(delivered, 0);
  delivered = 0;

  observer().publish("late/x", "2", 0);  // without waiting, so no event is handled meanwhile
  // sleep_for blocks this thread without running its event loop, whereas QTest::qWait would
  // deliver the message here and spoil the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // Paho queues it for the UI thread meanwhile
  client.reset();
  // Stopped after the client is gone, so a connection-lost callback from it would be caught as
  // well.
  broker.stop();
  // Runs the event loop at last, giving the queued event its chance to reach the dropped client's
  // callbacks.
  QTest::qWait(300);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(lost, 0);
}

}  // namespace
