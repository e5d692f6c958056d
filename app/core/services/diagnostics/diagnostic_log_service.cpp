#include "core/services/diagnostics/diagnostic_log_service.h"

DiagnosticLogService& DiagnosticLogService::instance() {
  static DiagnosticLogService service;
  return service;
}

QCoro::Task<> DiagnosticLogService::init() { co_return; }

void DiagnosticLogService::captureError(const QString&, const QString&) {}

void DiagnosticLogService::captureTavoliError(const QString&, const QString&, const QString&) {}

QCoro::Task<> DiagnosticLogService::logAnomaly(const QString&, const QString&, const QString&, const QVariantMap&) {
  co_return;
}
