// The tools of a realtime conversation: the server's list read leniently,
// the app-action tool on the voice surface, server tools checked and
// confirmed like MCP tools before anything is posted, and the voice rules
// for sensitive app actions.

#include "realtime_world.h"

#include "features/voice_ai/realtime/realtime_tool_bridge.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/ai_chat_navigation_pref.h"
#include "core/voice_assist/app_action_executors.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

// Fixture that runs the bridge against a fake backend and a real Navigator. A test first serves a
// tool list, then calls load(), then run(), which starts one tool call and clicks through the
// confirmation dialog if the test expects one. App actions end in stub executors that append to
// `ran` and `contexts`, while server tools show up as POST requests on `backend`, so a test can
// prove both what happened and what did not.
class RealtimeToolBridgeTest : public RealtimeWorld {
protected:
  void SetUp() override {
    RealtimeWorld::SetUp();
    navigator = std::make_unique<Navigator>();
    navigator->resize(800, 600);
    // Qt reports a widget as visible only when its ancestors are shown too, and dialogButton()
    // relies on isVisible().
    navigator->show();
    // The task of the pushed home route is kept in `home` for the length of the test instead of
    // being awaited here, so SetUp() does not wait for the route's result.
    home = ignoreRoute(navigator->pushRoute(
        std::make_unique<Route>(RouteSettings{QStringLiteral("/home"), {}}, [](Route&) { return new QWidget; })));
    AppNavigator::setKey(navigator.get());
    // The executors record what ran and with which context.
    for (const char* action : {"scroll", "start_call", "answer_call", "start_ai_phone_call"}) {
      const QString name = QString::fromLatin1(action);
      // `name` is captured by value because the loop variable is gone when the executor runs. The
      // body has no co_await, so it reads both reference parameters before it could ever suspend.
      appActionRegistry().setExecutor(name, [this, name](const QJsonObject& args, const ActionContext& context)
                                                -> QCoro::Task<QJsonValue> {
        // Compact JSON gives one predictable string per call, e.g. `scroll {"direction":"down"}`,
        // which tests compare whole.
        ran << name + u' ' + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        // Appended together with `ran`, so the same index in both lists describes the same call.
        contexts << context;
        const QJsonValue done(QJsonObject{{"done", name}});
        co_return done;
      });
    }
  }
  void TearDown() override {
    // The global key is cleared while the navigator still exists, so AppNavigator is not left
    // pointing at a destroyed one. The base world goes last, after everything built on top of it.
    AppNavigator::setKey(nullptr);
    navigator.reset();
    home.reset();
    RealtimeWorld::TearDown();
  }

  // Must come before load(), which fetches this path. An empty array still makes a successful
  // reply, unlike the failing one a test can register instead.
  void serveTools(const QJsonArray& tools, const QString& instructions = {}) {
    backend.on("GET", RealtimeToolBridge::toolsPath,
               envelope(QJsonObject{{"tools", tools}, {"instructions", instructions}}));
  }
  RealtimeToolBridge load() { return taskResult(RealtimeToolBridge::load()); }

