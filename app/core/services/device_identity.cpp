/*
 * Settles the device id once per run and builds the device name. currentId() looks in process
 * memory first, then in the preferences, and makes a new UUID when both are empty; id() wraps the
 * same call for awaiting callers.
 */
#include "core/services/device_identity.h"

#include "core/services/services_process_state.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/util.h"
#include "platform/platform_name.h"

#include <QSysInfo>

namespace {
QString& deviceIdentityInMemory() { return ServicesProcessState::instance().deviceIdInMemory; }
}  // namespace

QCoro::Task<QString> DeviceIdentity::id() { co_return currentId(); }

QString DeviceIdentity::currentId() {
  auto& memory = deviceIdentityInMemory();
  if (!memory.isEmpty()) return memory;
  try {
    auto& prefs = Preferences::instance();
    QString stored = prefs.getString(QString::fromLatin1(prefKey)).value_or(QString()).trimmed();
    if (stored.isEmpty()) {
      stored = Util::newUuid();
      // An id that could not be saved is treated like unreadable preferences: the throw skips the
      // assignment to memory, and the handler below makes the id for this run.
      if (!prefs.setString(QString::fromLatin1(prefKey), stored)) throw std::runtime_error("preferences not written");
    }
    memory = stored;
  } catch (...) {
    // Unusable preferences: this run keeps one id, the next makes another.
    if (memory.isEmpty()) memory = Util::newUuid();
  }
  return memory;
}

// A missing host name gives the generic name, a blank one the platform without brackets, and "
// desk " ends in "(desk)".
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
    // No host name: the generic device name is the designed answer.
    return nameForHost(std::nullopt);
  }
}
