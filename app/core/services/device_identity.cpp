#include "core/services/device_identity.h"

#include "core/shared/services/storage/preferences.h"
#include "platform/platform_name.h"

#include <QSysInfo>
#include <QUuid>

namespace {
QString& deviceIdentityInMemory() {
  static QString id;
  return id;
}

QString deviceIdentityNewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
}  // namespace

QCoro::Task<QString> DeviceIdentity::id() {
  auto& memory = deviceIdentityInMemory();
  // co_return of a non-local lvalue moves from it: hand out a copy.
  if (!memory.isEmpty()) co_return QString(memory);
  try {
    auto& prefs = Preferences::instance();
    QString stored = prefs.getString(QString::fromLatin1(prefKey)).value_or(QString()).trimmed();
    if (stored.isEmpty()) {
      stored = deviceIdentityNewUuid();
      if (!prefs.setString(QString::fromLatin1(prefKey), stored)) throw std::runtime_error("preferences not written");
    }
    memory = stored;
  } catch (...) {
    if (memory.isEmpty()) memory = deviceIdentityNewUuid();
  }
  co_return QString(memory);
}

QString DeviceIdentity::nameForHost(const std::optional<QString>& hostName) {
  if (!hostName) return QStringLiteral("Halvix app");
  const QString base = QStringLiteral("Halvix on ") + QString::fromLatin1(PlatformName::display);
  const QString host = hostName->trimmed();
  return host.isEmpty() ? base : base + QStringLiteral(" (") + host + QLatin1Char(')');
}

QString DeviceIdentity::name() {
  try {
    return nameForHost(QSysInfo::machineHostName());
  } catch (...) {
    return nameForHost(std::nullopt);
  }
}

void DeviceIdentity::resetForTests() { deviceIdentityInMemory().clear(); }
