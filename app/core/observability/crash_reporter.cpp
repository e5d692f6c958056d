#include "core/observability/crash_reporter.h"

CrashReporter& CrashReporter::instance() {
  static CrashReporter reporter;
  return reporter;
}

void CrashReporter::start(const CrashReportOptions&, const std::function<void()>& appRunner) {
  m_started = true;
  if (appRunner) appRunner();
}

void CrashReporter::setTag(const QString& key, const QString& value) { m_scopeTags.insert(key, value); }

void CrashReporter::captureException(const QString&, const QString&, const QString&, const QMap<QString, QString>&) {}

void CrashReporter::captureMessage(const QString&, const QString&, const QMap<QString, QString>&) {}

void CrashReporter::addBreadcrumb(const QString&, const QString&, const QVariantMap&, const QString&) {}
