/*
 * Checks LocalToolLoop, which finds a model on a local engine, offers it the tools of an MCP
 * server, runs the calls it asks for and returns the final text. The fake engines and the fake MCP
 * server answer over loopback HTTP and log what they receive, so most tests script the engine's
 * replies and then read the second or third chat request to see what the loop told the model. The
 * fixture's options read endpoint and inventory at call time, so a test can set them after SetUp
 * has built the loop. Acting tools go through confirmSensitiveTool, which records the question and
 * answers with approve.
 */
#include "support/fake_ai_engine.h"
#include "support/fake_mcp_server.h"
#include "support/free_port.h"
#include "support/test_world.h"

#include "core/app_root/account_session.h"
#include "core/local_ai/local_mcp_service.h"
#include "core/voice_assist/app_action_executors.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_host/services/local_tool_loop.h"
#include "l10n/keys/local.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A chat answer that asks for one tool call in the engine's structured form.
QByteArray toolCallBody(const QString& name, const QJsonObject& args, const QString& id = QStringLiteral("c1")) {
  // The arguments go in as a string that holds JSON, not as a nested object, because that is how
  // the chat completions format carries them.
  const QJsonObject call{{"id", id}, {"type", "function"},
                         {"function", QJsonObject{{"name", name}, {"arguments", QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))}}}};
  // The 11 prompt and 3 completion tokens are fixed here; tests add them to the counts of later
  // replies.
  const QJsonObject body{{"choices", QJsonArray{QJsonObject{{"index", 0},
                                                            {"message", QJsonObject{{"role", "assistant"}, {"content", ""}, {"tool_calls", QJsonArray{call}}}}}}},
                         {"usage", QJsonObject{{"prompt_tokens", 11}, {"completion_tokens", 3}}}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The tokens the ledger holds as consumed by `model`: (received, sent).
std::pair<qint64, qint64> loopConsumedBy(const QString& model) {
  // Seen from the model, the prompt is what it received and the reply is what it sent, so the pair
  // has the same order as (prompt, completion).
  std::pair<qint64, qint64> sum{0, 0};
  for (const AiUsageRecord& r : AiUsageStore::instance().all()) {
    if (r.section != u"consumed" || r.model != model) continue;
    sum.first += r.receivedTokens;
    sum.second += r.sentTokens;
  }
  return sum;
}

// `pad` letters, then emoji (two UTF-16 units each) past `limit`.
QString loopEmojiText(int pad, int limit) {
  // The pad moves every emoji by one unit. With pad 0 an emoji starts at each even index and a cut
  // at 4000 falls between two of them; with pad 1 they start at odd indexes and the same cut falls
  // inside one.
  QString text(pad, u'a');
  while (text.size() <= limit + 4) text += QString::fromUtf8("\xF0\x9F\x98\x80");
  return text;
}

// Whether a cut text is whole: no replacement mark where a half emoji
// was, and every surrogate in its pair.
bool loopWholeText(const QString& text) {
  // A lone surrogate turns into this mark when the text is encoded as UTF-8 for the request, so a
  // split emoji shows up here after the round trip, not as a surrogate.
  if (text.contains(QChar::ReplacementCharacter)) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())) return false;
    if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) return false;
  }
  return true;
}

class LocalToolLoopTest : public TestWorld {
protected:
  FakeAiEngine ollama{FakeAiEngine::Flavour::ollama};
  FakeAiEngine lmstudio{FakeAiEngine::Flavour::lmstudio};
  FakeMcpServer mcpServer;
  // Nobody listens on this port, so the third engine always looks absent.
  quint16 vllmPort = freeLoopbackPort();
  // Empty means that no local MCP server is active.
  std::optional<QString> endpoint;
  QStringList inventory;
  // Each question put to the user, in order; a tool that runs without asking leaves no entry.
  QList<std::pair<QString, QJsonObject>> asked;
  bool approve = true;
  std::unique_ptr<LocalToolLoop> loop;

  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"), QStringLiteral("tok-u1"));
    // Both engines start without models, so a test has to list some before a turn can get an
    // answer.
    ollama.setModels({});
    lmstudio.setModels({});
    qputenv("HALVIX_MCP_DIR", "not-absolute");  // the local server cannot be installed here
    loop = std::make_unique<LocalToolLoop>(options());
    loop->confirmSensitiveTool = [this](QString name, QJsonObject args) -> QCoro::Task<bool> {
      asked.append({name, args});
      co_return approve;
    };
  }
  // The loop's callbacks point into this fixture, so it goes before the fixture's members do.
  void TearDown() override {
    loop.reset();
    qunsetenv("HALVIX_MCP_DIR");
  }

  LocalToolLoopOptions options() {
    LocalToolLoopOptions o;
    // The engines differ only in id, port and probe path; the chat path is the same for all.
    auto engine = [](const char* id, quint16 port, const char* probe) {
      const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
      return LocalChatEngine{QString::fromLatin1(id), QUrl(base + QString::fromLatin1(probe)), QUrl(base + "/v1/chat/completions")};
    };
    o.engines = {engine("ollama", ollama.port(), "/api/tags"), engine("lmstudio", lmstudio.port(), "/v1/models"),
                 engine("vllm", vllmPort, "/v1/models")};
    o.inventoryKeys = [this]() -> QCoro::Task<QStringList> { co_return inventory; };
    o.activeEndpoint = [this] { return endpoint; };
    // Not an https address, so the hosted fallback stays out of play unless a test replaces it.
    o.hostedEndpoint = QStringLiteral("http://not-https.invalid/mcp");
    return o;
  }

  // The result is empty both when no model was found and when the task did not finish in time.
  QStringList candidateKeys(std::optional<QString> prefer = std::nullopt) {
    QStringList keys;
    const QList<LocalModelCandidate> found = runTask(loop->candidateLlms(prefer)).value_or(QList<LocalModelCandidate>{});
    for (const LocalModelCandidate& c : found) keys.append(c.key());
    return keys;
  }
  // The messages of the n-th chat request of an engine.
  QJsonArray chatMessages(FakeAiEngine& engine, int n) {
    // An index past the end gives a default request and so an empty array, which makes the size
    // checks in the tests fail without a crash.
    return engine.requestsTo(QStringLiteral("/v1/chat/completions")).value(n).json().value("messages").toArray();
  }
};

