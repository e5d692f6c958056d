#pragma once

// The records of the managed AI platform: a chat turn's result and the
// pieces of a streamed one, the AI selection and what may be chosen, plans,
// usage windows, node presence and the credit balance.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "core/services/ai_platform/ai_provider_groups.h"
#include "core/services/ai_platform/ai_selection_records.h"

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

class AppLocalizations;

struct AiNodePresence {
  QString accountId;
  QString name;
  QString kind = QStringLiteral("local");
  QString state = QStringLiteral("offline");
  std::optional<QDateTime> lastSeenUtc;

  static AiNodePresence fromJson(const QJsonObject& json);
  // The maps of a JSON list, in order; anything else gives none.
  static QList<AiNodePresence> listFrom(const QJsonValue& value);
  bool isHub() const { return kind == u"hub"; }
  bool online() const { return state == u"online"; }
  // Can answer as the local AI now: online, warming, reconnecting or busy.
  bool live() const;
  QString localizedStateLabel(const AppLocalizations& t) const;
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
