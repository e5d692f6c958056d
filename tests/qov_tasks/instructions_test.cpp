// The agent's rules through the controller: the runtime's answer wins, a
// refusal goes back with its sentence, a change that may not have arrived
// stays with its sentence and makes the next change by position fetch the
// list first, and moving rules waits for a list that came from the runtime.

#include "qov_tasks_world.h"

#include <QJsonArray>

using namespace qov_agent;

namespace {

class QovRulesTest : public QovTasksWorld {
protected:
  std::unique_ptr<QovAgentController> withRules(const QStringList& rules) {
    runtime.setInstructions("a1", rules);
    auto c = live();
    EXPECT_TRUE(runTask(c->loadInstructions()));
    return c;
  }
  QStringList paths() const {
    QStringList out;
    for (const RecordedRequest& r : backend.requests())
      if (r.path.contains("/instructions")) out.append(r.method + " " + r.path.mid(QStringLiteral("/api/agent/agents/a1").size()));
    return out;
  }
};

TEST_F(QovRulesTest, ChangesGoOutByPositionAndTheRuntimesListWins) {
  auto c = withRules({"A", "B", "C"});
  EXPECT_EQ(c->instructions(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(run(c->addInstruction("   ")), "Type a rule for your agent.");
  EXPECT_EQ(run(c->editInstruction(1, "  ")), "A rule cannot be empty.");
  EXPECT_EQ(run(c->editInstruction(7, "x")), std::nullopt);

  // The runtime already had a rule this screen did not show.
  runtime.setInstructions("a1", {"A", "B", "C", "Z"});
  EXPECT_EQ(run(c->addInstruction(" D ")), std::nullopt);
  EXPECT_EQ(c->instructions(), (QStringList{"A", "B", "C", "Z", "D"}));
  EXPECT_EQ(run(c->editInstruction(1, "B2")), std::nullopt);
  EXPECT_EQ(run(c->removeInstruction(3)), std::nullopt);
  // First to last, with a target past the end.
  EXPECT_EQ(run(c->reorderInstructions(0, 99)), std::nullopt);
  EXPECT_EQ(c->instructions(), (QStringList{"B2", "C", "D", "A"}));
  EXPECT_EQ(runtime.instructionsOf("a1"), c->instructions());
  EXPECT_EQ(paths(), (QStringList{"GET /instructions", "POST /instructions", "PUT /instructions/1",
                                  "DELETE /instructions/3", "PUT /instructions"}));
  EXPECT_EQ(backend.requests().last().body, R"({"instructions":["B2","C","D","A"]})");
  EXPECT_FALSE(c->savingInstructions());
}

TEST_F(QovRulesTest, ARefusalGoesBackWithItsSentence) {
  auto c = withRules({"A", "B"});
  runtime.failInstructionChange(1, 403);
  EXPECT_EQ(run(c->removeInstruction(0)), "You do not have permission to do that.");
  EXPECT_EQ(c->instructions(), (QStringList{"A", "B"}));
  // Still in step with the runtime: the next change goes straight out.
  backend.clearLog();
  EXPECT_EQ(run(c->editInstruction(0, "A2")), std::nullopt);
  EXPECT_EQ(paths(), QStringList{"PUT /instructions/0"});
}

TEST_F(QovRulesTest, AChangeThatMayNotHaveArrivedStaysSaysSoAndTheNextFetchesFirst) {
  auto c = withRules({"A", "B"});
  runtime.failInstructionChange(1, 503);
  const std::optional<QString> said = run(c->addInstruction("C"));
  ASSERT_TRUE(said);
  EXPECT_EQ(*said, QovAgentController::humanError(QovAgentApiUnavailable("", 503)));
  EXPECT_EQ(c->instructions(), (QStringList{"A", "B", "C"}));

  // The list on screen is not the runtime's: the edit fetches it and stops.
  backend.clearLog();
  EXPECT_EQ(run(c->editInstruction(0, "A2")), "Your rules had changed, so the list was refreshed. Please try again.");
  EXPECT_EQ(paths(), QStringList{"GET /instructions"});
  EXPECT_EQ(c->instructions(), (QStringList{"A", "B"}));
  // Now in step again.
  EXPECT_EQ(run(c->editInstruction(0, "A2")), std::nullopt);
  EXPECT_EQ(runtime.instructionsOf("a1"), (QStringList{"A2", "B"}));
}

TEST_F(QovRulesTest, AFailedLoadSaysSoAndNoWholeListGoesOutUntilOneArrives) {
  runtime.setInstructions("a1", {"A", "B", "C"});
  auto c = live();
  const QString route = "/api/agent/agents/a1/instructions";
  backend.on("GET", route, FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  ASSERT_TRUE(runTask(c->loadInstructions()));
  EXPECT_TRUE(c->instructionsLoadFailed());
  EXPECT_FALSE(c->canReorderInstructions());
  // A rule added meanwhile whose answer carries no list: the screen holds
  // only that one, and a move must not make it the runtime's whole list.
  backend.on("POST", route, FakeReply::json(QJsonObject{}));
  ASSERT_EQ(run(c->addInstruction("D")), std::nullopt);
  EXPECT_EQ(c->instructions(), QStringList{"D"});
  EXPECT_TRUE(run(c->reorderInstructions(0, 0)).has_value());
  EXPECT_TRUE(sent("PUT", "/instructions").isEmpty());

  backend.on("GET", route, [this](const RecordedRequest&) {
    return FakeReply::json(QJsonObject{{"instructions", QJsonArray::fromStringList(runtime.instructionsOf("a1"))}});
  });
  EXPECT_EQ(run(c->reorderInstructions(0, 0)), "Your rules had changed, so the list was refreshed. Please try again.");
  EXPECT_TRUE(sent("PUT", "/instructions").isEmpty());
  EXPECT_TRUE(c->canReorderInstructions());
  EXPECT_EQ(run(c->reorderInstructions(0, 1)), std::nullopt);
  EXPECT_EQ(runtime.instructionsOf("a1"), (QStringList{"B", "A", "C"}));
}

TEST_F(QovRulesTest, ThePreviewKeepsChangesHere) {
  runtime.failWith(503);
  QovAgentController c;
  ASSERT_TRUE(runTask(c.load(), Millis(10000)));
  ASSERT_TRUE(runTask(c.loadInstructions()));
  ASSERT_EQ(c.instructions().size(), 3);
  EXPECT_EQ(run(c.reorderInstructions(2, 0)), std::nullopt);
  EXPECT_EQ(run(c.addInstruction("New")), std::nullopt);
  EXPECT_EQ(c.instructions().first(), "If a device goes offline for more than 10 minutes, notify me.");
  EXPECT_EQ(c.instructions().last(), "New");
  EXPECT_TRUE(sent("PUT", "/instructions").isEmpty());
  EXPECT_TRUE(sent("POST", "/instructions").isEmpty());
}

}  // namespace
