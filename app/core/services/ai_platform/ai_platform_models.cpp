#include "core/services/ai_platform/ai_platform_models.h"

#include "core/services/ai_platform/ai_json_read.h"
#include "core/services/ai_platform/ai_model_ids.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/shared/utils/json_read.h"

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

std::optional<QString> nonEmpty(std::optional<QString> text) {
  if (text && text->isEmpty()) return std::nullopt;
  return text;
}

std::optional<QDateTime> platformFirstTime(const QJsonObject& json, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys)
    if (auto t = AiJsonRead::time(json.value(key))) return t;
  return std::nullopt;
}

bool platformTrueOrTrueText(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  return JsonRead::optString(v).value_or(QString()).toLower() == u"true";
}

}  // namespace

AiPlatformChatResult AiPlatformChatResult::fromJson(const QJsonObject& json) {
  AiPlatformChatResult r;
  r.outcome = platformOptText(json, u"outcome").value_or(QString());
  r.text = platformOptText(json, u"text").value_or(QString());
  r.model = platformOptText(json, u"model");
  r.provider = platformOptText(json, u"provider");
  r.error = platformOptText(json, u"error");
  const QJsonValue credits = json.value(QLatin1String("creditsCharged"));
  if (credits.isDouble() && std::isfinite(credits.toDouble()) && std::fabs(credits.toDouble()) < 9.0e15)
    r.creditsCharged = static_cast<qint64>(std::trunc(credits.toDouble()));
  return r;
}

QJsonObject PriorityHop::toJson() const {
  QJsonObject o{{QStringLiteral("source"), source},
                {QStringLiteral("providerId"), providerId},
                {QStringLiteral("modelId"), modelId}};
  if (accountId && !accountId->isEmpty()) o.insert(QStringLiteral("accountId"), *accountId);
  return o;
}

AiPlatformSelection AiPlatformSelection::fromJson(const QJsonObject& json) {
  AiPlatformSelection s;
  const QJsonObject active = AiJsonRead::first(json, {u"active", u"Active"}).toObject();
  s.source = AiJsonRead::text(active, {u"source", u"Source"}, s.source);
  s.providerId = AiJsonRead::optText(active, {u"providerId", u"ProviderId"});
  s.modelId = AiJsonRead::optText(active, {u"modelId", u"ModelId"});
  s.accountId = AiJsonRead::optText(active, {u"accountId", u"AccountId"});
  QJsonValue control = AiJsonRead::first(json, {u"useDeviceControl", u"UseDeviceControl"});
  if (control.isUndefined()) control = AiJsonRead::first(active, {u"useDeviceControl", u"UseDeviceControl"});
  s.useDeviceControl = control.isUndefined() || platformTrueOrTrueText(control);
  return s;
}

QJsonObject AiPlatformSelection::toRequestBody() const {
  QJsonObject active{{QStringLiteral("source"), source}};
  if (providerId) active.insert(QStringLiteral("providerId"), *providerId);
  if (modelId) active.insert(QStringLiteral("modelId"), *modelId);
  if (accountId) active.insert(QStringLiteral("accountId"), *accountId);
  return {{QStringLiteral("active"), active}, {QStringLiteral("useDeviceControl"), useDeviceControl}};
}

QJsonObject buildSelectionRequestBody(const QList<PriorityHop>& hops, bool useDeviceControl) {
  QJsonArray chain;
  for (qsizetype i = 1; i < hops.size(); ++i) chain.append(hops[i].toJson());
  return {{QStringLiteral("active"), hops.isEmpty() ? QJsonObject() : hops.first().toJson()},
          {QStringLiteral("chain"), chain},
          {QStringLiteral("useDeviceControl"), useDeviceControl}};
}

AiSelectionEntry AiSelectionEntry::fromJson(const QJsonObject& json) {
  AiSelectionEntry e;
  e.source = JsonRead::string(json, u"source");
  e.providerId = JsonRead::string(json, u"providerId");
  e.providerName = JsonRead::string(json, u"providerName");
  for (const QJsonValue& m : JsonRead::field(json, u"models").toArray()) {
    const QString id = m.isObject() ? JsonRead::firstNonEmpty(m.toObject(), {u"id", u"modelId"})
                                    : JsonRead::optString(m).value_or(QString());
    if (!id.isEmpty()) e.models.append(id);
  }
  e.accountId = nonEmpty(JsonRead::optString(json, u"accountId"));
  return e;
}

AiLockedProvider AiLockedProvider::fromJson(const QJsonObject& json) {
  AiLockedProvider l;
  l.providerId = JsonRead::string(json, u"providerId");
  l.providerName = JsonRead::string(json, u"providerName");
  l.reason = JsonRead::string(json, u"reason", l.reason);
  return l;
}

AiSelectionAvailability AiSelectionAvailability::fromJson(const QJsonObject& json) {
  AiSelectionAvailability a;
  const auto entries = [&json](QStringView key) {
    QList<AiSelectionEntry> out;
    for (const QJsonValue& v : JsonRead::field(json, key).toArray())
      if (v.isObject()) out.append(AiSelectionEntry::fromJson(v.toObject()));
    return out;
  };
  a.managed = entries(u"managed");
  a.byo = entries(u"byo");
  a.local = entries(u"local");
  for (const QJsonValue& v : JsonRead::field(json, u"locked").toArray())
    if (v.isObject()) a.locked.append(AiLockedProvider::fromJson(v.toObject()));
  a.loaded = true;
  return a;
}

