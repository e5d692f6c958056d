#include "core/observability/app_errors.h"

#include "core/observability/crash_reporter.h"

void AppErrors::report(const QString& error, const QString& site, const AppErrorReport& options) {
  QMap<QString, QString> tags = options.tags;
  tags.insert("app_reported", "true");
  tags.insert("where", site);
  CrashReporter::instance().captureException(error, options.stack, options.level, tags);
}

void AppErrors::message(const QString& text, const QString& site, const QString& level, const QVariantMap&) {
  if (text.trimmed().isEmpty()) return;
  CrashReporter::instance().captureMessage(text, level, {{"app_reported", "true"}, {"where", site}});
}

void AppErrors::breadcrumb(const QString& message, const QString& category, const QVariantMap& data,
                           const QString& level) {
  if (message.trimmed().isEmpty()) return;
  CrashReporter::instance().addBreadcrumb(message, category, data, level);
}

bool shouldCaptureDirectError(const QString&, const QString&) { return true; }
