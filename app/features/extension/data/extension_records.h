#pragma once

// The user's extension records as the backend lists them.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace ExtensionRecords {
// Failures reach the caller.
QCoro::Task<QList<QJsonObject>> byUser(QString userId);
}  // namespace ExtensionRecords
