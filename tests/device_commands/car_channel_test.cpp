// The car channel as a head unit calls it: every method through the
// registry's application side with the same call and result types a native
// side uses, on the fake backend's devices, sensors and chat room.

#include "device_commands_world.h"
#include "shortcuts/shortcuts_world.h"

#include "features/edge_ai/voice_iot/car_ai_conversation.h"
#include "features/edge_ai/voice_iot/car_channel.h"
#include "features/edge_ai/voice_iot/car_home_overview.h"
#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <vector>

namespace {

struct CarReply {
  enum Kind { none, answered, failed, notImplemented } kind = none;
  QVariant value;
  QString code;
  QString message;
};

class RecordingCarResult final : public MethodResult {
public:
  explicit RecordingCarResult(std::shared_ptr<CarReply> out) : m_out(std::move(out)) {}
  void success(const QVariant& v) override { *m_out = CarReply{CarReply::answered, v, {}, {}}; }
  void error(const QString& code, const QString& message, const QVariant&) override {
    *m_out = CarReply{CarReply::failed, {}, code, message};
  }
  void notImplemented() override { m_out->kind = CarReply::notImplemented; }

private:
  std::shared_ptr<CarReply> m_out;
};

QJsonObject sensorJson(const QString& id, const QString& name, const QJsonObject& readings) {
  QJsonObject o = readings;
  o.insert("id", id);
  o.insert("temperatureName", name);
  return o;
}

}  // namespace

class CarChannelTest : public ShortcutsWorldOn<DeviceCommandsWorld> {
protected:
  using W = DeviceCommandsWorld;

  void SetUp() override {
    ShortcutsWorldOn<DeviceCommandsWorld>::SetUp();
    ASSERT_TRUE(registerCarChannel());
  }

  CarReply call(const QString& method, const QVariant& arguments = QVariant()) {
    auto out = std::make_shared<CarReply>();
    MethodChannelRegistry::instance().invokeApp(QString::fromLatin1(carChannelName), MethodCall{method, arguments},
                                                std::make_unique<RecordingCarResult>(out));
    (void)QTest::qWaitFor([&out] { return out->kind != CarReply::none; }, 15000);
    return *out;
  }
  QVariantMap answer(const QString& method, const QVariant& arguments = QVariant()) {
    const CarReply r = call(method, arguments);
    EXPECT_EQ(r.kind, CarReply::answered) << method.toStdString() << ": " << r.code.toStdString() << " "
                                       << r.message.toStdString();
    return r.value.toMap();
  }
  static QVariantMap said(bool ok, const QString& spoken) { return {{"ok", ok}, {"spoken", spoken}}; }

  void kitchens() {
    W::load({W::deviceJson("d1", "Kitchen", {W::socketJson("s1", "Kettle")}),
          W::deviceJson("d2", "Kitchen", {W::socketJson("s2", "Toaster", true)}, false)});
  }
  void serveSensors(const QJsonArray& sensors) {
    backend.on("GET", "/Temperature/getByUserId",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"temperatures", sensors}}}}));
  }
  void serveChat(const QString& reply, bool fallback = false, const QString& roomId = "room-1") {
    backend.on("POST", "/ChatRoom/sendMessage", [=](const RecordedRequest&) {
      QJsonObject data{{"id", roomId},
                       {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"message", "q"}},
                                               QJsonObject{{"role", "assistant"}, {"message", reply}}}}};
      if (fallback) {
        data.insert("usedFallback", true);
        data.insert("resolvedProviderName", "Backup AI");
      }
      return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
    });
  }
};

