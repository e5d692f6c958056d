#include "core/shared/models/user_space.h"

#include "core/shared/models/tenant_json.h"
#include "core/shared/utils/json_read.h"

#include <QJsonValue>

bool SpaceKinds::isTenantRootKind(const QString& kind) {
  return kind == QLatin1String(personal) || kind == QLatin1String(org);
}

UserSpace UserSpace::fromJson(const QJsonObject& json) {
  UserSpace s;
  s.id = TenantJson::text(json, {"id", "Id", "_id"});
  s.kind = TenantJson::text(json, {"kind", "Kind"}).toLower();
  s.tenantRootId = TenantJson::text(json, {"tenantRootId", "TenantRootId"}, s.id);
  s.name = TenantJson::text(json, {"name", "Name"});
  // Only an explicit false switches a space off.
  for (const char* key : {"isActive", "IsActive"}) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    s.isActive = JsonRead::optString(v).value_or(QString()).toLower() != QLatin1String("false");
    break;
  }
  return s;
}

std::optional<UserSpace> SpacesResult::personal() const {
  for (const auto& s : spaces)
    if (s.kind == QLatin1String(SpaceKinds::personal)) return s;
  return std::nullopt;
}

QList<UserSpace> SpacesResult::orgs() const {
  QList<UserSpace> out;
  for (const auto& s : spaces)
    if (s.isOrg()) out.append(s);
  return out;
}
