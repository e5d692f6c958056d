// The runner against real protocols: device actions over a mosquitto broker
// and a fake LAN device on loopback, the message action through the fake
// direct-message hub, the assistant's reply made concise, screens opened
// through the navigator, links that ask first, and the car bridge.

#include "shortcuts_world.h"

#include "core/app_root/account_session.h"
#include "lan/lan_world.h"
#include "support/fake_hub.h"
#include "support/fake_lan_device.h"
#include "support/fake_network_links.h"
#include "support/mqtt_broker.h"
#include "support/recording_presenter.h"

#include "features/edge_ai/voice_iot/car_channel.h"
#include "core/shared/navigation/app_navigator.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

namespace {

// Takes the place of the app's navigator and notes the route and arguments without opening
// anything, so a test can tell which screens a run asked for and in what order.
class RecordingNavigator final : public AppNavigator {
public:
  void pushNamed(const QString& route, const QVariantMap& arguments = {}) override { pushed.append({route, arguments}); }
  QList<QPair<QString, QVariantMap>> pushed;
};

// Adds an MQTT broker, a LAN device and recorders for banners to the shortcuts world. Each test
// scripts the backend, calls `run` and checks both the sentence for the user and what really
// reached the device, hub or navigator.
class ShortcutRunnerTest : public ShortcutsWorldOn<LanWorld> {
protected:
  // Passes on the settings of the broker started by this fixture, so the app connects to that one.
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }

  void SetUp() override {
    ShortcutsWorldOn<LanWorld>::SetUp();
    // The same key id and key are given to `lanDevice`, so the device can verify the signature of
    // the requests sent for u1.
    storeCredential("u1", lanTestKeyId, lanTestKey);
    ASSERT_TRUE(lanDevice.listen());
    messenger = new InWindowMessenger(&window);
    MessageService::setMessenger(messenger);
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  // The presenter, messenger and navigator were set as plain pointers to objects owned by the
  // fixture or by a test. They are cleared first, so that nothing reaches them during or after the
  // rest of the teardown.
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    AppNavigator::setKey(nullptr);
    ShortcutsWorldOn<LanWorld>::TearDown();
  }

  // "Strip" (alive: over the cloud) with Lamp and Fan; "Desk" only on the LAN.
  void serveDevices() {
    // The port is known only after `listen()`, which `SetUp` has called by now, so the address is
    // put together here. Desk has `isAlive` false and a `localIP`, while Strip is alive and has no
    // local address; this decides the path each one takes.
    const QJsonArray devices{
        QJsonObject{{"deviceId", "d1"}, {"deviceName", "Strip"}, {"isAlive", true},
                    {"sockets", QJsonArray{socketJson("s1", "Lamp"), socketJson("s2", "Fan")}}},
        QJsonObject{{"deviceId", "d2"}, {"deviceName", "Desk"}, {"isAlive", false},
                    {"localIP", QStringLiteral("127.0.0.1:%1").arg(lanDevice.port())},
                    {"sockets", QJsonArray{socketJson("s9", "Monitor")}}}};
    backend.on("GET", "/extension/getByUserId",
               devicesReply(devices));
  }
  // Must be called before the run: a broker does not pass an ordinary message on to someone who
  // subscribes later. The `#` covers the commands of all devices of u1.
  void observe() {
    observer = std::make_unique<MqttTestClient>(broker.tcpUri(), "observer", "observer-pw");
    observer->subscribe("halvix/u/u1/cmd/#");
  }
  // A task that gives no result becomes a default result, so tests can read its fields without
  // unwrapping an optional. The limit is 15 seconds instead of the helper's default.
  ShortcutRunResult run(const UserShortcut& s, ShortcutRunOptions options = {}) {
    return runTask(ShortcutRunner::instance().run(s, options), Millis(15000)).value_or(ShortcutRunResult{});
  }
  // Ids and names are optional on their own, so a test can describe a saved action whose id is out
  // of date or whose name was never stored.
  ShortcutAction socketAction(std::optional<QString> deviceId, std::optional<QString> deviceName,
                              std::optional<QString> socketId, std::optional<QString> socketName, bool on) {
    ShortcutAction a = action(ShortcutActionType::toggleSocket, on);
    a.deviceId = std::move(deviceId);
    a.deviceName = std::move(deviceName);
    a.socketId = std::move(socketId);
    a.socketName = std::move(socketName);
    return a;
  }
  // The last snack bar shown, once.
  QString banner() {
    const QString text = snacks.lastText();
    // Emptied after reading, so a later call returns an empty string unless a new bar was shown in
    // between. Tests also call this just to drop earlier bars.
    snacks.shown.clear();
    return text;
  }