TEST_F(LocalToolLoopTest, CandidateTables) {
  struct Case {
    const char* name;
    QStringList ollamaModels, lmModels, inventory;
    QString keepWarm;
    std::optional<QString> prefer;
    QStringList expected;
  };
  // An engine can give more than one candidate: the best match first, then its first listed model.
  // {phi-4, qwen3-8b} gives qwen3-8b, then phi-4; in the reverse order one model fills both places
  // and appears once. A preferred key moves its model to the front: lmstudio::d passes a, b and c,
  // and all four remain.
  const std::vector<Case> cases = {
      {"tool hint before first listed", {}, {"phi-4", "qwen3-8b"}, {}, {}, {}, {"lmstudio::qwen3-8b", "lmstudio::phi-4"}},
      {"the hint first gives one", {}, {"qwen3-8b", "phi-4"}, {}, {}, {}, {"lmstudio::qwen3-8b"}},
      {"inventory prefix match", {"gemma:2b", "llama3.1:8b"}, {}, {"ollama::llama3.1"}, {}, {},
       {"ollama::llama3.1:8b", "ollama::gemma:2b"}},
      {"keep-warm needs the exact name", {"phi3", "mistral:7b"}, {}, {}, R"({"ollama":"mistral"})", {},
       {"ollama::mistral:7b", "ollama::phi3"}},
      {"keep-warm exact", {"phi3", "gemma:2b"}, {}, {}, R"({"ollama":"gemma:2b"})", {}, {"ollama::gemma:2b", "ollama::phi3"}},
      {"preferred key moves only its engine", {"phi3", "qwen3:14b"}, {"qwen3:14b"}, {}, {}, QString("ollama::qwen3"),
       {"ollama::qwen3:14b", "ollama::phi3", "lmstudio::qwen3:14b"}},
      {"at most four, the preferred survives", {"a", "b"}, {"c", "d"}, {"ollama::a", "ollama::b", "lmstudio::c", "lmstudio::d"}, {},
       QString("lmstudio::d"), {"lmstudio::d", "ollama::a", "ollama::b", "lmstudio::c"}},
      {"nothing listening", {}, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ollama.setModels(c.ollamaModels);
    lmstudio.setModels(c.lmModels);
    inventory = c.inventory;
    // The setting is JSON text that maps an engine id to a model name. It is written for each
    // case, also when empty, so that one case's value does not reach the next.
    Preferences::instance().setString("ai_host_keep_warm", c.keepWarm);
    EXPECT_EQ(candidateKeys(c.prefer), c.expected);
  }
}

TEST_F(LocalToolLoopTest, ProbeAnswersAndPreferredKeys) {
  // The byte E9 is é in ISO-8859-1 but not valid UTF-8 here, so the right name comes out only if
  // the charset of the answer's header is used.
  lmstudio.on("/v1/models", EngineReply{200, QByteArray("{\"data\":[{\"id\":\"caf\xe9-7b\"}]}"), "application/json; charset=ISO-8859-1"});
  EXPECT_EQ(candidateKeys(), (QStringList{QString::fromUtf8("lmstudio::café-7b")}));
  // An entry may be an object with an id or a plain string; the object that has neither is
  // skipped.
  EXPECT_EQ(LocalToolLoop::modelsFromProbe(*OrderedJsonIo::parse(R"({"models":[{"id":"x"},"y",{"n":1}]})")), (QStringList{"x", "y"}));
  // A missing tag and :latest mean the same model, whichever side leaves it out. llama3.1 is a
  // different name from llama3, not a tag of it, and the engine id has to match as well.
  EXPECT_TRUE(LocalToolLoop::matchesPreferredKey("ollama::llama3:latest", "ollama::llama3"));
  EXPECT_TRUE(LocalToolLoop::matchesPreferredKey("ollama::llama3", "ollama::llama3:latest"));
  EXPECT_FALSE(LocalToolLoop::matchesPreferredKey("ollama::llama3.1", "ollama::llama3"));
  EXPECT_FALSE(LocalToolLoop::matchesPreferredKey("lmstudio::llama3", "ollama::llama3"));
}

TEST_F(LocalToolLoopTest, PlainTurnSendsTheExactBodyAndTheSecondCandidateAnswersA500) {
  lmstudio.setModels({"phi-4", "qwen3-8b"});
  int calls = 0;
  // qwen3-8b is asked first because of its tool hint and gets the 500; the second request goes to
  // phi-4, which answers.
  lmstudio.on("/v1/chat/completions", [&](const EngineRequest&) {
    if (calls++ == 0) return EngineReply::text(500, "boom");
    // No usage at all: the counts are estimates.
    return EngineReply{200, QByteArray(R"({"choices":[{"message":{"role":"assistant","content":"Hi there!"}}]})")};
  });
  const LocalTurnOutcome out = runTask(loop->askLocalOutcome("hello", false, std::nullopt), Millis(10000)).value();
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.result->reply, "Hi there!");
  EXPECT_EQ(out.result->modelKey, "phi-4");
  const QList<EngineRequest> chats = lmstudio.requestsTo("/v1/chat/completions");
  ASSERT_EQ(chats.size(), 2);
  // Compared as raw bytes, so the order of the keys counts too, not only their values.
  EXPECT_TRUE(chats[0].body.startsWith(R"({"model":"qwen3-8b","messages":[{"role":"system","content":"You are Halvix, a friendly smart-home assistant. Chat)"));
  EXPECT_TRUE(chats[1].body.endsWith(R"("},{"role":"user","content":"hello"}],"tools":[],"stream":false})")) << chats[1].body.toStdString();
  EXPECT_EQ(out.result->completionTokens, 3);  // "Hi there!" → ceil(9/4)
  // The estimate has to cover the system text as well; "hello" alone would come nowhere near 50.
  EXPECT_GT(out.result->promptTokens, 50);
}

