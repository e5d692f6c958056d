// Chat served on the local engines: what gets no reply, which backend and
// model a request reaches, the one-shot body forwarded as received, streams
// relayed piece by piece, usage booked, and the refusals of limits, shares
// and a missing requester.

#include "ai_host_world.h"

#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/ai_usage/data/ai_usage_text.h"

#include <QJsonArray>

namespace {

// With an empty model the key is left out altogether, which makes the host choose one. The
// temperature is a marker that tests look for in the body the engine receives.
QJsonObject chatRequest(const QString& text = QStringLiteral("Hello host"), const QString& model = {}) {
  QJsonObject r{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", text}}}}, {"temperature", 0.5}};
  if (!model.isEmpty()) r.insert("model", model);
  return r;
}

// Built as text because replies are compared character by character and key order counts:
// denyReason stands between choices and usage, and is absent when empty. The content is not
// escaped, so callers must pass text without quotes or backslashes.
QString refusalAnswer(const QString& content, const QString& denyReason = {}) {
  QString out = QStringLiteral(R"({"choices":[{"index":0,"message":{"role":"assistant","content":")") + content +
                QStringLiteral(R"("},"finish_reason":"stop"}])");
  if (!denyReason.isEmpty()) out += QStringLiteral(R"(,"denyReason":")") + denyReason + u'"';
  return out + QStringLiteral(R"(,"usage":{"prompt_tokens":0,"completion_tokens":0,"total_tokens":0}})");
}

// The answer expected at the end of a stream. Unlike a refusal it has no usage part.
QString assembled(const QString& content) {
  return QStringLiteral(R"({"choices":[{"index":0,"message":{"role":"assistant","content":")") + content +
         QStringLiteral(R"("},"finish_reason":"stop"}]})");
}

}  // namespace

// Every test starts with hosting on and empty engine logs, so counts of engine requests do not
// include those made while hosting started.
class AiHostServingTest : public AiHostWorld {
protected:
  void SetUp() override {
    AiHostWorld::SetUp();
    // A fatal failure here keeps the test body from running against a host that never started.
    ASSERT_TRUE(startHosting());
    ollama.clearLog();
    lmstudio.clearLog();
  }

  // Sends one request under a new id (c1, c2 and so on) and returns the replies gathered for it up
  // to the final one. The id in the payload is overwritten.
  QList<HostReply> ask(QJsonObject payload) {
    const QString id = QStringLiteral("c%1").arg(++m_next);
    payload.insert("correlationId", id);
    // Tests for the key, not for its text, so a case can pass an empty requester and have it reach
    // the host unchanged.
    if (!payload.contains("requesterUserId")) payload.insert("requesterUserId", "u1");
    aiHub->runRequest(payload);
    return aiHub->waitForFinal(id);
  }
  QList<AiUsageRecord> served() {
    QList<AiUsageRecord> out;
    for (const AiUsageRecord& r : AiUsageStore::instance().all())
      if (r.section == UsageJson::served) out << r;
    return out;
  }
  // A running total over all served records. Tests that ask more than once compare it before and
  // after.
  qint64 servedTokens() {
    qint64 sum = 0;
    for (const AiUsageRecord& r : served()) sum += r.sentTokens + r.receivedTokens;
    return sum;
  }
  int m_next = 0;
};

TEST_F(AiHostServingTest, WhatGetsNoReplyAtAll) {
  // Counting starts here, so calls the host made while starting are left out.
  const int before = aiHub->hub().invocations().size();
  // Four calls that leave no id to answer under: text that is not JSON, JSON that is not an
  // object, a request without correlationId, and no argument at all.
  aiHub->call("RunRequest", QJsonArray{QStringLiteral("not json")});
  aiHub->call("RunRequest", QJsonArray{QStringLiteral("[1,2]")});
  aiHub->call("RunRequest", QJsonArray{requestText({{"backend", "ollama"}, {"request", chatRequest()}})});
  aiHub->call("RunRequest", QJsonArray{});
  // A request after them is answered, and nothing came for the others.
  const QList<HostReply> last = ask({{"backend", "vllm"}});
  ASSERT_EQ(last.size(), 1);
  int replies = 0;
  const QList<HubInvocation> all = aiHub->hub().invocations();
  // Only chat replies and stream pieces count; the host may make other hub calls meanwhile. The
  // one reply expected is the refusal of the vllm request.
  for (qsizetype i = before; i < all.size(); ++i)
    if (all[i].target.startsWith("Chat") || all[i].target == "ResultChunk") ++replies;
  EXPECT_EQ(replies, 1);
}

