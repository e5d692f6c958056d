#pragma once

// The user's AI provider configuration as the backend keeps it, and the
// routing choices that follow from it.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct AiProviderConfig {
  QString provider = QStringLiteral("halvix");
  bool managed = false;
  bool hasApiKey = false;
  // The computer that hosts a local provider; empty: any of the user's.
  QString hostDeviceId;
};

class AiProviderApi {
public:
  // GET "/AiProvider/config". Failures of the request are passed on.
  static QCoro::Task<AiProviderConfig> getConfig();
};

class AiChatRouting {
public:
  // The preference naming this computer's AI host id.
  static constexpr const char* hostIdPreference = "ai_host_device_id";

  // True only when the provider is "local" and hosted here (or anywhere);
  // false otherwise and on any failure.
  static QCoro::Task<bool> prefersLocal();
  static bool prefersLocal(const AiProviderConfig& config, const QString& thisHostId);
  // A conversation for a directly reachable peer on the local network. No
  // such peer is looked for in this build, so there is never an answer.
  static QCoro::Task<std::optional<QString>> tryDirectMeshChat(QString question);
};