TEST_F(CarChannelTest, DeviceMethodsReadTheirArgumentsLikeAHeadUnitSendsThem) {
  kitchens();
  recordCommands();
  EXPECT_EQ(answer("handleUtterance", "turn on the kettle"), said(true, "Turned on Kettle."));
  EXPECT_EQ(answer("handleUtterance", QVariantMap{{"text", "turn on the kettle"}}), said(true, "Turned on Kettle."));
  EXPECT_EQ(answer("handleUtterance", QVariantMap{{"words", "x"}}), said(false, "I did not catch that."));
  EXPECT_EQ(answer("handleUtterance", QVariantList{1, 2}), said(false, "I did not catch that."));

  EXPECT_EQ(answer("setSocket", QVariantMap{{"device", "Kitchen"}, {"socket", "Kettle"}, {"on", "true"}}),
            said(true, "Turned off Kettle."))
      << "only the boolean true is on";
  EXPECT_EQ(answer("setSocket", QVariantMap{{"device", "Kitchen"}, {"socket", "Toaster"}, {"on", true}}),
            said(true, "Turned on Toaster."))
      << "the second device of the name holds it";
  EXPECT_EQ(answer("setSocket", QVariantMap{{"device", "kitchen"}, {"socket", "Kettle"}, {"on", true}}),
            said(false, "Device not found."));
  EXPECT_EQ(answer("setSocket", "Kitchen"), said(false, "Device not found."));
  EXPECT_EQ(answer("setAll", QVariantMap{{"on", true}}), said(true, "Turned on all devices."));
  EXPECT_EQ(answer("setAll", 42), said(true, "Turned off all devices."));
  EXPECT_EQ(routed, (QStringList{"d1/s1 on", "d1/s1 on", "d1/s1 off", "d2/s2 on", "d1/s1 on", "d2/s2 on", "d1/s1 off",
                                 "d2/s2 off"}));

  const int reads = listReads();
  const QVariantMap devices = answer("listDevices");
  EXPECT_EQ(listReads(), reads + 1) << "read afresh";
  EXPECT_EQ(devices.value("connectivity"), "online");
  EXPECT_EQ(devices.value("devices").toList(),
            (QVariantList{QVariantMap{{"device", "Kitchen"}, {"socket", "Kettle"}, {"on", false}, {"alive", true}, {"icon", ""}},
                          QVariantMap{{"device", "Kitchen"}, {"socket", "Toaster"}, {"on", true}, {"alive", false}, {"icon", ""}}}));
  serve({W::deviceJson("d9", "Box", {})});
  EXPECT_EQ(answer("listDevices"), (QVariantMap{{"devices", QVariantList{}}, {"connectivity", "online"}}));

  ConnectivityController::instance().setValue(ConnMode::localOnly);
  EXPECT_EQ(answer("connMode"), (QVariantMap{{"mode", "lan"}}));
  ConnectivityController::instance().setValue(ConnMode::offline);
  EXPECT_EQ(answer("connMode", "anything"), (QVariantMap{{"mode", "offline"}}));
}

TEST_F(CarChannelTest, ShortcutsRunByIdAndAreListedAfresh) {
  W::load({W::deviceJson("d1", "Kitchen", {W::socketJson("s1", "Kettle")})});
  recordCommands();
  runTask(store().upsert(shortcut("12", "Night", {action(ShortcutActionType::allOnOff, false)})));
  EXPECT_EQ(answer("runShortcut", QVariantMap{{"id", 12}}), said(true, "Turned off all devices."));
  EXPECT_EQ(answer("runShortcut"), said(false, "No shortcut was specified."));
  EXPECT_EQ(answer("runShortcut", QVariantMap{{"id", "sc_9"}}), said(false, "That shortcut no longer exists."));

  EXPECT_EQ(answer("listShortcuts").value("shortcuts").toList(), (QVariantList{QVariantMap{{"id", "12"}, {"name", "Night"}}}));
  // Written behind the store's back: only a forced read sees it.
  const QString written = entryText().replace("Night", "Late night");
  writeEntry(written);
  EXPECT_EQ(answer("listShortcuts").value("shortcuts").toList(),
            (QVariantList{QVariantMap{{"id", "12"}, {"name", "Late night"}}}));
}

TEST_F(CarChannelTest, AMethodOutsideTheTableIsUnimplementedAndFailuresAreErrorAnswers) {
  const CarReply dial = call("dial", QVariantMap{{"number", "+4912345"}});
  EXPECT_EQ(dial.kind, CarReply::failed);
  EXPECT_EQ(dial.code, "unimplemented");
  EXPECT_EQ(dial.message, "Unknown car method dial");

  backend.on("GET", "/extension/getByUserId", FakeReply::raw(500));
  EXPECT_EQ(answer("listDevices"), (QVariantMap{{"devices", QVariantList{}}, {"connectivity", "online"}}))
      << "the device list catches its own failures";

  MethodChannelRegistry::instance().setAppHandler(QString::fromLatin1(carChannelName), {});
  EXPECT_EQ(call("summary").kind, CarReply::notImplemented);
}

