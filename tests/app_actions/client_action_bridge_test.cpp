// Every road by which an AI asks the app to act: the one tool a model is
// given and its calls, requests the AI chat hub pushes and the answers sent
// back, and the client actions a reply carries.

#include "core/voice_assist/client_action_bridge.h"

#include "support/device_screen_world.h"
#include "support/run_task.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/signalr/chat_signalr_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/ai_chat_navigation_pref.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/call_action_port.h"
#include "core/voice_assist/client_actions_consumer.h"
#include "core/voice_assist/server_client_action_handler.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Reads the names out of the tool's JSON schema, at properties, action, enum, and keeps their
// order. In Qt a missing level becomes an empty object or array, so a tool with another schema
// shape gives an empty list and a failed comparison, not a crash.
QStringList listedActions(const McpToolDef& tool) {
  QStringList names;
  for (const QJsonValue& name : tool.parameters.value("properties").toObject().value("action").toObject().value("enum").toArray())
    names.append(name.toString());
  return names;
}

// The value is stored before load() runs to its end, so whatever load() picks up is the new value;
// swapped, it would run against the old one.
void allowNavigation(bool allowed) {
  Preferences::instance().setBool(QString::fromLatin1(AiChatNavigationPref::preferenceKey), allowed);
  (void)taskResult(AiChatNavigationPref::load());
}

// Stands in for the call service behind the port: it records who was dialled and how often a call
// was accepted, and places no call.
class DialCounter final : public ActionCallPort {
public:
  CallPhase phase() override { return currentPhase; }
  bool isCallLive() override { return false; }
  bool isVideoCall() override { return false; }
  // Both flags are unnamed and dropped, so a test can check who was dialled but not with which
  // options.
  QCoro::Task<> startCall(QString userId, bool, bool) override {
    dialled.append(userId);
    co_return;
  }
  QCoro::Task<> acceptCall(bool) override {
    ++accepted;
    co_return;
  }
  // Ending and expanding leave no trace here; a test about them needs a record of its own first.
  QCoro::Task<> endCall() override { co_return; }
  void expandCall() override {}

  // A test that answers a call sets this to ringing beforehand; otherwise the port reports idle.
  CallPhase currentPhase = CallPhase::idle;
  QStringList dialled;
  int accepted = 0;
};