  // The output, answering the dialog when one comes up (none: none may).
  QString run(const RealtimeToolBridge& bridge, const QString& name, const QJsonObject& args,
              std::optional<bool> answer = std::nullopt) {
    // The call is started, not awaited, so that the test can go on to click the dialog the call
    // may be waiting for.
    Started<QString> output = start(bridge.runner()(name, args));
    if (answer) {
      const bool shown = driveUntil(clock, [&] { return dialogButton("halvix-dialog-confirm") != nullptr; }, 5000);
      EXPECT_TRUE(shown) << "no dialog for " << name.toStdString();
      // Without a dialog there is nothing to click, and dialogButton() would hand mouseClick a
      // null pointer.
      if (!shown) return {};
      // The tool must still be waiting while the dialog is up; an output at this point would mean
      // it did not depend on the user's choice.
      EXPECT_FALSE(output.done());
      QTest::mouseClick(dialogButton(*answer ? "halvix-dialog-confirm" : "halvix-dialog-cancel"), Qt::LeftButton);
    }
    driveUntil(clock, [&] { return output.done(); }, 5000);
    // A call made without an answer also asserts that no dialog is open at the end, so each such
    // call in the tests is a check that the user was not asked.
    if (!answer) {
      EXPECT_EQ(dialogButton("halvix-dialog-confirm"), nullptr) << "a dialog for " << name.toStdString();
    }
    // An unfinished call has no value to read, so the marker text is returned and the caller's
    // comparison fails with a readable message.
    return output.done() ? output.value() : QStringLiteral("<stalled>");
  }
  // Looks only at the topmost route and yields null unless that is a dialog with a page holding a
  // visible button of this name. This makes it usable both as the "dialog is up" condition and as
  // the click target.
  HalvixButton* dialogButton(const char* name) const {
    const Route* top = navigator->currentRoute();
    if (!top || top->kind() != Route::Kind::dialog || !top->page()) return nullptr;
    auto* button = top->page()->findChild<HalvixButton*>(QString::fromLatin1(name));
    return button && button->isVisible() ? button : nullptr;
  }
  static QJsonObject appAction(const QString& action, const QJsonObject& args) {
    return QJsonObject{{"action", action}, {"args", args}};
  }

  // Takes the task by value so that the coroutine itself owns it while awaiting, and drops the
  // route's result to give a plain Task<> that `home` can hold.
  static QCoro::Task<> ignoreRoute(QCoro::Task<QVariant> task) { (void)co_await std::move(task); }

  std::unique_ptr<Navigator> navigator;
  std::optional<QCoro::Task<>> home;
  QStringList ran;
  QList<ActionContext> contexts;
};

QStringList namesOf(const QList<RealtimeTool>& tools) {
  QStringList out;
  for (const RealtimeTool& tool : tools) out << tool.name;
  return out;
}

}  // namespace

TEST_F(RealtimeToolBridgeTest, TheServersToolsThenTheAppToolWithoutNavigation) {
  serveTools(QJsonArray{QJsonObject{{"name", "get_weather"}, {"description", "Weather"}, {"parametersJson", "{\"type\":\"object\",\"required\":[\"city\"]}"}},
                        QJsonObject{{"description", "a tool without a name"}},
                        QJsonObject{{"name", "bad_schema"}, {"parametersJson", "{oops"}},
                        QJsonObject{{"name", "object_schema"}, {"parameters", QJsonObject{{"type", "object"}, {"x", 1}}}},
                        QJsonValue("not an object")},
             "Speak briefly.");
  const RealtimeToolBridge bridge = load();
  // The entry without a name and the one that is no object are dropped, the rest keep the server's
  // order, and the app tool comes last.
  EXPECT_EQ(namesOf(bridge.tools()), (QStringList{"get_weather", "bad_schema", "object_schema", "perform_app_action"}));
  EXPECT_EQ(bridge.instructions(), "Speak briefly.");
  // The schema arrived as JSON text in `parametersJson` and has been parsed into an object.
  EXPECT_EQ(bridge.tools()[0].parameters["required"], (QJsonArray{"city"}));
  // The unparsable schema `{oops` does not cost the tool its place: it gets an object schema with
  // no properties.
  EXPECT_EQ(bridge.tools()[1].parameters, (QJsonObject{{"type", "object"}, {"properties", QJsonObject()}}));
  EXPECT_EQ(bridge.tools()[1].description, "");
  EXPECT_EQ(bridge.tools()[2].parameters, (QJsonObject{{"type", "object"}, {"x", 1}}));
  const QString app = bridge.tools().last().description;
  EXPECT_TRUE(app.startsWith("Do ONE thing inside the running Halvix app on the user's device — scroll, place or answer a call."))
      << app.toStdString();
  // The preference is not set in this test, and these actions are then left out of the description
  // the model reads.
  for (const char* hidden : {"- navigate(", "- set_theme_mode(", "- set_language(", "- toggle_setting(", "- set_ai_provider("})
    EXPECT_FALSE(app.contains(QLatin1String(hidden))) << hidden;
  EXPECT_TRUE(app.contains("- start_call("));
  // Navigation off: the model's request to open a page is refused, nothing runs.
  const QString refused = run(bridge, "perform_app_action", appAction("navigate", {{"route", "/dashboard"}}));
  EXPECT_TRUE(refused.contains("navigation_disabled")) << refused.toStdString();
  EXPECT_TRUE(ran.isEmpty());
}