  // The user signs in with "access-1", the same token the hub test expects in its bearer header;
  // the observer has a login of its own.
  MqttBroker broker{{{"u1", "access-1"}, {"observer", "observer-pw"}}};
  FakeNetworkLinks links{{NetworkLink::wifi}};
  FakeLanDevice lanDevice{lanTestKeyId, lanTestKey};
  // Declared after the broker, so the client is destroyed before the broker it is connected to.
  std::unique_ptr<MqttTestClient> observer;
  QWidget window;
  InWindowMessenger* messenger = nullptr;
  RecordingPresenter snacks;
};

TEST_F(ShortcutRunnerTest, ASocketFoundByNameIgnoringCaseIsSwitchedOverTheBroker) {
  serveDevices();
  observe();
  // Neither "gone" nor "old" is a known id, so the names decide: "STRIP" finds d1 and "fan" finds
  // s2. The sentence uses the device list's spelling, "Fan", not the one saved in the shortcut.
  const ShortcutRunResult result =
      run(shortcut("sc_1", "Night", {socketAction("gone", "STRIP", "old", "fan", true)}));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "Turned on Fan.");
  EXPECT_FALSE(result.openedScreen);
  // The message travels over a real connection, so it is waited for; if it does not come, the
  // broker's log is printed.
  const auto sent = observer->waitForMessage("halvix/u/u1/cmd/d1/socket");
  ASSERT_TRUE(sent) << broker.log().toStdString();
  EXPECT_EQ(sent->payload, R"({"deviceId":"d1","socketId":"s2","status":true})");
  EXPECT_EQ(banner(), "Turned on Fan.");
  ASSERT_EQ(announced.size(), 1);
  EXPECT_EQ(announced[0].text, "Turned on Fan.");
  EXPECT_EQ(announced[0].direction, Qt::LeftToRight);
  // The second socket of the first device is Fan, the one just switched. Its stored state has to
  // follow the command without reading the devices again.
  EXPECT_TRUE(IotCommandService::instance().devices()[0].sockets[1].status) << "the new state is kept";
}

struct MissingCase {
  const char* name;
  ShortcutAction action;
  QString message;
};

// The sentence names the part that could not be found, and falls back to a general one when that
// part has no saved name.
TEST_F(ShortcutRunnerTest, AMissingDeviceOrSocketIsNotAvailable) {
  serveDevices();
  // With d1 found and s7 missing, the socket's name "Heater" is used. With d5 missing, the
  // device's name "Garage" is used even though the socket is called Lamp; without a device name
  // the text is "Device not found.", and Lamp is still not mentioned.
  const MissingCase cases[] = {
      {"socket gone", socketAction("d1", "Strip", "s7", "Heater", true), "Heater is not available."},
      {"device gone", socketAction("d5", "Garage", "s1", "Lamp", true), "Garage is not available."},
      {"device gone, no name", socketAction("d5", std::nullopt, "s1", "Lamp", true), "Device not found."},
      {"socket gone, no name", socketAction("d1", std::nullopt, "s7", std::nullopt, true), "Device not found."},
  };
  for (const MissingCase& c : cases) {
    const ShortcutRunResult result = run(shortcut("sc_1", "x", {c.action}));
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
  }
  // The missing target is noticed before anything is sent, so the LAN device has seen no request.
  EXPECT_TRUE(lanDevice.requests().isEmpty());
}

