#pragma once

// The client of the backend's per-user AI provider service ("/AiProvider/"):
// the configuration and fallback chain, the catalogue, a test of a setup,
// sharing, credits and packs, own-key usage and the providers' health, the
// user's AI hosts and the jobs relayed to them, the voice profile, the
// Hugging Face token and hub device tokens. Each operation is one exchange
// through the REST client, whose failures reach the caller unless said
// otherwise. Only the host listing keeps anything between calls (the
// account's last hosts, see AiHostCache).

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_host_models.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The optional parts of a configuration to save; unset ones are left out.
struct AiProviderConfigChange {
  std::optional<QString> baseUrl;
  std::optional<QString> model;
  // Goes out in the request body only; never reported, logged or kept.
  std::optional<QString> apiKey;
  std::optional<QString> hostDeviceId;
  std::optional<QString> backend;
  std::optional<bool> keepModelLoaded;
  std::optional<QString> sharedProviderId;
};

struct AiProviderTestRequest {
  std::optional<QString> model;
  QString provider;
  std::optional<QString> apiKey;
  std::optional<QString> backend;
  std::optional<QString> baseUrl;
  std::optional<QString> hostDeviceId;
  QString prompt;
  bool withSkills = false;
};

class AiProviderApi {
public:
  static QCoro::Task<AiProviderConfig> getConfig();
  // True when the backend took it. On a refusal the exception carries the
  // status and code, and its message never the key.
  static QCoro::Task<bool> saveConfig(QString provider, bool useDeviceControl,
                                      AiProviderConfigChange change = AiProviderConfigChange());
  // Throws ApiException when "chain" is not a list.
  static QCoro::Task<AiChain> getChain();
  static QCoro::Task<bool> saveChain(AiChain chain);
  // Throws ApiException when an entry's "suggestedModels" is not a list.
  static QCoro::Task<QList<AiProviderInfo>> catalog();
  // The one call with the longer budget: the backend may bridge it to the
  // user's own computer.
  static QCoro::Task<AiTestResult> test(AiProviderTestRequest request);
  static QCoro::Task<QList<SharedProvider>> sharedWithMe();
  // The share's id, empty when the answer names none.
  static QCoro::Task<QString> share(QStringList emails);

  static QCoro::Task<AiCredits> getCredits();
  static QCoro::Task<QList<AiCreditPack>> getPacks();
  // `idempotencyKey` names one purchase intent: the caller keeps it for
  // every retry of that intent (see AiPackPurchase). A refusal of the REST
  // client becomes an unpaid result; other failures are thrown.
  static QCoro::Task<AiPackPurchaseResult> purchasePack(QString currency, QString idempotencyKey, QString packId);
  static QCoro::Task<AiByoUsage> getByoUsage();
  // Never throws: any failure is an empty list.
  static QCoro::Task<AiProviderHealth> getProviderHealth();

  // The user's AI hosts. Never throws: waits at most `hostsLimit` in all,
  // trying again after an attempt that got no answer in its own budget; a
  // failure is reported once at "AiProviderApi.hosts" and answers the
  // account's hosts of the last listing that succeeded.
  static constexpr Millis hostsLimit{20000};
  static QCoro::Task<QList<AiHost>> hosts();
  // Jobs the backend relays to a host: true when it took the job. A host id
  // is one path segment; an empty one, "." or ".." sends nothing and throws
  // ApiException like a refusal does.
  static QCoro::Task<bool> installBackend(QString hostId, QString backend);
  // Always for the agent engine "claude-cli".
  static QCoro::Task<bool> loginBackend(QString hostId);
  // "model" only when not empty.
  static QCoro::Task<bool> installAndRun(QString hostId, QString backend, QString model);
  static QCoro::Task<bool> pullModel(QString hostId, QString backend, QString model);
  static QCoro::Task<bool> deleteModel(QString hostId, QString backend, QString model);
  static QCoro::Task<bool> keepLoaded(QString hostId, QString backend, QString model, bool enabled);
  static QCoro::Task<bool> installSttLanguage(QString hostId, QString language);
  // Throws ApiException when the list is present but not a list.
  static QCoro::Task<QStringList> sttLanguages(QString hostId);
  static QCoro::Task<QStringList> voices(QString hostId);

  static QCoro::Task<VoiceProfile> getVoiceProfile();
  // The host ids only when not empty.
  static QCoro::Task<bool> saveVoiceProfile(VoiceProfile profile);
  // The answer's token is for the call that needs it: never kept or shown.
  static QCoro::Task<HfTokenInfo> getHfToken();
  static QCoro::Task<bool> setHfToken(QString token);
  // The product's token for a user without one; empty on any failure.
  static QCoro::Task<QString> getDefaultHfToken();
  // Not a list: none.
  static QCoro::Task<QList<HubDeviceTokenInfo>> listHubDeviceTokens(QString hostId);
  // The new token replaces the hub's current one. It is handed back once
  // and stored nowhere.
  static QCoro::Task<HubDeviceTokenMint> mintHubDeviceToken(QString hostId, QString deviceName);
  static QCoro::Task<bool> revokeHubDeviceToken(QString hostId);
};

// One purchase intent of one pack. Its key stays the same for every retry
// after an answer that leaves the outcome open (no answer, a timeout: the
// wallet may have been charged), so the backend charges the intent once; a
// paid or refused answer settles it, and only a new intent gets a new key.
class AiPackPurchase {
public:
  AiPackPurchase(QString packId, QString currency);
  QString key() const { return m_key; }
  bool isSettled() const { return m_settled; }
  // Sends (or sends again) this intent's purchase.
  QCoro::Task<AiPackPurchaseResult> send();

private:
  QString m_packId;
  QString m_currency;
  QString m_key;
  bool m_settled = false;
};