// Another user's request may carry its id as a number, any number: the
// answer goes out under that number's text.
TEST_F(AiHostServingTest, AnIdThatIsANumberIsAnsweredUnderItsText) {
  // The last number is 2^63, one above the largest signed 64-bit integer. It and the huge values
  // are expected with an exponent and at most six significant digits, while 42 stays plain.
  const struct {
    double id;
    const char* text;
  } cases[] = {{42, "42"}, {1e300, "1e+300"}, {-1e300, "-1e+300"}, {9223372036854775808.0, "9.22337e+18"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Sent without ask(), which would replace the number with a text id.
    aiHub->runRequest({{"correlationId", c.id}, {"requesterUserId", "u1"}, {"backend", "vllm"}});
    EXPECT_EQ(aiHub->waitForFinal(QString::fromLatin1(c.text)).size(), 1);
  }
}

TEST_F(AiHostServingTest, BackendsModelsAndKeepAliveRules) {
  // The order matters: a request without a model is expected to reach the first one.
  ollama.setModels({"llama3.2:latest", "qwen2.5:7b"});
  // A null engine means that neither engine may get a chat request. An empty keepAlive means the
  // key is absent from the body, which is not the same as zero.
  const struct {
    const char* name;
    QJsonObject payload;
    QString reply;  // "ChatError: text" or "ChatComplete"
    const char* engine;
    QString model;
    std::optional<int> keepAlive;
  } cases[] = {
      {"no backend: Ollama, its first model", {{"request", chatRequest()}}, "ChatComplete", "ollama", "llama3.2:latest", {}},
      {"unknown kind is chat", {{"kind", "poem"}, {"request", chatRequest({}, "qwen2.5:7b")}}, "ChatComplete", "ollama", "qwen2.5:7b", {}},
      {"keepLoaded on Ollama", {{"keepLoaded", true}, {"request", chatRequest({}, "qwen2.5:7b")}}, "ChatComplete", "ollama", "qwen2.5:7b", -1},
      {"keepLoaded as text counts not", {{"keepLoaded", "true"}, {"request", chatRequest({}, "qwen2.5:7b")}}, "ChatComplete", "ollama", "qwen2.5:7b", {}},
      {"keepLoaded on LM Studio adds nothing", {{"backend", "lmstudio"}, {"keepLoaded", true}, {"request", chatRequest()}}, "ChatComplete", "lmstudio", "qwen2.5-7b-instruct", {}},
      {"vLLM is no engine here", {{"backend", "vllm"}, {"request", chatRequest()}}, "ChatError: backend_unavailable:vllm", nullptr, {}, {}},
      {"on-device models are no engine here", {{"backend", "edge"}, {"request", chatRequest()}}, "ChatError: backend_unavailable:edge", nullptr, {}, {}},
      {"an agent not installed here", {{"backend", "claude-cli"}, {"request", chatRequest()}}, "ChatError: login_required", nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that exactly one request can be expected below.
    ollama.clearLog();
    lmstudio.clearLog();
    const QList<HostReply> replies = ask(c.payload);
    ASSERT_EQ(replies.size(), 1) << c.name;
    // Errors are compared with their text; for a completed chat only the method is compared here.
    const QString got = replies[0].method == "ChatError" ? "ChatError: " + replies[0].text : replies[0].method;
    EXPECT_EQ(got, c.reply) << c.name;
    if (!c.engine) {
      EXPECT_TRUE(ollama.requestsTo("/v1/chat/completions").isEmpty() && lmstudio.requestsTo("/v1/chat/completions").isEmpty()) << c.name;
      continue;
    }
    FakeAiEngine& engine = QString(c.engine) == "ollama" ? ollama : lmstudio;
    const QList<EngineRequest> sent = engine.requestsTo("/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1) << c.name;
    const QJsonObject body = sent[0].json();
    EXPECT_EQ(body.value("model").toString(), c.model) << c.name;
    EXPECT_EQ(body.value("temperature").toDouble(), 0.5) << c.name;
    // toInt() gives 0 for a key that is not there, so contains() is asked first to keep the two
    // apart.
    EXPECT_EQ(body.contains("keep_alive") ? std::optional<int>(body.value("keep_alive").toInt()) : std::nullopt, c.keepAlive)
        << c.name;
  }

  // The model Ollama keeps warm is kept loaded without being asked.
  aiHub->call("KeepModelLoaded", QJsonArray{"ollama", "qwen2.5:7b", true, "u1"});
  // The next request must wait until the host has taken the model as active, otherwise it could go
  // out without keep_alive.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host().activeModelFor("ollama") == QStringLiteral("qwen2.5:7b"); }, 5000));
  // Cleared so that value(0) below is the chat request and not an earlier one.
  ollama.clearLog();
  // Nothing in this payload asks for keepLoaded, so the -1 checked next comes from the active
  // model alone.
  ASSERT_EQ(ask({{"request", chatRequest({}, "qwen2.5:7b")}}).size(), 1);
  EXPECT_EQ(ollama.requestsTo("/v1/chat/completions").value(0).json().value("keep_alive").toInt(), -1);

  // No model named and none installed.
  ollama.setModels({});
  EXPECT_EQ(ask({{"request", chatRequest()}}).value(0).text, "no_model_installed");
  // An engine that does not answer is expected to give the same text as one with an empty model
  // list.
  ollama.stop();
  EXPECT_EQ(ask({{"request", chatRequest()}}).value(0).text, "no_model_installed");
}

TEST_F(AiHostServingTest, OneShotAnswersGoOutAsReceivedAndFailuresAreReported) {
  // Parsing this and writing it out again would change it: Qt sorts object keys, and 30.0 and 1.50
  // would lose their zeros. Comparing the bytes therefore shows that the body is passed on
  // untouched.
  const QByteArray body = R"({"id":"x","choices":[{"message":{"content":"Hi  there"}}],"usage":{"prompt_tokens":12,"completion_tokens":30.0},"extra":[1.50]})";
  ollama.on("/v1/chat/completions", EngineReply::text(200, body));
  const QList<HostReply> ok = ask({{"request", chatRequest({}, "llama3.2:latest")}});
  ASSERT_EQ(ok.size(), 1);
  EXPECT_EQ(ok[0].method, "ChatComplete");
  EXPECT_EQ(ok[0].text.toUtf8(), body);
  // The booking may come after the reply, so it is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !served().isEmpty(); }, 5000));
  EXPECT_EQ(served().first().peerUserId, "u1");
  // 12 + 30 = 42; the count written as 30.0 has to be read as a number too.
  EXPECT_EQ(served().first().sentTokens + served().first().receivedTokens, 42);

  ollama.on("/v1/chat/completions", EngineReply::text(500, "boom"));
  const QList<HostReply> failed = ask({{"request", chatRequest({}, "llama3.2:latest")}});
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed[0].method, "ChatError");
  // The status reaches the requester but the engine's own text, boom, does not. The failure is
  // also recorded under ai_host.run.
  EXPECT_EQ(failed[0].text, "engine 500");
  ASSERT_FALSE(crashes->at("ai_host.run").isEmpty());
}

TEST_F(AiHostServingTest, StreamsRelayPiecesInOrderAndEndWithTheWholeAnswer) {
  // Each entry in lines is something the engine sends, and pieces are the chunks that must come
  // out. The last case packs three events into one entry and has no [DONE], so the end of the
  // stream has to finish the answer as well.
  const struct {
    const char* name;
    QList<QByteArray> lines;
    QStringList pieces;
  } cases[] = {
      {"pieces, usage, [DONE] with lines after",
       {": keep-alive comment", "event: message", FakeAiEngine::pieceLine("Hel"), "", FakeAiEngine::pieceLine("lo"),
        FakeAiEngine::usageLine(11, 2), "data: [DONE]", FakeAiEngine::pieceLine("ignored")},
       {"Hel", "lo"}},
      {"a broken chunk is skipped",
       {FakeAiEngine::pieceLine("a"), "data: {broken", FakeAiEngine::pieceLine("b"), "data: [DONE]"},
       {"a", "b"}},
      {"lines end at CR and CRLF too",
       {FakeAiEngine::pieceLine("x") + "\r" + FakeAiEngine::pieceLine("y") + "\r\n" + FakeAiEngine::pieceLine("z")},
       {"x", "y", "z"}},
  };
  for (const auto& c : cases) {
    ollama.on("/v1/chat/completions", EngineReply::stream(c.lines));
    // Records pile up over the cases, so each one is measured from its own starting total.
    const qint64 before = servedTokens();
    const QList<HostReply> replies = ask({{"stream", true}, {"request", chatRequest("0123456789", "llama3.2:latest")}});
    QStringList chunks;
    for (const HostReply& r : replies)
      if (r.method == "ResultChunk") chunks << r.text;
    EXPECT_EQ(chunks, c.pieces) << c.name;
    ASSERT_FALSE(replies.isEmpty()) << c.name;
    EXPECT_EQ(replies.last().method, "ChatComplete") << c.name;
    // The final reply repeats the pieces joined together: Hel and lo end as Hello.
    EXPECT_EQ(replies.last().text, assembled(c.pieces.join(QString()))) << c.name;
    // The log is not cleared between cases, so the newest request is the one to look at.
    const QJsonObject sent = ollama.requestsTo("/v1/chat/completions").last().json();
    EXPECT_TRUE(sent.value("stream").toBool()) << c.name;
    // A stream in this API reports token counts only when asked to, and the booking uses them when
    // they come.
    EXPECT_TRUE(sent.value("stream_options").toObject().value("include_usage").toBool()) << c.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return servedTokens() > before; }, 5000)) << c.name;
    // Counts the engine sent are booked as they are; without them the
    // estimate covers the grounded prompt and the answer.
    if (c.name == std::string("pieces, usage, [DONE] with lines after")) {
      // 11 prompt tokens and 2 answer tokens, as sent in the usage line.
      EXPECT_EQ(servedTokens() - before, 13) << c.name;
    }
  }

  ollama.on("/v1/chat/completions", EngineReply::text(503, "busy"));
  EXPECT_EQ(ask({{"stream", true}, {"request", chatRequest()}}).value(0).text, "engine 503");

  // Bytes that are not UTF-8 end the stream; what was sent stays sent.
  ollama.on("/v1/chat/completions", EngineReply::stream({FakeAiEngine::pieceLine("ok"), QByteArray("data: {\"x\":\"\xff\xfe\"}")}));
  const QList<HostReply> broken = ask({{"stream", true}, {"request", chatRequest({}, "llama3.2:latest")}});
  // One piece and one error. A chunk with broken JSON is skipped in the cases above, but the bytes
  // ff and fe can occur nowhere in UTF-8 and stop the stream.
  ASSERT_EQ(broken.size(), 2);
  EXPECT_EQ(broken[0].text, "ok");
  EXPECT_EQ(broken[1].method, "ChatError");
  EXPECT_EQ(broken[1].text, "the engine's answer is not valid UTF-8");
}

