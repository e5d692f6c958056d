// Which AI requests the user approves first, what the dialog says, and that
// dialogs come one after the other.

#include "core/voice_assist/sensitive_actions.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Text that is not a JSON object gives an empty object, so a slip in a row below shows up as the
// summary for missing arguments.
QJsonObject toolArgs(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

}  // namespace

TEST(SensitiveActions, ToolNamesThatAlwaysNeedTheUser) {
  struct Case {
    const char* name;
    bool sensitive;
  };
  // Several rows come in pairs, because one word does not decide: "factory_reset" asks while
  // "reset_filter" does not, and "call_user" asks while "end_call" and "call_history" do not.
  // Spelling styles, capitals and outer spaces make no difference. A leading "get" does not excuse
  // "get_share_link".
  const std::vector<Case> cases = {
      {"sendMessage", true},      {"send_message", true},      {"SendChatMessage", true},  {"get_messages", false},
      {"list_calls", false},      {"call_history", false},     {"start_video_call", true}, {"dialNumber", true},
      {"get_share_link", true},   {"lookup_contact", false},   {"___", false},             {"", false},
      {" Start_Call ", true},     {"call_user", true},         {"end_call", false},        {"ring_doorbell", true},
      {"factory_reset", true},    {"reset_filter", false},     {"top_up_wallet", true},    {"get_weather", false},
      {"unlock_front_door", false}, {"deleteAllLogs", true},   {"read_phone_book", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSensitiveMcpTool(c.name), c.sensitive) << c.name;
  // Words split at underscores and where a small letter meets a capital. A run of capitals stays
  // joined to what follows, so HTTPStatus becomes one word, and digits stay with their letters.
  // The result is a set, so order does not matter.
  EXPECT_EQ(toolNameTokens("getHTTPStatus_v2"), (QSet<QString>{"get", "httpstatus", "v2"}));
}

TEST(SensitiveActions, ToolsAreConfirmedUnlessTrustedOrReadOnlyByNameAndMark) {
  struct Case {
    const char* name;
    // Has three states: a server may mark the tool as read-only, mark it as not, or say nothing.
    // Saying nothing is no promise, so "get_weather" without a mark is still confirmed.
    std::optional<bool> readOnlyHint;
    bool trusted;
    bool confirmed;
  };
  // The rows show an order of precedence. A sensitive name is confirmed whatever else is said, so
  // "send_chat_message" asks even when marked and trusted. Next, trust skips the question. Without
  // trust, both the mark and a read-like name are needed: "get_weather" marked read-only passes,
  // "unlock_front_door" with the same mark does not.
  const std::vector<Case> cases = {
      {"unlock_front_door", std::nullopt, false, true},  // a plain tool
      {"run_command", false, false, true},
      {"get_weather", std::nullopt, false, true},         // a read-looking name is no promise
      {"get_weather", true, false, false},
      {"list_rooms", true, false, false},
      {"unlock_front_door", true, false, true},           // a mark its name does not bear out
      {"set_thermostat", true, false, true},
      {"___", true, false, true},
      {"open_garage", std::nullopt, true, false},         // the user trusts this server
      {"unlock_front_door", true, true, false},
      {"send_chat_message", true, true, true},            // always-confirm names win over hint and trust
      {"delete_scene", true, false, true},
      {"start_call", std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    // The two middle fields stay empty, so the outcome rests on the name, the mark and the trust
    // alone.
    const McpToolDef tool{c.name, {}, {}, c.readOnlyHint};
    EXPECT_EQ(mcpToolNeedsConfirmation(tool, c.trusted), c.confirmed) << c.name << " trusted " << c.trusted;
  }
}

TEST(SensitiveActions, SummariesNameWhatHappens) {
  // Each text is one character over its limit, the smallest length that gets cut: 121 becomes 120
  // and an ellipsis for a call message, 81 becomes 80 and an ellipsis for a chat message.
  const QString longMessage(121, u'm');
  const QString longChat(81, u'c');
  struct Case {
    QString tool;  // empty: the app action below
    QString action;
    QJsonObject args;
    QString title;
    QString detail;
  };
  // People given by e-mail address appear only by the part before the @, with outer spaces
  // trimmed. A missing or empty target falls back to general words such as "a contact", and a call
  // without a mode is an audio call. A tool without a text of its own gets the general warning.
  const std::vector<Case> cases = {
      {"call_user", {}, toolArgs(R"({"target": "sam@example.org"})"), "Call sam?", "Place a call to sam."},
      {"call_user", {}, {}, "Call a contact?", "Place a call to a contact."},
      {"send_chat_message", {}, QJsonObject{{"message", longChat}}, "Send this message?", u'“' + QString(80, u'c') + "…”"},
      {"send_chat_message", {}, {}, "Send this message?", "Send a message on your behalf."},
      {"start_ai_phone_call", {}, toolArgs(R"({"phone_number": "+441632960001", "callee_label": "the dentist", "reason": "Move my appointment"})"),
       "Ring +441632960001 (the dentist) — and speak for you?",
       "The assistant will place this call and DO THE TALKING. The person answering is not a Halvix user and did not "
       "ask to be rung; they hear a spoken notice that they are talking to an AI.\n\nReason: Move my appointment"},
      {"start_ai_phone_call", {}, toolArgs(R"({"userId": "u-3"})"), "Ring your contact on Halvix — and speak for you?",
       "The assistant will ring them on Halvix and DO THE TALKING, not you. They hear a spoken notice that they are "
       "talking to an AI."},
      {"share_devices", {}, toolArgs(R"({"email": "kim@example.org"})"), "Share your devices with kim?",
       "Grant kim access to the selected devices."},
      {"open_garage", {}, {}, "Confirm this action?",
       "The AI wants to do something that affects your account or contacts. Approve only if you asked for it."},
      {{}, "start_call", toolArgs(R"({"target": "  robin@example.org ", "mode": "video"})"), "Video-call robin?",
       "Start a video call to robin. They will see it is you, marked as placed by your assistant."},
      {{}, "start_call", QJsonObject{{"target", ""}, {"message", longMessage}}, "Call this contact?",
       "Start an audio call to this contact. They will see it is you, marked as placed by your assistant.\n\nYou wanted "
       "to say: “" + QString(120, u'm') + "…” — you will need to say it yourself; the assistant does not talk on the call."},
      {{}, "answer_call", {}, "Confirm this action?", "Answer the current incoming call (voice or video)."},
  };
  for (const Case& c : cases) {
    // The action is looked up only in rows without a tool name. Such a row must name an existing
    // action, since the result of the lookup is dereferenced directly.
    const ConfirmSummary summary = c.tool.isEmpty() ? sensitiveClientActionSummary(*hvUiActionByName(c.action), c.args)
                                                    : sensitiveMcpToolSummary(c.tool, c.args);
    EXPECT_EQ(summary.title, c.title) << c.tool.toStdString() << c.action.toStdString();
    EXPECT_EQ(summary.detail, c.detail) << c.tool.toStdString() << c.action.toStdString();
  }
}

TEST(SensitiveActions, DialogsWaitForTheOneBeforeThem) {
  ConfirmationQueue queue;
  QStringList opened;
  // Each dialog stays open until the test gives its answer.
  std::vector<std::shared_ptr<std::optional<bool>>> answers;
  const auto dialog = [&](const QString& name) {
    auto answer = std::make_shared<std::optional<bool>>();
    answers.push_back(answer);
    // The lambda is itself a coroutine, so its captures live in the lambda object. Whoever runs it
    // has to keep that object until the task has ended.
    return [&opened, name, answer]() -> QCoro::Task<bool> {
      opened << name;
      // Sleeping between looks gives control back to the event loop; a plain loop would block the
      // test that is meant to set the answer.
      while (!answer->has_value()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
      }
      if (name == u"broken") throw std::runtime_error("dialog failed");
      co_return **answer;
    };
  };
  Started<bool> first = start(queue.ask(dialog("first")));
  Started<bool> second = start(queue.ask(dialog("second")));
  Started<bool> broken = start(queue.ask(dialog("broken")));
  Started<bool> last = start(queue.ask(dialog("last")));
  // Time for a second dialog to open by mistake; without it the next check could pass too soon.
  QTest::qWait(20);
  EXPECT_EQ(opened, QStringList{"first"});
  // The open dialog counts too: one open and three waiting make 4.
  EXPECT_EQ(queue.pending(), 4);

  *answers[0] = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done(); }, 2000));
  EXPECT_TRUE(first.value());
  QTest::qWait(20);
  // Approving the first answers nothing else.
  EXPECT_EQ(opened, (QStringList{"first", "second"}));
  EXPECT_FALSE(second.done());

  *answers[1] = false;
  *answers[2] = true;  // throws after opening: a "no", and the queue moves on
  // Waiting for "broken" covers "second" as well, since it cannot open before "second" has ended.
  // That is why both values can be read right after.
  ASSERT_TRUE(QTest::qWaitFor([&] { return broken.done(); }, 2000));
  EXPECT_FALSE(second.value());
  EXPECT_FALSE(broken.value());
  QTest::qWait(20);
  EXPECT_EQ(opened, (QStringList{"first", "second", "broken", "last"}));
  *answers[3] = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return last.done(); }, 2000));
  EXPECT_TRUE(last.value());
  // The dialog that threw is taken off the count like the others, otherwise 1 would be left here.
  EXPECT_EQ(queue.pending(), 0);
}
