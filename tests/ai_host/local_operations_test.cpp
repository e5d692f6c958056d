// What this computer's own screens call: the serve switches with their
// readiness steps, the engine probe, the quick reads and the ports that
// have no implementation here yet.

#include "ai_host_world.h"

#include "core/local_ai/local_mcp_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/ai_provider_background_service.h"

class AiHostLocalOperationsTest : public AiHostWorld {};

TEST_F(AiHostLocalOperationsTest, TheChatSwitchWithOllamaDownIsStoredAndStillRegisters) {
  ASSERT_TRUE(startHosting());
  Preferences::instance().setBool("ai_host_serve_llm", false);
  ollama.stop();
  const int registrations = aiHub->registrations().size();
  ASSERT_TRUE(runTask(host().setServeLlm(true)));
  EXPECT_TRUE(AiHostService::serveLlmEnabled());
  EXPECT_EQ(aiHub->registrations().size(), registrations + 1);
  EXPECT_TRUE(ollama.requestsTo("/api/pull").isEmpty());
  EXPECT_FALSE(runTask(host().ensureLlmReady()).value_or(true));
  EXPECT_FALSE(host().status().value().busy.has_value());
}

TEST_F(AiHostLocalOperationsTest, TheChatSwitchPullsTheStarterModelIntoAnEmptyOllama) {
  ollama.setModels({});
  ollama.on("/api/pull", [this](const EngineRequest&) {
    ollama.setModels({"llama3.2:1b"});
    // The answer comes once the download is done, five seconds on.
    return EngineReply::stream({R"({"status":"success"})"}, Millis(5000));
  });
  std::optional<bool> ready;
  fireAndForget(
      [](std::optional<bool>* out) -> QCoro::Task<> { *out = co_await AiHostService::instance().ensureLlmReady(); }(&ready),
      "test");
  ASSERT_TRUE(ollama.waitForRequests("/api/pull", 1));
  EXPECT_EQ(ollama.requestsTo("/api/pull").first().json(), (QJsonObject{{"name", "llama3.2:1b"}, {"stream", false}}));
  EXPECT_EQ(host().status().value().busy, QStringLiteral("Downloading llama3.2:1b…"));
  advance(Millis(4000));
  EXPECT_FALSE(ready.has_value());
  EXPECT_EQ(host().status().value().busy, QStringLiteral("Downloading llama3.2:1b…"));
  ASSERT_TRUE(until([&] {
    advance(Millis(500));
    return ready.has_value();
  }));
  EXPECT_TRUE(*ready);
  EXPECT_FALSE(host().status().value().busy.has_value());
}

TEST_F(AiHostLocalOperationsTest, ProbingKeepsEnginesThatStoppedAnswering) {
  ASSERT_TRUE(startHosting());
  ASSERT_EQ(host().status().value().backends.mid(0, 2), (QStringList{"ollama", "lmstudio"}));
  ollama.stop();
  lmstudio.setModels({"only-one"});
  const QSet<QString> answered = runTask(host().probeLocalEngines()).value_or(QSet<QString>{"none"});
  EXPECT_EQ(answered, (QSet<QString>{"lmstudio"}));
  EXPECT_TRUE(host().status().value().backends.contains("ollama"));
  EXPECT_EQ(host().status().value().modelsByBackend.value("lmstudio"), (QStringList{"only-one"}));
  EXPECT_EQ(host().status().value().modelsByBackend.value("ollama"), (QStringList{"llama3.2:latest", "qwen2.5:7b"}));

  // Installed engines: those the detection finds that do not run.
  host().extensions().detectInstalledEngines = [](QSet<QString> running) -> QCoro::Task<QSet<QString>> {
    QSet<QString> found{"vllm", "lmstudio"};
    for (const QString& r : running) found.remove(r);
    co_return found;
  };
  EXPECT_EQ(runTask(host().detectInstalledEngines()).value_or(QSet<QString>{}), (QSet<QString>{"vllm"}));
  EXPECT_EQ(host().status().value().installedEngines, (QSet<QString>{"vllm"}));
}

TEST_F(AiHostLocalOperationsTest, QuickReadsAndSwitches) {
  EXPECT_EQ(AiHostService::currentDeviceId(), "") << "before the first registration";
  ASSERT_TRUE(startHosting());
  EXPECT_TRUE(AiHostService::currentDeviceId().startsWith("DESK-"));
  EXPECT_EQ(host().localHostName(), "desk-test");

  EXPECT_TRUE(AiHostService::serveLlmEnabled());
  EXPECT_FALSE(AiHostService::serveSttEnabled());
  EXPECT_FALSE(AiHostService::serveTtsEnabled());
  EXPECT_FALSE(AiHostService::serveMcpEnabled());

  ASSERT_TRUE(runTask(AiProviderBackgroundService::setEnabled(true)));
  EXPECT_TRUE(runTask(AiProviderBackgroundService::isEnabled()).value_or(false));
  ASSERT_TRUE(runTask(host().setEnabled(false), Millis(10000)));
  EXPECT_FALSE(host().holdsConnection());
  EXPECT_FALSE(Preferences::instance().getBool("ai_host_enabled").value_or(true));
}

TEST_F(AiHostLocalOperationsTest, TheMcpSwitchOffStopsTheServerWhileHostingIsOff) {
  Preferences::instance().setBool(LocalMcpService::activePreference, true);
  ASSERT_TRUE(runTask(host().setServeMcp(false)));
  EXPECT_FALSE(LocalMcpService::isActive());
  EXPECT_FALSE(LocalMcpService::status().value().running);
  EXPECT_EQ(Preferences::instance().getBool("ai_host_serve_mcp"), std::optional<bool>(false));
}

TEST_F(AiHostLocalOperationsTest, SpeechSwitchesWithoutTheirProgramsNeedAnInstall) {
  ASSERT_TRUE(runTask(host().setServeStt(true)));
  ASSERT_TRUE(runTask(host().setServeTts(true)));
  EXPECT_TRUE(AiHostService::serveSttEnabled());
  const auto jobs = host().jobs().value();
  ASSERT_TRUE(jobs.contains("whisper"));
  EXPECT_EQ(jobs.value("whisper").stage, "needs_install");
  EXPECT_TRUE(jobs.value("whisper").detail.startsWith("whisper.cpp not found."));
  EXPECT_EQ(jobs.value("edge-tts").stage, "needs_install");

  // The cancel of a vLLM install always ends as cancelled.
  ASSERT_TRUE(runTask(host().cancelVllmInstall()));
  EXPECT_EQ(host().jobs().value().value("vllm").stage, "cancelled");
  EXPECT_EQ(host().jobs().value().value("vllm").detail, "Install cancelled and rolled back.");
  // Signing an agent in without its program: an error, never a success.
  ASSERT_TRUE(runTask(host().loginCliLocal("claude-cli")));
  EXPECT_EQ(host().jobs().value().value("claude-cli").stage, "error");
}
