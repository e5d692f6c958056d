// What the runtime answers to a gated action, read leniently, the answer
// sent after questions, and the loop of dialogs that follows the runtime
// until the action is done, refused, dropped or failed.

#include "qov_tasks_world.h"

#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>

using namespace qov_agent;

namespace {

// Text that does not parse gives a null document, whose object() is empty. A typo in one of these
// literals would therefore be read like "{}", which the first row below expects to be ok, so keep
// the literals valid JSON.
AgentActionOutcome outcomeOf(const char* json) {
  return AgentActionOutcome::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

TEST(QovOutcomes, StatusWordsAndTheirShapes) {
  struct Case {
    const char* json;
    AgentActionStatus status;
    const char* message;
    const char* taskId;  // "" for none
  };
  // Each row gives the answer's JSON, then the status, message and task id expected from it. Words
  // are matched after trimming, without regard to case or hyphens: " OK " is ok and
  // "needsClarification" equals "needs-clarification". An error with no text of its own gets the
  // general sentence.
  const Case cases[] = {
      {R"({})", AgentActionStatus::ok, "", ""},
      {R"({"status":" OK "})", AgentActionStatus::ok, "", ""},
      // The answer may be the task itself.
      {R"({"id":"t9","status":"","request":"x"})", AgentActionStatus::ok, "", "t9"},
      {R"({"Status":"failed"})", AgentActionStatus::error, "Something went wrong.", ""},
      {R"({"status":"error","message":"No such contact"})", AgentActionStatus::error, "No such contact", ""},
      // A word the app does not know is no success.
      {R"({"status":"queued","id":"t1"})", AgentActionStatus::error, "Something went wrong.", ""},
      {R"({"status":"denied","Error":"Not allowed"})", AgentActionStatus::error, "Not allowed", ""},
      {R"({"status":"Awaiting-Confirmation","task":{"id":"t2"}})", AgentActionStatus::confirmationRequired, "", "t2"},
      {R"({"status":"needsClarification","Task":{"Id":"t3"}})", AgentActionStatus::needsClarification, "", "t3"},
      {R"({"status":"ok","task":"not a map","id":"t4"})", AgentActionStatus::ok, "", "t4"},
      {R"({"status":"ok","task":[1,2]})", AgentActionStatus::ok, "", ""},
  };
  for (const Case& c : cases) {
    const AgentActionOutcome o = outcomeOf(c.json);
    EXPECT_EQ(o.status, c.status) << c.json;
    EXPECT_EQ(o.message, QString::fromUtf8(c.message)) << c.json;
    // A missing task compares as an empty id, so "" in the table covers both no task at all and a
    // task value that is not a map, such as [1,2].
    EXPECT_EQ(o.task ? o.task->id : QString(), QString::fromUtf8(c.taskId)) << c.json;
    EXPECT_EQ(o.needsClarification.has_value(), c.status == AgentActionStatus::needsClarification) << c.json;
    // The part must exist whenever the status asks for it, even if the JSON did not send it. The
    // "Awaiting-Confirmation" row has a task but no confirmationRequired object, and the optional
    // is still expected to be set.
    EXPECT_EQ(o.confirmationRequired.has_value(), c.status == AgentActionStatus::confirmationRequired) << c.json;
  }
}

TEST(QovOutcomes, QuestionsAndActionsSkipWhatIsMalformed) {
  // Of the five entries in "questions", the number 7 and the string "x" are dropped and the three
  // objects stay, even the one that has nothing but an unknown kind.
  const AgentActionOutcome asked = outcomeOf(R"({"status":"needs-clarification","needsClarification":{
      "message":"Who?","questions":[7,"x",
        {"prompt":"Which Sara?","kind":"Pick-User","candidates":[{"id":"u2","name":"Sara","email":"s@x"},3]},
        {"id":"when","kind":"text","options":[{"value":"am"},{"label":"no value"},{"value":"pm","title":"Evening"}]},
        {"kind":"telepathy"}]}})");
  ASSERT_TRUE(asked.needsClarification);
  const QList<ClarifyQuestion>& q = asked.needsClarification->questions;
  // A fatal check, because the lines below index up to q[2]. q is a reference into asked, so asked
  // has to stay alive as long as q is used.
  ASSERT_EQ(q.size(), 3);
  // The question came without an id and gets "q", so its answer still has a key to go under.
  EXPECT_EQ(q[0].id, "q");
  EXPECT_EQ(q[0].kind, ClarifyQuestionKind::pickUser);
  ASSERT_EQ(q[0].candidates.size(), 1);
  EXPECT_EQ(q[0].candidates[0].detail, "s@x");
  // Text with options is a choice; options without a value are gone.
  EXPECT_EQ(q[1].kind, ClarifyQuestionKind::choice);
  // Three options came in and the middle one had a label but no value. That leaves "am" and "pm",
  // so index 1 is "pm", whose title stands in for the missing label.
  ASSERT_EQ(q[1].options.size(), 2);
  EXPECT_EQ(q[1].options[1].label, "Evening");
  EXPECT_EQ(q[2].kind, ClarifyQuestionKind::text);