// Pairs a registry holding the app's executors with the recording call port, so an action runs its
// real code while its calls end in DialCounter. Tests reach the registry through a bridge, through
// the hub service or through the reply consumer.
class ClientActions : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    installAppActionExecutors(registry);
    auto owned = std::make_unique<DialCounter>();
    // The raw pointer is taken before the move, because `owned` is null afterwards. AppRoot owns
    // the counter, so `calls` is good only while that port stays set.
    calls = owned.get();
    AppRoot::current().setPort<ActionCallPort>(std::move(owned));
  }
  void TearDown() override {
    // The navigator key is set statically and would outlive the fixture, so it is cleared before
    // the base class tears its world down.
    AppNavigator::setKey(nullptr);
    DeviceScreenWorld::TearDown();
  }

  // Makes a fresh bridge for each call, with the surface fixed to the chat page, so the road is
  // what varies. Without a third argument the bridge gets an empty confirm function.
  McpToolResult call(ActionRoad road, const QJsonObject& toolArgs, AppActionRegistry::Confirm confirm = {}) {
    ClientActionBridge bridge(HvActionSurface::aiChatPage, road, registry);
    return taskResult(bridge.handle(QString::fromLatin1(ClientActionBridge::toolName), toolArgs, std::move(confirm)));
  }
  static QJsonObject decoded(const McpToolResult& result) { return QJsonDocument::fromJson(result.text.toUtf8()).object(); }

  // A window with the app's navigator, over which the dialogs open.
  Navigator* navigatorWindow() {
    // Made on first use and then reused, so the hub fixture and the dialog search look at the same
    // window.
    if (navigator) return navigator;
    navigator = host(new Navigator, QSize(720, 560));
    // The factory must be in place before the push below. It turns any route name into a blank
    // widget, so no real page is built.
    navigator->setRouteFactory(
        [](const RouteSettings& settings) { return std::make_unique<Route>(settings, [](Route&) { return new QWidget; }); });
    (void)navigator->push(QStringLiteral("/dashboard"));
    AppNavigator::setKey(navigator);
    settle();
    return navigator;
  }
  // Searches all descendants by object name. A dialog that is hidden but not yet deleted is still
  // found that way, so visibility decides what counts as open.
  QList<QWidget*> openDialogs() {
    QList<QWidget*> out;
    for (QWidget* dialog : navigatorWindow()->findChildren<QWidget*>("sensitive-action-dialog"))
      if (dialog->isVisible()) out.append(dialog);
    return out;
  }
  // Dialogs open some time after a request, so this polls for up to 3000 ms. It returns null when
  // none appears, which callers must check before pressing a button.
  QWidget* dialogTitled(const QString& title) {
    QWidget* found = nullptr;
    waitFor([&] {
      for (QWidget* dialog : openDialogs())
        if (dialog->findChild<QLabel*>("sensitive-action-title")->text() == title) found = dialog;
      return found != nullptr;
    }, 3000);
    return found;
  }
  // ASSERT_NE needs a function returning void, and its failure leaves only this helper: the click
  // is skipped and the calling test carries on.
  static void press(QWidget* dialog, const char* button) {
    auto* target = dialog->findChild<HalvixButton*>(button);
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
  }
  // Seeds the contact that the target "Sam" is matched against. The later expectations follow from
  // this entry: the title "Call Sam Reed?" from the two names, and the dialled id "u-sam".
  void cacheSam() {
    const QJsonObject sam{{"user", QJsonObject{{"userId", "u-sam"}, {"firstName", "Sam"}, {"lastName", "Reed"}}}};
    ASSERT_TRUE(taskResult(AppDataCache::instance().writeJson("connections:u1", QJsonObject{{"connected", QJsonArray{sam}}})));
  }

  AppActionRegistry registry;
  DialCounter* calls = nullptr;
  Navigator* navigator = nullptr;
};

}  // namespace

TEST_F(ClientActions, TheToolListsWhatTheAppOffersAndNavigationOnlyWhenAllowed) {
  // A foreign tool is passed in first, so last() also shows that the app's own tool is placed
  // after the ones given.
  const McpToolDef off = ClientActionBridge::withClientActions({McpToolDef{"kitchen_lights", "", {}, std::nullopt}}).last();
  EXPECT_EQ(off.name, "perform_app_action");
  // The comparison covers order and count as well, so an action added to this list or moved within
  // it changes the expected value.
  EXPECT_EQ(listedActions(off), (QStringList{"scroll", "scroll_to", "answer_call", "end_call", "lookup_contact",
                                             "start_call", "start_ai_phone_call"}));
  // In each line an asterisk marks a required argument and bars part the allowed values: scroll
  // must have a direction, while amount may be left out.
  EXPECT_TRUE(off.description.startsWith(
      "Perform ONE client-side UI action inside the running Halvix app (change theme/design, scroll, toggle a "
      "setting). Pick `action` and pass `args` matching that action. Acts ON the app itself, not devices/account. "
      "Available actions:\n- scroll(direction*:up|down|top|bottom, amount:small|page|large) [reversible]: Scroll the "
      "active scrollable view."))
      << off.description.toStdString();
  EXPECT_TRUE(off.description.contains("\n- scroll_to(section*:string) [reversible]: "));
  EXPECT_FALSE(off.description.contains("go_back"));
}

