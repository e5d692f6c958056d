#pragma once

// Diagnostic records of the running app, sent to the backend's log ingestion
// and buffered on disk while offline.

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class DiagnosticLogService {
public:
  static DiagnosticLogService& instance();

  QCoro::Task<> init();
  // Level "fatal", tag "uncaught".
  void captureError(const QString& error, const QString& stack);
  // A framework error reported by `library`, level "error".
  void captureTavoliError(const QString& error, const QString& stack, const QString& library);
  QCoro::Task<> logAnomaly(const QString& level, const QString& message, const QString& tag,
                           const QVariantMap& extra = {});
};