TEST_F(LocalToolLoopTest, NoEngineAndNoTokenSendNothing) {
  // The MCP server is reachable here, but no engine lists a model, so there is nobody to run the
  // turn.
  endpoint = mcpServer.url().toString();
  EXPECT_FALSE(runTask(loop->tryAskOutcome("hi", {})).value().result.has_value());
  ollama.setModels({"qwen2.5:7b"});
  // Now a model exists but the session's token is empty, and the MCP server must not be contacted
  // without one.
  signIn(QStringLiteral("u1"), QString());
  EXPECT_FALSE(runTask(loop->tryAskOutcome("turn on the lamp", {})).value().result.has_value());
  EXPECT_TRUE(mcpServer.calls().isEmpty());
  EXPECT_FALSE(runTask(loop->tryAskOutcome("   ", {})).value().result.has_value());
}

TEST_F(LocalToolLoopTest, ToolTurnAsksBeforeActingToolsAndShowsTheReply) {
  ollama.setModels({"qwen2.5:1.5b"});
  // Three kinds of tool: one without hints, one marked read-only, and one marked read-only whose
  // name still counts as sensitive. The last shows that the server's own hint does not decide
  // alone.
  mcpServer.setTools(QJsonArray{
      QJsonObject{{"name", "toggle_socket"}, {"description", "Switch a socket"}},
      QJsonObject{{"name", "list_my_devices"}, {"annotations", QJsonObject{{"readOnlyHint", true}}}},
      QJsonObject{{"name", "share_devices"}, {"annotations", QJsonObject{{"readOnlyHint", true}}}},
  });
  endpoint = mcpServer.url().toString();
  struct Case {
    const char* name;
    QString tool;
    bool approve;
    bool askedFirst;
    bool called;
  };
  const std::vector<Case> cases = {
      {"plain tool asked", "toggle_socket", true, true, true},
      {"read-only hint runs", "list_my_devices", true, false, true},
      {"read-only with a sensitive name asked", "share_devices", true, true, true},
      {"declined", "toggle_socket", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    approve = c.approve;
    mcpServer.clearLog();
    ollama.clearLog();
    int n = 0;
    // The handler refers to this pass's n and c. The next pass installs a new one, so the count
    // starts at zero for each case.
    ollama.on("/v1/chat/completions", [&](const EngineRequest&) {
      if (n++ == 0) return EngineReply{200, toolCallBody(c.tool, QJsonObject{{"socketId", "kitchen"}})};
      return EngineReply{200, FakeAiEngine::oneShotBody("The kitchen plug is off.", std::pair<int, int>{5, 6})};
    });
    const LocalTurnOutcome out = runTask(loop->tryAskOutcome("turn off the kitchen plug", {}), Millis(10000)).value();
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->reply, "The kitchen plug is off.");
    // The counts of both requests are added up: 11 from the tool call reply and 5 from the closing
    // one.
    EXPECT_EQ(out.result->promptTokens, 16);
    EXPECT_EQ(asked.size(), c.askedFirst ? 1 : 0);
    EXPECT_EQ(mcpServer.callsOf("tools/call").size(), c.called ? 1 : 0);
    const QJsonArray second = chatMessages(ollama, 1);
    ASSERT_EQ(second.size(), 4);  // system, user, the reply, the tool's answer
    const QJsonObject toolMessage = second[3].toObject();
    EXPECT_EQ(toolMessage.value("tool_call_id"), "c1");
    if (!c.called) {
      // A refusal is told to the model as the tool's answer, so it can still write a closing reply
      // and the turn has a result.
      EXPECT_TRUE(toolMessage.value("content").toString().startsWith("Not done"));
    }
    // A 1.5b model gets at most six schemas; all three tools fit.
    EXPECT_EQ(ollama.requestsTo("/v1/chat/completions")[0].json().value("tools").toArray().size(), 4);
    // The MCP session is closed once per turn, also when the user declined and no tool ran.
    EXPECT_EQ(mcpServer.callsOf("DELETE").size(), 1);
  }
}

