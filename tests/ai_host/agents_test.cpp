// Chat served through the command-line agents with fake Claude Code and
// Codex programs: the exact command lines, the answers and failures of each
// agent, the private working folder, time-outs and cancels that leave no
// process behind, the size limits of the command line, the owner-only rule,
// the lookups and sign-in checks, and the one-shot path.

#include "ai_host_programs.h"

#include "core/local_ai/duv_knowledge_service.h"
#include "features/ai_host/serving/agent_command.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"

#include <QJsonArray>

namespace {

QJsonObject agentChat(QJsonArray messages) { return QJsonObject{{"messages", messages}}; }
QJsonObject userTurn(const QString& text) { return QJsonObject{{"role", "user"}, {"content", text}}; }

// A shell line that prints one JSON object; the reply is the text under "result", without the JSON
// around it. It is the script wherever Claude Code only has to answer.
const char* claudeAnswers = R"(echo '{"type":"result","is_error":false,"result":"Hi from Claude"}')";

}  // namespace

class AiHostAgentsTest : public AiHostProgramsWorld {
protected:
  void SetUp() override {
    // The base goes first because m_programs, used just below, comes from it.
    AiHostProgramsWorld::SetUp();
    // Without the knowledge text, requests reach the agents as sent.
    DuvKnowledgeService::instance().setKnowledgePath(m_programs.filePath("no-knowledge.md"));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
    // hosting.
    ASSERT_TRUE(startHosting());
  }
  // Does not wait for an answer; it returns the correlation id (a1, a2, ...) by which the caller
  // finds the replies. The counter keeps several runs of one test apart. The default requester u1
  // is the owner's account.
  QString send(const QString& backend, const QJsonObject& request, const QString& requester = "u1") {
    const QString id = QStringLiteral("a%1").arg(++m_next);
    aiHub->runRequest({{"correlationId", id}, {"backend", backend}, {"request", request}, {"requesterUserId", requester}});
    return id;
  }
  // Turns the outcome into one string that a table can compare. Any number of replies other than
  // one becomes "replies: N", so a missing or doubled reply shows up in the failure text.
  QString ask(const QString& backend, const QJsonObject& request, const QString& requester = "u1") {
    const QList<HostReply> replies = aiHub->waitForFinal(send(backend, request, requester), Millis(20000));
    if (replies.size() != 1) return QStringLiteral("replies: %1").arg(replies.size());
    if (replies[0].method == "ChatError") return "ChatError: " + replies[0].text;
    // A completed chat carries its answer as JSON inside the reply text, at
    // choices[0].message.content.
    const QJsonObject o = QJsonDocument::fromJson(replies[0].text.toUtf8()).object();
    return "ChatComplete: " + o["choices"].toArray()[0].toObject()["message"].toObject()["content"].toString();
  }
  // An empty auth.json is enough to count as signed in: the tests depend on the file being there,
  // not on its content.
  void signInCodex() {
    QDir().mkpath(home() + "/.codex");
    QFile f(home() + "/.codex/auth.json");
    f.open(QIODevice::WriteOnly);
  }
  int m_next = 0;
};