TEST_F(AiHostServingTest, StreamEstimatesWithoutGrounding) {
  // Set before the restart so that the app starts with it. Grounding text would lengthen the
  // prompt and change the estimate; the host is then made ready and started again.
  Preferences::instance().setBool("duv_grounding_enabled", false);
  restartApp();
  fitHost();
  ASSERT_TRUE(startHosting());
  // No usage line is sent, so the host has to estimate from the text lengths.
  ollama.on("/v1/chat/completions", EngineReply::stream({FakeAiEngine::pieceLine("abcd"), "data: [DONE]"}));
  ASSERT_EQ(ask({{"stream", true}, {"request", chatRequest("0123456789", "llama3.2:latest")}}).last().method, "ChatComplete");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !served().isEmpty(); }, 5000));
  // A prompt of 10 characters counts 3 tokens, an answer of 4 counts 1.
  EXPECT_EQ(served().last().sentTokens + served().last().receivedTokens, 4);
}

TEST_F(AiHostServingTest, RefusalsForLimitsSharesAndAMissingRequester) {
  backend.on("GET", "/AiUsage/limits",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"users", QJsonArray{QJsonObject{{"targetUserId", "u7"}, {"fiveHourTokenLimit", 10}}}}}}}));
  ASSERT_TRUE(runTask(AiLimitStore::instance().refresh()).has_value());
  // 5 + 5 = 10 tokens, exactly the limit loaded above, so reaching the limit is enough to be
  // refused.
  ASSERT_TRUE(runTask(AiUsageStore::instance().record(UsageJson::served, "m", "u7", 5, 5)));
  AiShareGrant grant;
  grant.id = "g1";
  grant.shareeUserId = "ann";
  grant.features = {AiFeature::language};
  // Written through a temporary store, so the host has to find the grant in the shared preferences
  // under u1.
  AiShareStore(Preferences::instance(), "u1").upsert(grant);
  // The image part in the content is what makes this request need more than the language feature.
  const QJsonObject withImage{
      {"model", "llama3.2:latest"},
      {"messages", QJsonArray{QJsonObject{{"role", "user"},
                                          {"content", QJsonArray{QJsonObject{{"type", "image_url"}, {"image_url", "x"}}}}}}}};

  // A refused chat arrives as ChatComplete with a normal-looking answer, a refused speech request
  // as ChatError with bare text. u7 has no grant either, yet gets the limit text, so the limit is
  // checked before the share.
  const struct {
    const char* name;
    QJsonObject payload;
    QString method;
    QString text;  // empty: the engine answers
  } cases[] = {
      {"no requester", {{"requesterUserId", ""}, {"request", chatRequest()}}, "ChatComplete", refusalAnswer("This AI is not shared with you.", "noGrant")},
      {"requester at the five-hour limit", {{"requesterUserId", "u7"}, {"request", chatRequest()}}, "ChatComplete", refusalAnswer("AI token limit reached for this 5-hour window.")},
      {"another user without a grant", {{"requesterUserId", "bob"}, {"request", chatRequest()}}, "ChatComplete", refusalAnswer("This AI is not shared with you.", "noGrant")},
      {"a grant for language, an image", {{"requesterUserId", "ann"}, {"request", withImage}}, "ChatComplete", refusalAnswer("That feature is not shared with you.", "featureNotAllowed")},
      {"a grant for language, text", {{"requesterUserId", "ann"}, {"request", chatRequest({}, "llama3.2:latest")}}, "ChatComplete", {}},
      {"speech without requester", {{"kind", "stt"}, {"requesterUserId", ""}, {"backend", "whisper"}}, "ChatError", "This AI is not shared with you."},
      {"speech on a language grant", {{"kind", "tts"}, {"requesterUserId", "ann"}, {"backend", "edge-tts"}, {"request", QJsonObject{{"text", "hi"}}}}, "ChatError", "That feature is not shared with you."},
      {"own speech without whisper-cli", {{"kind", "stt"}, {"backend", "whisper"}}, "ChatError", "engine_not_installed:whisper"},
  };
  for (const auto& c : cases) {
    ollama.clearLog();
    const QList<HostReply> replies = ask(c.payload);
    ASSERT_EQ(replies.size(), 1) << c.name;
    EXPECT_EQ(replies[0].method, c.method) << c.name;
    if (c.text.isEmpty()) {
      EXPECT_EQ(ollama.requestsTo("/v1/chat/completions").size(), 1) << c.name;
    } else {
      EXPECT_EQ(replies[0].text, c.text) << c.name;
      // A refusal must be decided before the engine is asked.
      EXPECT_TRUE(ollama.requestsTo("/v1/chat/completions").isEmpty()) << c.name;
    }
  }
}