TEST_F(CarChannelTest, TheHomeOverviewAndSummary) {
  W::load({W::deviceJson("d1", "Kitchen", {W::socketJson("s1", "Kettle", true), W::socketJson("s2", "Toaster")}),
        W::deviceJson("d2", "Hall", {W::socketJson("s3", "Light")}), W::deviceJson("d3", "A", {}),
        W::deviceJson("d4", "B", {}), W::deviceJson("d5", "Garage", {W::socketJson("s4", "Door")}, false)});
  serveSensors({sensorJson("t1", "Living room", {{"lastTemperatureC", 20}, {"lastHumidityPercent", 41.6}}),
                sensorJson("t2", "Bedroom", {{"LastTemperatureC", 23.0}}),
                sensorJson("t3", "Kitchen smoke", {{"type", "Smoke+CO2"}, {"lastSmokePpm", 1.4}}),
                sensorJson("t4", "  ", {{"sensorType", "gas"}, {"lastGasPpm", 3}, {"isAlive", false}}),
                sensorJson("t5", "Attic", {{"type", "smoke"}, {"lastSmokePpm", 12}, {"lastTemperatureC", "31"}}),
                QJsonObject{{"temperatureName", "no id"}}});

  const QVariantMap overview = answer("overview");
  EXPECT_EQ(overview.value("rows").toList(),
            (QVariantList{QVariantMap{{"title", "Sockets"}, {"detail", "1 on · 3 off · 4 total"}},
                          QVariantMap{{"title", "Offline"}, {"detail", "1 device unreachable"}},
                          QVariantMap{{"title", "Average"}, {"detail", "21.5°C"}},
                          QVariantMap{{"title", "Living room"}, {"detail", "20.0°C · 42% RH"}},
                          QVariantMap{{"title", "Bedroom"}, {"detail", "23.0°C"}},
                          QVariantMap{{"title", "Kitchen smoke"}, {"detail", "1 ppm smoke"}},
                          QVariantMap{{"title", "Sensor"}, {"detail", "Offline"}}}))
      << "five sensors, four rows; a reading written as text is no reading";
  EXPECT_EQ(overview.value("alerts").toStringList(),
            (QStringList{"Kitchen smoke detected smoke", "A sensor detected gas", "Attic detected smoke", "1 device offline"}));
  EXPECT_EQ(overview.value("spoken"),
            "1 of 4 sockets on, average 21.5 degrees, Kitchen smoke detected smoke; A sensor detected gas; Attic detected "
            "smoke; 1 device offline");
  EXPECT_EQ(overview.value("connectivity"), "online");

  const QVariantMap summary = answer("summary");
  EXPECT_EQ(summary, (QVariantMap{{"spoken", "1 of 4 sockets on, average 21.5 degrees"},
                                  {"devicesOn", 1},
                                  {"devicesTotal", 4},
                                  {"avgTempC", 21.5},
                                  {"devicesConnected", 4},
                                  {"devicesOffline", 1},
                                  {"connectivitySummary", "4 connected · 1 offline"},
                                  {"connectivity", "online"}}));

  const QVariantList sensors = answer("listClimate").value("sensors").toList();
  ASSERT_EQ(sensors.size(), 5) << "the record without an id is dropped";
  const QVariantMap smoke = sensors[2].toMap();
  EXPECT_EQ(smoke.value("kind"), "smoke");
  EXPECT_EQ(smoke.value("smoke"), 1.4);
  EXPECT_EQ(smoke.value("alive"), true);
  EXPECT_FALSE(sensors[4].toMap().value("tempC").isValid()) << "\"31\" is text";
}

TEST_F(CarChannelTest, TheSummaryOfOneSocketAndOfNothing) {
  ConnectivityController::instance().setValue(ConnMode::localOnly);
  W::load({W::deviceJson("d1", "Plug", {W::socketJson("s1", "", true)})});
  serveSensors({});
  EXPECT_EQ(answer("summary").value("spoken"), "1 of 1 socket on");
  EXPECT_EQ(answer("overview").value("spoken"), "1 of 1 sockets on");
  EXPECT_EQ(answer("summary").value("connectivitySummary"), "All 1 device connected");

  serve({});
  serveSensors({sensorJson("t1", "Hall", {{"lastTemperatureC", 19.26}})});
  EXPECT_EQ(answer("summary").value("spoken"), "average 19.3 degrees, LAN only — cloud offline");
  backend.on("GET", "/Temperature/getByUserId", FakeReply::raw(500));
  const QVariantMap nothing = answer("summary");
  EXPECT_EQ(nothing.value("spoken"), "LAN only — cloud offline");
  ConnectivityController::instance().setValue(ConnMode::online);
  EXPECT_EQ(answer("summary").value("spoken"), "No devices found on your account.");
  EXPECT_EQ(answer("summary").value("connectivitySummary"), "No devices");
  EXPECT_EQ(answer("overview").value("spoken"), "No devices found on your account.");
  EXPECT_EQ(CarHome::carConnectivitySummary(0, 2), "2 devices offline");
  EXPECT_EQ(CarHome::carConnectivitySummary(3, 0), "All 3 devices connected");
}

