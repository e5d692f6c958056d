#pragma once

// The AI host's world: user "u1" signed in on the TLS fake backend with its
// AI host hub, an Ollama and an LM Studio on loopback ports the settings
// name, fake network links, and the host's platform layers replaced by
// fixed ones (host name "desk-test", a recording prompt, programs from a
// table, 32 GB of memory).

#include "support/ai_host_fakes.h"
#include "support/fake_ai_engine.h"
#include "support/fake_ai_host_hub.h"
#include "support/fake_network_links.h"
#include "support/test_world.h"

#include "core/app_root/account_session.h"
#include "features/ai_host/services/ai_host_service.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include <memory>

class AiHostWorld : public TestWorld {
protected:
  QJsonObject extraSettings() const override {
    return {{"aiHostOllamaPort", QString::number(ollama.port())}, {"aiHostLmStudioPort", QString::number(lmstudio.port())}};
  }

  void SetUp() override {
    TestWorld::SetUp();
    aiHub = std::make_unique<FakeAiHostHub>(backend);
    signIn(QStringLiteral("u1"));
    fitHost();
  }

  void TearDown() override {
    if (AccountSession::currentIfAny()) (void)runTask(host().stop(), Millis(10000));
  }

  // The current account's host with this world's layers.
  void fitHost(std::optional<qint64> ramMb = 32768) {
    AiHostService& h = host();
    h.setHostPlatform(std::make_unique<FixedHostPlatform>());
    h.setDesktopPrompt(std::make_unique<ScriptedDesktopPrompt>(prompts, [this] { return allow; }));
    h.setProgramLocator(std::make_unique<TableProgramLocator>(programs));
    h.setMemorySource(std::make_unique<FixedMemorySource>(ramMb));
    h.setWhisperFolders({});
  }

  static AiHostService& host() { return AiHostService::instance(); }

  // Moves the fake clock in steps, turning the event loop between them, so
  // hub answers keep up with the timers.
  void advance(Millis total, Millis step = Millis(250)) {
    for (Millis done{0}; done < total; done += step) {
      clock.advance(std::min(step, total - done));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
  }
  bool until(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }

  bool startHosting() {
    const int before = aiHub->registrations().size();
    if (!runTask(host().start(), Millis(15000))) return false;
    return aiHub->registrations().size() > before && host().status().value().connected;
  }

  static QString requestText(const QJsonObject& payload) {
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
  }

  FakeAiEngine ollama{FakeAiEngine::Flavour::ollama};
  FakeAiEngine lmstudio{FakeAiEngine::Flavour::lmstudio};
  FakeNetworkLinks links;
  std::unique_ptr<FakeAiHostHub> aiHub;
  std::shared_ptr<QList<PromptShown>> prompts = std::make_shared<QList<PromptShown>>();
  std::shared_ptr<QHash<QString, QString>> programs = std::make_shared<QHash<QString, QString>>();
  bool allow = false;
};
