#pragma once

// A customer's time-limited consent held by the signed-in staff member:
// for one user, or (when it names a tenant root) for a company.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace SupportGrantScopes {
// "ai-models" for its spellings ("ai", "ai-model", "aimodels", "ai_models"
// in any case, blanks around), "full" for everything else.
QString normalize(const std::optional<QString>& scope);
// "full" allows every capability; "ai-models" only "ai".
bool allows(const QString& scope, const QString& capability);
}  // namespace SupportGrantScopes

struct SupportGrant {
  QString id;
  QString targetUserId;
  QString tenantRootId;
  QString grantedByUserId;
  QStringList delegatedPermissions;
  QString scope = QStringLiteral("full");
  std::optional<QDateTime> sessionExpiresUtc;
  std::optional<bool> noConsent;

  static SupportGrant fromJson(const QJsonObject& json);

  bool isTenantGrant() const { return !tenantRootId.trimmed().isEmpty(); }
  // A grant ends at its end time exactly; one without an end never does.
  bool isExpiredAt(const QDateTime& now) const { return sessionExpiresUtc && *sessionExpiresUtc <= now; }
  // Never below zero; none without an end time.
  std::optional<std::chrono::milliseconds> remainingAt(const QDateTime& now) const;
};