TEST_F(RealtimeToolBridgeTest, WithNavigationAllowedTheIntroductionOffersIt) {
  // Set before load(), so that the list is built with navigation already allowed.
  Preferences::instance().setBool(AiChatNavigationPref::preferenceKey, true);
  serveTools({});
  const RealtimeToolBridge bridge = load();
  EXPECT_TRUE(bridge.tools().last().description.startsWith(
      "Do ONE thing inside the running Halvix app on the user's device — navigate, scroll, place or answer a call."));
}

TEST_F(RealtimeToolBridgeTest, AFailedListStillOffersTheAppTool) {
  backend.on("GET", RealtimeToolBridge::toolsPath, FakeReply::json(QJsonObject{{"success", false}}, 500));
  const RealtimeToolBridge bridge = load();
  // A 500 for the list leaves the app tool as the sole entry, and the failure is reported once
  // under its own key.
  EXPECT_EQ(namesOf(bridge.tools()), (QStringList{"perform_app_action"}));
  EXPECT_TRUE(bridge.instructions().isEmpty());
  EXPECT_EQ(crashes->at("realtime.tools.load").size(), 1);
}

TEST_F(RealtimeToolBridgeTest, TheAppToolActsOnTheVoiceSurfaceOnTheRealtimeRoad) {
  serveTools({});
  const RealtimeToolBridge bridge = load();
  const QString output = run(bridge, "perform_app_action", appAction("scroll", {{"direction", "down"}}));
  EXPECT_TRUE(output.contains("\"ok\":true")) << output.toStdString();
  // ASSERT rather than EXPECT, because the next lines index `contexts`, which would be empty if
  // nothing ran.
  ASSERT_EQ(ran, (QStringList{"scroll {\"direction\":\"down\"}"}));
  EXPECT_EQ(contexts[0].surface, HvActionSurface::voiceConversation);
  EXPECT_EQ(contexts[0].road, ActionRoad::realtime);
}

