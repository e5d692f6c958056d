/*
 * Reads a consent grant from JSON, reduces its scope to one of two words and works out the time it
 * has left. `normalize` serves both the reader and `allows`, so stored and raw scopes are judged
 * alike.
 */
#include "features/support_console/domain/support_grant.h"

#include "features/support_console/data/support_console_models.h"

namespace SupportGrantScopes {

QString normalize(const std::optional<QString>& scope) {
  // An absent scope becomes an empty word, which is not in the list and so gives "full". "
  // AI_Models " becomes "ai_models" and gives "ai-models".
  const QString word = scope.value_or(QString()).trimmed().toLower();
  static const QStringList aiModels{QStringLiteral("ai-models"), QStringLiteral("ai"), QStringLiteral("ai-model"),
                                    QStringLiteral("aimodels"), QStringLiteral("ai_models")};
  return aiModels.contains(word) ? QStringLiteral("ai-models") : QStringLiteral("full");
}

bool allows(const QString& scope, const QString& capability) {
  // Normalizing a second time does no harm, as both results map to themselves.
  const QString normal = normalize(scope);
  if (normal == u"full") return true;
  // The capability is compared exactly: "ai" passes, "AI" and "account" do not.
  return capability == u"ai";
}

}  // namespace SupportGrantScopes

SupportGrant SupportGrant::fromJson(const QJsonObject& json) {
  using namespace SupportJson;
  SupportGrant g;
  g.id = s(json, {QStringLiteral("id"), QStringLiteral("Id"), QStringLiteral("grantId"), QStringLiteral("GrantId")});
  g.targetUserId = s(json, {QStringLiteral("targetUserId"), QStringLiteral("TargetUserId")});
  g.tenantRootId = s(json, {QStringLiteral("tenantRootId"), QStringLiteral("TenantRootId")});
  g.grantedByUserId = s(json, {QStringLiteral("grantedByUserId"), QStringLiteral("GrantedByUserId")});
  g.delegatedPermissions = strings(json, {QStringLiteral("delegatedPermissions"), QStringLiteral("DelegatedPermissions")});
  g.scope = SupportGrantScopes::normalize(strOrNull(json, {QStringLiteral("scope"), QStringLiteral("Scope")}));
  g.sessionExpiresUtc = date(json, {QStringLiteral("sessionExpiresUtc"), QStringLiteral("SessionExpiresUtc")});
  // Stays unset when the key is missing, apart from an explicit false.
  g.noConsent = bn(json, {QStringLiteral("noConsent"), QStringLiteral("NoConsent")});
  return g;
}

std::optional<std::chrono::milliseconds> SupportGrant::remainingAt(const QDateTime& now) const {
  if (!sessionExpiresUtc) return std::nullopt;
  // Negative once the end has passed: 1500 ms late gives -1500, returned as 0. At the end itself
  // it is 0, where `isExpiredAt` already says true.
  const qint64 ms = now.msecsTo(*sessionExpiresUtc);
  return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}