// One action has to take both paths: Strip is switched through the broker and Desk by a signed
// request on the local network.
TEST_F(ShortcutRunnerTest, EverythingOnAndOffReachesTheCloudAndTheLan) {
  serveDevices();
  observe();
  runTask(IotCommandService::instance().loadDevices());
  const ShortcutRunResult off = run(shortcut("sc_1", "x", {action(ShortcutActionType::allOnOff, false)}));
  EXPECT_TRUE(off.ok);
  EXPECT_EQ(off.message, "Turned off all devices.");
  // Two broker messages match Strip's two sockets, Lamp and Fan, and the single LAN request is for
  // Desk. The broker's messages may arrive after the run has ended, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return observer->messages().size() == 2; }, 5000));
  ASSERT_EQ(lanDevice.requests().size(), 1);
  EXPECT_EQ(lanDevice.requests()[0].path, "/status");
  EXPECT_TRUE(lanDevice.requests()[0].signatureOk);

  AccountSession::current().destroy<IotCommandService>();  // nothing loaded, as right after start
  const ShortcutRunResult on = run(shortcut("sc_1", "x", {action(ShortcutActionType::allOnOff, true)}));
  EXPECT_TRUE(on.ok) << "all on/off reads the devices itself when nothing has";
  EXPECT_EQ(on.message, "Turned on all devices.");
}

// A failed action does not stop the ones after it, and one success is enough for `ok`. The
// sentences are joined in the order of the actions, with a space between them.
TEST_F(ShortcutRunnerTest, OneFailingAndOneSucceedingActionIsOkWithBothSentences) {
  serveDevices();
  // Switches the device as a whole, so no socket is named. Desk is reachable only on the LAN,
  // which makes the single request there the proof that the second action ran.
  ShortcutAction desk = action(ShortcutActionType::toggleDevice, true);
  desk.deviceId = "d2";
  desk.deviceName = "Desk";
  const ShortcutRunResult result =
      run(shortcut("sc_1", "x", {socketAction("d9", "Heater", "s1", "Lamp", true), desk}));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "Heater is not available. Turned on Desk.");
  EXPECT_EQ(lanDevice.requests().size(), 1);
  EXPECT_EQ(banner(), result.message);
}

TEST_F(ShortcutRunnerTest, TheFirstOpenedScreenEndsTheRunWithoutABanner) {
  ShortcutAction screen = action(ShortcutActionType::openScreen);
  // The spaces around the route must be gone when it reaches the navigator.
  screen.route = " /dashboard/devices ";
  const UserShortcut s = shortcut("sc_1", "x", {screen, action(ShortcutActionType::askLocalAi)});

  // Run before a navigator is set: there is nowhere to open the screen, so the run fails with a
  // sentence asking the user to open the app.
  const ShortcutRunResult away = run(shortcut("sc_1", "x", {screen}));
  EXPECT_FALSE(away.ok);
  EXPECT_EQ(away.message, "Open Halvix to use this shortcut.");

  RecordingNavigator nav;
  AppNavigator::setKey(&nav);
  // The failed run above may have left a banner and an announcement. Both are dropped so that the
  // checks below see only the successful run.
  banner();
  announced.clear();
  const ShortcutRunResult opened = run(s);
  EXPECT_TRUE(opened.ok);
  EXPECT_TRUE(opened.openedScreen);
  EXPECT_EQ(opened.message, "Opening.");
  ASSERT_EQ(nav.pushed.size(), 1) << "the second action does not run";
  EXPECT_EQ(nav.pushed[0].first, "/dashboard/devices");
  ASSERT_EQ(announced.size(), 1);
  EXPECT_EQ(announced[0].text, "Opening.");
  // Opening a screen is spoken but not shown: the announcement is there while the banner stays
  // empty.
  EXPECT_EQ(banner(), "");

  ShortcutAction local = action(ShortcutActionType::askLocalAi);
  local.text = "summarise";
  EXPECT_EQ(run(shortcut("sc_2", "y", {local})).message, "Opening on-device AI.");
  // The navigator still holds the screen opened earlier, so this one is at index 1. The action's
  // text travels along as the `prompt` argument.
  EXPECT_EQ(nav.pushed[1].first, "/dashboard/edge-ai");
  EXPECT_EQ(nav.pushed[1].second.value("prompt").toString(), "summarise");
  // An action without a route fails with its own sentence although a navigator is set.
  EXPECT_EQ(run(shortcut("sc_3", "z", {action(ShortcutActionType::openScreen)})).message, "No screen set.");
}

