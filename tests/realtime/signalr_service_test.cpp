#include "background_task.h"
#include "realtime_fixture.h"

#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/auth/active_account_change.h"

#include <QJsonDocument>

namespace {

class SignalRServiceTest : public RealtimeFixture {
protected:
  void SetUp() override {
    RealtimeFixture::SetUp();
    backend.on("POST", "/token/refresh", [this](const RecordedRequest&) {
      ++refreshes;
      return FakeReply::json(QJsonObject{
          {"success", true},
          {"data", QJsonObject{{"token", QStringLiteral("access-r%1").arg(refreshes)},
                               {"expireDate", clock.nowUtc().addSecs(3600).toString(Qt::ISODateWithMs)}}}});
    });
  }

  // The device hub on this backend, refusing negotiation while `refuse` is set.
  void serveDeviceHub() {
    backend.on("POST", QStringLiteral("/SignalRConnectionHub/negotiate"), [this](const RecordedRequest&) {
      if (refuse) return FakeReply::raw(503);
      return FakeReply::json(QJsonObject{
          {"negotiateVersion", 1}, {"connectionId", "c"}, {"connectionToken", QStringLiteral("t%1").arg(++tokens)},
          {"availableTransports",
           QJsonArray{QJsonObject{{"transport", "WebSockets"}, {"transferFormats", QJsonArray{"Text"}}}}}});
    });
  }

  SignalRService::Callbacks recording() {
    SignalRService::Callbacks cb;
    cb.onAlive = [this](const QString& d, bool a) { log << QStringLiteral("alive %1 %2").arg(d).arg(a); };
    cb.onSocket = [this](const QString& d, const QString& s, bool on) { log << QStringLiteral("socket %1 %2 %3").arg(d, s).arg(on); };
    cb.onTemperature = [this](const QString& d, std::optional<double> t, std::optional<double> h) {
      log << QStringLiteral("temp %1 %2 %3").arg(d, t ? QString::number(*t) : "none", h ? QString::number(*h) : "none");
    };
    cb.onTemperatureAlive = [this](const QString& d, bool a) { log << QStringLiteral("tempAlive %1 %2").arg(d).arg(a); };
    cb.onDetectorReading = [this](const QString& k, const QString& d, const QJsonObject&) { log << QStringLiteral("detector %1 %2").arg(k, d); };
    cb.onDetectorAlive = [this](const QString& k, const QString& d, bool a) { log << QStringLiteral("detectorAlive %1 %2 %3").arg(k, d).arg(a); };
    cb.onCoverReading = [this](const QString& k, const QString& d, const QJsonObject&) { log << QStringLiteral("cover %1 %2").arg(k, d); };
    cb.onCoverAlive = [this](const QString& k, const QString& d, bool a) { log << QStringLiteral("coverAlive %1 %2 %3").arg(k, d).arg(a); };
    cb.onVoiceHub = [this](const QString& d, const QJsonObject&) { log << QStringLiteral("voice %1").arg(d); };
    cb.onVoiceHubAlive = [this](const QString& d, bool a) { log << QStringLiteral("voiceAlive %1 %2").arg(d).arg(a); };
    cb.onCameraFrame = [this](const QString& c, const QString& f, const QString& fmt, const QString& ts) {
      log << QStringLiteral("frame %1 %2 %3 [%4]").arg(c, f, fmt, ts);
    };
    cb.onCameraAlive = [this](const QString& c, bool a) { log << QStringLiteral("cameraAlive %1 %2").arg(c).arg(a); };
    cb.onConnectionState = [this](bool up) { states << up; };
    cb.onIrLearned = [this](const QString& d, const QString& p, const QString& hex, int bits, std::optional<qint64> ts) {
      log << QStringLiteral("ir %1 %2 %3 %4 %5").arg(d, p, hex).arg(bits).arg(ts ? QString::number(*ts) : "none");
    };
    cb.onIrAck = [this](const QString& d, bool ok) { log << QStringLiteral("irAck %1 %2").arg(d).arg(ok); };
    return cb;
  }

  bool connect(SignalRService& s, SignalRService::Callbacks cb) {
    BackgroundTask<> task(s.connect(std::move(cb)));
    return task.wait(10000);
  }

