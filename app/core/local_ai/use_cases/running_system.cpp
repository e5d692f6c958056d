/*
 * Answers from Qt and the build's constants and keeps no state of its own.
 */
#include "core/local_ai/use_cases/running_system.h"

#include "core/observability/coverage_heartbeat.h"
#include "platform/platform_name.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

namespace RunningSystem {

QString osName() { return QString::fromLatin1(PlatformName::word); }
QString osDisplayName() { return QString::fromLatin1(PlatformName::display); }
QString osVersion() { return QSysInfo::productVersion(); }
QString localeTag() { return QLocale::system().bcp47Name(); }
QString timeZoneName() { return QString::fromUtf8(QTimeZone::systemTimeZone().id()); }

QString appLabel() {
  const QString name = QCoreApplication::applicationName();
  const QString version = appVersionWithBuild();
  // appVersionWithBuild() reports a missing version as the word "unknown", not as an empty text,
  // so that word is what is tested; either gap turns the whole label into "?".
  if (name.isEmpty() || version == QLatin1String("unknown")) return QStringLiteral("?");
  return name + u' ' + version;
}

}  // namespace RunningSystem
