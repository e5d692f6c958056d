#include "core/shared/models/user_settings.h"

#include "core/shared/utils/checked_integer.h"

#include <initializer_list>

namespace {
QJsonValue settingsFirst(const QJsonObject& json, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = json.constFind(QLatin1String(key));
    if (it != json.constEnd()) return *it;
  }
  return QJsonValue(QJsonValue::Undefined);
}
}  // namespace

bool UserSettings::normalizeBool(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() == 1.0;
    case QJsonValue::String: {
      const QString t = value.toString().trimmed().toLower();
      return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes") ||
             t == QLatin1String("on");
    }
    default: return false;
  }
}

UserSettings UserSettings::fromJson(const QJsonObject& json) {
  UserSettings s;
  const QJsonValue id = json.value(QLatin1String("id"));
  if (id.isString()) s.id = id.toString();
  else if (const auto n = CheckedInteger::truncated(id)) s.id = QString::number(*n);
  // Only a JSON true allows push: the backend sends it typed.
  s.allowPushNotification = json.value(QLatin1String("AllowPushNotification")) == QJsonValue(true);
  s.showVoiceButton = normalizeBool(settingsFirst(json, {"ShowVoiceButton"}));
  s.allowChatNotification = normalizeBool(settingsFirst(json, {"AllowChatNotification"}));
  s.trackUserLocation = normalizeBool(settingsFirst(json, {"TrackUserLocation", "trackUserLocation"}));
  s.showCompanyOnDashboard = normalizeBool(settingsFirst(json, {"ShowCompanyOnDashboard", "showCompanyOnDashboard"}));
  return s;
}
