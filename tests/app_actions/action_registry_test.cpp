// Every action request passes the registry: checked arguments, the user's
// approval where the action or its road needs one, and a result that says
// what happened whatever the executor did.

#include "core/voice_assist/app_action_registry.h"

#include "support/memory_crash_transport.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Drives the registry with recording executors and scripted confirmations, so what is tested is
// the path between them: arguments are checked, approval is asked where action and road call for
// it, the executor runs, and its answer or exception becomes a ClientActionResult.
// RecordingRegistry notes what reached an executor, answering() counts how often the confirmation
// was asked, and on() picks the road. Together they tell a request stopped by its arguments from
// one the user refused and one that ran. The table loops build a new RecordingRegistry for each
// case, because its records pile up.
QJsonObject registryJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// A registry whose executors record what reached them and answer `answer`.
struct RecordingRegistry {
  AppActionRegistry registry;
  // Names in the order in which the executors ran; a request stopped earlier leaves no entry.
  QStringList ran;
  // Stays empty until an executor has run, so a test can tell "never reached" from "reached with a
  // default context".
  std::optional<ActionContext> lastContext;
  std::vector<HvActionSurface> surfacesSeen;

  explicit RecordingRegistry(std::function<QJsonValue(const QString&)> answer = {}) {
    for (const HvAction& row : hvUiActions()) {
      // These actions stay in the catalogue but get no executor, which is what produces the "no
      // executor wired" result further down.
      if (row.name == u"set_voice_engine" || row.name == u"support_navigate" || row.name == u"switch_tab") continue;
      const QString name = row.name;
      // The lambda keeps a pointer to this object, so a RecordingRegistry must stay where it was
      // built: in a copy the executors would still write into the first one. name and answer are
      // captured by value because both are gone once the constructor ends.
      registry.setExecutor(name, [this, name, answer](const QJsonObject&, const ActionContext& context) -> QCoro::Task<QJsonValue> {
        ran << name;
        lastContext = context;
        surfacesSeen.push_back(registry.surface());
        // An empty std::function tests as false and would throw if called, so without an answer
        // function the executor returns true.
        co_return answer ? answer(name) : QJsonValue(true);
      });
    }
  }

  // With the default confirm there is no callback at all, so an action that needs approval ends as
  // a refusal.
  ClientActionResult perform(const QString& name, const char* args, AppActionRegistry::Confirm confirm = {},
                             ActionContext context = {}) {
    return taskResult(registry.perform(name, registryJson(args), std::move(confirm), std::move(context)));
  }
};

// The counter goes up before the answer is given, so it counts questions and not approvals. It is
// held by pointer and must outlive the returned callback.
AppActionRegistry::Confirm answering(bool yes, int* asked = nullptr) {
  return [yes, asked](const HvAction&, const QJsonObject&, ActionContext&) -> QCoro::Task<bool> {
    if (asked) ++*asked;
    co_return yes;
  };
}

ActionContext on(ActionRoad road) {
  ActionContext context;
  context.road = road;
  return context;
}

}  // namespace

TEST(ActionRegistry, FailuresAreResultsWithTheirTexts) {
  struct Case {
    const char* action;
    const char* args;
    bool approve;
    const char* error;
  };
  // The rows also fix the order of checks. set_voice_engine has no executor here, yet the engine
  // "radio" is reported as a bad argument and only the valid "cloud" gets as far as the missing
  // executor. The callback approves in all rows but the plain start_call one, so the other
  // failures cannot come from a refusal.
  const std::vector<Case> cases = {
      {"fly_away", "{}", true, "unknown action: fly_away"},
      {"scroll", R"({"direction": "sideways"})", true, R"(scroll.direction: "sideways" not in [up, down, top, bottom])"},
      {"set_voice_engine", R"({"engine": "cloud"})", true, R"(no executor wired for "set_voice_engine")"},
      {"set_voice_engine", R"({"engine": "radio"})", true, R"(set_voice_engine.engine: "radio" not in [on_device, cloud, backend])"},
      {"start_call", R"({"target": "Sam"})", false, "start_call requires user confirmation"},
      // What only a confirmation may decide is no argument a model can give.
      {"start_call", R"({"target": "Sam", "approvedCallTargetId": "u-9"})", true, R"(start_call: unknown arg "approvedCallTargetId")"},
      {"start_ai_phone_call", R"({"phoneNumber": "+447700900123", "reason": "Book", "aiSpokenCallPlan": {"approvalId": "a"}})",
       true, R"(start_ai_phone_call: unknown arg "aiSpokenCallPlan")"},
      {"start_call", R"({"target": "Sam", "confirmRefusal": {"error": "user_declined"}})", true,
       R"(start_call: unknown arg "confirmRefusal")"},
  };
  for (const Case& c : cases) {
    RecordingRegistry world;
    int asked = 0;
    const ClientActionResult result =
        world.perform(c.action, c.args, answering(c.approve, &asked), on(ActionRoad::userCommand));
    EXPECT_FALSE(result.ok) << c.action;
    // value_or keeps a missing error from being read; it shows up as an empty text that matches no
    // row.
    EXPECT_EQ(result.error.value_or(QString()), QString::fromUtf8(c.error)) << c.action;
    EXPECT_TRUE(world.ran.isEmpty()) << c.action;
    // Bad arguments never reach the dialog.
    if (QString::fromUtf8(c.error).contains(u':')) {
      // The colon picks out the rows that failed the checks: "scroll.direction: ..." has one,
      // while "start_call requires user confirmation" and the text about the missing executor have
      // none.
      EXPECT_EQ(asked, 0) << c.action;
    }
  }
}

