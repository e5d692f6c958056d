#pragma once

// The records of the user's AI provider service: the configuration, the
// fallback chain, the catalogue, tests, shared AIs, credits and packs, the
// use of the user's own keys and the providers' health.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Provider keys never come back: only whether one is stored and its masked form.
struct AiProviderConfig {
  QString provider = QStringLiteral("halvix");
  QString providerName;
  QString baseUrl;
  QString model;
  bool hasApiKey = false;
  QString apiKeyMasked;
  bool useDeviceControl = true;
  bool managed = false;
  // The computer that runs a local engine; empty: any of the user's.
  QString hostDeviceId;
  QString backend;
  bool keepModelLoaded = false;
  QString sharedProviderId;

  static AiProviderConfig fromJson(const QJsonObject& json);
};

struct AiChainHop {
  QString provider = QStringLiteral("halvix");
  std::optional<QString> baseUrl;
  std::optional<QString> model;
  std::optional<QString> hostDeviceId;
  std::optional<QString> backend;
  std::optional<QString> sharedProviderId;
  bool hasApiKey = false;  // read only: the key itself stays on the server
  bool keepModelLoaded = false;

  static AiChainHop fromJson(const QJsonObject& json);
  // A hop with a stored key is written with a marker in place of the key.
  QJsonObject toJson() const;
  static constexpr const char* storedKeyMarker = "__set__";
};

struct AiChain {
  QList<AiChainHop> chain;
  // When set, the managed provider is not tried after the chain.
  bool disableManagedFallback = false;
};

struct AiProviderInfo {
  QString id;
  QString displayName;
  QString kind = QStringLiteral("openai");
  bool managed = false;
  bool requiresApiKey = true;
  bool requiresBaseUrl = false;
  QString defaultBaseUrl;
  QString defaultModel;
  QStringList suggestedModels;
  QString hint;

  // Throws ApiException when "suggestedModels" is there but not a list.
  static AiProviderInfo fromJson(const QJsonObject& json);
};

struct AiTestResult {
  bool ok = false;
  QString text;  // the model's sample reply, or the error
};

struct SharedProvider {
  QString id;
  QString ownerName;
  QString kind = QStringLiteral("byo");
  QString providerName;
  QString model;
  QString displayName;
  bool online = false;

  static SharedProvider fromJson(const QJsonObject& json);
};

struct AiCredits {
  QString planKey = QStringLiteral("free");
  qint64 monthlyTotal = 0;  // negative: unlimited
  qint64 monthlyUsed = 0;
  qint64 monthlyRemaining = 0;
  qint64 purchased = 0;
  qint64 totalRemaining = 0;
  qint64 tokensPerCredit = 100;

  static AiCredits fromJson(const QJsonObject& json);
};

struct AiCreditPack {
  QString id;
  QString name;
  qint64 credits = 0;
  qint64 gbpMinor = 0;
  qint64 usdMinor = 0;
  qint64 eurMinor = 0;
  bool highlighted = false;

  static AiCreditPack fromJson(const QJsonObject& json);
  // "£4.99" for 499.
  QString gbpLabel() const;
  qint64 priceMinorFor(const QString& currency) const;
};

struct AiPackPurchaseResult {
  bool paid = false;
  qint64 credits = 0;
  qint64 walletBalanceMinor = 0;
  QString currency;
  std::optional<QString> reason;  // "insufficient_funds" or "error"
  std::optional<QString> message;

  bool insufficientFunds() const { return reason == QStringLiteral("insufficient_funds"); }
};

struct AiByoUsageItem {
  QString provider;  // lower case
  qint64 promptTokens = 0;
  qint64 completionTokens = 0;
  qint64 totalTokens = 0;
  qint64 chatRoomCount = 0;

  static AiByoUsageItem fromJson(const QJsonObject& json);
};

struct AiByoUsage {
  QList<AiByoUsageItem> items;

  static AiByoUsage fromJson(const QJsonObject& json);
  std::optional<AiByoUsageItem> forProvider(const QString& provider) const;
};

struct ProviderHealthState {
  QString provider;
  bool healthy = true;
  qint64 consecutiveFailures = 0;
  std::optional<QDateTime> openUntil;  // UTC; not tried before then

  static ProviderHealthState fromJson(const QJsonObject& json);
};

struct AiProviderHealth {
  QList<ProviderHealthState> providers;

  static AiProviderHealth fromJson(const QJsonObject& json);
  QList<ProviderHealthState> coolingDown() const;
};