TEST(ShortcutConcise, RepliesAreTrimmedForABannerAndSpeech) {
  // Builds 500 letters with a single full stop at the given index, so the place of the cut shows
  // whether that sentence end was used.
  auto reply = [](int sentenceEnd) {
    QString text(500, QChar('a'));
    text[sentenceEnd] = QChar('.');
    return text;
  };
  // A full stop at index 200 is late enough to end the text there, which keeps 201 characters. One
  // at index 100 would leave too little, so the text is cut at 280 characters instead. Both get "
  // …" because something was left out.
  EXPECT_EQ(ShortcutRunner::concise(reply(200)), reply(200).left(201) + " …");
  EXPECT_EQ(ShortcutRunner::concise(reply(100)), reply(100).left(280) + " …");
  // Formatting marks are removed, the three line breaks become one and runs of spaces or tabs
  // become one space. The space before "done" is the one that followed the "#". Nothing was cut,
  // so no " …" is added.
  EXPECT_EQ(ShortcutRunner::concise("**Hi** _there_ `x`\n\n\n# done  >\t ok"), "Hi there x\n done ok");
}

TEST_F(ShortcutRunnerTest, TheAssistantsReplyIsConcise) {
  // The exclamation mark is at index 150, so it counts as a sentence end: the result is the 150
  // letters, the mark and " …", without any of the 300 letters after it.
  const QString longReply = QString(150, QChar('w')) + "! " + QString(300, QChar('v'));
  // The reply lists the user's message before the assistant's, so the runner has to pick by role
  // and not take the first entry.
  backend.on("POST", "/ChatRoom/sendMessage", [&](const RecordedRequest&) {
    return FakeReply::json(QJsonObject{
        {"success", true},
        {"data", QJsonObject{{"id", "r1"},
                             {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"message", "q"}},
                                                     QJsonObject{{"role", "assistant"}, {"message", longReply}}}}}}});
  });
  ShortcutAction ask = action(ShortcutActionType::askQovAi);
  ask.text = "How warm is it?";
  const ShortcutRunResult result = run(shortcut("sc_1", "x", {ask}));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, QString(150, QChar('w')) + "! …");
  // Text of nothing but spaces is treated as no question at all.
  ask.text = "  ";
  EXPECT_EQ(run(shortcut("sc_1", "x", {ask})).message, "No question set for the AI.");
}

