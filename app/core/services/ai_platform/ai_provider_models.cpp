#include "core/services/ai_platform/ai_provider_models.h"

#include "core/services/ai_platform/ai_json_read.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/money.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

std::optional<QString> providerOptText(const QJsonObject& json, QStringView key) {
  return AiJsonRead::optText(json, {key});
}

}  // namespace

AiProviderConfig AiProviderConfig::fromJson(const QJsonObject& json) {
  AiProviderConfig c;
  c.provider = AiJsonRead::text(json, {u"provider"}, c.provider);
  c.providerName = AiJsonRead::text(json, {u"providerName"});
  c.baseUrl = AiJsonRead::text(json, {u"baseUrl"});
  c.model = AiJsonRead::text(json, {u"model"});
  c.hasApiKey = AiJsonRead::isTrue(json, {u"hasApiKey"});
  c.apiKeyMasked = AiJsonRead::text(json, {u"apiKeyMasked"});
  const QJsonValue control = AiJsonRead::first(json, {u"useDeviceControl"});
  c.useDeviceControl = control.isUndefined() || AiJsonRead::isTrue(control);
  c.managed = AiJsonRead::isTrue(json, {u"managed"});
  c.hostDeviceId = AiJsonRead::text(json, {u"hostDeviceId"});
  c.backend = AiJsonRead::text(json, {u"backend"});
  c.keepModelLoaded = AiJsonRead::isTrue(json, {u"keepModelLoaded"});
  c.sharedProviderId = AiJsonRead::text(json, {u"sharedProviderId"});
  return c;
}

AiChainHop AiChainHop::fromJson(const QJsonObject& json) {
  AiChainHop h;
  h.provider = AiJsonRead::text(json, {u"provider"}, h.provider);
  h.baseUrl = providerOptText(json, u"baseUrl");
  h.model = providerOptText(json, u"model");
  h.hostDeviceId = providerOptText(json, u"hostDeviceId");
  h.backend = providerOptText(json, u"backend");
  h.sharedProviderId = providerOptText(json, u"sharedProviderId");
  h.hasApiKey = AiJsonRead::isTrue(json, {u"hasApiKey"});
  h.keepModelLoaded = AiJsonRead::isTrue(json, {u"keepModelLoaded"});
  return h;
}

QJsonObject AiChainHop::toJson() const {
  QJsonObject out{{QStringLiteral("provider"), provider}};
  const auto put = [&out](const char* key, const std::optional<QString>& value) {
    if (value) out.insert(QLatin1String(key), *value);
  };
  put("baseUrl", baseUrl);
  put("model", model);
  put("hostDeviceId", hostDeviceId);
  put("backend", backend);
  put("sharedProviderId", sharedProviderId);
  out.insert(QStringLiteral("keepModelLoaded"), keepModelLoaded);
  if (hasApiKey) out.insert(QStringLiteral("apiKey"), QLatin1String(storedKeyMarker));
  return out;
}

AiProviderInfo AiProviderInfo::fromJson(const QJsonObject& json) {
  AiProviderInfo p;
  p.id = AiJsonRead::text(json, {u"id", u"Id"});
  p.displayName = AiJsonRead::text(json, {u"displayName", u"DisplayName"});
  p.kind = AiJsonRead::text(json, {u"kind", u"Kind"}, p.kind);
  p.managed = AiJsonRead::isTrue(json, {u"managed", u"Managed"});
  const QJsonValue needsKey = AiJsonRead::first(json, {u"requiresApiKey", u"RequiresApiKey"});
  p.requiresApiKey = needsKey.isUndefined() || AiJsonRead::isTrue(needsKey);
  p.requiresBaseUrl = AiJsonRead::isTrue(json, {u"requiresBaseUrl", u"RequiresBaseUrl"});
  p.defaultBaseUrl = AiJsonRead::text(json, {u"defaultBaseUrl", u"DefaultBaseUrl"});
  p.defaultModel = AiJsonRead::text(json, {u"defaultModel", u"DefaultModel"});
  const QJsonValue models = AiJsonRead::first(json, {u"suggestedModels", u"SuggestedModels"});
  if (!models.isUndefined()) {
    if (!models.isArray())
      throw ApiException(std::nullopt, QStringLiteral("suggestedModels of a catalogue entry is not a list"));
    for (const QJsonValue& m : models.toArray()) p.suggestedModels.append(JsonRead::optString(m).value_or(QString()));
  }
  p.hint = AiJsonRead::text(json, {u"hint", u"Hint"});
  return p;
}

SharedProvider SharedProvider::fromJson(const QJsonObject& json) {
  SharedProvider s;
  s.id = AiJsonRead::text(json, {u"id"});
  s.ownerName = AiJsonRead::text(json, {u"ownerName"});
  s.kind = AiJsonRead::text(json, {u"kind"}, s.kind);
  s.providerName = AiJsonRead::text(json, {u"providerName"});
  s.model = AiJsonRead::text(json, {u"model"});
  s.displayName = AiJsonRead::text(json, {u"displayName"});
  s.online = AiJsonRead::isTrue(json, {u"online"});
  return s;
}

