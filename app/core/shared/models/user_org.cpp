#include "core/shared/models/user_org.h"

#include "core/shared/models/tenant_json.h"

UserOrg UserOrg::fromJson(const QJsonObject& json) {
  UserOrg o;
  o.id = TenantJson::text(json, {"id", "Id", "_id"});
  o.name = TenantJson::text(json, {"name", "Name"}, QStringLiteral("Company"));
  o.planKey = TenantJson::text(json, {"planKey", "PlanKey"});
  o.ownerUserId = TenantJson::text(json, {"ownerUserId", "OwnerUserId"});
  o.seats = TenantJson::integer(json, {"seats", "Seats"});
  o.selfHosted = TenantJson::lowerText(json, {"selfHosted", "SelfHosted"}) == QLatin1String("true");
  return o;
}

bool UserOrg::isOwnedBy(const std::optional<QString>& userId) const {
  if (!userId || userId->isEmpty()) return false;
  return ownerUserId == *userId;
}