  // The null action is skipped, and "Target" and "Id" are found despite their capitals. The
  // message is absent and becomes an empty string rather than the general error sentence.
  const AgentActionOutcome confirm = outcomeOf(R"({"status":"confirmation-required",
      "confirmationRequired":{"actions":[{"action":"place-call","Target":{"Id":"u2","name":"Sara"}},null]}})");
  ASSERT_TRUE(confirm.confirmationRequired);
  EXPECT_TRUE(confirm.confirmationRequired->message.isEmpty());
  ASSERT_EQ(confirm.confirmationRequired->actions.size(), 1);
  EXPECT_EQ(confirm.confirmationRequired->actions[0].target.userId, "u2");
  EXPECT_TRUE(ConfirmTarget().isEmpty());
}

TEST(QovOutcomes, AnswersCarryTheFirstPickedPersonAndTheRest) {
  NeedsClarification n;
  n.questions = {ClarifyQuestion{"who", {}, ClarifyQuestionKind::pickUser, {}, {}},
                 ClarifyQuestion{"cc", {}, ClarifyQuestionKind::pickUser, {}, {}},
                 ClarifyQuestion{"when", {}, ClarifyQuestionKind::choice, {}, {}},
                 ClarifyQuestion{"note", {}, ClarifyQuestionKind::text, {}, {}}};
  ClarifyPicks picks;
  picks.users["who"] = ClarifyCandidate{"u2", "Sara", {}};
  // One of four questions is answered here, so the picks are not complete.
  EXPECT_FALSE(ClarifyPicks::complete(n, picks));
  picks.users["cc"] = ClarifyCandidate{"u3", "Omid", {}};
  picks.choices["when"] = "pm";
  // Spaces alone do not count as a text answer. The check below fails on this question, since the
  // other three are filled by now.
  picks.texts["note"] = "   ";
  EXPECT_FALSE(ClarifyPicks::complete(n, picks));
  picks.texts["note"] = "  be quick ";
  EXPECT_TRUE(ClarifyPicks::complete(n, picks));
  // A clarification without questions is never complete, even when the picks hold values from
  // elsewhere.
  EXPECT_FALSE(ClarifyPicks::complete(NeedsClarification(), picks));
  const AgentResolveAnswer a = ClarifyPicks::build(n, picks);
  // The first pick-user question, "who", becomes the recipient fields and is left out of answers.
  // The second, "cc", goes into answers as a plain user id. The note is trimmed. The comparison is
  // on bytes, so it also pins the order: cc, note, when, sorted by key and not in the order asked.
  EXPECT_EQ(OrderedJsonIo::toBytes(a.toJson()),
            R"({"recipientUserId":"u2","recipientName":"Sara","answers":{"cc":"u3","note":"be quick","when":"pm"}})");
  // Empty fields are left out instead of being sent as empty strings, so an answer with nothing in
  // it is an empty object on the wire.
  EXPECT_EQ(OrderedJsonIo::toBytes(AgentResolveAnswer().toJson()), "{}");
  EXPECT_TRUE((AgentResolveAnswer{QString(), QString(), {}}.isEmpty()));
}

class QovGateTest : public QovTasksWorld {
protected:
  static AgentActionOutcome gate(AgentActionStatus status) {
    AgentActionOutcome o;
    o.status = status;
    return o;
  }
  // Runs the loop with confirm and resolve answering from `answers` in turn.
  AgentGateResolution loop(AgentActionOutcome first, std::deque<AgentActionOutcome> answers) {
    // Both callbacks share one queue through the pointer, so a confirm followed by a resolve moves
    // on to the next answer. With a copy in each, the resolve would start again at the first one.
    auto queue = std::make_shared<std::deque<AgentActionOutcome>>(std::move(answers));
    AgentConfirmCall confirm = [this, queue](bool approve) -> QCoro::Task<AgentActionOutcome> {
      approvals.append(approve);
      // An empty queue answers ok, so a test lists the gates on the way and the loop then ends by
      // itself. The approval is recorded before that, whatever the answer is.
      AgentActionOutcome next = queue->empty() ? AgentActionOutcome::ok() : queue->front();
      if (!queue->empty()) queue->pop_front();
      co_return next;
    };
    AgentResolveCall resolve = [this, queue](AgentResolveAnswer answer) -> QCoro::Task<AgentActionOutcome> {
      resolved.append(answer);
      AgentActionOutcome next = queue->empty() ? AgentActionOutcome::ok() : queue->front();
      if (!queue->empty()) queue->pop_front();
      co_return next;
    };
    // A loop that does not finish in time gives no value. It is turned into an error named
    // "stalled", so the test fails on its expectations instead of reading an empty optional.
    return runTask(runAgentActionGates(screen.get(), first, confirm, resolve), Millis(5000))
        .value_or(AgentGateResolution{AgentGateResult::error, "stalled", std::nullopt});
  }
  // Held by pointer so that a test can destroy the screen while a dialog is up.
  std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
  QList<bool> approvals;
  QList<AgentResolveAnswer> resolved;
};

