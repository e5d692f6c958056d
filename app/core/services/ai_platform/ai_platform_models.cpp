/*
 * Turns the platform's JSON into records and answers the questions asked of them, such as which
 * window is spent or which price to show. Parsing is lenient: missing or unreadable fields keep a
 * default, and list entries that are no objects are dropped, so a partial answer still gives a
 * usable record. Nested records are parsed by their own fromJson, and a fetch time is handed down
 * to each usage window. The records keep what was sent and do not check their numbers against each
 * other.
 */
#include "core/services/ai_platform/ai_platform_models.h"

#include "core/services/ai_platform/ai_json_read.h"
#include "core/services/ai_platform/ai_model_ids.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/ai.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <initializer_list>

namespace {

// Text form of any value: scalars as JsonRead gives them, lists and maps as
// their JSON text; nullopt for null or absent.
std::optional<QString> platformTextForm(const QJsonValue& v) {
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return JsonRead::optString(v);
}

std::optional<QString> platformOptText(const QJsonObject& json, QStringView key) {
  return platformTextForm(json.value(key));
}

// Goes on past a key whose value is present but unreadable, unlike AiJsonRead::first, which stops
// at the first value that is not null. A blank startUtc therefore still lets sinceUtc supply the
// time.
std::optional<QDateTime> platformFirstTime(const QJsonObject& json, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys)
    if (auto t = AiJsonRead::time(json.value(key))) return t;
  return std::nullopt;
}

}  // namespace

// Only these exact key spellings are read. A missing outcome becomes empty text, so ok() is false,
// while model, provider and error stay unset. An error sent as an object is kept as its compact
// JSON text.
AiPlatformChatResult AiPlatformChatResult::fromJson(const QJsonObject& json) {
  AiPlatformChatResult r;
  r.outcome = platformOptText(json, u"outcome").value_or(QString());
  r.text = platformOptText(json, u"text").value_or(QString());
  r.model = platformOptText(json, u"model");
  r.provider = platformOptText(json, u"provider");
  r.error = platformOptText(json, u"error");
  const QJsonValue credits = json.value(QLatin1String("creditsCharged"));
  // Casting a double outside the qint64 range is undefined, so the size is checked first; below
  // this bound a double also holds whole numbers exactly. Fractions are cut toward zero, 2.9 to 2,
  // and a number sent as text leaves the charge at 0.
  if (credits.isDouble() && std::isfinite(credits.toDouble()) && std::fabs(credits.toDouble()) < 9.0e15)
    r.creditsCharged = static_cast<qint64>(std::trunc(credits.toDouble()));
  return r;
}

AiNodePresence AiNodePresence::fromJson(const QJsonObject& json) {
  AiNodePresence n;
  n.accountId = AiSelectionRead::text(json, "accountId").value_or(QString());
  n.name = AiSelectionRead::text(json, "name").value_or(QString());
  // Falls back to the member's own default, so a node without a kind is "local" and one without a
  // state is "offline".
  n.kind = AiSelectionRead::text(json, "kind").value_or(n.kind);
  n.state = AiSelectionRead::text(json, "state").value_or(n.state);
  n.lastSeenUtc = AiJsonRead::time(AiSelectionRead::field(json, "lastSeenUtc"));
  return n;
}

QList<AiNodePresence> AiNodePresence::listFrom(const QJsonValue& value) {
  QList<AiNodePresence> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray())
    if (v.isObject()) out.append(fromJson(v.toObject()));
  return out;
}

// The match is exact, case included, so "incapable", "offline" and unknown states are not live. A
// new state needs a decision both here and in localizedStateLabel, which shows unknown ones as
// offline.
bool AiNodePresence::live() const {
  return state == u"online" || state == u"warming" || state == u"reconnecting" || state == u"busy";
}

QString AiNodePresence::localizedStateLabel(const AppLocalizations& t) const {
  if (state == u"online") return t.text(tx::aiNodeStateLive);
  if (state == u"warming") return t.text(tx::aiNodeStateWarming);
  if (state == u"reconnecting") return t.text(tx::aiNodeStateReconnecting);
  if (state == u"busy") return t.text(tx::aiNodeStateBusy);
  if (state == u"incapable") return t.text(tx::aiNodeStateIncapable);
  return t.text(tx::aiNodeStateOffline);
}

AiPlatformCredits AiPlatformCredits::fromJson(const QJsonObject& json) {
  AiPlatformCredits c;
  c.allowanceCredits = AiJsonRead::wholeNumber(json, u"allowanceCredits", u"AllowanceCredits");
  c.allowanceUsed = AiJsonRead::wholeNumber(json, u"allowanceUsed", u"AllowanceUsed");
  c.allowanceRemaining = AiJsonRead::wholeNumber(json, u"allowanceRemaining", u"AllowanceRemaining");
  c.purchasedCredits = AiJsonRead::wholeNumber(json, u"purchasedCredits", u"PurchasedCredits");
  // Taken as sent, not summed from the allowance left and the purchased credits.
  c.totalAvailable = AiJsonRead::wholeNumber(json, u"totalAvailable", u"TotalAvailable");
  return c;
}

// Any negative monthly total becomes -1. For example, total -5 with 40 used gives allowance -1,
// used 40, and 0 both left and available; purchased credits are copied either way.
AiPlatformCredits AiPlatformCredits::fromLegacy(const AiCredits& legacy) {
  AiPlatformCredits out;
  const bool unlimited = legacy.monthlyTotal < 0;
  out.allowanceCredits = unlimited ? -1 : legacy.monthlyTotal;
  out.allowanceUsed = legacy.monthlyUsed;
  out.allowanceRemaining = unlimited ? 0 : legacy.monthlyRemaining;
  out.purchasedCredits = legacy.purchased;
  out.totalAvailable = unlimited ? 0 : legacy.totalRemaining;
  return out;
}