TEST_F(CarChannelTest, SensorKindsAndDetails) {
  struct Case {
    QJsonObject record;
    const char* kind;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {{{"type", "smoke and CO2"}, {"lastSmokePpm", 3.4}}, "smoke", "3 ppm smoke"},
      {{{"Type", "co2 meter"}, {"LastCo2Ppm", 612}}, "co2", "612 ppm CO₂"},
      {{{"type", "Gas"}}, "gas", "No data"},
      {{{"SensorType", "air quality"}, {"airQualityIndex", 41}}, "air", "41 AQI"},
      {{{"type", "humidity"}, {"lastHumidityPercent", 55.5}}, "humidity", "56% humidity"},
      {{{"type", "thermo"}, {"lastHumidityPercent", 40}}, "temperature", "No data"},
      {{{"lastTemperatureC", 21.04}, {"isActive", false}}, "temperature", "Offline"},
      {{{"lastTemperatureC", 21.04}, {"isAlive", "false"}}, "temperature", "Offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(CarHome::sensorKind(c.record), c.kind);
    EXPECT_EQ(CarHome::sensorDetail(CarHome::sensorRow(c.record)), QString::fromUtf8(c.detail));
  }
  EXPECT_EQ(CarHome::carAsDouble(QJsonValue(3)), 3.0);
  // Any trace of smoke is an alert; none is none.
  const HomeOverview o = CarHome::buildHomeOverview(
      0, 0, {QVariantMap{{"name", "Hall"}, {"smoke", 0.5}}, QVariantMap{{"name", "Loft"}, {"smoke", 0}}}, 0);
  EXPECT_EQ(o.alerts, QStringList{"Hall detected smoke"});
  EXPECT_EQ(o.rows.first().toMap().value("detail"), "No devices");
  EXPECT_EQ(CarHome::carAsDouble(QJsonValue("3")), std::nullopt);
}

TEST_F(CarChannelTest, TheAssistantAnswersDevicesHereAndTheRestInTheChatRoom) {
  W::load({W::deviceJson("d1", "Kitchen", {W::socketJson("s1", "Kettle")})});
  recordCommands();
  serveChat("**Sure** — it is `sunny` today.");
  EXPECT_EQ(answer("ask", "Tell me about the weather."),
            (QVariantMap{{"ok", true}, {"spoken", "Sure — it is sunny today."}, {"source", "ai"}}));
  const auto first = backend.requestsTo("/ChatRoom/sendMessage");
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].query.queryItemValue("userId"), "u1");
  EXPECT_FALSE(first[0].query.hasQueryItem("chatRoomId"));
  EXPECT_EQ(first[0].json().value("message"), "Tell me about the weather.");

  serveChat("Answered elsewhere.", true);
  const QVariantMap turn = answer("sendAiTurn", QVariantMap{{"text", "and tomorrow?"}});
  EXPECT_EQ(turn.value("spoken"), "Answered elsewhere. (via Backup AI)");
  EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").last().query.queryItemValue("chatRoomId"), "room-1")
      << "the car keeps its room";

  const QVariantMap device = answer("sendAiTurn", QVariantMap{{"text", "  turn on the kettle  "}});
  EXPECT_EQ(device.value("source"), "device");
  EXPECT_EQ(device.value("spoken"), "Turned on Kettle.");
  const QVariantList turns = device.value("turns").toList();
  ASSERT_EQ(turns.size(), 6);
  EXPECT_EQ(turns[4], (QVariantMap{{"role", "user"}, {"text", "turn on the kettle"}}));
  EXPECT_EQ(turns[5], (QVariantMap{{"role", "assistant"}, {"text", "Turned on Kettle."}}));
  EXPECT_EQ(device.value("connectivity"), "online");
  EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").size(), 2) << "a device order never reaches the chat";

  EXPECT_EQ(answer("ask", "   "), (QVariantMap{{"ok", false}, {"spoken", "I did not catch that."}, {"source", "none"}}));
  EXPECT_EQ(answer("recordAssistantTurn", QVariantMap{{"role", "assistant"}, {"text", "  "}}), QVariantMap{});
  EXPECT_EQ(answer("assistantHistory").value("turns").toList().size(), 6);
  EXPECT_EQ(answer("getAiTranscript"), answer("assistantHistory"));

  serveChat("Calling Mum now.");
  EXPECT_EQ(answer("initiateCall", QVariantMap{{"contact", "Mum "}}), said(true, "Calling Mum now."));
  EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").last().json().value("message"), "Call Mum ");
  EXPECT_EQ(answer("initiateCall", QVariantMap{{"contact", " "}}), said(false, "I did not catch who to call."));
  EXPECT_EQ(answer("assistantHistory").value("turns").toList().size(), 6) << "calls are not recorded";

  const QString greeting = "Hi, I'm QOV. Ask me anything, or tell me what to do at home.";
  EXPECT_EQ(answer("startAiConversation", QVariantMap{{"reset", "yes"}}).value("turns").toList().size(), 6);
  const QVariantMap fresh = answer("startAiConversation", QVariantMap{{"reset", true}});
  EXPECT_EQ(fresh, (QVariantMap{{"greeting", greeting}, {"turns", QVariantList{}}, {"connectivity", "online"}}));
  serveChat("New room.", false, "room-2");
  (void)answer("ask", "hello");
  EXPECT_FALSE(backend.requestsTo("/ChatRoom/sendMessage").last().query.hasQueryItem("chatRoomId")) << "forgotten on reset";
}

