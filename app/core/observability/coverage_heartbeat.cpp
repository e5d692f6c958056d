/*
 * Sends one message per slot and keeps the last slot in Preferences. Platform, version and UTC
 * date make up the slot, so a change in any of them makes it differ from the stored text and lets
 * a new message go.
 */
#include "core/observability/coverage_heartbeat.h"

#include "core/config/build_settings.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/platform_name.h"

#include <QCoreApplication>

#ifndef HALVIX_BUILD_NUMBER
// Has to be a quoted literal, because QStringLiteral is applied to it below.
#define HALVIX_BUILD_NUMBER "1"
#endif
#ifndef HALVIX_VERSION
#define HALVIX_VERSION "0.1.0"
#endif

namespace {
constexpr const char* kHeartbeatSlotKey = "coverage_heartbeat_slot";
}

QString coverageHeartbeatSlot(const QString& version, const QDateTime& now) {
  // Converted to UTC before the date is taken: 23:30 at two hours behind UTC already belongs to
  // the next day.
  const QDate d = now.toUTC().date();
  const QString date = QStringLiteral("%1-%2-%3")
                           .arg(d.year(), 4, 10, QLatin1Char('0'))
                           .arg(d.month(), 2, 10, QLatin1Char('0'))
                           .arg(d.day(), 2, 10, QLatin1Char('0'));
  return QStringList{QStringLiteral("app"), QString::fromLatin1(PlatformName::word), version, date}.join('|');
}

// Tests for a difference, not for a later date, so a clock set back also leads to a new message.
bool shouldSendCoverageHeartbeat(const QString& slot, const QString& storedSlot) { return slot != storedSlot; }

bool coverageHeartbeatEnabled() {
  // Only the word "off", in any case and with blanks around it, turns the heartbeat off; "false"
  // or "0" leaves it on.
  return BuildSettings::instance().string("coverageHeartbeat", "on").trimmed().toLower() != u"off";
}

QString appVersionWithBuild() {
  const QString version = QStringLiteral(HALVIX_VERSION);
  const QString build = QStringLiteral(HALVIX_BUILD_NUMBER);
  if (version.isEmpty()) return QStringLiteral("unknown");
  return version + '+' + build;
}

QCoro::Task<> sendCoverageHeartbeat() {
  try {
    if (!coverageHeartbeatEnabled()) co_return;
    const QString version = appVersionWithBuild();
    const QString slot = coverageHeartbeatSlot(version, Clock::instance().nowUtc());
    auto& prefs = Preferences::instance();
    // With nothing stored yet the comparison is with an empty text, which no slot equals, so the
    // first run sends.
    if (!shouldSendCoverageHeartbeat(slot, prefs.getString(kHeartbeatSlotKey).value_or(QString()))) co_return;
    // Stored first: a send that fails is not repeated the same day.
    prefs.setString(kHeartbeatSlotKey, slot);
    // Goes straight to CrashReporter, so the endpoint test in AppErrors is not made on this path.
    CrashReporter::instance().captureMessage(QStringLiteral("coverage.heartbeat"), QStringLiteral("info"),
                                             {{"app_reported", "true"},
                                              {"where", "coverage"},
                                              {"flavor", "app"},
                                              {"coverage_platform", PlatformName::word},
                                              {"app_version", version}});
  } catch (...) {
    // The heartbeat goes to the crash service itself: a failure has nowhere to be reported.
  }
}