// One registry serves all four attempts, and the last line checks that none of them reached an
// executor.
TEST(ActionRegistry, ASensitiveActionWithoutAnApprovalNeverRuns) {
  RecordingRegistry world;
  // No callback at all.
  EXPECT_EQ(world.perform("start_call", R"({"target": "Sam"})").error, "start_call requires user confirmation");
  // A callback that throws counts as a refusal.
  const AppActionRegistry::Confirm throwing = [](const HvAction&, const QJsonObject&, ActionContext&) -> QCoro::Task<bool> {
    // The co_return below is never reached, but it makes the body a coroutine. The exception is
    // therefore kept in the task and comes out when the registry awaits it, not at the call.
    throw std::runtime_error("dialog broke");
    co_return true;
  };
  // Installed before the request, because the report is written while the refusal is being
  // handled. The model sees the same text as after a plain no, so this report is what tells a
  // broken dialog from a real refusal.
  const auto crashes = MemoryCrashTransport::install();
  EXPECT_EQ(world.perform("start_ai_phone_call", R"({"reason": "Book a table"})", throwing).error,
            "start_ai_phone_call requires user confirmation");
  ASSERT_EQ(crashes->at("ai.confirm.failed").size(), 1);
  // A refusal decided by the confirmation reaches the model with its brief.
  const AppActionRegistry::Confirm declining = [](const HvAction&, const QJsonObject&, ActionContext& context) -> QCoro::Task<bool> {
    // The spaces around the code show that it is trimmed: " user_declined " arrives as
    // "user_declined".
    context.refusal = ActionRefusal{" user_declined ", {}};
    co_return false;
  };
  const ClientActionResult declined = world.perform("start_call", R"({"target": "Sam"})", declining);
  EXPECT_FALSE(declined.ok);
  EXPECT_EQ(declined.error, "user_declined");
  // A refusal with a code also carries a value: placed is false, the code is repeated, and a
  // message tells the model what happened.
  const QJsonObject value = declined.value->toObject();
  EXPECT_EQ(value.value("placed"), QJsonValue(false));
  EXPECT_EQ(value.value("error"), "user_declined");
  EXPECT_TRUE(value.value("message").toString().startsWith("THE USER DECLINED THE CONFIRMATION."));
  // A blank refusal code is a plain refusal.
  const AppActionRegistry::Confirm blank = [](const HvAction&, const QJsonObject&, ActionContext& context) -> QCoro::Task<bool> {
    // Trimmed, this code is empty, so the result falls back to the generic confirmation text.
    context.refusal = ActionRefusal{"  ", {}};
    co_return false;
  };
  EXPECT_EQ(world.perform("start_call", R"({"target": "Sam"})", blank).error, "start_call requires user confirmation");
  EXPECT_TRUE(world.ran.isEmpty());
}