TEST_F(CarChannelTest, WithNobodySignedInOrNoAnswerTheAssistantCannotBeReached) {
  serveChat("   ");
  const QVariantMap unreachable{{"ok", false}, {"spoken", "I could not reach the assistant. Please try again."}, {"source", "ai"}};
  EXPECT_EQ(answer("ask", "tell me a joke"), unreachable) << "a blank reply is no answer";
  backend.on("POST", "/ChatRoom/sendMessage", FakeReply::raw(500));
  EXPECT_EQ(answer("ask", "tell me a joke"), unreachable);
  serveChat("Hello");
  (void)runTask(AuthStorage::clear());
  EXPECT_EQ(answer("ask", "tell me a joke"), unreachable);
  EXPECT_EQ(answer("initiateCall", QVariantMap{{"contact", "Mum"}}), said(false, "I could not start the call. Please try again."));
}

TEST(CarConversation, KeepsTwelveTurnsAndSpeaksShortAnswers) {
  CarAiConversation convo;
  for (int i = 1; i <= 13; ++i) EXPECT_TRUE(convo.add("user", QStringLiteral(" turn %1 ").arg(i)));
  ASSERT_EQ(convo.turns().size(), 12);
  EXPECT_EQ(convo.turns().first(), (CarAiTurn{"user", "turn 2"}));
  EXPECT_FALSE(convo.add("assistant", " \t "));
  EXPECT_EQ(convo.turns().size(), 12);
  EXPECT_EQ(convo.turns().last().toString(), "CarAiTurn(user, \"turn 13\")");
  EXPECT_EQ(carAiTurnText(QVariantMap{{"text", " hi "}}), "hi");
  EXPECT_EQ(carAiTurnText(QVariantMap{}), "");
  EXPECT_EQ(carAiTurnText(QVariant(7)), "7");

  // The last sentence end of the first 400 at 350: cut after it.
  const QString at350 = QString(350, u'a') + "." + QString(649, u'b');
  EXPECT_EQ(carConcise(at350), QString(350, u'a') + ". …");
  // At 150: not past 200, so all 400 stay.
  const QString at150 = QString(150, u'a') + "." + QString(849, u'b');
  EXPECT_EQ(carConcise(at150), at150.left(400) + " …");
  // An emoji across the 400th unit is kept whole or not at all.
  const QString emoji = QString(399, u'a') + QString::fromUtf8("😀") + QString(100, u'b');
  const QString cut = carConcise(emoji);
  EXPECT_EQ(cut, QString(399, u'a') + " …");
  EXPECT_FALSE(cut.at(cut.size() - 3).isHighSurrogate());
  EXPECT_EQ(carConcise("**Bold** _it_ `code`\n\n\n# head  >\t quote"), "Bold it code\n head quote");
}
