// Actions that move around the app and pick the AI provider, and device
// commands by name: pages that are awaited until the user leaves them, the
// scroll views screens register, the provider saved on the backend, and a
// typed "turn off" reaching the device's command topic on a real broker.

#include "core/voice_assist/app_action_executors.h"

#include "support/device_screen_world.h"
#include "support/mqtt_broker.h"
#include "support/run_task.h"

#include "core/local_ai/iot_command_service.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/ai_chat_navigation_pref.h"
#include "core/voice_assist/scroll_controller_registry.h"
#include "core/voice_assist/voice_command_matcher.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Test base for actions that touch the navigator, the backend or the scroll registry. Actions go
// through the test's own registry, as they would for a typed command. The navigator is real, but
// the global AppNavigator does not know it until a test calls setKey(), so each test decides
// whether actions find one.
class NavigationActions : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    installAppActionExecutors(registry);
    // Whatever name is asked for gets an empty widget, so the tests check route names and stack
    // size without building real pages.
    navigator.setRouteFactory([](const RouteSettings& settings) {
      return std::make_unique<Route>(settings, [](Route&) { return new QWidget; });
    });
    navigator.resize(600, 400);
    // This becomes the one page at the bottom of the stack, the page that "go_back" must not
    // remove. The result is dropped because nothing here waits for the page to close.
    navigator.show();
    (void)navigator.push(QStringLiteral("/dashboard"));
    settle();
  }
  void TearDown() override {
    // The global key may still point at this fixture's navigator, which is destroyed after
    // TearDown(). Clearing it first keeps a later test from reaching a dead object.
    AppNavigator::setKey(nullptr);
    DeviceScreenWorld::TearDown();
  }

  // Hands back the running task instead of its result, for actions that stay pending until the
  // test does something more, such as popping the page they opened.
  QCoro::Task<ClientActionResult> begin(const QString& name, const QJsonObject& args = QJsonObject()) {
    ActionContext context;
    context.road = ActionRoad::userCommand;
    return registry.perform(name, args, {}, context);
  }
  // Suits actions that finish by themselves. A "navigate" with a navigator attached waits for its
  // page to close, so it needs begin() and a pop in between.
  ClientActionResult perform(const QString& name, const QJsonObject& args = {}) {
    return taskResult(begin(name, args));
  }

  AppActionRegistry registry;
  Navigator navigator;
};

}  // namespace

TEST_F(NavigationActions, APageOpenedByAnActionAnswersOnlyOnceTheUserLeavesIt) {
  AppNavigator::setKey(&navigator);
  // start() lets the test go on while the action is still waiting; the checks below look at it in
  // the middle of its run.
  const Started<ClientActionResult> opened = start(begin("navigate", QJsonObject{{"route", "/dashboard/settings"}}));
  settle(80);
  EXPECT_EQ(navigator.currentName(), "/dashboard/settings");
  EXPECT_FALSE(opened.done()) << "the action waits while the page is open";

  EXPECT_TRUE(navigator.pop());
  // The pop only sets the end in motion; the task finishes through the event loop, so the test has
  // to keep that loop running here.
  ASSERT_TRUE(waitFor([&] { return opened.done(); }));
  const ClientActionResult& result = opened.value();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(*result.value, QJsonValue(true));
}