TEST_F(RealtimeToolBridgeTest, ServerToolsAreCheckedAndConfirmedLikeMcpToolsBeforeAnythingIsPosted) {
  serveTools(QJsonArray{QJsonObject{{"name", "get_weather"}, {"readOnlyHint", true}},
                        QJsonObject{{"name", "list_rooms"}, {"annotations", QJsonObject{{"readOnlyHint", true}}}},
                        QJsonObject{{"name", "order_groceries"}},
                        QJsonObject{{"name", "send_chat_message"}, {"readOnlyHint", true}},
                        QJsonObject{{"name", "unlock_front_door"}, {"readOnlyHint", true}},
                        QJsonObject{{"name", "get_rooms"}, {"readOnlyHint", "true"}},
                        QJsonObject{{"name", "get_doors"}, {"annotations", QJsonObject{{"readOnlyHint", 1}}}}});
  const RealtimeToolBridge bridge = load();
  const QString path = RealtimeToolBridge::toolPath;
  // Counts all posts since the start of the test, so the expected numbers below are running
  // totals: a total that stays at 3 means the latest call posted nothing.
  const auto posted = [&] { return backend.requestsTo(path).size(); };
  backend.on("POST", path, envelope(QJsonObject{{"ok", true}, {"output", "{\"sky\":\"clear\"}"}}));

  // Marked read-only: posted at once, the arguments as JSON text.
  EXPECT_EQ(run(bridge, "get_weather", {{"city", "Oslo"}}), "{\"sky\":\"clear\"}");
  // `arguments` is a string holding JSON, not a nested object.
  EXPECT_EQ(backend.requestsTo(path).last().json(), (QJsonObject{{"name", "get_weather"}, {"arguments", "{\"city\":\"Oslo\"}"}}));
  // The mark is accepted inside `annotations` as well as at the top level.
  EXPECT_EQ(run(bridge, "list_rooms", {}), "{\"sky\":\"clear\"}");
  EXPECT_EQ(posted(), 2);

  // Not marked: nothing is posted until the user approves.
  EXPECT_EQ(run(bridge, "order_groceries", {{"items", "milk"}}, true), "{\"sky\":\"clear\"}");
  EXPECT_EQ(posted(), 3);
  EXPECT_EQ(run(bridge, "order_groceries", {{"items", "milk"}}, false), "{\"ok\":false,\"error\":\"user_declined\"}");
  EXPECT_EQ(posted(), 3);
  // A name that always needs the user, whatever the server marked; a mark
  // the name does not bear out; a mark that is no JSON true.
  for (const char* asks : {"send_chat_message", "unlock_front_door", "get_rooms", "get_doors"})
    EXPECT_EQ(run(bridge, asks, {}, false), "{\"ok\":false,\"error\":\"user_declined\"}") << asks;
  EXPECT_EQ(posted(), 3);

  // Neither the app tool nor a listed one: the server is not asked.
  EXPECT_EQ(run(bridge, "format_disk", {}), "{\"ok\":false,\"error\":\"unknown tool: format_disk\"}");
  EXPECT_EQ(posted(), 3);

  // The server's answers, and one that does not come.
  struct Case {
    FakeReply reply;
    QString output;
  };
  // An empty output on success becomes a bare ok, a refusal carries the server's text as its
  // error, and a refusal without text falls back to "tool failed".
  const Case cases[] = {
      {envelope(QJsonObject{{"ok", true}, {"output", ""}}), "{\"ok\":true}"},
      {envelope(QJsonObject{{"ok", false}, {"output", "city unknown"}}), "{\"ok\":false,\"error\":\"city unknown\"}"},
      {envelope(QJsonObject{{"ok", false}}), "{\"ok\":false,\"error\":\"tool failed\"}"},
  };
  for (const Case& c : cases) {
    // A queued reply is used for the next call in place of the standing one registered above.
    backend.enqueue("POST", path, c.reply);
    EXPECT_EQ(run(bridge, "get_weather", {}), c.output);
  }
  backend.enqueue("POST", path, FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500));
  const QString failed = run(bridge, "get_weather", {});
  EXPECT_TRUE(failed.startsWith("{\"ok\":false,\"error\":\"ApiException(500)")) << failed.toStdString();
  // Exactly one report, although two earlier replies for this tool had `ok` false: a tool's own
  // refusal is not reported, a failed request is.
  EXPECT_EQ(crashes->at("realtime.tool.get_weather").size(), 1);
}

TEST_F(RealtimeToolBridgeTest, SensitiveActionsByVoice) {
  serveTools({});
  const RealtimeToolBridge bridge = load();
  // Anything sensitive but a call is refused unasked.
  const QString answered = run(bridge, "perform_app_action", appAction("answer_call", {}));
  EXPECT_TRUE(answered.contains("requires user confirmation")) << answered.toStdString();
  const QString spoken = run(bridge, "perform_app_action",
                             appAction("start_ai_phone_call", {{"phoneNumber", "+441632960001"}, {"reason", "book"}}));
  // No answer is passed to run(), so this also checks that the refusal came without a dialog.
  EXPECT_TRUE(spoken.contains("\"ok\":false")) << spoken.toStdString();
  EXPECT_TRUE(ran.isEmpty());
  // The user themself: rung without a dialog, as asked.
  const QString me = run(bridge, "perform_app_action", appAction("start_call", {{"target", "me"}}));
  EXPECT_TRUE(me.contains("\"ok\":true")) << me.toStdString();
  EXPECT_EQ(ran, (QStringList{"start_call {\"target\":\"me\"}"}));
  // Anyone else: the dialog decides.
  run(bridge, "perform_app_action", appAction("start_call", {{"target", "sam"}}), false);
  // Still the one call to "me": declining kept the executor from running.
  EXPECT_EQ(ran.size(), 1);
  run(bridge, "perform_app_action", appAction("start_call", {{"target", "sam"}}), true);
  EXPECT_EQ(ran.size(), 2);
  EXPECT_EQ(ran.last(), "start_call {\"target\":\"sam\"}");
}