TEST_F(ShortcutRunnerTest, TheMessageGoesToTheRecipientFromTheSignedInUser) {
  FakeHub dmHub{backend, QStringLiteral("/ConnectionsChatHub")};
  dmHub.onInvoke("SendMessage", HubAnswer::ok());
  ShortcutAction message = action(ShortcutActionType::sendMessage);
  // Both the recipient and the text are saved with outer spaces, and the hub must receive them
  // trimmed, as "friend-7" and "On my way".
  message.recipientUserId = " friend-7 ";
  message.text = " On my way ";
  const ShortcutRunResult sent = run(shortcut("sc_1", "x", {message}));
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.message, "Message sent.");
  ASSERT_FALSE(dmHub.negotiations().isEmpty());
  // The sender is given by the connection, through the `userId` query and the bearer header, and
  // not by the arguments of the call.
  EXPECT_EQ(dmHub.negotiations().first().query.queryItemValue("userId"), "u1");
  EXPECT_EQ(dmHub.negotiations().first().header("Authorization"), "Bearer access-1");
  ASSERT_EQ(dmHub.invocations().size(), 1);
  EXPECT_EQ(dmHub.invocations()[0].arguments, (QJsonArray{"friend-7", "On my way", ""}));
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/sendMessage").isEmpty()) << "never the AI chat room";

  // From here on the hub refuses the same call. Its reason, "blocked", is not passed on; the user
  // gets a general sentence.
  dmHub.onInvoke("SendMessage", HubAnswer::fail("blocked"));
  const ShortcutRunResult refused = run(shortcut("sc_1", "x", {message}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Could not send the message.");

  message.text = std::nullopt;
  EXPECT_EQ(run(shortcut("sc_1", "x", {message})).message, "Message shortcut is incomplete.");
}

TEST_F(ShortcutRunnerTest, ALinkNamesTheShortcutAndItsActionsBeforeItRuns) {
  runTask(store().upsert(shortcut("sc_1", "Good night", {action(ShortcutActionType::allOnOff, false)})));
  QList<LinkConfirmation> asked;
  QStringList shown;
  // Captured by reference and read at each confirmation, so changing it later turns the same port
  // from no to yes.
  bool answer = false;
  AppLinkPorts ports;
  ports.confirm = [&](LinkConfirmation request) -> QCoro::Task<bool> {
    asked.append(request);
    co_return answer;
  };
  ports.showMessage = [&](const QString& text) { shown.append(text); };
  AppLinkService& links = AppLinkService::instance();
  links.setPorts(std::move(ports));
  links.markAppReady();

  runTask(links.handleUri(QUrl("halvix://shortcut/run?id=sc_1")));
  ASSERT_EQ(asked.size(), 1);
  // The two invisible characters are Unicode direction isolates. They keep a name written right to
  // left from rearranging the quotes and the question mark around it.
  EXPECT_EQ(asked[0].title, "Run “\u2068Good night\u2069”?") << "the name is isolated from the sentence";
  EXPECT_TRUE(asked[0].body.contains("Turn off everything")) << asked[0].body.toStdString();
  EXPECT_TRUE(announced.isEmpty()) << "nothing ran on no";

  answer = true;
  runTask(links.handleUri(QUrl("halvix://shortcut/run?id=sc_1")));
  ASSERT_EQ(announced.size(), 1);
  // No devices are served in this test, so the run ends with this sentence. Being announced, it
  // proves that the shortcut ran after the yes.
  EXPECT_EQ(announced[0].text, "You have no controllable sockets.");

  runTask(links.handleUri(QUrl("halvix://shortcut/run?id=sc_404")));
  // The count stays at the two earlier questions: an unknown id is reported directly, without
  // asking for a confirmation first.
  EXPECT_EQ(asked.size(), 2) << "an unknown id is not offered";
  EXPECT_EQ(shown, QStringList{"That shortcut no longer exists."});
}

// The bridge hands its sentence back in `spoken` for the car to say, so the app itself must
// neither announce it nor show a banner for any of these answers.
TEST_F(ShortcutRunnerTest, TheCarBridgeRunsAndListsSilently) {
  runTask(store().upsert(shortcut("sc_1", "Lights", {action(ShortcutActionType::allOnOff, true)})));
  runTask(store().upsert(shortcut("sc_2", "Empty")));
  const auto answer = [](QVariantMap args) {
    return runTask(CarBridge::runShortcut(std::move(args))).value_or(QVariantMap{});
  };
  // The four calls cover a missing id, a run that fails, a shortcut without actions and an unknown
  // id. Each still returns a full map with `ok` and a sentence, never an error the car would have
  // to handle.
  EXPECT_EQ(answer({}), (QVariantMap{{"ok", false}, {"spoken", "No shortcut was specified."}}));
  EXPECT_EQ(answer({{"id", "sc_1"}}), (QVariantMap{{"ok", false}, {"spoken", "You have no controllable sockets."}}));
  EXPECT_EQ(answer({{"id", "sc_2"}}), (QVariantMap{{"ok", false}, {"spoken", "This shortcut has no actions."}}));
  EXPECT_EQ(answer({{"id", "sc_9"}}), (QVariantMap{{"ok", false}, {"spoken", "That shortcut no longer exists."}}));
  EXPECT_TRUE(announced.isEmpty());
  EXPECT_EQ(banner(), "");

  const QVariantMap list = runTask(CarBridge::listShortcuts()).value_or(QVariantMap{});
  // The list keeps the order in which the shortcuts were saved and has just the id and the name.
  // "Empty" is listed too, although running it fails.
  EXPECT_EQ(list.value("shortcuts").toList(),
            (QVariantList{QVariantMap{{"id", "sc_1"}, {"name", "Lights"}}, QVariantMap{{"id", "sc_2"}, {"name", "Empty"}}}));
  // Calling by method name must lead to the same list as the direct call.
  EXPECT_EQ(runTask(CarBridge::handle("listShortcuts", {})).value_or(QVariantMap{}), list);

  // Goes to the runner directly, without the bridge, to show that the silence for an unknown id
  // comes from the runner as well.
  const ShortcutRunResult unknown = runTask(ShortcutRunner::instance().runById("sc_9")).value_or(ShortcutRunResult{});
  EXPECT_EQ(unknown.message, "That shortcut no longer exists.");
  EXPECT_TRUE(announced.isEmpty()) << "not even with the default flags";
  EXPECT_EQ(banner(), "");
}

}  // namespace