TEST_F(NavigationActions, GoingBackPopsOnlyAboveTheFirstPageAndNothingMovesWithoutANavigator) {
  struct Case {
    const char* what;
    bool attached;
    bool pushFirst;
    const char* action;
    // Both the value the action must give and the sign for the stack check below: true means that
    // one page went away, false that nothing moved.
    QJsonValue value;
  };
  const std::vector<Case> cases = {
      {"back on the first page", true, false, "go_back", false},
      {"back above it", true, true, "go_back", true},
      {"back without a navigator", false, true, "go_back", false},
      {"navigate without a navigator", false, false, "navigate", false},
  };
  for (const Case& c : cases) {
    // Set anew for each case, because the case before may have left the other setting in place.
    AppNavigator::setKey(c.attached ? &navigator : nullptr);
    // Pushes on the navigator directly, which works even when it is not attached. The third case
    // therefore has a page to go back from, and still must answer false because the action finds
    // no navigator.
    if (c.pushFirst) (void)navigator.push(QStringLiteral("/dashboard/devices"));
    settle(60);
    // Counted after the push, so the pushed page is included. "back above it" has 2 routes here
    // and must end with 1; "back without a navigator" has 2 and must keep 2.
    const qsizetype before = navigator.routes().size();
    const QJsonObject args = QString::fromUtf8(c.action) == u"navigate" ? QJsonObject{{"route", "/dashboard/cameras"}}
                                                                         : QJsonObject{};
    const ClientActionResult result = perform(c.action, args);
    // Not moving is no error: all four cases are ok, and only the value tells whether something
    // happened.
    EXPECT_TRUE(result.ok) << c.what;
    EXPECT_EQ(result.value.value_or(QJsonValue()), c.value) << c.what;
    EXPECT_EQ(navigator.routes().size(), before - (c.value == QJsonValue(true) ? 1 : 0)) << c.what;
    // Removes what a case left above the first page, such as the devices page of the third case,
    // so that the next case starts from a known stack.
    navigator.popUntil(Navigator::none());
    settle(60);
  }
}

TEST_F(NavigationActions, ScrollingMovesTheNewestShownViewAndAnswersFalseWithoutOne) {
  // No view is registered yet. Both actions still carry a value, false, rather than an error.
  EXPECT_EQ(*perform("scroll", QJsonObject{{"direction", "down"}}).value, QJsonValue(false));
  EXPECT_EQ(*perform("scroll_to", QJsonObject{{"section", "faq"}}).value, QJsonValue(false));

  QScrollArea older;
  QScrollArea area;
  for (QScrollArea* view : {&older, &area}) {
    auto* content = new QWidget;
    // Content 2000 high in a view 200 high leaves roughly 1800 to scroll, so a page step and a
    // small step together stay well short of the end and can be told apart from "bottom".
    content->setFixedSize(300, 2000);
    view->setWidget(content);
    view->resize(320, 200);
    view->show();
  }
  // The order matters: `area` is registered second and so is the newest. Each registration lasts
  // as long as its handle, and the second is kept in an optional so that the test can end it
  // early.
  auto olderRegistration = ScrollControllerRegistry::instance().registerController(&older);
  std::optional<ScrollControllerRegistry::Registration> registration =
      ScrollControllerRegistry::instance().registerController(&area);
  settle();
  QScrollBar* bar = area.verticalScrollBar();
  // Measured on the viewport, which can be smaller than the 200 of the view because of its frame.
  // The cast cuts the fraction off: a viewport of 198 gives 168.3, so 168.
  const int page = static_cast<int>(area.viewport()->height() * 0.85);

  struct Case {
    const char* direction;
    const char* amount;
    int expected;
  };
  // The cases share one scroll bar and build on each other, so their order counts. With a viewport
  // of 198 the bar goes to 168, then by a small step of 65 to 233, then to 0. "up" stays at 0,
  // "bottom" goes to the maximum whatever the amount, and the last "down" is held there.
  const std::vector<Case> cases = {
      {"down", nullptr, page},
      {"down", "small", page + static_cast<int>(area.viewport()->height() * 0.33)},
      {"top", nullptr, 0},
      {"up", "large", 0},
      {"bottom", "small", bar->maximum()},
      {"down", "large", bar->maximum()},
  };
  for (const Case& c : cases) {
    QJsonObject args{{"direction", c.direction}};
    // Without an amount the key is left out altogether, which tests the default step of 0.85 of
    // the viewport.
    if (c.amount) args.insert("amount", c.amount);
    const ClientActionResult result = perform("scroll", args);
    EXPECT_EQ(result.value.value_or(QJsonValue()), QJsonValue(true)) << c.direction;
    EXPECT_EQ(bar->value(), c.expected) << c.direction << " " << (c.amount ? c.amount : "");
  }
  EXPECT_EQ(older.verticalScrollBar()->value(), 0) << "only the newest view scrolls";

  {
    // The anchor exists only while this handle does, hence the inner block. The bar stands at its
    // maximum at this point, so reaching 700 is a real move, upwards.
    auto anchor = ScrollControllerRegistry::instance().registerAnchor(QStringLiteral("faq"), 700);
    EXPECT_EQ(*perform("scroll_to", QJsonObject{{"section", "faq"}}).value, QJsonValue(true));
    EXPECT_EQ(bar->value(), 700);
    EXPECT_EQ(*perform("scroll_to", QJsonObject{{"section", "pricing"}}).value, QJsonValue(false));
  }
  EXPECT_EQ(*perform("scroll_to", QJsonObject{{"section", "faq"}}).value, QJsonValue(false)) << "the anchor left";

  registration.reset();
  // The older view has stood at 0 until now, so finding it at its maximum proves that this call
  // moved it.
  EXPECT_EQ(*perform("scroll", QJsonObject{{"direction", "bottom"}}).value, QJsonValue(true));
  EXPECT_EQ(older.verticalScrollBar()->value(), older.verticalScrollBar()->maximum()) << "the older view is next";
  // Its registration is still held; being hidden is enough to leave no active view.
  older.hide();
  EXPECT_EQ(ScrollControllerRegistry::instance().active(), nullptr) << "a hidden view does not scroll";
}