TEST_F(LocalToolLoopTest, TheFourthReplyIsFinalAndAWriteIsNeverRepeated) {
  ollama.setModels({"qwen2.5:7b", "llama3.1:8b"});
  // Both models are in the inventory, so the second is a real candidate and could take over after
  // a failure.
  inventory = {"ollama::qwen2.5:7b", "ollama::llama3.1:8b"};
  mcpServer.setTools(QJsonArray{QJsonObject{{"name", "toggle_socket"}}});
  endpoint = mcpServer.url().toString();
  int n = 0;
  // The first model asks for the switch twice, and its third request fails. By then something has
  // been switched, so the loop must not hand the turn to the second model, which could switch it
  // again.
  ollama.on("/v1/chat/completions", [&](const EngineRequest& r) {
    ++n;
    if (r.json().value("model").toString() == "qwen2.5:7b" && n <= 2)
      return EngineReply{200, toolCallBody("toggle_socket", QJsonObject{{"on", true}})};
    return EngineReply::text(500, "down");
  });
  const LocalTurnOutcome out = runTask(loop->tryAskOutcome("turn on the heater", {}), Millis(10000)).value();
  ASSERT_TRUE(out.result.has_value());
  // There is no closing text from the model, so a fixed message tells the user that the action was
  // done.
  EXPECT_EQ(out.result->reply, AppLocalizations::of(nullptr).text(tx::localAiToolDone));
  EXPECT_EQ(mcpServer.callsOf("tools/call").size(), 2);
  // The second model was never asked after the first had switched something.
  for (const EngineRequest& r : ollama.requestsTo("/v1/chat/completions")) EXPECT_EQ(r.json().value("model"), "qwen2.5:7b");

  // Calls in all four replies: only three rounds run.
  mcpServer.clearLog();
  // This time the call stands as plain JSON in the reply text, and every reply is the same.
  // Replies one to three each run the tool; the fourth is the last one allowed, so its call is not
  // run and the fixed message takes its place.
  ollama.on("/v1/chat/completions", [&](const EngineRequest&) {
    return EngineReply{200, FakeAiEngine::oneShotBody("{\"name\":\"toggle_socket\",\"arguments\":{}}", std::nullopt)};
  });
  inventory = {"ollama::qwen2.5:7b"};
  const LocalTurnOutcome again = runTask(loop->tryAskOutcome("turn on the heater", {}), Millis(10000)).value();
  ASSERT_TRUE(again.result.has_value());
  EXPECT_EQ(mcpServer.callsOf("tools/call").size(), 3);
  EXPECT_EQ(again.result->reply, AppLocalizations::of(nullptr).text(tx::localAiToolDone));
}

TEST_F(LocalToolLoopTest, TheMainLoopRunsOnlyTheActionsItsToolOffers) {
  ollama.setModels({"qwen2.5:7b"});
  mcpServer.setTools(QJsonArray{QJsonObject{{"name", "list_my_devices"}}});
  endpoint = mcpServer.url().toString();
  int n = 0;
  ollama.on("/v1/chat/completions", [&](const EngineRequest&) {
    // A settings action, which the main loop's dispatcher leaves out.
    if (n++ == 0) return EngineReply{200, toolCallBody("perform_app_action", QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}})};
    return EngineReply{200, FakeAiEngine::oneShotBody("I could not do that here.", std::nullopt)};
  });
  const LocalTurnOutcome out = runTask(loop->tryAskOutcome("make it dark", {}), Millis(10000)).value();
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.result->reply, "I could not do that here.");
  // The refused action comes back to the model as an ordinary tool answer. Index 3 is that answer,
  // after the system text, the user's words and the model's call.
  EXPECT_EQ(chatMessages(ollama, 1)[3].toObject().value("content"), "I couldn't complete that action right now.");
}