TEST_F(AiHostAgentsTest, CommandLinesOfBothAgents) {
  addProgram("claude", claudeAnswers);
  addProgram("codex", "echo 'codex'; echo 'Hi from Codex'");
  const QJsonObject alone = agentChat({userTurn("Hello")});
  // The spaces around the system text are deliberate: the expected context has it trimmed.
  const QJsonObject turns = agentChat({QJsonObject{{"role", "system"}, {"content", " Be brief. "}}, userTurn("One"),
                                       QJsonObject{{"role", "assistant"}, {"content", "Two"}}, userTurn("Three")});
  // A prompt that looks like an option must still arrive as a prompt, which is why both command
  // lines put "--" before it.
  const QJsonObject dashes = agentChat({userTurn("--help")});
  // The last user turn is missing here on purpose. It becomes the prompt, while the system text
  // and the turns before it form the context.
  const QString context = "Be brief.\n\n# Conversation so far\nUser: One\n\nAssistant: Two";
  // The empty string is an argument of its own, the value of --tools, so the head counts five
  // arguments.
  const QStringList claudeHead{"-p", "--output-format", "json", "--tools", ""};
  const struct {
    const char* name;
    QJsonObject request;
    QStringList claude;
    // Codex gets the context inside its prompt, set off by a line of three dashes, where Claude
    // Code gets it through --append-system-prompt. Without context the prompt is the bare message.
    QString codexPrompt;
  } cases[] = {
      {"one message, no context parts", alone, claudeHead + QStringList{"--", "Hello"}, "Hello"},
      {"system text and three turns", turns, claudeHead + QStringList{"--append-system-prompt", context, "--", "Three"},
       context + "\n---\nThree"},
      {"a last message beginning with --", dashes, claudeHead + QStringList{"--", "--help"}, "--help"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask("claude-cli", c.request), "ChatComplete: Hi from Claude") << c.name;
    EXPECT_EQ(arguments("claude"), c.claude) << c.name;
    // This fake leaves the answer file alone, so the reply comes from its printed text, where the
    // line "codex" marks the start of the answer.
    EXPECT_EQ(ask("codex-cli", c.request), "ChatComplete: Hi from Codex") << c.name;
    const QStringList codex = arguments("codex");
    // Eight fixed arguments, the answer file's path, "--" and the prompt make 11. The check is
    // fatal because index 8 is read below.
    ASSERT_EQ(codex.size(), 11) << c.name;
    EXPECT_EQ(codex.mid(0, 8), (QStringList{"exec", "--sandbox", "read-only", "--skip-git-repo-check", "--color", "never", "--json", "-o"})) << c.name;
    EXPECT_EQ(codex.mid(9), (QStringList{"--", c.codexPrompt})) << c.name;
    // The answer file lies in the run's own folder, which was private, empty and is gone now.
    const QString cwd = record("codex", "cwd").trimmed();
    EXPECT_EQ(QFileInfo(codex[8]).absolutePath(), cwd) << c.name;
    EXPECT_EQ(record("codex", "mode").trimmed(), "700") << c.name;
    EXPECT_EQ(record("codex", "held"), "") << c.name;
    EXPECT_FALSE(QDir(cwd).exists()) << c.name;
    EXPECT_NE(cwd, QDir::currentPath()) << c.name;
  }
}

// Covers every form in which an agent's answer is read, and how its exit code and sign-in state
// choose the error.
TEST_F(AiHostAgentsTest, AnswersAndFailuresOfEachAgent) {
  const struct {
    const char* name;
    const char* backend;
    // In the Codex scripts $9 is the path after -o: "exec" is $1, so index 8 of the argument list
    // is $9. A script that leaves this file empty or unwritten makes the service read the printed
    // output instead.
    QString script;
    bool codexSignedIn;
    QString reply;
  } cases[] = {
      {"Claude Code's JSON answer", "claude-cli", claudeAnswers, false, "ChatComplete: Hi from Claude"},
      {"Claude Code with is_error", "claude-cli", R"(echo '{"is_error":true,"result":"Not logged in"}')", false, "ChatError: login_required"},
      {"Claude Code printing no JSON", "claude-cli", "echo 'Welcome!'", false, "ChatError: agent answer is not JSON"},
      {"Claude Code failing", "claude-cli", "exit 3", false, "ChatError: cli exit 3"},
      {"Claude Code printing invalid UTF-8", "claude-cli", R"(printf '\377\376')", false, "ChatError: agent output is not valid UTF-8"},
      {"Codex writing the answer file", "codex-cli", R"(echo '{"type":"agent_message","text":"from lines"}'; printf '  From the file \n' > "$9")", true, "ChatComplete: From the file"},
      {"Codex with an empty file and JSON lines", "codex-cli",
       R"(: > "$9"; echo '{"item":{"type":"agent_message","text":"first"}}'; echo '{"type":"turn.completed"}'; echo '{"msg":1,"type":"message","content":"last"}')", true, "ChatComplete: last"},
      {"Codex printing banner text", "codex-cli",
       "echo 'OpenAI Codex v0.1'; echo 'workdir: /x'; echo codex; echo 'The answer'; echo '  indented'; echo 'tokens used'; echo 99", true,
       "ChatComplete: The answer\n  indented"},
      {"Codex signed in, failing", "codex-cli", "exit 2", true, "ChatError: cli exit 2"},
      {"Codex not signed in, failing", "codex-cli", "exit 2", false, "ChatError: login_required"},
  };
  for (const auto& c : cases) {
    // A sign-in file left by the case before would change the result. The last two cases run the
    // same "exit 2" and differ only in this file: "cli exit 2" with it, login_required without it.
    QDir(home() + "/.codex").removeRecursively();
    if (c.codexSignedIn) signInCodex();
    addProgram(QString(c.backend) == "claude-cli" ? "claude" : "codex", c.script);
    EXPECT_EQ(ask(c.backend, agentChat({userTurn("Hi")})), c.reply) << c.name;
  }
}