TEST_F(ClientActions, WithNavigationAllowedTheToolListsPagesAndTheSettingsVariantOnlySettings) {
  allowNavigation(true);
  const McpToolDef on = ClientActionBridge::dispatcherTool();
  // Only the first seven names are compared, so actions after scroll may change without touching
  // this test.
  EXPECT_EQ(listedActions(on).mid(0, 7), (QStringList{"set_theme_mode", "set_design", "set_language", "navigate",
                                                      "switch_tab", "go_back", "scroll"}));
  // This one stays out of the list even though navigation is allowed.
  EXPECT_FALSE(listedActions(on).contains("support_navigate"));
  EXPECT_TRUE(on.description.contains("(change theme/design, navigate, scroll, toggle a setting)"));
  EXPECT_TRUE(on.description.contains("\n- set_theme_mode(mode*:light|dark|system) [reversible]: Switch the app/site "
                                      "light/dark/system theme mode. Reversible and instant.\n"));
  EXPECT_TRUE(on.description.contains("\n- go_back() [reversible]: Navigate back one step"));
  EXPECT_EQ(on.parameters.value("required"), QJsonArray({"action", "args"}));
  EXPECT_EQ(on.parameters.value("additionalProperties"), false);

  // Navigation is still allowed here, yet the whole list is compared and holds no page, scroll or
  // call action: the settings variant does not widen with that preference.
  const McpToolDef settings = ClientActionBridge::settingsDispatcherTool();
  EXPECT_EQ(listedActions(settings), (QStringList{"set_theme_mode", "set_design", "set_language", "toggle_setting",
                                                  "set_voice_engine", "set_ai_provider"}));
  EXPECT_TRUE(settings.description.startsWith("Change ONE Halvix app SETTING (theme, design, language, a "
                                              "notification/privacy toggle, the voice engine, or which AI provider "
                                              "answers)."));
  EXPECT_TRUE(settings.description.contains("\n- toggle_setting(key*:saveLog|allowPush|showVoiceButton|"
                                            "allowChatNotification|trackUserLocation|allowSearch, value*:boolean) "
                                            "[reversible]: "));
}

// Each case must come back as an error with its exact text. A wrong tool name or a non-text action
// gives a plain sentence; the other three give JSON with ok false.
TEST_F(ClientActions, BadToolCallsNeverRun) {
  struct Case {
    const char* what;
    QString tool;
    QJsonObject toolArgs;
    QString text;
  };
  // In the third case args is a list, which counts as no arguments: "dark" is not taken as the
  // mode, so the error names the missing "mode". The last case names a known action, and it is the
  // preference that stops it, hence its own error code.
  const std::vector<Case> cases = {
      {"another tool", "kitchen_lights", QJsonObject{{"action", "set_theme_mode"}}, "not a client action: kitchen_lights"},
      {"action not text", "perform_app_action", QJsonObject{{"action", 3}}, R"(perform_app_action: "action" must be a string)"},
      {"args a list", "perform_app_action", QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonArray{"dark"}}},
       R"({"error":"set_theme_mode: missing required arg \"mode\"","ok":false})"},
      {"unknown action", "perform_app_action", QJsonObject{{"action", "wipe_phone"}, {"args", QJsonObject{}}},
       R"({"error":"unknown action: wipe_phone","ok":false})"},
      {"navigation off", "perform_app_action", QJsonObject{{"action", "navigate"}, {"args", QJsonObject{{"route", "/dashboard"}}}},
       R"({"error":"navigation_disabled","message":"Opening app pages from the AI chat is turned off in Settings.","ok":false})"},
  };
  for (const Case& c : cases) {
    ClientActionBridge bridge(HvActionSurface::aiChatPage, ActionRoad::toolLoop, registry);
    const McpToolResult result = taskResult(bridge.handle(c.tool, c.toolArgs));
    EXPECT_TRUE(result.isError) << c.what;
    EXPECT_EQ(result.text, c.text) << c.what;
  }
  // Two of the cases name set_theme_mode, so a theme still at system shows that neither of them
  // ran.
  EXPECT_EQ(AppTheme::mode(), HalvixThemeMode::system);
}

