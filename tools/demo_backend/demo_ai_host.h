#pragma once

#include "support/fake_ai_engine.h"
#include "support/fake_ai_host_hub.h"
#include "support/fake_backend.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// The AI host hub and a local engine with two models for this computer to
// host: the demo user has hosting on, so the client registers at sign-in.
// The settings name the engine's loopback port; LM Studio's points at a
// port where nothing answers.
struct DemoAiHost {
  explicit DemoAiHost(FakeBackend& backend);
  FakeAiHostHub hub;
  FakeAiEngine engine;
  quint16 closedPort = 0;
  // Demo Claude Code and Codex programs that answer every chat, put in the
  // client's program search by the settings.
  QTemporaryDir agents;
  void addSettings(QJsonObject& settings, const QString& demoUserId) const;
  // The host's job reports reach the account's devices on the AI chat hub,
  // as the server carries them; a device that opens it sees a download.
  void forwardJobsTo(FakeHub* chatHub);
};

std::unique_ptr<DemoAiHost> addDemoAiHost(FakeBackend& backend);
