// The provider form (selection, its rows, the model picker) and the two
// tests: the server test's body and outcomes, and the direct test over a
// scripted channel that is disposed on every path.

#include "ai_settings_world.h"

namespace {

class AiSettingsFormTest : public AiSettingsWorld {};

// The id doubles as the display name, and the defaults describe an unmanaged provider that needs a
// key but no base URL, so a case spells out only where it differs.
AiProviderInfo entry(const char* id, const char* kind = "openai", bool managed = false, bool needsKey = true,
                     bool needsUrl = false) {
  AiProviderInfo p;
  p.id = QString::fromLatin1(id);
  p.displayName = p.id;
  p.kind = QString::fromLatin1(kind);
  p.managed = managed;
  p.requiresApiKey = needsKey;
  p.requiresBaseUrl = needsUrl;
  return p;
}

// The functions under test are static and work on the provider info alone, so this test opens no
// page and uses no fixture.
TEST(AiSettingsForm, RowsPerKindOfProvider) {
  struct Case {
    AiProviderInfo info;
    bool apiKey, baseUrl, computers, picker;
  } cases[] = {
      {entry("halvix", "openai", true, false), false, false, false, false},
      {entry("openai"), true, false, false, true},
      // Kind "anthropic" takes a key even when the catalogue says it needs none.
      {entry("claude-x", "anthropic", false, false), true, false, false, true},
      {entry("custom", "openai", false, false), false, true, false, true},
      {entry("ollama", "openai", false, false), false, true, false, true},
      {entry("endpoint", "openai", false, false, true), false, true, false, true},
      {entry("local", "openai", false, false), false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info.id.toStdString());
    const AiProviderFormRows rows = AiProviderScreenState::rowsFor(c.info);
    EXPECT_EQ(rows.apiKey, c.apiKey);
    EXPECT_EQ(rows.baseUrl, c.baseUrl);
    EXPECT_EQ(rows.computers, c.computers);
    EXPECT_EQ(rows.modelPicker, c.picker);
    // The bring-your-own-key check must agree with the API key row for each provider, otherwise
    // the page could ask for a key in one place and ignore it in another.
    EXPECT_EQ(AiProviderScreenState::isByoKeyProvider(c.info), c.apiKey);
  }
  AiProviderInfo p = entry("openai");
  p.suggestedModels = {"a", "b", "a"};
  // The repeated "a" is dropped, and the current model is trimmed and put after the suggestions,
  // so " c " becomes a third option.
  EXPECT_EQ(AiProviderScreenState::modelOptions(p, " c "), QStringList({"a", "b", "c"}));
  // A current model that is already suggested adds no second entry.
  EXPECT_EQ(AiProviderScreenState::modelOptions(p, "b"), QStringList({"a", "b"}));
  // Without suggestions and with an empty model the list is empty, rather than holding one blank
  // option.
  EXPECT_TRUE(AiProviderScreenState::modelOptions(entry("x"), "").isEmpty());
}

TEST_F(AiSettingsFormTest, SelectingAnotherProviderAndBack) {
  open();
  state->setApiKeyText(QStringLiteral("sk-typed"));
  // This run only produces a message, so that the selection below has something to clear.
  run(state->test());
  ASSERT_TRUE(state->testMessage());
  state->onSelect(state->catalog().last());  // grok
  EXPECT_EQ(state->baseUrlText(), "https://api.x.ai/v1");
  EXPECT_EQ(state->modelText(), "grok-4.3");
  // The key typed for the first provider must not carry over to the next one, and the old test
  // result no longer applies.
  EXPECT_TRUE(state->apiKeyText().isEmpty());
  EXPECT_FALSE(state->testMessage());
  state->setApiKeyText(QStringLiteral("sk-2"));
  state->onSelect(state->catalog().at(1));  // the saved one
  // Going back refills the saved URL and model, while the key field keeps what was typed last.
  EXPECT_EQ(state->baseUrlText(), "https://api.openai.com/v1");
  EXPECT_EQ(state->modelText(), "gpt-4o");
  EXPECT_EQ(state->apiKeyText(), "sk-2");
}

TEST_F(AiSettingsFormTest, TheServerTestSendsTheFormAndShowsItsOutcome) {
  open();
  run(state->test());
  std::optional<RecordedRequest> first = backend.waitForRequest("/AiProvider/test");
  ASSERT_TRUE(first);
  EXPECT_EQ(keysInOrder(*first), QStringList({"provider", "baseUrl", "model"}));  // no apiKey with an empty field
  EXPECT_EQ(state->testMessage(), "It works! The AI replied: “Hi”");
  EXPECT_EQ(state->testOk(), true);

  // Here the request itself succeeds and the body reports the refusal, so the provider's own error
  // text is shown. When the request fails, as in the next step, the fixed text takes its place.
  backend.on("POST", "/AiProvider/test", ok(QJsonObject{{"ok", false}, {"error", "Invalid model"}}));
  run(state->test());
  EXPECT_EQ(state->testMessage(), "Invalid model");
  backend.on("POST", "/AiProvider/test", failure());
  run(state->test());
  EXPECT_EQ(state->testMessage(), "Connection failed.");
  EXPECT_EQ(state->testOk(), false);
  // The busy flag has to drop after a failed request too.
  EXPECT_FALSE(state->testing());

  // "local": the chosen model, host and engine; the cloud model field is left alone.
  backend.on("POST", "/AiProvider/test", ok(QJsonObject{{"ok", true}, {"sample", "Hi"}}));
  state->onSelect(entry("local", "openai", false, false));
  // The cloud model differs from the engine's model on purpose: finding "phi3" in the request
  // proves which of the two was sent.
  state->setModelText(QStringLiteral("gpt-4o"));
  state->selectEngine(QStringLiteral("pc-1"), QStringLiteral("ollama"));
  state->selectModel(QStringLiteral("phi3"));
  run(state->test());
  // The earlier runs posted to the same route, so only the last request belongs to this step.
  const RecordedRequest local = sent("POST", "/AiProvider/test").last();
  EXPECT_EQ(keysInOrder(local), QStringList({"provider", "model", "hostDeviceId", "backend"}));
  EXPECT_EQ(local.json().value("model").toString(), "phi3");
}

// A channel that answers as told and counts its disposal.
class ScriptedChannel final : public AiDirectTestChannel {
public:
  // The script is shared by the test and its channels. It outlives each channel, so the test can
  // change the answers between runs and still read the disposal count afterwards.
  struct Script {
    bool opens = true;
    bool slow = false;  // the reply comes a second later
    // An empty optional stands for a chat that brought no reply at all.
    std::optional<QString> reply;
    int disposed = 0;
    QString backend;
    QJsonObject request;
  };
  explicit ScriptedChannel(std::shared_ptr<Script> s) : m_s(std::move(s)) {}
  QCoro::Task<bool> connectToHost() override {
    const bool opens = m_s->opens;
    co_return opens;
  }
  QCoro::Task<std::optional<QString>> chat(QString backend, QJsonObject request) override {
    // The arguments are recorded before the wait, so they can be read even while a slow reply is
    // pending.
    m_s->backend = backend;
    m_s->request = request;
    if (m_s->slow) co_await delay(Millis(1000));
    // The reply is read after the wait, so the script's value at that moment counts.
    std::optional<QString> reply = m_s->reply;
    co_return reply;
  }
  QCoro::Task<> dispose() override {
    ++m_s->disposed;
    co_return;
  }

private:
  std::shared_ptr<Script> m_s;
};

TEST_F(AiSettingsFormTest, TheDirectTestReadsTheReplyAndAlwaysClosesItsChannel) {
  auto script = std::make_shared<ScriptedChannel::Script>();
  QStringList targets;
  // The factory notes which computer was asked for and hands out a new channel over the same
  // script.
  directChannel = [&](const QString& id) -> std::unique_ptr<AiDirectTestChannel> {
    targets << id;
    return std::make_unique<ScriptedChannel>(script);
  };
  open();
  struct Case {
    bool opens;
    std::optional<QString> reply;
    // The text shown is the first choice's message content when the reply is such JSON, and the
    // raw reply when it is plain text. Null content counts as no reply.
    const char* shown;
  } cases[] = {
      {true, R"({"choices":[{"message":{"content":"DIRECT-OK here"}}]})", "Direct WebRTC ✓ — \"DIRECT-OK here\""},
      {true, QStringLiteral("plain words"), "Direct WebRTC ✓ — \"plain words\""},
      {true, R"({"choices":[{"message":{"content":null}}]})", "Connected, but no reply (would use relay)."},
      {true, std::nullopt, "Connected, but no reply (would use relay)."},
      {false, std::nullopt, "Direct connect failed — chat would use the relay."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    script->opens = c.opens;
    script->reply = c.reply;
    // Emptying the list lets the comparison below cover exactly one run, its opening message
    // included.
    snacks.clear();
    run(state->testDirect());
    EXPECT_EQ(snacks, QStringList({"Connecting directly to your computer (WebRTC)…", QString::fromUtf8(c.shown)}));
    // Each run must dispose exactly once, the failed connection included: the count is 1 after the
    // first case and 5 after the fifth. A second disposal would fail here as well.
    EXPECT_EQ(script->disposed, ++n);
    EXPECT_FALSE(state->testingDirect());
  }
  // No engine was selected in this test, so these are the page's own defaults.
  EXPECT_EQ(targets.first(), "pc-1");
  EXPECT_EQ(script->backend, "ollama");
  // A computer without engines: the agent engine is asked.
  setHosts(QJsonArray{host("pc-9", "Bare", "linux", QJsonArray{})});
  run(state->reloadHosts());
  script->opens = true;
  script->reply = QStringLiteral("ok");
  run(state->testDirect());
  EXPECT_EQ(targets.last(), "pc-9");
  EXPECT_EQ(script->backend, "claude-cli");
  // The run above disposed one more channel, and the count must follow for the check after
  // closing.
  ++n;
  EXPECT_EQ(script->request.value("messages").toArray().at(0).toObject().value("content").toString(),
            "Reply in 4 words and include DIRECT-OK.");

  // Closed while the test runs: nothing shown, the channel still closed.
  script->opens = true;
  script->reply = QStringLiteral("late");
  script->slow = true;
  snacks.clear();
  // The task is kept rather than run to its end, because the page has to close while the chat is
  // still waiting.
  QCoro::Task<> running = state->testDirect();
  close();
  EXPECT_EQ(script->disposed, n + 1);  // closed with the page, before any reply
  // The second passes and wakes the chat with its late reply. The task must then finish instead of
  // hanging, and the reply must not be shown.
  clock.advance(Millis(1000));
  ASSERT_TRUE(runTask(std::move(running)));
  EXPECT_EQ(snacks, QStringList({"Connecting directly to your computer (WebRTC)…"}));
}

}  // namespace