TEST(ActionRegistry, TheApprovalTravelsInTheContextToTheExecutor) {
  RecordingRegistry world;
  // The callback gets the context by reference, and what it writes there is what the executor
  // later reads. This is the way for an approved id, since the same name among the arguments is
  // rejected as unknown.
  const AppActionRegistry::Confirm approving = [](const HvAction&, const QJsonObject&, ActionContext& context) -> QCoro::Task<bool> {
    context.approvedCallTargetId = QStringLiteral("u-7");
    co_return true;
  };
  const ClientActionResult result = world.perform("start_call", R"({"target": "Sam"})", approving, on(ActionRoad::aiHub));
  EXPECT_TRUE(result.ok);
  // Stops here if no executor ran, before the optional is read below.
  ASSERT_TRUE(world.lastContext);
  EXPECT_TRUE(world.lastContext->confirmed);
  EXPECT_EQ(world.lastContext->approvedCallTargetId, "u-7");

  // An action needing no approval reaches its executor unconfirmed.
  world.perform("set_theme_mode", R"({"mode": "dark"})", {}, on(ActionRoad::toolBridge));
  // Same registry, second request: neither the confirmed flag nor the approved id of the first one
  // may carry over.
  EXPECT_FALSE(world.lastContext->confirmed);
  EXPECT_FALSE(world.lastContext->approvedCallTargetId);
}

TEST(ActionRegistry, ProfileChangesAndAnsweringFromAnAiRoadAreConfirmed) {
  struct Request {
    const char* action;
    const char* args;
  };
  const std::vector<Request> asked = {
      {"toggle_setting", R"({"key": "allowSearch", "value": true})"},
      {"set_ai_provider", R"({"provider": "hub"})"},
      {"set_voice_engine", R"({"engine": "cloud"})"},
      {"answer_call", "{}"},
  };
  const std::vector<Request> neverAsked = {
      {"set_theme_mode", R"({"mode": "dark"})"}, {"end_call", "{}"}, {"lookup_contact", R"({"query": "Sam"})"}};
  // The empty entry is a request whose road is not known. It is held to the same rule as the AI
  // roads, so leaving the road out cannot skip the question.
  const std::vector<std::optional<ActionRoad>> aiRoads = {ActionRoad::aiHub, ActionRoad::toolBridge,
                                                          ActionRoad::settingsAssistant, ActionRoad::replyAction,
                                                          ActionRoad::realtime, std::nullopt};
  for (const Request& request : asked) {
    for (const std::optional<ActionRoad>& road : aiRoads) {
      RecordingRegistry world;
      int count = 0;
      ActionContext context;
      context.road = road;
      // The callback says no, so a request that is asked about must also fail and leave ran empty.
      const ClientActionResult refused = world.perform(request.action, request.args, answering(false, &count), context);
      EXPECT_EQ(count, 1) << request.action << " road " << (road ? static_cast<int>(*road) : -1);
      // This holds for set_voice_engine too, although it has no executor here: approval is asked
      // before the executor is looked up.
      EXPECT_EQ(refused.error, QString::fromUtf8(request.action) + " requires user confirmation") << request.action;
      EXPECT_TRUE(world.ran.isEmpty()) << request.action;
    }
    // Typed or spoken by the user, it runs at once.
    RecordingRegistry world;
    int count = 0;
    // The callback would still say no, so an action that runs here cannot have been asked about.
    world.perform(request.action, request.args, answering(false, &count), on(ActionRoad::userCommand));
    EXPECT_EQ(count, 0) << request.action;
    // Without an executor this action cannot appear in ran; for it only the count is checked.
    if (QString::fromUtf8(request.action) != u"set_voice_engine") {
      EXPECT_EQ(world.ran, QStringList{request.action});
    }
  }
  for (const Request& request : neverAsked) {
    RecordingRegistry world;
    int count = 0;
    // ok is true although the callback would refuse, which again shows that it was not called.
    EXPECT_TRUE(world.perform(request.action, request.args, answering(false, &count), on(ActionRoad::toolBridge)).ok);
    EXPECT_EQ(count, 0) << request.action;
  }
  // Pushed by the hub, hanging up and every setting are the user's to
  // approve; heard by the speech recogniser, the profile's switches are.
  const struct {
    ActionRoad road;
    Request request;
    bool asked;
  } byRoad[] = {
      {ActionRoad::aiHub, {"end_call", "{}"}, true},
      {ActionRoad::aiHub, {"set_theme_mode", R"({"mode": "dark"})"}, true},
      {ActionRoad::aiHub, {"set_language", R"({"lang": "de"})"}, true},
      {ActionRoad::aiHub, {"lookup_contact", R"({"query": "Sam"})"}, false},
      {ActionRoad::spokenCommand, {"toggle_setting", R"({"key": "allowPush", "value": false})"}, true},
      {ActionRoad::spokenCommand, {"set_theme_mode", R"({"mode": "dark"})"}, false},
      {ActionRoad::spokenCommand, {"answer_call", "{}"}, false},
  };
  for (const auto& c : byRoad) {
    RecordingRegistry world;
    int count = 0;
    const ClientActionResult result = world.perform(c.request.action, c.request.args, answering(false, &count), on(c.road));
    EXPECT_EQ(count, c.asked ? 1 : 0) << c.request.action << " road " << static_cast<int>(c.road);
    // Since the callback refuses, being asked and succeeding exclude each other: end_call from the
    // hub gives a count of 1 and ok false, lookup_contact a count of 0 and ok true.
    EXPECT_EQ(result.ok, !c.asked) << c.request.action;
  }
  // A call is confirmed even when the user asked for it in words.
  RecordingRegistry world;
  int count = 0;
  world.perform("start_call", R"({"target": "Sam"})", answering(true, &count), on(ActionRoad::userCommand));
  // The road that let the profile switches run at once does not do so for a sensitive action.
  EXPECT_EQ(count, 1);
}

