#include "core/shared/models/tenant_json.h"

#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_read.h"

#include <QJsonValue>

namespace TenantJson {

QString text(const QJsonObject& json, std::initializer_list<const char*> keys, const QString& fallback) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) continue;
    const QString t = JsonRead::optString(v).value_or(QString()).trimmed();
    if (!t.isEmpty()) return t;
  }
  return fallback;
}

qint64 integer(const QJsonObject& json, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble()) {
      if (const auto n = CheckedInteger::truncated(v)) return *n;
      continue;
    }
    if (v.isString()) {
      bool ok = false;
      const qint64 n = v.toString().trimmed().toLongLong(&ok);
      if (ok) return n;
    }
  }
  return 0;
}

QString lowerText(const QJsonObject& json, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    return JsonRead::optString(v).value_or(QString()).toLower();
  }
  return {};
}

}  // namespace TenantJson