TEST_F(LocalToolLoopTest, AtTheDeadlineTheSilentEngineIsCutAndNoToolRunsAfter) {
  LocalToolLoopOptions o = options();
  // Counted on the fake clock, so the test decides when the limit is reached.
  o.turnLimit = Millis(300);
  loop = std::make_unique<LocalToolLoop>(o);
  ollama.setModels({"qwen2.5:7b"});
  mcpServer.setTools(QJsonArray{QJsonObject{{"name", "toggle_socket"}}});
  endpoint = mcpServer.url().toString();
  // The request is accepted but gets no answer, so only the turn limit can end the wait.
  ollama.on("/v1/chat/completions", EngineReply{.never = true});
  bool done = false;
  LocalTurnOutcome out;
  // Captures by reference work here because the lambda object itself stays alive until the end of
  // the test, and the coroutine reads its captures through it.
  auto run = [&]() -> QCoro::Task<> {
    out = co_await loop->tryAskOutcome(QStringLiteral("turn on the heater"), AiTurnListener());
    done = true;
  };
  auto task = run();
  // The clock may move only after the chat request has arrived. Otherwise the limit could pass
  // during the probes, and the cut of a silent engine would not be tested.
  ASSERT_TRUE(ollama.waitForRequests("/v1/chat/completions", 1));
  // 350 ms is just past the 300 ms limit. The real wait below only gives the event loop time to
  // finish the turn.
  clock.advance(Millis(350));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  EXPECT_FALSE(out.result.has_value());
  EXPECT_TRUE(mcpServer.callsOf("tools/call").isEmpty());
}

TEST_F(LocalToolLoopTest, TwoTurnsAtOnceKeepTheirOwnValues) {
  // Both turns are started before either is awaited, so they overlap on one loop object, and each
  // outcome has to come from its own turn.
  auto first = loop->tryAskOutcome(QStringLiteral("a"), {});
  auto second = loop->tryAskOutcome(QStringLiteral("b"), {});
  const LocalTurnOutcome a = runTask(std::move(first)).value();
  const LocalTurnOutcome b = runTask(std::move(second)).value();
  EXPECT_EQ(a.limitNote, b.limitNote);
  EXPECT_TRUE(a.shareId.isEmpty());
}

TEST_F(LocalToolLoopTest, SettingsHelperRunsSettingsOnlyAndRefusesNavigation) {
  lmstudio.setModels({"qwen3-8b"});
  int n = 0;
  // The counter is raised by the first test, so it reads 2 during the second request. The replies
  // are, in order, a navigation, a tool the helper does not offer, and the closing text.
  lmstudio.on("/v1/chat/completions", [&](const EngineRequest&) {
    if (n++ == 0)
      return EngineReply{200, toolCallBody("perform_app_action", QJsonObject{{"action", "navigate"}, {"args", QJsonObject{{"route", "/x"}}}})};
    if (n == 2) return EngineReply{200, toolCallBody("toggle_socket", QJsonObject{})};
    return EngineReply{200, FakeAiEngine::oneShotBody("I can only change settings here.", std::nullopt)};
  });
  const SettingsTurnOutcome out = runTask(loop->askSettingsOutcome("open the devices page"), Millis(10000)).value();
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.result->reply, "I can only change settings here.");
  EXPECT_TRUE(out.result->applied.isEmpty());
  EXPECT_EQ(chatMessages(lmstudio, 1)[3].toObject().value("content"), "I couldn't change that setting.");
  // Each refused call adds two messages, the model's call and its answer. The first answer is
  // therefore at index 3 and the second at index 5.
  EXPECT_EQ(chatMessages(lmstudio, 2)[5].toObject().value("content"), "This helper can only change app settings.");
  // The helper offers the model a single tool, even though the loop knows many app actions and MCP
  // tools.
  EXPECT_EQ(lmstudio.requestsTo("/v1/chat/completions")[0].json().value("tools").toArray().size(), 1);
}