TEST_F(AiHostServingTest, ACancelChangesNothingAndAReplyAfterStopIsDropped) {
  ollama.on("/v1/chat/completions", [](const EngineRequest&) {
    EngineReply r = EngineReply::stream({FakeAiEngine::pieceLine("slow"), "data: [DONE]"}, Millis(2000));
    return r;
  });
  aiHub->runRequest({{"correlationId", "k1"}, {"requesterUserId", "u1"}, {"request", chatRequest({}, "llama3.2:latest")}, {"stream", true}});
  // The cancel is sent only when the request is already at the engine, so it meets a chat in
  // progress.
  ASSERT_TRUE(ollama.waitForRequests("/v1/chat/completions", 1));
  aiHub->call("CancelChat", QJsonArray{"k1"});
  // Longer than the delay given to the stream. The chat still completes, which shows that the
  // cancel did not end it.
  advance(Millis(5000));
  const QList<HostReply> replies = aiHub->waitForFinal("k1");
  ASSERT_FALSE(replies.isEmpty());
  EXPECT_EQ(replies.last().method, "ChatComplete");

  EngineReply never;
  never.never = true;
  ollama.on("/v1/chat/completions", never);
  aiHub->runRequest({{"correlationId", "k2"}, {"requesterUserId", "u1"}, {"request", chatRequest({}, "llama3.2:latest")}});
  // Two, because the log still holds the request of k1.
  ASSERT_TRUE(ollama.waitForRequests("/v1/chat/completions", 2));
  ASSERT_TRUE(runTask(host().stop()));
  // Gives a late answer or a failure for k2 plenty of fake time to appear before the empty list is
  // checked.
  advance(Millis(125000), Millis(1000));
  EXPECT_TRUE(aiHub->repliesFor("k2").isEmpty());
}