  FakeHub deviceHub{backend, QStringLiteral("/SignalRConnectionHub")};
  bool refuse = false;
  int tokens = 0;
  int refreshes = 0;
  QStringList log;
  QList<bool> states;
};

TEST_F(SignalRServiceTest, WithoutASignedInUserNothingConnectsOrReports) {
  SignalRService s;
  ASSERT_TRUE(connect(s, recording()));
  EXPECT_FALSE(s.connected());
  EXPECT_TRUE(deviceHub.negotiations().isEmpty());
  EXPECT_TRUE(states.isEmpty());
  EXPECT_FALSE(s.healPending());
}

TEST_F(SignalRServiceTest, ConnectsWithTheUserIdEscapedAndTheSessionToken) {
  signIn(QStringLiteral("a&b+c d"), QStringLiteral("access-1"));
  SignalRService s;
  ASSERT_TRUE(connect(s, recording()));
  ASSERT_TRUE(s.connected());
  EXPECT_EQ(states, QList<bool>{true});
  const RecordedRequest neg = deviceHub.negotiations().first();
  EXPECT_EQ(neg.query.queryItemValue("userId", QUrl::FullyDecoded), "a&b+c d");
  EXPECT_EQ(neg.header("Authorization"), "Bearer access-1");
  EXPECT_EQ(deviceHub.upgrades().first().query.queryItemValue("userId", QUrl::FullyDecoded), "a&b+c d");
  EXPECT_EQ(SignalRService::liveInstances(), QList<SignalRService*>{&s});
}

TEST_F(SignalRServiceTest, AnExpiredTokenIsRefreshedBeforeConnectingAndBeforeReconnecting) {
  signIn(QStringLiteral("u1"), QStringLiteral("access-old"), QStringLiteral("refresh-1"), clock.nowUtc().addSecs(-60).toString(Qt::ISODateWithMs));
  SignalRService s;
  ASSERT_TRUE(connect(s, recording()));
  ASSERT_TRUE(s.connected());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(deviceHub.negotiations().first().header("Authorization"), "Bearer access-r1");

  // The token runs out while connected: the reconnection asks for a fresh one.
  replaceToken(QStringLiteral("u1"), QStringLiteral("access-stale"), clock.nowUtc().addSecs(-1).toString(Qt::ISODateWithMs));
  deviceHub.dropAll();
  ASSERT_TRUE(waitFor([&] { return deviceHub.handshakes() == 2; }));
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(deviceHub.negotiations().last().header("Authorization"), "Bearer access-r2");
  EXPECT_EQ(deviceHub.upgrades().last().header("Authorization"), "Bearer access-r2");
}

TEST_F(SignalRServiceTest, EventsReachTheOwnersCallbacks) {
  signIn();
  SignalRService s;
  ASSERT_TRUE(connect(s, recording()));
  ASSERT_TRUE(s.connected());
  struct Case {
    const char* event;
    QJsonValue payload;
    const char* expected;  // nullptr: nothing is called
  };
  const QJsonObject socketPascal{{"DeviceId", "d"}, {"Id", "s"}, {"Status", true}};
  const QList<Case> cases = {
      {"updateSocketStatusInfo", socketPascal, "socket d s 1"},
      {"updateSocketStatusRequest", QJsonObject{{"deviceId", "d"}, {"socketId", 4}, {"status", "true"}}, "socket d 4 0"},
      {"UPDATEEXTENSIONALIVESTATUSINFO", QJsonObject{{"deviceId", 12}, {"status", true}}, "alive 12 1"},
      {"updateTemperatureReading", QJsonObject{{"deviceId", "t"}, {"temperatureC", 21.5}, {"humidityPercent", "40"}}, "temp t 21.5 none"},
      {"updateTemperatureAliveStatusInfo", QJsonObject{{"status", true}}, nullptr},
      {"updateFlameDetectorReading", QJsonObject{{"flameDetectorId", "f1"}}, "detector flame f1"},
      {"updateHubReading", QJsonObject{{"hubId", "h1"}}, "detector hub h1"},
      {"updateWaterTankLevelAliveStatusInfo", QJsonObject{{"DeviceId", "w"}, {"status", false}}, "detectorAlive waterTankLevel w 0"},
      {"updateGarageDoorReading", QJsonObject{{"garageDoorId", "g"}}, "cover garageDoor g"},
      {"updateBlindAliveStatusInfo", QJsonObject{{"deviceId", "b"}, {"status", true}}, "coverAlive blind b 1"},
      {"updateVoiceHubReading", QJsonObject{{"VoiceHubId", "v"}}, "voice v"},
      {"updateVoiceHubAliveStatusInfo", QJsonObject{{"deviceId", ""}}, nullptr},
      {"updateCameraFrame", QJsonObject{{"cameraId", "c"}, {"frameData", "AAA"}}, "frame c AAA jpeg []"},
      {"updateCameraFrame", QJsonObject{{"cameraId", "c"}}, nullptr},
      {"updateCameraHeartbeat", QJsonObject{{"deviceId", "c"}}, "cameraAlive c 0"},
      {"irLearned", QJsonObject{{"deviceId", "ir"}, {"protocol", "NEC"}, {"dataHex", "ff"}, {"nbits", "12"}}, "ir ir NEC ff 12 none"},
      {"irLearned", QJsonObject{{"deviceId", "ir"}, {"data", "aa"}, {"ts", 99}}, "ir ir  aa 0 99"},
      // Numbers no integer stands for, and a bit count past int.
      {"irLearned", QJsonObject{{"deviceId", "ir"}, {"data", "aa"}, {"nbits", 1e300}, {"ts", 1e300}}, "ir ir  aa 0 none"},
      {"irLearned", QJsonObject{{"deviceId", "ir"}, {"data", "aa"}, {"nbits", -1e300}, {"ts", -1e300}}, "ir ir  aa 0 none"},
      {"irLearned", QJsonObject{{"deviceId", "ir"}, {"data", "aa"}, {"nbits", 9223372036854775808.0}, {"ts", 9223372036854775808.0}}, "ir ir  aa 0 none"},
      {"irLearned", QJsonObject{{"deviceId", "ir"}, {"data", "aa"}, {"nbits", 4294967308.0}, {"ts", -9223372036854775807.0 - 1}}, "ir ir  aa 0 -9223372036854775808"},
      {"updateIrAck", QJsonObject{{"deviceId", "ir"}, {"ok", "true"}}, "irAck ir 0"},
      {"updateSocketStatusInfo", QJsonValue(QStringLiteral("{\"deviceId\":\"j\",\"id\":\"1\",\"status\":true}")), "socket j 1 1"},
      {"updateSocketStatusInfo", QJsonValue(QStringLiteral("not json")), nullptr},
      {"updateSocketStatusInfo", QJsonArray{1}, nullptr},
      {"updateUsageReading", QJsonObject{{"deviceId", "u"}}, nullptr},
  };
  for (const Case& c : cases) {
    log.clear();
    deviceHub.sendEvent(QString::fromLatin1(c.event), QJsonArray{c.payload});
    // A marker event after each case shows when it has been handled.
    deviceHub.sendEvent("updateExtensionAliveStatusInfo", QJsonArray{QJsonObject{{"deviceId", "marker"}}});
    ASSERT_TRUE(waitFor([&] { return !log.isEmpty() && log.last() == "alive marker 0"; })) << c.event;
    log.removeLast();
    EXPECT_EQ(log, c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList{})
        << c.event << " " << QJsonDocument(QJsonArray{c.payload}).toJson().toStdString();
  }
}

TEST_F(SignalRServiceTest, AStartThatFailsTwiceHealsOnTheSchedule) {
  serveDeviceHub();
  refuse = true;
  signIn();
  SignalRService s;
  const qint64 begin = clock.monotonicMs();
  ASSERT_TRUE(connect(s, recording()));
  EXPECT_EQ(states, QList<bool>{false});
  ASSERT_EQ(deviceHub.negotiations().size(), 2);
  EXPECT_EQ(refreshes, 1);  // between the two starts
  EXPECT_TRUE(s.healPending());

  // Each heal is one fresh connect: two more negotiations.
  QList<qint64> healedAt;
  for (const int step : {3000, 5000, 10000, 20000, 30000, 30000}) {
    const int before = deviceHub.negotiations().size();
    clock.advance(Millis(step - 1));
    settle();
    EXPECT_EQ(deviceHub.negotiations().size(), before) << "early heal before " << step;
    clock.advance(Millis(1));
    ASSERT_TRUE(waitFor([&] { return deviceHub.negotiations().size() == before + 2 && s.healPending(); }));
    healedAt << deviceHub.negotiations().at(before).monotonicMs - begin;
  }
  EXPECT_EQ(healedAt, (QList<qint64>{3000, 8000, 18000, 38000, 68000, 98000}));

  refuse = false;
  clock.advance(Millis(30000));
  ASSERT_TRUE(waitFor([&] { return s.connected(); }));
  EXPECT_EQ(states.last(), true);
  EXPECT_EQ(s.healAttempts(), 0);
  EXPECT_FALSE(s.healPending());

  // Closed later: the schedule starts again at 3 s.
  const int before = deviceHub.negotiations().size();
  deviceHub.closeAll("bye", false);
  ASSERT_TRUE(waitFor([&] { return s.healPending(); }));
  clock.advance(Millis(3000));
  ASSERT_TRUE(waitFor([&] { return s.connected(); }));
  EXPECT_EQ(deviceHub.negotiations().size(), before + 1);
}

TEST_F(SignalRServiceTest, DisposeStopsHealingAndClosesTheConnection) {
  serveDeviceHub();
  refuse = true;
  signIn();
  SignalRService s;
  ASSERT_TRUE(connect(s, recording()));
  ASSERT_TRUE(s.healPending());
  ASSERT_TRUE(runTask(s.dispose()));
  const int before = deviceHub.negotiations().size();
  clock.advance(Millis(120000));
  settle();
  EXPECT_EQ(deviceHub.negotiations().size(), before);

  refuse = false;
  ASSERT_TRUE(connect(s, recording()));  // revived
  ASSERT_TRUE(s.connected());
  states.clear();
  ASSERT_TRUE(runTask(s.dispose()));
  EXPECT_FALSE(s.connected());
  EXPECT_EQ(states, QList<bool>{false});
  EXPECT_FALSE(s.healPending());
  EXPECT_TRUE(SignalRService::liveInstances().isEmpty());
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
}

TEST_F(SignalRServiceTest, ADroppedConnectionReconnectsByItself) {
  signIn();
  SignalRService s;
  ASSERT_TRUE(connect(s, recording()));
  deviceHub.dropAll();
  ASSERT_TRUE(waitFor([&] { return deviceHub.handshakes() == 2 && s.connected(); }));
  EXPECT_EQ(states, (QList<bool>{true, false, true}));
  EXPECT_FALSE(s.healPending());
}

TEST_F(SignalRServiceTest, ASecondConnectNeverLeavesTheFirstConnectionOpen) {
  signIn();
  SignalRService s;
  BackgroundTask<> first(s.connect(recording()));
  // The first is already negotiating when the second comes.
  ASSERT_TRUE(waitFor([&] { return deviceHub.negotiations().size() == 1; }));
  BackgroundTask<> second(s.connect(recording()));
  ASSERT_TRUE(first.wait(10000));
  ASSERT_TRUE(second.wait(10000));
  ASSERT_TRUE(s.connected());
  settle(200);
  EXPECT_EQ(deviceHub.openConnections(), 1);

  ASSERT_TRUE(connect(s, recording()));
  settle(200);
  EXPECT_EQ(deviceHub.openConnections(), 1);
  EXPECT_TRUE(s.connected());
}

TEST_F(SignalRServiceTest, AnOwnerThatGoesAwayWhileConnectingLeavesNothingBehind) {
  signIn();
  for (const int handshakesBefore : {0, 1}) {
    auto s = std::make_unique<SignalRService>();
    BackgroundTask<> connecting(s->connect(recording()));
    if (handshakesBefore == 0)
      ASSERT_TRUE(waitFor([&] { return !deviceHub.negotiations().isEmpty(); }));  // negotiating
    else
      ASSERT_TRUE(waitFor([&] { return deviceHub.upgrades().size() == 1; }));  // opening the websocket
    s.reset();
    ASSERT_TRUE(connecting.wait(3000)) << handshakesBefore;
    settle(200);
    EXPECT_EQ(deviceHub.openConnections(), 0);
    EXPECT_TRUE(SignalRService::liveInstances().isEmpty());
  }
}

TEST_F(SignalRServiceTest, AnAccountChangeClosesEveryDeviceHubConnection) {
  signIn();
  SignalRService a;
  SignalRService b;
  ASSERT_TRUE(connect(a, recording()));
  ASSERT_TRUE(connect(b, recording()));
  ASSERT_EQ(SignalRService::liveInstances().size(), 2);
  ASSERT_TRUE(runTask(ActiveAccountChange::teardown(), Millis(10000)));
  EXPECT_FALSE(a.connected());
  EXPECT_FALSE(b.connected());
  EXPECT_TRUE(SignalRService::liveInstances().isEmpty());
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
  clock.advance(Millis(60000));
  settle();
  EXPECT_EQ(deviceHub.openConnections(), 0);
}

TEST_F(SignalRServiceTest, DeviceRequestsSendOrderedJsonTextOnlyWhenConnected) {
  signIn();
  SignalRService s;
  ASSERT_TRUE(runTask(s.changeSocketStatus("d", "s", true)));
  EXPECT_TRUE(deviceHub.invocations().isEmpty());

  deviceHub.onInvoke("ChangeSocketStatus", HubAnswer::ok());
  deviceHub.onInvoke("UpdateVersionRequest", HubAnswer::fail("device busy"));
  ASSERT_TRUE(connect(s, recording()));
  ASSERT_TRUE(runTask(s.changeSocketStatus("d", "s", true)));
  ASSERT_EQ(deviceHub.invocations().size(), 1);
  EXPECT_EQ(deviceHub.invocations().at(0).target, "ChangeSocketStatus");
  EXPECT_EQ(deviceHub.invocations().at(0).arguments,
            QJsonArray{QStringLiteral("{\"deviceId\":\"d\",\"socketId\":\"s\",\"status\":true}")});

  BackgroundTask<> failing(s.updateVersionRequest("d", "1.2"));
  ASSERT_TRUE(failing.wait());
  EXPECT_EQ(failing.error(), "device busy");
  EXPECT_EQ(deviceHub.invocations().at(1).arguments,
            QJsonArray{QStringLiteral("{\"deviceId\":\"d\",\"frameworkVersion\":\"1.2\"}")});
}

}  // namespace