QList<AiProviderGroup> buildAiProviderGroups(const AiSelectionAvailability& availability,
                                             const std::optional<QString>& selectedModelId, bool cloudSelected,
                                             const AiChoiceKeyBuilder& keyFor) {
  QList<AiProviderGroup> groups;
  const auto add = [&](const QList<AiSelectionEntry>& entries, AiModelIcon icon) {
    for (const AiSelectionEntry& entry : entries) {
      AiProviderGroup group;
      group.id = entry.source + QLatin1Char(':') + entry.providerId;
      group.title = entry.providerName.isEmpty() ? entry.providerId : entry.providerName;
      for (const QString& model : entry.models) {
        AiModelChoice row;
        row.key = keyFor(entry, entry.providerId, model);
        row.label = AiModelIds::display(model);
        row.provider = group.title;
        row.icon = icon;
        row.selected = !cloudSelected && selectedModelId == model;
        group.choices.append(row);
      }
      if (!group.choices.isEmpty()) groups.append(group);
    }
  };
  add(availability.managed, AiModelIcon::cloud);
  add(availability.byo, AiModelIcon::cloud);
  add(availability.local, AiModelIcon::device);
  if (!availability.locked.isEmpty()) {
    AiProviderGroup locked;
    locked.id = QStringLiteral("locked");
    for (const AiLockedProvider& l : availability.locked) {
      AiModelChoice row;
      row.key = keyFor(std::nullopt, l.providerId, QString());
      row.label = l.providerName.isEmpty() ? l.providerId : l.providerName;
      row.provider = row.label;
      row.enabled = false;
      row.subtitle = l.reason;
      locked.choices.append(row);
    }
    groups.append(locked);
  }
  return groups;
}

QList<AiNodePresence> AiNodePresence::listFrom(const QJsonValue& value) {
  QList<AiNodePresence> out;
  for (const QJsonValue& v : value.toArray()) {
    if (!v.isObject()) continue;
    const QJsonObject o = v.toObject();
    AiNodePresence n;
    n.accountId = JsonRead::string(o, u"accountId");
    n.name = JsonRead::string(o, u"name");
    n.kind = JsonRead::string(o, u"kind", n.kind);
    n.state = JsonRead::string(o, u"state", n.state);
    n.lastSeenUtc = AiJsonRead::time(JsonRead::field(o, u"lastSeenUtc"));
    out.append(n);
  }
  return out;
}

AiPlatformCredits AiPlatformCredits::fromJson(const QJsonObject& json) {
  AiPlatformCredits c;
  c.allowanceCredits = AiJsonRead::wholeNumber(json, u"allowanceCredits", u"AllowanceCredits");
  c.allowanceUsed = AiJsonRead::wholeNumber(json, u"allowanceUsed", u"AllowanceUsed");
  c.allowanceRemaining = AiJsonRead::wholeNumber(json, u"allowanceRemaining", u"AllowanceRemaining");
  c.purchasedCredits = AiJsonRead::wholeNumber(json, u"purchasedCredits", u"PurchasedCredits");
  c.totalAvailable = AiJsonRead::wholeNumber(json, u"totalAvailable", u"TotalAvailable");
  return c;
}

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
  w.fetchedAt = fetchedAt;
  return w;
}

qint64 AiUsageWindow::timeRemainingSeconds(const QDateTime& now) const {
  const qint64 left = secondsRemaining - fetchedAt.secsTo(now);
  return left < 0 ? 0 : left;
}

AiUsageWindows AiUsageWindows::fromJson(const QJsonObject& json, const QDateTime& fetchedAt) {
  AiUsageWindows u;
  for (const QJsonValue& v : AiJsonRead::first(json, {u"windows", u"Windows"}).toArray())
    if (v.isObject()) u.windows.append(AiUsageWindow::fromJson(v.toObject(), fetchedAt));
  u.balance = AiPlatformCredits::fromJson(AiJsonRead::first(json, {u"balance", u"Balance"}).toObject());
  return u;
}

std::optional<AiUsageWindow> AiUsageWindows::forWindow(const QString& label) const {
  for (const AiUsageWindow& w : windows)
    if (w.window == label) return w;
  return std::nullopt;
}

std::optional<AiUsageWindow> AiUsageWindows::firstExhausted() const {
  for (const QString& label : {QStringLiteral("5h"), QStringLiteral("7d"), QStringLiteral("30d")}) {
    const std::optional<AiUsageWindow> w = forWindow(label);
    if (w && w->allowanceCredits > 0 && w->credits >= w->allowanceCredits) return w;
  }
  return std::nullopt;
}

AiPlanPrice AiPlanPrice::fromJson(const QJsonObject& json) {
  AiPlanPrice p;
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
  const QJsonObject limits = AiJsonRead::first(json, {u"limits", u"Limits"}).toObject();
  t.aiMonthlyCredits = AiJsonRead::wholeNumber(limits, u"aiMonthlyCredits", u"AiMonthlyCredits");
  for (const QJsonValue& v : AiJsonRead::first(json, {u"prices", u"Prices"}).toArray())
    if (v.isObject()) t.prices.append(AiPlanPrice::fromJson(v.toObject()));
  return t;
}

std::optional<AiPlanPrice> AiPlanTier::priceFor() const {
  for (const AiPlanPrice& p : prices)
    if (p.currency == u"GBP") return p;
  if (prices.isEmpty()) return std::nullopt;
  return prices.first();
}

qint64 AiPlanTier::monthlyMinor() const {
  const auto p = priceFor();
  return p ? p->monthlyMinor : 0;
}

qint64 AiPlanTier::yearlyMinor() const {
  const auto p = priceFor();
  return p ? p->yearlyMinor : 0;
}