TEST_F(LocalToolLoopTest, EverySuccessfulRequestIsRecordedOnceWhateverUsageFormItGives) {
  const QByteArray message = R"("choices":[{"message":{"role":"assistant","content":"Hi there!"}}])";
  struct Case {
    const char* name;
    QString model;
    QByteArray body;
    std::optional<std::pair<qint64, qint64>> counts;  // none: estimated
  };
  // Engines report usage in different shapes. Zeros in the usage object count as missing, so in
  // the third row the eval counts 5 and 4 are taken; with no counts at all both numbers are
  // estimated.
  const std::vector<Case> cases = {
      {"a usage object", "m-usage", "{" + message + R"(,"usage":{"prompt_tokens":11,"completion_tokens":3}})", std::pair<qint64, qint64>{11, 3}},
      {"the engine's eval counts", "m-eval", "{" + message + R"(,"prompt_eval_count":7,"eval_count":2})", std::pair<qint64, qint64>{7, 2}},
      {"a usage object of zeros before eval counts", "m-zero",
       "{" + message + R"(,"usage":{"prompt_tokens":0,"completion_tokens":0},"prompt_eval_count":5,"eval_count":4})",
       std::pair<qint64, qint64>{5, 4}},
      {"no counts at all", "m-none", "{" + message + "}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lmstudio.setModels({c.model});
    lmstudio.on("/v1/chat/completions", EngineReply{200, c.body});
    // The ledger is kept across turns, so the test compares the difference. A request recorded
    // twice would double it.
    const auto before = loopConsumedBy(c.model);
    const LocalTurnOutcome out = runTask(loop->askLocalOutcome("hello", false, std::nullopt), Millis(10000)).value();
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->reply, "Hi there!");
    // The prompt estimate depends on the system text, so without reported counts the outcome's own
    // value is used. The ledger still has to agree with it, and the check for more than zero keeps
    // an empty estimate from passing.
    const std::pair<qint64, qint64> expected =
        c.counts.value_or(std::pair<qint64, qint64>{out.result->promptTokens, 3});  // "Hi there!" → ceil(9/4)
    EXPECT_EQ(out.result->promptTokens, expected.first);
    EXPECT_EQ(out.result->completionTokens, expected.second);
    EXPECT_GT(expected.first, 0);
    const auto after = loopConsumedBy(c.model);
    EXPECT_EQ(after.first - before.first, expected.first) << "recorded once";
    EXPECT_EQ(after.second - before.second, expected.second) << "recorded once";
  }
}