AiUsageWindow AiUsageWindow::fromJson(const QJsonObject& json, const QDateTime& fetchedAt) {
  AiUsageWindow w;
  w.window = AiJsonRead::text(json, {u"window", u"Window"});
  w.credits = AiJsonRead::wholeNumber(json, u"credits", u"Credits");
  w.requests = AiJsonRead::wholeNumber(json, u"requests", u"Requests");
  w.startUtc = platformFirstTime(json, {u"startUtc", u"StartUtc", u"sinceUtc", u"SinceUtc"});
  w.endUtc = platformFirstTime(json, {u"endUtc", u"EndUtc"});
  w.allowanceCredits = AiJsonRead::wholeNumber(json, u"allowanceCredits", u"AllowanceCredits");
  w.secondsRemaining = AiJsonRead::wholeNumber(json, u"secondsRemaining", u"SecondsRemaining");
  // secondsRemaining was true at this moment only, so the two must be kept together.
  w.fetchedAt = fetchedAt;
  return w;
}

qint64 AiUsageWindow::timeRemainingSeconds(const QDateTime& now) const {
  // With 600 seconds left at the fetch, a call 240 seconds later gives 360 and one 900 seconds
  // later gives 0. secsTo compares instants, so the two times may be in different zones.
  const qint64 left = secondsRemaining - fetchedAt.secsTo(now);
  return left < 0 ? 0 : left;
}

AiUsageWindows AiUsageWindows::fromJson(const QJsonObject& json, const QDateTime& fetchedAt) {
  AiUsageWindows u;
  for (const QJsonValue& v : AiJsonRead::first(json, {u"windows", u"Windows"}).toArray())
    if (v.isObject()) u.windows.append(AiUsageWindow::fromJson(v.toObject(), fetchedAt));
  // A missing balance, or one that is no object, parses as an empty object and gives all zeros,
  // which reads as a limited plan with nothing left.
  u.balance = AiPlatformCredits::fromJson(AiJsonRead::first(json, {u"balance", u"Balance"}).toObject());
  return u;
}

std::optional<AiUsageWindow> AiUsageWindows::forWindow(const QString& label) const {
  for (const AiUsageWindow& w : windows)
    if (w.window == label) return w;
  return std::nullopt;
}

// Windows are tried from shortest to longest whatever their order in the answer, and other labels
// are not considered. An allowance of 0 or less counts as no cap and is passed over; using 500 of
// 500 already counts as spent.
std::optional<AiUsageWindow> AiUsageWindows::firstExhausted() const {
  for (const QString& label : {QStringLiteral("5h"), QStringLiteral("7d"), QStringLiteral("30d")}) {
    const std::optional<AiUsageWindow> w = forWindow(label);
    if (w && w->allowanceCredits > 0 && w->credits >= w->allowanceCredits) return w;
  }
  return std::nullopt;
}

AiPlanPrice AiPlanPrice::fromJson(const QJsonObject& json) {
  AiPlanPrice p;
  // Upper case matters because priceFor compares with "GBP" exactly: a "gbp" price is found only
  // after this step. A price without a currency is taken as GBP.
  p.currency = AiJsonRead::text(json, {u"currencyISO", u"CurrencyISO", u"currencyIso"}, p.currency).toUpper();
  p.monthlyMinor = AiJsonRead::wholeNumber(json, u"monthlyMinor", u"MonthlyMinor");
  p.yearlyMinor = AiJsonRead::wholeNumber(json, u"yearlyMinor", u"YearlyMinor");
  return p;
}

AiPlanTier AiPlanTier::fromJson(const QJsonObject& json) {
  AiPlanTier t;
  t.key = AiJsonRead::text(json, {u"key", u"Key"});
  t.audience = AiJsonRead::text(json, {u"audience", u"Audience"}, t.audience);
  t.name = AiJsonRead::text(json, {u"name", u"Name"});
  // Missing limits read as an empty object, which leaves the monthly credits at 0.
  const QJsonObject limits = AiJsonRead::first(json, {u"limits", u"Limits"}).toObject();
  t.aiMonthlyCredits = AiJsonRead::wholeNumber(limits, u"aiMonthlyCredits", u"AiMonthlyCredits");
  for (const QJsonValue& v : AiJsonRead::first(json, {u"prices", u"Prices"}).toArray())
    if (v.isObject()) t.prices.append(AiPlanPrice::fromJson(v.toObject()));
  return t;
}

// The order of prices matters only without a GBP entry: USD then EUR gives USD. If GBP is listed
// twice, the first one wins.
std::optional<AiPlanPrice> AiPlanTier::priceFor() const {
  for (const AiPlanPrice& p : prices)
    if (p.currency == u"GBP") return p;
  if (prices.isEmpty()) return std::nullopt;
  return prices.first();
}

// A tier without prices gives 0 here, and isFree() therefore counts it as free.
qint64 AiPlanTier::monthlyMinor() const {
  const auto p = priceFor();
  return p ? p->monthlyMinor : 0;
}

// Read from the same price entry as monthlyMinor, so both amounts are in one currency; it is not
// worked out from the monthly amount.
qint64 AiPlanTier::yearlyMinor() const {
  const auto p = priceFor();
  return p ? p->yearlyMinor : 0;
}