TEST_F(NavigationActions, AProviderIsSavedAndTheRoutingCacheEmptiedOnlyAfterTheBackendTookIt) {
  struct Case {
    // The name the action accepts, which is not always the name the backend gets: "qov_ai" is sent
    // as "halvix" and "computer" as "local", while "hub" stays as it is.
    const char* provider;
    const char* sent;
    bool deviceControl;
  };
  const std::vector<Case> cases = {
      {"qov_ai", "halvix", false},
      {"hub", "hub", true},
      {"computer", "local", true},
  };
  for (const Case& c : cases) {
    // Filled before each case, so that an empty cache afterwards can only come from the action and
    // not from the case before.
    AiChatRoutingState::instance().config = AiProviderConfig{};
    backend.on("PUT", "/AiProvider/config", FakeReply::json(QJsonObject{{"success", true}}));
    const ClientActionResult result = perform("set_ai_provider", QJsonObject{{"provider", c.provider}});
    EXPECT_TRUE(result.ok) << c.provider << " " << result.error.value_or("").toStdString();
    EXPECT_EQ(result.value.value_or(QJsonValue()), QJsonValue(true)) << c.provider;
    const QList<RecordedRequest> sent = backend.requestsTo("/AiProvider/config");
    ASSERT_FALSE(sent.isEmpty()) << c.provider;
    // The last request belongs to this case; earlier ones may still be in the record. The whole
    // object is compared, so an extra or missing field fails too.
    EXPECT_EQ(QJsonDocument::fromJson(sent.last().body).object(),
              (QJsonObject{{"provider", c.sent}, {"useDeviceControl", c.deviceControl}}))
        << c.provider;
    EXPECT_FALSE(AiChatRoutingState::instance().config.has_value()) << c.provider;
  }

  AiChatRoutingState::instance().config = AiProviderConfig{};
  // Takes the place of the successful answer. The cache was filled again just above and must
  // survive this time.
  backend.on("PUT", "/AiProvider/config", failure(400));
  const ClientActionResult refused = perform("set_ai_provider", QJsonObject{{"provider", "hub"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.value_or("").startsWith("set_ai_provider failed: ")) << refused.error->toStdString();
  EXPECT_TRUE(AiChatRoutingState::instance().config.has_value()) << "a refused save keeps the cache";
}

TEST_F(NavigationActions, AProviderThatNeedsAKeyOpensTheSettingsPageAndSendsNothing) {
  AppNavigator::setKey(&navigator);
  // The request count is compared with itself at the end, so the check holds whatever was sent
  // before.
  const qsizetype before = backend.requestsTo("/AiProvider/config").size();
  const Started<ClientActionResult> setUp = start(begin("set_ai_provider", QJsonObject{{"provider", "custom"}}));
  settle(80);
  EXPECT_EQ(navigator.currentName(), "/dashboard/settings");
  EXPECT_FALSE(setUp.done());
  navigator.pop();
  ASSERT_TRUE(waitFor([&] { return setUp.done(); }));
  const ClientActionResult& result = setUp.value();
  EXPECT_TRUE(result.ok);
  // A successful result that names the provider still to be set up. It comes only after the
  // settings page is closed, like any page opened by an action.
  EXPECT_EQ(*result.value, QJsonValue(QJsonObject{{"needsSetup", "custom"}}));
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), before);
}

