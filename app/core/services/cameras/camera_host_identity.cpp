#include "core/services/cameras/camera_host_identity.h"

#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/util.h"
#include "platform/platform_name.h"

#include <QHostInfo>

QCoro::Task<QString> CameraHostIdentity::deviceId() {
  Preferences& prefs = Preferences::instance();
  if (!prefs.isStoreOpen()) co_return QStringLiteral("unknown_device_") + Util::newUuid();
  const QString stored = prefs.getString(QString::fromLatin1(idKey)).value_or(QString());
  if (!stored.isEmpty()) co_return stored;
  const QString made = QString::fromLatin1(PlatformName::word) + u'_' + QHostInfo::localHostName() + u'_' + Util::newUuid();
  if (!prefs.setString(QString::fromLatin1(idKey), made)) co_return QStringLiteral("unknown_device_") + Util::newUuid();
  co_return made;
}

QCoro::Task<QString> CameraHostIdentity::deviceName() {
  Preferences& prefs = Preferences::instance();
  if (!prefs.isStoreOpen()) co_return QStringLiteral("Unknown Device");
  const QString stored = prefs.getString(QString::fromLatin1(nameKey)).value_or(QString());
  if (!stored.isEmpty()) co_return stored;
  const QString made = QString::fromLatin1(PlatformName::word) + QStringLiteral(" - ") + QHostInfo::localHostName();
  (void)prefs.setString(QString::fromLatin1(nameKey), made);
  co_return made;
}
