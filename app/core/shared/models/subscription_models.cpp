/*
 * Reads the subscription state and the quotes for a plan change, a renewal and a cancellation from
 * JSON. The fromJson() functions name a key per field; raw() finds the value and a typed reader
 * converts it. Nothing here reports an error: a missing or unreadable value ends as zero, false,
 * an empty optional, an empty list or the fallback text, so callers cannot tell a missing number
 * from a real 0.
 */
#include "core/shared/models/subscription_models.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace SubscriptionJson {

// Tries the key as given, then with its first letter in upper case, then in lower case: "planKey"
// also finds "PlanKey". The exact spelling wins if both are there. The rest of the key must match
// in case.
std::optional<QJsonValue> raw(const QJsonObject& json, const QString& key) {
  // Asks contains() and not the value, so a key that holds null counts as found.
  if (json.contains(key)) return json.value(key);
  if (key.isEmpty()) return std::nullopt;
  const QString upper = key.left(1).toUpper() + key.mid(1);
  if (json.contains(upper)) return json.value(upper);
  const QString lower = key.left(1).toLower() + key.mid(1);
  if (json.contains(lower)) return json.value(lower);
  return std::nullopt;
}

namespace {
QString subscriptionTextOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Whole numbers print without a fraction or exponent, 12.0 as "12", which lets boolean()
      // recognise the number 1. The limit lies just below 2^53, up to which a double holds whole
      // numbers exactly.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
      // 17 significant digits are enough to read the same double back.
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Null:
      return QStringLiteral("null");
    default:
      return v.toVariant().toString();
  }
}
}  // namespace

