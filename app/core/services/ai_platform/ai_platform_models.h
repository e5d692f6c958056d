#pragma once

// The records of the managed AI platform: a chat turn's result and the
// pieces of a streamed one, the AI selection and what may be chosen, plans,
// usage windows, node presence and the credit balance.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct AiPlatformChatResult {
  QString outcome;
  QString text;
  std::optional<QString> model;
  std::optional<QString> provider;
  std::optional<QString> error;  // a code or a message
  qint64 creditsCharged = 0;

  static AiPlatformChatResult fromJson(const QJsonObject& json);
  bool ok() const { return outcome == QStringLiteral("Success"); }
};

// A piece of reply text, or the turn's final result (always the last).
struct AiPlatformStreamChunk {
  QString delta;
  std::optional<AiPlatformChatResult> result;

  bool isResult() const { return result.has_value(); }
};

struct PriorityHop {
  QString source;
  QString providerId;
  QString modelId;
  std::optional<QString> accountId;

  QJsonObject toJson() const;
};

struct AiPlatformSelection {
  QString source = QStringLiteral("managed");  // or "byo"
  std::optional<QString> providerId;
  std::optional<QString> modelId;
  std::optional<QString> accountId;
  bool useDeviceControl = true;

  static AiPlatformSelection fromJson(const QJsonObject& json);
  QJsonObject toRequestBody() const;
};

// The hops of the AI order, the active one first.
struct AiSelectionDetail {
  QList<PriorityHop> hops;
  bool useDeviceControl = true;
};

QJsonObject buildSelectionRequestBody(const QList<PriorityHop>& hops, bool useDeviceControl);

struct AiSelectionEntry {
  QString source;
  QString providerId;
  QString providerName;
  QList<QString> models;
  std::optional<QString> accountId;

  static AiSelectionEntry fromJson(const QJsonObject& json);
};

struct AiLockedProvider {
  QString providerId;
  QString providerName;
  QString reason = QStringLiteral("needs_own_key");

  static AiLockedProvider fromJson(const QJsonObject& json);
};

struct AiSelectionAvailability {
  QList<AiSelectionEntry> managed;
  QList<AiSelectionEntry> byo;
  QList<AiSelectionEntry> local;
  QList<AiLockedProvider> locked;
  bool loaded = false;

  static AiSelectionAvailability fromJson(const QJsonObject& json);
  bool hasManaged() const { return !managed.isEmpty(); }
};

enum class AiModelIcon { autoPick, cloud, device };

// A row of the model picker and the group it sits in.
struct AiModelChoice {
  QString key;
  QString label;
  QString provider;
  bool enabled = true;
  bool selected = false;
  AiModelIcon icon = AiModelIcon::cloud;
  QString subtitle;
};

struct AiProviderGroup {
  QString id;
  QString title;
  QList<AiModelChoice> choices;
};

// Makes a row's key from its entry (none for a locked provider), provider id and model id.
using AiChoiceKeyBuilder =
    std::function<QString(const std::optional<AiSelectionEntry>& entry, const QString& providerId, const QString& modelId)>;

// One group per provider that offers models (managed, then own-key, then
// local), one row per model; locked providers last, as rows that cannot be
// chosen. With the cloud picked, no model row is marked.
QList<AiProviderGroup> buildAiProviderGroups(const AiSelectionAvailability& availability,
                                             const std::optional<QString>& selectedModelId, bool cloudSelected,
                                             const AiChoiceKeyBuilder& keyFor);

struct AiNodePresence {
  QString accountId;
  QString name;
  QString kind = QStringLiteral("local");
  QString state = QStringLiteral("offline");
  std::optional<QDateTime> lastSeenUtc;

  static QList<AiNodePresence> listFrom(const QJsonValue& value);
};

struct AiCredits;

struct AiPlatformCredits {
  qint64 allowanceCredits = 0;  // negative: unlimited
  qint64 allowanceUsed = 0;
  qint64 allowanceRemaining = 0;
  qint64 purchasedCredits = 0;
  qint64 totalAvailable = 0;

  static AiPlatformCredits fromJson(const QJsonObject& json);
  // The provider service's balance: an unlimited plan has nothing to count,
  // so its allowance left and total available are 0.
  static AiPlatformCredits fromLegacy(const AiCredits& legacy);
  // Test this before `totalAvailable`: an unlimited balance has 0 available.
  bool isUnlimited() const { return allowanceCredits < 0; }
};

struct AiUsageWindow {
  QString window;  // "5h", "7d", "30d"...
  qint64 credits = 0;
  qint64 requests = 0;
  std::optional<QDateTime> startUtc;
  std::optional<QDateTime> endUtc;
  qint64 allowanceCredits = 0;
  qint64 secondsRemaining = 0;
  QDateTime fetchedAt;

  static AiUsageWindow fromJson(const QJsonObject& json, const QDateTime& fetchedAt);
  // Seconds until the window resets, counted from `now`; never negative.
  qint64 timeRemainingSeconds(const QDateTime& now) const;
};

struct AiUsageWindows {
  QList<AiUsageWindow> windows;
  AiPlatformCredits balance;

  static AiUsageWindows fromJson(const QJsonObject& json, const QDateTime& fetchedAt);
  // The first window labelled exactly `label`.
  std::optional<AiUsageWindow> forWindow(const QString& label) const;
  // The first of "5h", "7d", "30d" whose capped allowance is spent.
  std::optional<AiUsageWindow> firstExhausted() const;
};

struct AiPlanPrice {
  QString currency = QStringLiteral("GBP");
  qint64 monthlyMinor = 0;
  qint64 yearlyMinor = 0;

  static AiPlanPrice fromJson(const QJsonObject& json);
};

struct AiPlanTier {
  QString key;
  QString audience = QStringLiteral("personal");
  QString name;
  qint64 aiMonthlyCredits = 0;
  QList<AiPlanPrice> prices;

  static AiPlanTier fromJson(const QJsonObject& json);
  // The GBP price, else the first; none without prices.
  std::optional<AiPlanPrice> priceFor() const;
  qint64 monthlyMinor() const;
  qint64 yearlyMinor() const;
  bool isFree() const { return monthlyMinor() < 1; }
};
