#include "core/shared/models/user_profile.h"

#include "core/shared/utils/json_read.h"

UserProfile UserProfile::fromJson(const QJsonObject& json) {
  UserProfile p;
  p.id = JsonRead::optString(json, u"id").value_or(QString());
  p.firstName = JsonRead::optString(json, u"firstName");
  p.lastName = JsonRead::optString(json, u"lastName");
  p.userName = JsonRead::optString(json, u"userName");
  p.accountName = JsonRead::optString(json, u"accountName");
  p.email = JsonRead::optString(json, u"email");
  p.pictureUrl = JsonRead::optString(json, u"pictureUrl");
  return p;
}

QString UserProfile::atHandleOrEmail() const {
  const QString handle = accountName.value_or(QString()).trimmed();
  if (!handle.isEmpty()) return QLatin1Char('@') + handle;
  return email.value_or(QString()).trimmed();
}