TEST_F(ClientActions, ProfileChangesAndAnsweringAreAskedOnEveryAiRoadAndRunAtOnceForTheUser) {
  calls->currentPhase = CallPhase::ringing;
  // This reply serves the user's own request at the end; the declined requests before it must not
  // reach the endpoint.
  backend.on("PUT", "/Setting/update-allow-search-option", FakeReply::json(QJsonObject{{"success", true}}));
  const std::vector<QJsonObject> asks = {
      QJsonObject{{"action", "toggle_setting"}, {"args", QJsonObject{{"key", "allowSearch"}, {"value", true}}}},
      QJsonObject{{"action", "set_ai_provider"}, {"args", QJsonObject{{"provider", "hub"}}}},
      QJsonObject{{"action", "set_voice_engine"}, {"args", QJsonObject{{"engine", "cloud"}}}},
      QJsonObject{{"action", "answer_call"}, {"args", QJsonObject{}}},
  };
  // Three roads times four requests make twelve calls, each with its own counter. Expecting
  // exactly 1 catches both a skipped question and a repeated one.
  for (const ActionRoad road : {ActionRoad::aiHub, ActionRoad::toolBridge, ActionRoad::settingsAssistant}) {
    for (const QJsonObject& ask : asks) {
      int asked = 0;
      // The counter is captured by reference, which holds because call() waits for the result
      // before `asked` leaves scope.
      AppActionRegistry::Confirm declining = [&asked](const HvAction&, const QJsonObject&, ActionContext&) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
      };
      const McpToolResult result = call(road, ask, declining);
      EXPECT_EQ(asked, 1) << ask.value("action").toString().toStdString() << " road " << int(road);
      EXPECT_TRUE(result.isError);
    }
  }
  // Checked before the user's own commands run, since those do accept a call and may use the
  // endpoint.
  EXPECT_EQ(calls->accepted, 0);
  EXPECT_TRUE(backend.requestsTo("/Setting/update-allow-search-option").isEmpty());

  int asked = 0;
  // This one would decline if it were consulted, so a result without error already shows it was
  // bypassed. Indexes 0 and 3 are toggle_setting and answer_call, so the order of `asks` matters.
  AppActionRegistry::Confirm counting = [&asked](const HvAction&, const QJsonObject&, ActionContext&) -> QCoro::Task<bool> {
    ++asked;
    co_return false;
  };
  EXPECT_FALSE(call(ActionRoad::userCommand, asks[0], counting).isError);
  EXPECT_FALSE(call(ActionRoad::userCommand, asks[3], counting).isError);
  EXPECT_EQ(asked, 0) << "the user's own words are not asked again";
  EXPECT_EQ(calls->accepted, 1);
}

namespace {

// Adds a live connection between the chat service and a fake hub: requests are pushed as hub
// events, and answers are read back from what the service invoked on the hub.
class HubActions : public ClientActions {
protected:
  void SetUp() override {
    ClientActions::SetUp();
    // The hub's reply to answers is set up before connecting, and the navigator exists before any
    // request can need a dialog over it.
    aiHub.onInvoke("ClientActionResult", HubAnswer::ok());
    navigatorWindow();
    Started<bool> connected = startVoid(service.connect([](bool) {}, [](const ChatHubMessage&) {}, [](const ChatHubVoice&) {}));
    ASSERT_TRUE(waitFor([&] { return connected.done(); }, 10000));
    // One handshake means one connection, so a later count of answers is not blurred by a second
    // one.
    ASSERT_EQ(aiHub.handshakes(), 1);
  }
  // Keeps the order in which the service sent them, so answers()[0] is the earliest.
  QList<QJsonObject> answers() const {
    QList<QJsonObject> out;
    for (const HubInvocation& i : aiHub.invocations())
      if (i.target == u"ClientActionResult") out << i.arguments[0].toObject();
    return out;
  }
  void push(const QJsonObject& request) { aiHub.sendEvent("ReceiveClientAction", {request}); }

  // Declared before the service, so it is destroyed after it and the service never outlives its
  // hub.
  FakeHub aiHub{backend, QStringLiteral("/ChatHub")};
  ChatSignalRService service;
};

}  // namespace