// A missing program gets the same reply as a missing sign-in, and discovery leaves the agent out
// of its list instead of listing it with some status.
TEST_F(AiHostAgentsTest, NeitherAgentInstalledAsksToSignIn) {
  EXPECT_EQ(ask("claude-cli", agentChat({userTurn("Hi")})), "ChatError: login_required");
  EXPECT_EQ(ask("codex-cli", agentChat({userTurn("Hi")})), "ChatError: login_required");
  EXPECT_TRUE(runTask(host().discoverAgents())->isEmpty());
}

TEST_F(AiHostAgentsTest, AHangingAgentIsStoppedAtItsTimeOut) {
  // A failing Codex that is not signed in is answered with login_required, as the table above
  // shows. Signing in keeps that answer out of this test.
  signInCodex();
  for (const auto& [backend, program, reply] :
       {std::tuple{"claude-cli", "claude", "ChatError: cli exit -1"}, std::tuple{"codex-cli", "codex", "ChatError: cli timeout"}}) {
    // Without this the wait for the pid could be met by a record of an earlier run.
    clearRecords();
    // exec puts sleep in the shell's place under the same process id, so the pid checked below is
    // the hanging process itself and not a shell around it.
    addProgram(program, "exec sleep 1000");
    const QString id = send(backend, agentChat({userTurn("Hi")}));
    // The program must be running before the clock is moved, or there would be no process to watch
    // being stopped.
    ASSERT_TRUE(until([&] { return !record(program, "pid").isEmpty(); }, 10000)) << program;
    const qint64 pid = record(program, "pid").trimmed().toLongLong();
    // After 149 seconds there is no reply yet and the process lives. The 2 seconds added below
    // make 151, so the two steps pin the time-out between these values.
    advance(Millis(149000), Millis(1000));
    EXPECT_TRUE(aiHub->repliesFor(id).isEmpty()) << program;
    EXPECT_FALSE(processGone(pid)) << program;
    advance(Millis(2000), Millis(500));
    const QList<HostReply> replies = aiHub->waitForFinal(id);
    ASSERT_EQ(replies.size(), 1) << program;
    EXPECT_EQ(replies[0].method + ": " + replies[0].text, reply) << program;
    EXPECT_TRUE(processGone(pid)) << program;
    EXPECT_FALSE(QDir(record(program, "cwd").trimmed()).exists()) << program;
  }
}

// A cancelled run ends without any reply, neither an error nor an answer, and leaves neither
// process nor folder behind.
TEST_F(AiHostAgentsTest, CancelChatKillsTheRunAndNothingAfterItsEnd) {
  addProgram("claude", "exec sleep 1000");
  const QString id = send("claude-cli", agentChat({userTurn("Hi")}));
  ASSERT_TRUE(until([&] { return !record("claude", "pid").isEmpty(); }, 10000));
  const qint64 pid = record("claude", "pid").trimmed().toLongLong();
  aiHub->call("CancelChat", QJsonArray{id});
  ASSERT_TRUE(until([&] { return processGone(pid); }, 10000));
  // Waited for separately, since the folder may go a moment after the process.
  ASSERT_TRUE(until([&] { return !QDir(record("claude", "cwd").trimmed()).exists(); }, 5000));
  // Gives a late reply time to appear before the check that there is none.
  advance(Millis(2000));
  EXPECT_TRUE(aiHub->repliesFor(id).isEmpty());

  // A cancel after a run has ended changes nothing.
  addProgram("claude", claudeAnswers);
  const QString done = send("claude-cli", agentChat({userTurn("Hi")}));
  ASSERT_EQ(aiHub->waitForFinal(done).size(), 1);
  aiHub->call("CancelChat", QJsonArray{done});
  advance(Millis(1000));
  // Still the one reply from before: the late cancel adds no second one.
  EXPECT_EQ(aiHub->repliesFor(done).size(), 1);
}

