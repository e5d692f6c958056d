#pragma once

// The backend's device health report and its auto-heal switch. Failures of
// the REST client reach the caller.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class DiagnosticsApi {
public:
  // The location groups under "value"; none when "value" is not a list.
  // Elements that are not objects are skipped.
  static QCoro::Task<QList<QJsonObject>> all();
  // True once the backend took the change.
  static QCoro::Task<bool> setAutoHeal(QString hwId, bool enabled);
};