TEST_F(HubActions, ARequestPushedTwiceRunsOnceAndIsAnsweredOnce) {
  // The keys are capitalised here and start in lower case in later requests; both spellings must
  // be read.
  const QJsonObject request{{"CallId", "c-1"}, {"Tool", "set_theme_mode"}, {"Args", QJsonObject{{"mode", "dark"}}}};
  push(request);
  push(request);
  ASSERT_TRUE(waitFor([&] { return answers().size() == 1; }));
  // The wait above stops at the first answer, so this pause gives a wrongly sent second one time
  // to arrive.
  settle(200);
  ASSERT_EQ(answers().size(), 1);
  // Two layers share the same names: the outer ok and value belong to the answer, the inner ones
  // to the action's own result, whose "previous" is the theme before the change.
  EXPECT_EQ(answers()[0], (QJsonObject{{"callId", "c-1"},
                                       {"ok", true},
                                       {"value", QJsonObject{{"ok", true}, {"value", QJsonObject{{"previous", "system"}}}}}}));
  EXPECT_EQ(AppTheme::mode(), HalvixThemeMode::dark);

  // A request that can't run is still answered under its callId, so the hub side is not left
  // waiting: one earlier answer plus these two makes three.
  push(QJsonObject{{"callId", "c-2"}, {"args", QJsonObject{}}});
  push(QJsonObject{{"callId", "c-3"}, {"tool", "format_disk"}, {"args", QJsonArray{}}});
  ASSERT_TRUE(waitFor([&] { return answers().size() == 3; }));
  EXPECT_EQ(answers()[1], (QJsonObject{{"callId", "c-2"}, {"ok", false}, {"value", QJsonValue::Null}, {"error", "client action missing \"tool\""}}));
  EXPECT_EQ(answers()[2].value("error"), "unknown action: format_disk");
}

TEST_F(HubActions, ARequestSentAsJsonTextRunsAndAnythingElseIsIgnored) {
  aiHub.sendEvent("ReceiveClientAction",
                  {QStringLiteral(R"({"callId":"t-1","tool":"set_theme_mode","args":{"mode":"dark"}})")});
  // Cut-off JSON gets no answer, although its callId could be read from the text.
  aiHub.sendEvent("ReceiveClientAction", {QStringLiteral("{\"callId\":\"t-2\",\"tool\":")});
  aiHub.sendEvent("ReceiveClientAction", {42});
  // The event's first argument is then itself a list, which is not unwrapped to find the request.
  QJsonArray aList;  // the request inside a list
  aList.append(QJsonArray{QJsonObject{{"callId", "t-3"}, {"tool", "set_theme_mode"}}});
  aiHub.sendEvent("ReceiveClientAction", aList);
  aiHub.sendEvent("ReceiveClientAction", {});
  // A good request sent last serves as a marker: of the six events only t-1 and this one may be
  // answered, so exactly two answers show that the four between were dropped.
  push(QJsonObject{{"callId", "t-4"}, {"tool", "set_design"}, {"args", QJsonObject{{"design", "frost"}}}});
  ASSERT_TRUE(waitFor([&] { return answers().size() == 2; }));
  settle(200);
  ASSERT_EQ(answers().size(), 2);
  EXPECT_EQ(answers()[0].value("callId"), "t-1");
  EXPECT_EQ(answers()[0].value("ok"), true);
  EXPECT_EQ(answers()[1].value("callId"), "t-4");
  EXPECT_EQ(AppTheme::mode(), HalvixThemeMode::dark);
}

TEST_F(HubActions, ADeclinedCallAnswersUserDeclinedAndDialsNothing) {
  cacheSam();
  const QJsonObject request{{"callId", "c-9"}, {"tool", "start_call"}, {"args", QJsonObject{{"target", "Sam"}}}};
  push(request);
  QWidget* dialog = dialogTitled("Call Sam Reed?");
  ASSERT_NE(dialog, nullptr);
  // The same callId must neither open a second dialog nor, once the first is declined, produce a
  // second answer.
  push(request);  // delivered again while the user decides
  settle(200);
  EXPECT_EQ(openDialogs().size(), 1);
  EXPECT_TRUE(answers().isEmpty()) << "nothing is answered while the user decides";
  press(dialog, "halvix-dialog-cancel");
  ASSERT_TRUE(waitFor([&] { return answers().size() == 1; }));
  settle(200);
  ASSERT_EQ(answers().size(), 1);
  EXPECT_EQ(openDialogs().size(), 0);
  const QJsonObject answer = answers()[0];
  EXPECT_EQ(answer.value("ok"), false);
  EXPECT_EQ(answer.value("error"), "user_declined");
  // The first "value" is the action's result and the second its payload, where placed is false
  // because nothing was dialled.
  EXPECT_EQ(answer.value("value").toObject().value("value").toObject().value("placed"), false);
  EXPECT_TRUE(calls->dialled.isEmpty());
}