TEST_F(AiHostAgentsTest, LongChatsAreTrimmedAndALongPromptRefused) {
  addProgram("claude", claudeAnswers);
  QJsonArray history;
  // 200 turns of over 1000 characters make more than 200,000 bytes, well above the 131,072 checked
  // below, so the context can pass only if turns were dropped. Even numbers are user turns and odd
  // ones assistant turns, which makes 199 an assistant turn and the newest of the history.
  for (int i = 0; i < 200; ++i)
    history.append(i % 2 ? QJsonObject{{"role", "assistant"}, {"content", QString(1000, 'a') + QString::number(i)}}
                         : userTurn(QString(1000, 'u') + QString::number(i)));
  history.append(userTurn("Now"));
  EXPECT_EQ(ask("claude-cli", agentChat(history)), "ChatComplete: Hi from Claude");
  const QStringList args = arguments("claude");
  // Five arguments of the head, then --append-system-prompt, the context, "--" and the prompt:
  // nine, with the context at index 6.
  ASSERT_EQ(args.size(), 9);
  const QString context = args[6];
  // Measured in UTF-8 bytes, the form in which the program receives it, not in QString characters.
  EXPECT_LT(context.toUtf8().size(), 128 * 1024);
  // The newest turns stay, the oldest went.
  EXPECT_TRUE(context.endsWith(QString(1000, 'a') + "199"));
  // The number follows the letters directly, so turns such as 10 or 100 cannot match by mistake.
  EXPECT_FALSE(context.contains(QString(1000, 'u') + "0\n"));
  EXPECT_EQ(args.last(), "Now");

  // Claude Code ran in the first half, so its record must go before wasRun can prove that the
  // refused prompt started nothing.
  clearRecords();
  EXPECT_EQ(ask("claude-cli", agentChat({userTurn(QString(200 * 1024, 'x'))})), "ChatError: prompt_too_long");
  // Codex has to be installed here, because a missing program would be answered with
  // login_required instead.
  addProgram("codex", "echo hi");
  EXPECT_EQ(ask("codex-cli", agentChat({userTurn(QString(200 * 1024, 'x'))})), "ChatError: prompt_too_long");
  EXPECT_FALSE(wasRun("claude"));
  EXPECT_FALSE(wasRun("codex"));
}

TEST_F(AiHostAgentsTest, AgentsServeOnlyTheOwnersAccount) {
  addProgram("claude", claudeAnswers);
  AiShareGrant grant;
  grant.id = "g1";
  grant.shareeUserId = "ann";
  // The grant names language, vision and voice and is still not enough: a command-line agent does
  // not run for another user.
  grant.features = {AiFeature::language, AiFeature::vision, AiFeature::voice};
  AiShareStore(Preferences::instance(), "u1").upsert(grant);
  // The refusal is JSON with a denyReason, which ask() would not show, so the reply is read
  // directly.
  const QList<HostReply> replies = aiHub->waitForFinal(send("claude-cli", agentChat({userTurn("Hi")}), "ann"));
  ASSERT_EQ(replies.size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(replies[0].text.toUtf8()).object()["denyReason"].toString(), "featureNotAllowed");
  EXPECT_FALSE(wasRun("claude"));
}

TEST_F(AiHostAgentsTest, LookupsAndSignedInChecks) {
  // No program in the search path: the VS Code extension's copy, the folder sorting last by name first.
  const QString ext = home() + "/.vscode/extensions/";
  // Names are compared as text: "1.0.9" sorts after "1.0.10" because '9' is greater than '1'. The
  // copy in the 1.0.9 folder is therefore the one found.
  const QString older = addProgram("claude", claudeAnswers, ext + "anthropic.claude-code-1.0.9/resources/native-binary");
  addProgram("claude", claudeAnswers, ext + "anthropic.claude-code-1.0.10/resources/native-binary");
  EXPECT_EQ(runTask(host().findAgentProgram("claude-cli")).value_or(std::nullopt), std::optional<QString>(older));

  // Gives the status and the models as one string, or "absent" when discovery has no entry for the
  // agent. Both programs are forgotten first, since a kept lookup would hide one added since the
  // last call.
  auto statusOf = [&](const char* id) {
    host().forgetProgram("claude");
    host().forgetProgram("codex");
    const QList<QJsonObject> entries = runTask(host().discoverAgents()).value_or(QList<QJsonObject>());
    for (const QJsonObject& e : entries)
      if (e["id"].toString() == id) return e["status"].toString() + " " + QJsonDocument(e["models"].toArray()).toJson(QJsonDocument::Compact);
    return QString("absent");
  };
  EXPECT_EQ(statusOf("claude-cli"), "installed []");
  // The variable alone turns "installed" into "loggedin"; the text in it is arbitrary. Models are
  // listed only in the signed-in state.
  qputenv("CLAUDE_CODE_OAUTH_TOKEN", "anything");
  EXPECT_EQ(statusOf("claude-cli"), "loggedin [\"claude\"]");
  EXPECT_EQ(statusOf("codex-cli"), "absent");
  addProgram("codex", "echo hi");
  EXPECT_EQ(statusOf("codex-cli"), "installed []");
  signInCodex();
  EXPECT_EQ(statusOf("codex-cli"), "loggedin [\"codex\"]");
  // The program in the search path comes before the fixed folders; a lookup is kept until forgotten.
  const QString onPath = addProgram("claude", claudeAnswers);
  EXPECT_EQ(runTask(host().findAgentProgram("claude-cli")).value_or(std::nullopt), std::optional<QString>(onPath));
  // With the file deleted, the same path can only come from the kept lookup and not from a new
  // search.
  QFile::remove(onPath);
  EXPECT_EQ(runTask(host().findAgentProgram("claude-cli")).value_or(std::nullopt), std::optional<QString>(onPath));
}