TEST_F(NavigationActions, TheNavigationSwitchIsReadOnceAndIsOffUnlessStoredOn) {
  // Asking does not load the setting: before the first read the answer is false, and isLoaded()
  // stays false afterwards.
  EXPECT_FALSE(AiChatNavigationPref::allowed());
  EXPECT_FALSE(AiChatNavigationPref::isLoaded());
  // Has to be stored before anything reads the setting, since the first value read is the one that
  // is kept.
  Preferences::instance().setBool(QString::fromLatin1(AiChatNavigationPref::preferenceKey), true);
  // A chat message that names no switch of its own reads the user's: its
  // first read starts there, and it lets the page open.
  const std::optional<VoiceCommand> opened = matchVoiceCommand(QStringLiteral("open messages"), true);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->intent, "navigate");
  EXPECT_TRUE(AiChatNavigationPref::isLoaded());
  EXPECT_TRUE(AiChatNavigationPref::allowed());
  // The stored value is now off, but load() must still answer with the true it read earlier.
  Preferences::instance().setBool(QString::fromLatin1(AiChatNavigationPref::preferenceKey), false);
  EXPECT_TRUE(taskResult(AiChatNavigationPref::load())) << "read once per run";

  for (const char* name : {"navigate", "support_navigate", "switch_tab", "go_back"})
    EXPECT_TRUE(AiChatNavigationPref::isNavigationAction(QString::fromLatin1(name))) << name;
  // Scrolling stays on the current page, so the switch does not cover it; an empty name is not a
  // navigation action either.
  for (const char* name : {"scroll", "scroll_to", "set_theme_mode", ""})
    EXPECT_FALSE(AiChatNavigationPref::isNavigationAction(QString::fromLatin1(name))) << name;
  EXPECT_EQ(AiChatNavigationPref::blockedMessage(), "Opening app pages from the AI chat is turned off in Settings.");
}

namespace {

// Test base that runs commands by device name against a real broker. The fake backend lists two
// devices for the user, and a second MQTT client listens to that user's command topics, so tests
// see what was really published and not only what the service reports.
class DevicesByName : public DeviceScreenWorld {
protected:
  // The broker is a member and so exists before SetUp() runs; its connection settings are ready
  // when the base class needs them.
  QJsonObject extraSettings() const override { return broker.settingsExtra(); }
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    const QJsonArray devices{
        QJsonObject{{"deviceId", "d1"}, {"deviceName", "Kitchen"}, {"isAlive", true},
                    {"sockets", QJsonArray{socket("s1", "Kitchen plug"), socket("s2", "Kettle")}}},
        QJsonObject{{"deviceId", "d2"}, {"deviceName", "Living room lamp"}, {"isAlive", true},
                    {"sockets", QJsonArray{socket("s3", "")}}}};
    backend.on("GET", "/extension/getByUserId",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", devices}}}}));
    observer = std::make_unique<MqttTestClient>(broker.tcpUri(), "observer", "observer-pw");
    // Subscribed before any command is sent, as a message published earlier could be missed. The
    // "#" takes in every level below cmd, so commands for any device arrive here.
    observer->subscribe("halvix/u/u1/cmd/#");
  }
  static QJsonObject socket(const char* id, const char* name) {
    return QJsonObject{{"id", id}, {"name", name}, {"status", true}};
  }
  // Gives up after 15 seconds with a default-made result, so a broker that does not answer makes
  // the checks fail instead of hanging the run.
  IotCommandResult control(const QString& name, bool on) {
    return runTask(IotCommandService::instance().controlByName(name, on), Millis(15000)).value_or(IotCommandResult{});
  }

