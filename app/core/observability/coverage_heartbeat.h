#pragma once

// One crash-report message per UTC day, platform and version, so the service
// can tell which builds are in use.

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

QString coverageHeartbeatSlot(const QString& version, const QDateTime& now);
bool shouldSendCoverageHeartbeat(const QString& slot, const QString& storedSlot);
bool coverageHeartbeatEnabled();
// "version+build", or "unknown".
QString appVersionWithBuild();
QCoro::Task<> sendCoverageHeartbeat();
