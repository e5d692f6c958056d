#include "core/observability/app_errors.h"

#include "core/config/build_settings.h"
#include "core/observability/crash_report_filter.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"

namespace {
QMap<QString, QString> appErrorsExtraAsTags(QMap<QString, QString> tags, const QVariantMap& extra) {
  for (auto it = extra.begin(); it != extra.end(); ++it) tags.insert(it.key(), variantText(it.value()));
  return tags;
}
}  // namespace

bool AppErrors::isEndpointSet() { return !BuildSettings::instance().string("crashReportEndpoint").trimmed().isEmpty(); }

void AppErrors::report(const QString& error, const QString& site, const AppErrorReport& options) {
  try {
    if (!isEndpointSet()) return;
    CrashScope scope;
    scope.level = options.level.isEmpty() ? QStringLiteral("error") : options.level;
    scope.tags.insert(QStringLiteral("app_reported"), QStringLiteral("true"));
    scope.tags.insert(QStringLiteral("where"), site);
    for (auto it = options.tags.begin(); it != options.tags.end(); ++it) scope.tags.insert(it.key(), it.value());
    scope.tags = appErrorsExtraAsTags(scope.tags, options.extra);
    scope.extra = options.extra;
    CrashReporter::instance().captureException(error, options.stack, scope);
  } catch (...) {
  }
}

void AppErrors::message(const QString& text, const QString& site, const QString& level, const QVariantMap& extra) {
  try {
    if (text.trimmed().isEmpty() || !isEndpointSet()) return;
    CrashScope scope;
    scope.level = level.isEmpty() ? QStringLiteral("error") : level;
    scope.tags.insert(QStringLiteral("app_reported"), QStringLiteral("true"));
    scope.tags.insert(QStringLiteral("where"), site);
    scope.tags = appErrorsExtraAsTags(scope.tags, extra);
    scope.extra = extra;
    CrashReporter::instance().captureMessage(text, scope);
  } catch (...) {
  }
}

void AppErrors::breadcrumb(const QString& message, const QString& category, const QVariantMap& data,
                           const QString& level) {
  try {
    if (message.trimmed().isEmpty() || !isEndpointSet()) return;
    QVariantMap textData;
    for (auto it = data.begin(); it != data.end(); ++it) textData.insert(it.key(), variantText(it.value()));
    CrashReporter::instance().addBreadcrumb(message, category, textData, level);
  } catch (...) {
  }
}

bool shouldCaptureDirectError(const QString& error, const QString& stack) {
  return !isExpectedNoiseEvent(combineEventText(stack, error));
}