  // Declared before the observer, so it is destroyed after it and the client never outlives its
  // broker.
  MqttBroker broker{{{"u1", "access-1"}, {"observer", "observer-pw"}}};
  std::unique_ptr<MqttTestClient> observer;
};

}  // namespace

TEST_F(DevicesByName, ATypedTurnOffReachesTheSocketCommandTopic) {
  const std::optional<DeviceCommand> command = matchDeviceCommand(QStringLiteral("turn off the kitchen plug"));
  ASSERT_TRUE(command);
  ASSERT_FALSE(command->on);
  // Takes the name and direction exactly as the matcher found them, so the test covers the whole
  // way from sentence to topic.
  const IotCommandResult result = control(command->name, command->on);
  EXPECT_TRUE(result.ok) << result.spoken.toStdString();
  EXPECT_EQ(result.spoken, "Turned off Kitchen plug.");
  const auto sent = observer->waitForMessage("halvix/u/u1/cmd/d1/socket");
  ASSERT_TRUE(sent) << broker.log().toStdString();
  // Compared as text, so the order of the keys and the lack of spaces count as well.
  EXPECT_EQ(sent->payload, R"({"deviceId":"d1","socketId":"s1","status":false})");
}

TEST_F(DevicesByName, NamesFindTheBestSocketOrDeviceAndAnUnknownNamePublishesNothing) {
  struct Case {
    const char* name;
    bool ok;
    const char* spoken;
  };
  // The third socket has no name of its own, so "living room light" can only be found through its
  // device. The empty name must fail like an unknown one and not match everything.
  const std::vector<Case> cases = {
      {"the kettle", true, "Turned on Kettle."},                   // a socket wins over its device
      {"living room light", true, "Turned on Living room lamp."},  // lamp and light are one word
      {"kitchn plug", true, "Turned on Kitchen plug."},            // one letter off still counts
      {"garage door", false, "I could not find a device matching that name."},
      {"", false, "I could not find a device matching that name."},
  };
  for (const Case& c : cases) {
    const IotCommandResult result = control(QString::fromUtf8(c.name), true);
    EXPECT_EQ(result.ok, c.ok) << c.name;
    EXPECT_EQ(result.spoken, c.spoken) << c.name;
  }
  // Gives an unwanted fourth message time to arrive; counting at once could pass too early.
  QTest::qWait(300);
  const QList<MqttTestClient::Message> messages = observer->messages();
  EXPECT_EQ(messages.size(), 3) << "one command per name found, none for the rest";

  // Runs after the count, because a command to all devices would add to the three messages.
  const IotCommandResult all = control(QStringLiteral("turn everything"), false);
  EXPECT_EQ(all.spoken, "Turned off all devices.");
}

TEST_F(DevicesByName, AnAccountWithoutDevicesSaysSo) {
  backend.on("GET", "/extension/getByUserId",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", QJsonArray{}}}}}));
  // The name matches a socket in the usual list, so only the empty list can cause this failure.
  // The text differs from the one for an unknown name.
  const IotCommandResult result = control(QStringLiteral("kitchen plug"), true);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.spoken, "I could not find any devices on your account.");
}