// Numbers lose their fraction towards zero, 12.9 to 12 and -12.9 to -12. Other values go through
// their text, so " 42 " gives 42, while "12.5" and true give 0.
qint64 integer(const QJsonObject& json, const QString& key) {
  const std::optional<QJsonValue> v = raw(json, key);
  if (!v) return 0;
  if (v->isDouble()) {
    const double d = v->toDouble();
    // NaN compares false with both limits below and would otherwise reach the cast. Casting NaN or
    // a number outside the range of qint64 is undefined behaviour, so these checks must stay ahead
    // of it.
    if (std::isnan(d)) return 0;
    // 2^63 is the first double above every qint64.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  bool ok = false;
  const qint64 n = subscriptionTextOf(*v).trimmed().toLongLong(&ok);
  // A text too large for qint64 fails to parse and gives 0, whereas a number that large is held at
  // the limit.
  return ok ? n : 0;
}

std::optional<QDateTime> dateTime(const QJsonObject& json, const QString& key) {
  const std::optional<QJsonValue> v = raw(json, key);
  // Only text is read as a date; a number is not taken for a timestamp.
  if (!v || !v->isString()) return std::nullopt;
  QDateTime at = QDateTime::fromString(v->toString().trimmed(), Qt::ISODateWithMs);
  // Second try for a text that the format with milliseconds does not accept.
  if (!at.isValid()) at = QDateTime::fromString(v->toString().trimmed(), Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  // Same instant, shown in the zone of the device: midnight UTC becomes 02:00 where the offset is
  // two hours. A text without an offset is already read as local time.
  return at.toLocalTime();
}

bool boolean(const QJsonObject& json, const QString& key) {
  const std::optional<QJsonValue> v = raw(json, key);
  if (!v) return false;
  if (v->isBool()) return v->toBool();
  // "TRUE", "1" and the number 1 are true; other texts and numbers, such as "yes" or 2, are false.
  const QString t = subscriptionTextOf(*v).toLower();
  return t == u"true" || t == u"1";
}

QString text(const QJsonObject& json, const QString& key, const QString& fallback) {
  const std::optional<QJsonValue> v = raw(json, key);
  // The fallback stands in for a missing key only; an empty text in the JSON is returned as it is.
  if (!v || v->isUndefined()) return fallback;
  return subscriptionTextOf(*v);
}

std::optional<QString> nonEmptyText(const QJsonObject& json, const QString& key) {
  const QString t = text(json, key);
  // Nothing is trimmed, so a text of spaces counts as not empty.
  if (t.isEmpty()) return std::nullopt;
  return t;
}

QStringList strings(const QJsonObject& json, const QString& key) {
  const std::optional<QJsonValue> v = raw(json, key);
  QStringList out;
  if (!v || !v->isArray()) return out;
  // Items that are not text are converted and not dropped, so [1, "a"] gives "1" and "a", with
  // order and count kept.
  for (const QJsonValue& item : v->toArray()) out.append(subscriptionTextOf(item));
  return out;
}

}  // namespace SubscriptionJson

namespace sj = SubscriptionJson;

SubscriptionState SubscriptionState::fromJson(const QJsonObject& json) {
  SubscriptionState s;
  s.planKey = sj::text(json, QStringLiteral("planKey"));
  // Without a status the subscription reads as "none", so an empty object still gives a usable
  // state.
  s.status = sj::text(json, QStringLiteral("status"), QStringLiteral("none"));
  s.active = sj::boolean(json, QStringLiteral("active"));
  s.expiresAt = sj::dateTime(json, QStringLiteral("expiresAt"));
  // No fallback currency is named here, while the quotes for a plan change and a renewal fall back
  // to GBP.
  s.currencyISO = sj::nonEmptyText(json, QStringLiteral("currencyISO"));
  s.autoRenew = sj::boolean(json, QStringLiteral("autoRenew"));
  s.renewPolicy = sj::text(json, QStringLiteral("renewPolicy"), QStringLiteral("any"));
  s.renewThresholdPercent = sj::integer(json, QStringLiteral("renewThresholdPercent"));
  s.allowanceCredits = sj::integer(json, QStringLiteral("allowanceCredits"));
  s.allowanceUsed = sj::integer(json, QStringLiteral("allowanceUsed"));
  // Read as sent and not computed from the two values above, so the three need not add up.
  s.allowanceRemaining = sj::integer(json, QStringLiteral("allowanceRemaining"));
  s.purchasedCredits = sj::integer(json, QStringLiteral("purchasedCredits"));
  s.canRenew = sj::boolean(json, QStringLiteral("canRenew"));
  s.canCancel = sj::boolean(json, QStringLiteral("canCancel"));
  s.cancelAtPeriodEnd = sj::boolean(json, QStringLiteral("cancelAtPeriodEnd"));
  s.canceledAt = sj::dateTime(json, QStringLiteral("canceledAt"));
  s.pendingPlanKey = sj::nonEmptyText(json, QStringLiteral("pendingPlanKey"));
  s.pendingEffectiveAt = sj::dateTime(json, QStringLiteral("pendingEffectiveAt"));
  return s;
}

PlanChangeQuote PlanChangeQuote::fromJson(const QJsonObject& json) {
  PlanChangeQuote q;
  q.direction = sj::text(json, QStringLiteral("direction"));
  q.timing = sj::text(json, QStringLiteral("timing"));
  // The sign is kept, so the value may be negative.
  q.netMinor = sj::integer(json, QStringLiteral("netMinor"));
  q.currencyISO = sj::text(json, QStringLiteral("currencyISO"), QStringLiteral("GBP"));
  q.effectiveAt = sj::dateTime(json, QStringLiteral("effectiveAt"));
  q.allowanceBefore = sj::integer(json, QStringLiteral("allowanceBefore"));
  q.allowanceAfter = sj::integer(json, QStringLiteral("allowanceAfter"));
  q.limitChanges = sj::strings(json, QStringLiteral("limitChanges"));
  return q;
}

RenewalQuote RenewalQuote::fromJson(const QJsonObject& json) {
  RenewalQuote q;
  q.planKey = sj::text(json, QStringLiteral("planKey"));
  // A missing period reads as 0, so check before dividing by it.
  q.periodMonths = sj::integer(json, QStringLiteral("periodMonths"));
  q.amountMinor = sj::integer(json, QStringLiteral("amountMinor"));
  q.currencyISO = sj::text(json, QStringLiteral("currencyISO"), QStringLiteral("GBP"));
  q.expiresAfter = sj::dateTime(json, QStringLiteral("expiresAfter"));
  q.unusedDaysCarried = sj::integer(json, QStringLiteral("unusedDaysCarried"));
  q.limitChanges = sj::strings(json, QStringLiteral("limitChanges"));
  return q;
}

CancellationQuote CancellationQuote::fromJson(const QJsonObject& json) {
  CancellationQuote q;
  q.planKey = sj::text(json, QStringLiteral("planKey"));
  q.accessEndsAt = sj::dateTime(json, QStringLiteral("accessEndsAt"));
  q.paidDaysRemaining = sj::integer(json, QStringLiteral("paidDaysRemaining"));
  q.purchasedCredits = sj::integer(json, QStringLiteral("purchasedCredits"));
  // Read independently of pendingPlanKey below; neither is derived from the other, so one may be
  // set without the other.
  q.discardsPendingChange = sj::boolean(json, QStringLiteral("discardsPendingChange"));
  q.pendingPlanKey = sj::nonEmptyText(json, QStringLiteral("pendingPlanKey"));
  q.limitChanges = sj::strings(json, QStringLiteral("limitChanges"));
  return q;
}