// Calls the service directly, without the hub, and gets a pair in which either the error or the
// JSON is set, but not both.
TEST_F(AiHostAgentsTest, TheOneShotPathGivesItsPairs) {
  signInCodex();
  const struct {
    const char* name;
    const char* backend;
    QString script;
    std::optional<QString> error;
    std::optional<QString> content;
  } cases[] = {
      {"Claude Code answers", "claude-cli", claudeAnswers, std::nullopt, "Hi from Claude"},
      {"Claude Code with is_error", "claude-cli", R"(echo '{"is_error":true}')", "login_required", std::nullopt},
      {"Claude Code failing", "claude-cli", "exit 4", "cli exit 4", std::nullopt},
      {"Codex answers", "codex-cli", R"(echo 'Done' > "$9")", std::nullopt, "Done"},
      {"Codex failing signed in", "codex-cli", "exit 1", "cli exit 1", std::nullopt},
  };
  for (const auto& c : cases) {
    addProgram(QString(c.backend) == "claude-cli" ? "claude" : "codex", c.script);
    const std::optional<AiHostService::ChatJson> got = runTask(host().executeChatJson(c.backend, agentChat({userTurn("Hi")})), Millis(20000));
    // An empty result means the task gave no pair at all, which is different from a pair holding
    // an error.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->error, c.error) << c.name;
    if (c.content) {
      ASSERT_TRUE(got->json) << c.name;
      EXPECT_EQ(QJsonDocument::fromJson(got->json->toUtf8()).object()["choices"].toArray()[0].toObject()["message"].toObject()["content"].toString(), *c.content) << c.name;
    } else {
      EXPECT_FALSE(got->json) << c.name;
    }
  }
}

// The last line with a usable, non-empty text gives the answer, and other lines are passed over.
// In the CRLF case "d" is replaced by "e", and the final line of type "x" changes nothing. No
// answer is nullopt, not an empty string.
TEST(AgentCommandTest, CodexAnswerFromJsonLines) {
  const struct {
    const char* name;
    QString output;
    std::optional<QString> answer;
  } cases[] = {
      {"nothing", "", std::nullopt},
      {"no JSON", "hello\nworld", std::nullopt},
      {"an item's text", R"({"item":{"type":"agent_message","text":"a"}})", "a"},
      {"an item's content when no text", R"({"item":{"type":"assistant_message","content":"b"}})", "b"},
      {"an item of another type", R"({"item":{"type":"reasoning","text":"x"}})", std::nullopt},
      {"the line's own message", R"({"type":"assistant","message":"c"})", "c"},
      {"the last one wins, CRLF and CR", "{\"type\":\"message\",\"text\":\"d\"}\r\n{\"type\":\"agent_message\",\"text\":\"e\"}\r{\"type\":\"x\"}", "e"},
      {"an empty text keeps the one before", "{\"type\":\"message\",\"text\":\"f\"}\n{\"type\":\"message\",\"text\":\"\"}", "f"},
      {"broken JSON skipped", "{\"type\":\"message\",\"text\":\"g\"}\n{broken", "g"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentCommand::codexAnswerFromJsonl(c.output), c.answer) << c.name;
}

// In the first case the last "codex" line drops "old", and "Tokens Used", matched whatever its
// case, ends the answer before 42. Inner indentation stays. If nothing is left, a marker decides:
// with one the answer is empty, without one it is the whole trimmed output.
TEST(AgentCommandTest, CodexBannerStripped) {
  const struct {
    const char* name;
    QString output;
    QString answer;
  } cases[] = {
      {"after the last marker up to tokens used",
       "OpenAI Codex v1\n--------\nworkdir: /tmp\nmodel: o4\nuser\nquestion\ncodex\nold\ncodex\nAnswer line\n  second\nTokens Used\n42", "Answer line\n  second"},
      {"banner lines in the middle dropped", "codex\nthinking\n[2025-01-01T00:00] note\nsession id: 1\nKept", "Kept"},
      {"a marker with nothing after it", "codex\ntokens used", ""},
      {"no marker, nothing kept: the whole output", "workdir: /x\n", "workdir: /x"},
      {"plain text stays", " just text ", "just text"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentCommand::stripCodexBanner(c.output), c.answer) << c.name;
}