AiCredits AiCredits::fromJson(const QJsonObject& json) {
  AiCredits c;
  c.planKey = AiJsonRead::text(json, {u"PlanKey", u"planKey"}, c.planKey);
  c.monthlyTotal = AiJsonRead::wholeNumber(json, u"MonthlyTotal", u"monthlyTotal");
  c.monthlyUsed = AiJsonRead::wholeNumber(json, u"MonthlyUsed", u"monthlyUsed");
  c.monthlyRemaining = AiJsonRead::wholeNumber(json, u"MonthlyRemaining", u"monthlyRemaining");
  c.purchased = AiJsonRead::wholeNumber(json, u"Purchased", u"purchased");
  c.totalRemaining = AiJsonRead::wholeNumber(json, u"TotalRemaining", u"totalRemaining");
  const qint64 perCredit = AiJsonRead::wholeNumber(json, u"TokensPerCredit", u"tokensPerCredit");
  if (perCredit >= 1) c.tokensPerCredit = perCredit;
  return c;
}

AiCreditPack AiCreditPack::fromJson(const QJsonObject& json) {
  AiCreditPack p;
  p.id = AiJsonRead::text(json, {u"Id", u"id"});
  p.name = AiJsonRead::text(json, {u"Name", u"name"});
  p.credits = AiJsonRead::wholeNumber(json, u"Credits", u"credits");
  p.gbpMinor = AiJsonRead::wholeNumber(json, u"GbpMinor", u"gbpMinor");
  p.usdMinor = AiJsonRead::wholeNumber(json, u"UsdMinor", u"usdMinor");
  p.eurMinor = AiJsonRead::wholeNumber(json, u"EurMinor", u"eurMinor");
  p.highlighted = AiJsonRead::isTrue(json, {u"Highlighted", u"highlighted"});
  return p;
}

QString AiCreditPack::gbpLabel() const {
  // Whole pennies through the money type: no floating point on the way to the text.
  return Money(gbpMinor, QStringLiteral("GBP")).format(QStringLiteral("en"));
}

qint64 AiCreditPack::priceMinorFor(const QString& currency) const {
  const QString code = currency.toUpper();
  if (code == u"USD") return usdMinor;
  if (code == u"EUR") return eurMinor;
  return gbpMinor;
}

AiByoUsageItem AiByoUsageItem::fromJson(const QJsonObject& json) {
  AiByoUsageItem i;
  i.provider = AiJsonRead::text(json, {u"Provider", u"provider"}).toLower();
  i.promptTokens = AiJsonRead::wholeNumber(json, u"PromptTokens", u"promptTokens");
  i.completionTokens = AiJsonRead::wholeNumber(json, u"CompletionTokens", u"completionTokens");
  i.totalTokens = AiJsonRead::wholeNumber(json, u"TotalTokens", u"totalTokens");
  i.chatRoomCount = AiJsonRead::wholeNumber(json, u"ChatRoomCount", u"chatRoomCount");
  return i;
}

AiByoUsage AiByoUsage::fromJson(const QJsonObject& json) {
  AiByoUsage u;
  const QJsonValue list = AiJsonRead::first(json, {u"Providers", u"providers"});
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) u.items.append(AiByoUsageItem::fromJson(v.toObject()));
  return u;
}

std::optional<AiByoUsageItem> AiByoUsage::forProvider(const QString& provider) const {
  const QString wanted = provider.toLower();
  for (const AiByoUsageItem& item : items)
    if (item.provider == wanted) return item;
  return std::nullopt;
}

ProviderHealthState ProviderHealthState::fromJson(const QJsonObject& json) {
  ProviderHealthState s;
  s.provider = AiJsonRead::text(json, {u"provider", u"Provider"});
  const QJsonValue healthy = AiJsonRead::first(json, {u"healthy", u"Healthy"});
  s.healthy = healthy.isUndefined() || AiJsonRead::isTrue(healthy);
  s.consecutiveFailures = AiJsonRead::wholeNumber(json, u"consecutiveFailures", u"ConsecutiveFailures");
  s.openUntil = AiJsonRead::time(AiJsonRead::first(json, {u"openUntil", u"OpenUntil"}));
  return s;
}

AiProviderHealth AiProviderHealth::fromJson(const QJsonObject& json) {
  AiProviderHealth h;
  const QJsonValue list = AiJsonRead::first(json, {u"providers", u"Providers"});
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) h.providers.append(ProviderHealthState::fromJson(v.toObject()));
  return h;
}

QList<ProviderHealthState> AiProviderHealth::coolingDown() const {
  QList<ProviderHealthState> out;
  for (const ProviderHealthState& s : providers)
    if (!s.healthy) out.append(s);
  return out;
}
