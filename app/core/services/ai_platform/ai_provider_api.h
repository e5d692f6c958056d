#pragma once

// The client of the backend's per-user AI provider service ("/AiProvider/"):
// the configuration and fallback chain, the catalogue, a test of a setup,
// sharing, credits and packs, own-key usage and the providers' health. Each
// operation is one exchange through the REST client, whose failures reach
// the caller unless said otherwise. Nothing is kept between calls.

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
  static QCoro::Task<bool> saveConfig(QString provider, bool useDeviceControl, AiProviderConfigChange change = {});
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