TEST_F(HubActions, TwoRequestsTogetherAreAskedOneAfterTheOther) {
  cacheSam();
  push(QJsonObject{{"callId", "c-1"}, {"tool", "start_call"}, {"args", QJsonObject{{"target", "Sam"}}}});
  push(QJsonObject{{"callId", "c-2"}, {"tool", "toggle_setting"}, {"args", QJsonObject{{"key", "allowSearch"}, {"value", true}}}});
  QWidget* first = dialogTitled("Call Sam Reed?");
  ASSERT_NE(first, nullptr);
  // Gives the second request time to open its dialog, so a count of one means it is being held
  // back.
  settle(150);
  EXPECT_EQ(openDialogs().size(), 1) << "the second waits for the first";
  press(first, "halvix-dialog-confirm");
  ASSERT_TRUE(waitFor([&] { return answers().size() == 1; }));
  EXPECT_EQ(answers()[0].value("callId"), "c-1");
  EXPECT_EQ(answers()[0].value("ok"), true);
  EXPECT_EQ(calls->dialled, QStringList{"u-sam"});

  // This dialog appears only after the first has been decided, and needs a decision of its own.
  QWidget* second = dialogTitled("Confirm this action?");
  ASSERT_NE(second, nullptr);
  settle(100);
  EXPECT_EQ(answers().size(), 1) << "approving the first did not answer the second";
  // The key goes to the dialog's parent widget, not the dialog itself, and must count as
  // declining.
  QTest::keyClick(second->parentWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return answers().size() == 2; }));
  EXPECT_EQ(answers()[1].value("error"), "user_declined");
  EXPECT_TRUE(backend.requestsTo("/Setting/update-allow-search-option").isEmpty());
}

TEST_F(ClientActions, ARepliesActionsRunOnlyFromTheSafeListAndPagesOnlyWhenAllowed) {
  // Six entries, of which extract keeps the five objects and drops the string. Entries with no
  // action or with a list for args are kept, so that they get an outcome of their own.
  const std::optional<QJsonObject> reply = QJsonObject{
      {"clientActions", QJsonArray{QJsonObject{{"tool", "set_theme_mode"}, {"call_id", "r1"}, {"args", QJsonObject{{"mode", "dark"}}}},
                                   QJsonObject{{"action", "set_language"}, {"args", QJsonObject{{"lang", "fa"}}}},
                                   QJsonObject{{"action", "navigate"}, {"args", QJsonObject{{"route", "/dashboard/settings"}}}},
                                   QJsonObject{{"args", QJsonObject{}}},
                                   QJsonObject{{"action", "scroll"}, {"args", QJsonArray{}}},
                                   "not an object"}}};
  const QList<QJsonObject> actions = ClientActionsConsumer::extract(reply);
  ASSERT_EQ(actions.size(), 5);
  // No reply at all and a reply whose list is really a string both give an empty list, not an
  // error.
  EXPECT_TRUE(ClientActionsConsumer::extract(std::nullopt).isEmpty());
  EXPECT_TRUE(ClientActionsConsumer::extract(QJsonObject{{"client_actions", "x"}}).isEmpty());

  ClientActionsConsumer consumer(registry);
  // Gives one outcome for each action in the same order, and a refused action does not stop those
  // after it.
  const QList<ClientActionOutcome> outcomes = taskResult(consumer.consume(actions));
  ASSERT_EQ(outcomes.size(), 5);
  QStringList seen;
  for (const ClientActionOutcome& outcome : outcomes)
    seen << outcome.action + " " + (outcome.result.ok ? QStringLiteral("ok") : outcome.result.error.value_or(""));
  // set_language is refused because replies may not use it, while navigate gets past that check
  // and is stopped by the preference. The fourth text starts with a space because its action name
  // is empty.
  EXPECT_EQ(seen, (QStringList{"set_theme_mode ok", "set_language action not permitted from a reply: set_language",
                               "navigate navigation_disabled", " client action missing \"action\"",
                               "scroll scroll: missing required arg \"direction\""}));
  EXPECT_EQ(outcomes[0].callId, "r1");
  // An action without a call id reports none, as distinct from an empty one.
  EXPECT_EQ(outcomes[1].callId, std::nullopt);
  EXPECT_EQ(AppTheme::mode(), HalvixThemeMode::dark);
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}