TEST_F(LocalToolLoopTest, WithoutALocalServerTheHostedEndpointIsUsedOnlyOverHttps) {
  // The hosted MCP server: JSON-RPC on the TLS fake backend.
  backend.on("POST", "/mcp", [](const RecordedRequest& r) {
    const QJsonObject rpc = r.json();
    // A JSON-RPC message without an id is a notification and expects no result, so it gets an
    // empty 202.
    if (!rpc.contains("id")) return FakeReply::raw(202);
    const QString method = rpc.value("method").toString();
    QJsonObject result;
    if (method == "initialize") {
      result = {{"protocolVersion", "2025-03-26"},
                {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                {"serverInfo", QJsonObject{{"name", "hosted"}, {"version", "1"}}}};
    } else if (method == "tools/list") {
      result = {{"tools", QJsonArray{QJsonObject{{"name", "list_my_devices"},
                                                 {"annotations", QJsonObject{{"readOnlyHint", true}}}}}}};
    } else if (method == "tools/call") {
      result = FakeMcpServer::textResult("Kitchen plug: on");
    }
    const FakeReply reply = FakeReply::json(QJsonObject{{"jsonrpc", "2.0"}, {"id", rpc.value("id")}, {"result", result}});
    // The session id is given out in the answer to initialize only, as the protocol's HTTP
    // transport does it.
    return method == "initialize" ? reply.withHeader("Mcp-Session-Id", "hosted-1") : reply;
  });
  backend.on("DELETE", "/mcp", FakeReply::raw(200));
  ollama.setModels({"qwen2.5:7b"});
  ollama.on("/v1/chat/completions", [](const EngineRequest& r) {
    const QJsonArray messages = r.json().value("messages").toArray();
    // An empty tool list means that the loop found no usable MCP server and asks the model for a
    // plain answer.
    if (r.json().value("tools").toArray().isEmpty())
      return EngineReply{200, FakeAiEngine::oneShotBody("Answered without tools.", std::pair<int, int>{4, 2})};
    // Two messages are the system text and the user's words, so this is the first request of the
    // turn. Later ones also carry the tool's answer.
    if (messages.size() == 2) return EngineReply{200, toolCallBody("list_my_devices", QJsonObject{})};
    return EngineReply{200, FakeAiEngine::oneShotBody("Your kitchen plug is on.", std::pair<int, int>{5, 6})};
  });
  // The second address does have a working MCP server behind it, so an empty log there shows that
  // the address was refused and not that nobody was home.
  const struct {
    const char* name;
    QString hosted;
    bool used;
  } cases[] = {
      {"https", backend.url("/mcp").toString(), true},
      {"plain http", mcpServer.url().toString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearLog();
    mcpServer.clearLog();
    ollama.clearLog();
    // No local endpoint, and the local server cannot be made ready: its
    // folder is not absolute.
    LocalMcpService local;
    LocalToolLoopOptions o = options();
    // The options' local endpoint stays empty, so the loop first tries to prepare the local server
    // and looks at the hosted address only after that has failed.
    o.hostedEndpoint = c.hosted;
    o.mcp = &local;
    loop = std::make_unique<LocalToolLoop>(o);
    const LocalTurnOutcome out =
        runTask(loop->askLocalOutcome("what is on in the kitchen", true, std::nullopt), Millis(10000)).value();
    EXPECT_FALSE(local.statusNotifier().value().error.isEmpty()) << "the local server was asked first";
    EXPECT_TRUE(mcpServer.calls().isEmpty()) << "nothing goes to a plain http address";
    ASSERT_TRUE(out.result.has_value());
    const QList<RecordedRequest> hosted = backend.requestsTo("/mcp");
    if (c.used) {
      EXPECT_EQ(out.result->reply, "Your kitchen plug is on.");
      ASSERT_FALSE(hosted.isEmpty());
      // The hosted server gets the signed-in user's own access token.
      EXPECT_EQ(hosted.first().header("Authorization"), "Bearer tok-u1");
      int toolCalls = 0;
      // Counts only the real tool calls among the handshake, listing and closing requests of the
      // session.
      for (const RecordedRequest& r : hosted) toolCalls += r.json().value("method") == "tools/call" ? 1 : 0;
      EXPECT_EQ(toolCalls, 1);
    } else {
      EXPECT_EQ(out.result->reply, "Answered without tools.");
      EXPECT_TRUE(hosted.isEmpty());
    }
  }
}

TEST_F(LocalToolLoopTest, ToolContentIsCutWithoutSplittingAnEmoji) {
  // The MCP tool's answer is cut at 4000 units on the main loop.
  ollama.setModels({"qwen2.5:7b"});
  mcpServer.setTools(QJsonArray{QJsonObject{{"name", "list_my_devices"}, {"annotations", QJsonObject{{"readOnlyHint", true}}}}});
  endpoint = mcpServer.url().toString();
  ollama.on("/v1/chat/completions", [](const EngineRequest& r) {
    // Decides by the number of messages and not by a counter, so the same handler serves both
    // pads.
    if (r.json().value("messages").toArray().size() == 2) return EngineReply{200, toolCallBody("list_my_devices", QJsonObject{})};
    return EngineReply{200, FakeAiEngine::oneShotBody("Done.", std::nullopt)};
  });
  // The settings helper's action answer is cut at 2000 units; the action
  // answers with the text it is given (its record is {"ok":…,"value":…}).
  lmstudio.setModels({"qwen3-8b"});
  lmstudio.on("/v1/chat/completions", [](const EngineRequest& r) {
    if (r.json().value("messages").toArray().size() == 2)
      return EngineReply{200, toolCallBody("perform_app_action", QJsonObject{{"action", "set_design"}, {"args", QJsonObject{{"design", "frost"}}}})};
    return EngineReply{200, FakeAiEngine::oneShotBody("Done.", std::nullopt)};
  });
  // The registry is the process's: the executor keeps its own text.
  const auto actionAnswer = std::make_shared<QString>();
  appActionRegistry().setExecutor("set_design", [actionAnswer](const QJsonObject&, const ActionContext&) -> QCoro::Task<QJsonValue> {
    co_return QJsonValue(*actionAnswer);
  });
  // 4000 tests the MCP path of the main loop, 2000 the app action path of the settings helper.
  for (const int limit : {4000, 2000}) {
    QSet<qsizetype> lengths;
    for (const int pad : {0, 1}) {
      SCOPED_TRACE(QStringLiteral("limit %1, %2 letters first").arg(limit).arg(pad).toStdString());
      QString content;
      if (limit == 4000) {
        // Long enough to need cutting in both cases: with pad 1 the text grows by two units at a
        // time to 4005.
        const QString full = loopEmojiText(pad, limit);
        mcpServer.onTool("list_my_devices", [full](const QJsonObject&) { return FakeMcpServer::textResult(full); });
        ollama.clearLog();
        const LocalTurnOutcome out = runTask(loop->tryAskOutcome("what is on", {}), Millis(10000)).value();
        ASSERT_TRUE(out.result.has_value());
        content = chatMessages(ollama, 1).at(3).toObject().value("content").toString();
        EXPECT_TRUE(full.startsWith(content));
      } else {
        *actionAnswer = loopEmojiText(pad, limit);
        // With no model on ollama, the helper has to take the one from LM Studio, whose handler
        // asks for set_design.
        ollama.setModels({});  // the helper's model is LM Studio's
        lmstudio.clearLog();
        const SettingsTurnOutcome out = runTask(loop->askSettingsOutcome("use the frost design"), Millis(10000)).value();
        ASSERT_TRUE(out.result.has_value());
        EXPECT_EQ(out.result->applied, QStringList{"set_design"});
        content = chatMessages(lmstudio, 1).at(3).toObject().value("content").toString();
        // The cut is made on the whole record, and these 20 leading characters count towards the
        // 2000. As 20 is even, pad 0 again cuts between two emoji and pad 1 inside one.
        EXPECT_TRUE(content.startsWith(R"({"ok":true,"value":")")) << content.left(40).toStdString();
      }
      EXPECT_TRUE(loopWholeText(content));
      EXPECT_TRUE(content.endsWith(QString::fromUtf8("\xF0\x9F\x98\x80")));
      // At most one unit may be given up, namely the first half of an emoji that no longer fits.
      // With pad 1 and limit 4000 that is 1 + 2 × 1999 = 3999.
      EXPECT_GE(content.size(), limit - 1);
      EXPECT_LE(content.size(), limit);
      lengths.insert(content.size());
    }
    // Both lengths have to occur. If only the full limit were seen, no cut would have met an emoji
    // and the test would prove nothing.
    EXPECT_EQ(lengths, (QSet<qsizetype>{limit - 1, limit})) << "one of the two cuts fell inside an emoji";
  }
}

TEST(LocalToolLoopRules, CapsErrorsWritesAndTextCalls) {
  // The cap grows with the size in the model's name: 6 schemas at 1.5b, 9 at 3b, 12 at 7b. 270m is
  // read as millions and so gets the smallest cap, e4b counts as a size too, and a name without a
  // size gets 10.
  for (const auto& [model, cap] : std::vector<std::pair<QString, int>>{
           {"qwen2.5:1.5b", 6}, {"llama3.2:3b", 9}, {"gemma3n:e4b", 12}, {"mistral:7b", 12}, {"gemma3:270m", 6}, {"phi", 10}})
    EXPECT_EQ(LocalToolLoop::capFor(model), cap) << model.toStdString();
  // The raw error is matched by its wording and replaced by a sentence for the user; an unknown
  // text such as "weird" gets the general one.
  EXPECT_EQ(LocalToolLoop::friendlyToolError("request timed out"), "That device looks offline right now, so I couldn't complete that.");
  EXPECT_EQ(LocalToolLoop::friendlyToolError("HTTP 403"), "I don't have permission to do that on your account.");
  EXPECT_EQ(LocalToolLoop::friendlyToolError("firmware 2.1 required"), "I couldn't complete that — your Halvix hub or app may need an update.");
  EXPECT_EQ(LocalToolLoop::friendlyToolError("weird"), "I couldn't complete that action right now.");
  // Without the flag the name decides: get_ reads, set_ writes. With the flag set, even a list_
  // name counts as a write.
  EXPECT_FALSE(LocalToolLoop::isMutatingTool("get_status", false));
  EXPECT_TRUE(LocalToolLoop::isMutatingTool("set_scene", false));
  EXPECT_TRUE(LocalToolLoop::isMutatingTool("list_x", true));
  const QSet<QString> known{"toggle_socket"};
  // Only the first object counts. Its arguments are a quoted JSON string and are parsed into an
  // object. The second names a tool that is not in the known set, and the third, with its nested
  // function form and deep arguments, is not picked up.
  const QList<LocalToolCall> calls = LocalToolLoop::extractTextToolCalls(
      R"(x {"name":"toggle_socket","arguments":"{\"on\":true}"} {"name":"nope","args":{}} {"function":{"name":"toggle_socket","arguments":{"a":{"b":{"c":1}}}}})", known);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].arguments.value("on"), true);
  EXPECT_TRUE(calls[0].id.isEmpty());
  // Arguments that are not an object become an empty object, so the tool call can still be built.
  EXPECT_TRUE(LocalToolLoop::parseArgs(QJsonArray{1}).isEmpty());

  QList<McpToolDef> tools;
  // Thirty tools that have nothing to do with the request, far more than the cap of 6.
  for (int i = 0; i < 30; ++i) tools.append(McpToolDef{QStringLiteral("tool_%1").arg(i), {}, {}, std::nullopt});
  tools.append(McpToolDef{"lamp_socket", {}, {}, std::nullopt});
  tools.append(McpToolDef{"lamp_thing", {}, {}, std::nullopt});
  tools.append(McpToolDef{"toggle_socket", {}, {}, std::nullopt});
  tools.append(McpToolDef{"perform_app_action", {}, {}, std::nullopt});
  QStringList names;
  for (const McpToolDef& t : LocalToolLoop::relevantTools(tools, "turn on the lamp", {}, 6)) names.append(t.name);
  // Only four names come back although six would fit: unrelated tools are not used to fill up. The
  // app action tool leads, toggle_socket follows although "lamp" is not in its name, and the two
  // lamp tools come after it.
  EXPECT_EQ(names, (QStringList{"perform_app_action", "toggle_socket", "lamp_socket", "lamp_thing"}));
}

}  // namespace