TEST(ActionRegistry, ExecutorAnswersBecomeResults) {
  struct Case {
    QJsonValue answer;
    bool ok;
    const char* error;  // empty: none
  };
  // Only an object with ok false turns a normal return into a failure. Its error text is used when
  // there is one, otherwise the action's name is: "end_call failed". A bare false or null is an
  // answer like another and stays a success.
  const std::vector<Case> cases = {
      {QJsonValue(false), true, ""},
      {QJsonValue(registryJson(R"({"ok": false})")), false, "end_call failed"},
      {QJsonValue(registryJson(R"({"ok": false, "error": "call_in_progress"})")), false, "call_in_progress"},
      {QJsonValue(registryJson(R"({"ok": true, "placed": true})")), true, ""},
      {QJsonValue(), true, ""},
  };
  for (const Case& c : cases) {
    RecordingRegistry world([&](const QString&) { return c.answer; });
    const ClientActionResult result = world.perform("end_call", "{}");
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error.value_or(QString()), QString::fromUtf8(c.error));
    // The value is set even when the executor answered null, so the optional then holds a JSON
    // null instead of being empty.
    ASSERT_TRUE(result.value);
    EXPECT_EQ(*result.value, c.answer);
  }
}

TEST(ActionRegistry, ThrownErrorsAreNamedAndTheSurfaceIsRestored) {
  AppActionRegistry registry;
  std::optional<HvActionSurface> during;
  registry.setExecutor("end_call", [&](const QJsonObject&, const ActionContext&) -> QCoro::Task<QJsonValue> {
    // Read inside the executor, because the surface of the request applies only while it runs.
    during = registry.surface();
    throw ActionStateError("no call in progress");
    co_return QJsonValue();
  });
  registry.setExecutor("toggle_setting", [](const QJsonObject&, const ActionContext&) -> QCoro::Task<QJsonValue> {
    throw ActionArgumentError("unsupported setting key: x");
    co_return QJsonValue();
  });
  ActionContext context;
  context.surface = HvActionSurface::aiChatPage;
  const ClientActionResult ended = taskResult(registry.perform("end_call", {}, {}, context));
  // The exception type decides the words in the middle: ActionStateError gives "Bad state: " and,
  // below, ActionArgumentError gives "Invalid argument(s): ". The action's name and "failed" stand
  // in front of both.
  EXPECT_EQ(ended.error, "end_call failed: Bad state: no call in progress");
  EXPECT_EQ(during, HvActionSurface::aiChatPage);
  // The executor threw, so the old surface has to be put back on the error path as well. Otherwise
  // later requests would seem to come from the chat page.
  EXPECT_EQ(registry.surface(), HvActionSurface::background);
  // toggle_setting is a profile change and no callback is passed, so it needs this road to reach
  // its executor.
  context.road = ActionRoad::userCommand;
  const ClientActionResult toggled =
      taskResult(registry.perform("toggle_setting", registryJson(R"({"key": "saveLog", "value": true})"), {}, context));
  EXPECT_EQ(toggled.error, "toggle_setting failed: Invalid argument(s): unsupported setting key: x");
  EXPECT_EQ(registry.surface(), HvActionSurface::background);
}