TEST_F(QovGateTest, ConfirmThenQuestionsThenDone) {
  prompts->confirms = {true};
  AgentResolveAnswer answer;
  answer.recipientUserId = "u2";
  prompts->clarifies = {answer};
  // The first gate is approved and the queue answers with questions. The scripted answer is then
  // sent through resolve, and the queue, now empty, says ok. That makes one approval, one resolve
  // and a completed result.
  const AgentGateResolution r =
      loop(gate(AgentActionStatus::confirmationRequired), {gate(AgentActionStatus::needsClarification)});
  EXPECT_EQ(r.result, AgentGateResult::completed);
  EXPECT_EQ(approvals, QList<bool>{true});
  ASSERT_EQ(resolved.size(), 1);
  EXPECT_EQ(resolved[0].recipientUserId, "u2");
  // A gate without its part still shows an (empty) dialog.
  EXPECT_TRUE(prompts->confirmAsked[0].actions.isEmpty());
}

TEST_F(QovGateTest, RefusingSendsOneDenialWhateverTheAnswer) {
  prompts->confirms = {false};
  // The runtime answers the denial with another confirmation gate. The loop must not follow it: a
  // second dialog would raise confirmAsked to 2 and could send a second denial.
  const AgentGateResolution r =
      loop(gate(AgentActionStatus::confirmationRequired), {gate(AgentActionStatus::confirmationRequired)});
  EXPECT_EQ(r.result, AgentGateResult::denied);
  EXPECT_EQ(approvals, QList<bool>{false});
  // The denial did reach the runtime, so its answer is handed back. A canceled run, where nothing
  // was sent, has no outcome.
  ASSERT_TRUE(r.outcome);
  EXPECT_EQ(prompts->confirmAsked.size(), 1);
}

TEST_F(QovGateTest, TheEighthAnswerCountsAndOnlyANinthGateIsTooMany) {
  // The opening gate plus these seven make eight dialogs. The eighth approval then receives what
  // is pushed after them, so the limit must be tested after reading that answer and not before.
  std::deque<AgentActionOutcome> seven(7, gate(AgentActionStatus::confirmationRequired));
  std::deque<AgentActionOutcome> eightOk = seven;
  eightOk.push_back(AgentActionOutcome::ok());
  prompts->confirms = std::deque<std::optional<bool>>(8, true);
  AgentGateResolution r = loop(gate(AgentActionStatus::confirmationRequired), eightOk);
  EXPECT_EQ(r.result, AgentGateResult::completed);
  EXPECT_EQ(approvals.size(), 8);

  approvals.clear();
  std::deque<AgentActionOutcome> eightError = seven;
  eightError.push_back(AgentActionOutcome::error("Card declined"));
  prompts->confirms = std::deque<std::optional<bool>>(8, true);
  r = loop(gate(AgentActionStatus::confirmationRequired), eightError);
  EXPECT_EQ(r.result, AgentGateResult::error);
  EXPECT_EQ(r.message, "Card declined");

  approvals.clear();
  // The two runs above left 16 entries here, and the count at the end has to cover the last run
  // alone.
  prompts->confirmAsked.clear();
  // With the opening gate, entries 0 to 6 bring the dialogs to eight. The eighth approval receives
  // entry 7, a ninth gate, and the loop gives up there without showing it. One queued answer and
  // one scripted yes stay unused.
  std::deque<AgentActionOutcome> always(9, gate(AgentActionStatus::confirmationRequired));
  prompts->confirms = std::deque<std::optional<bool>>(9, true);
  r = loop(gate(AgentActionStatus::confirmationRequired), always);
  EXPECT_EQ(r.result, AgentGateResult::error);
  EXPECT_EQ(r.message, "This took too many steps. Please try again.");
  EXPECT_FALSE(r.outcome);
  EXPECT_EQ(prompts->confirmAsked.size(), 8);
}

TEST_F(QovGateTest, AClosedDialogOrAGoneScreenCancelsWithoutSending) {
  // Nothing is scripted in clarifies, so the prompt returns no value, which is how a dialog closed
  // without an answer looks to the loop.
  const AgentGateResolution closed = loop(gate(AgentActionStatus::needsClarification), {});
  EXPECT_EQ(closed.result, AgentGateResult::canceled);
  EXPECT_TRUE(resolved.isEmpty());

  prompts->confirms = {true};
  // The hook runs before the scripted yes is returned, so the yes arrives when the screen is
  // already gone. The loop has to notice that after the dialog and drop the approval instead of
  // sending it.
  prompts->onAsk = [this] { screen.reset(); };
  const AgentGateResolution gone = loop(gate(AgentActionStatus::confirmationRequired), {});
  EXPECT_EQ(gone.result, AgentGateResult::canceled);
  EXPECT_FALSE(gone.outcome);
  EXPECT_TRUE(approvals.isEmpty());
}

}  // namespace
