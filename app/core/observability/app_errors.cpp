/*
 * Wraps CrashReporter so that reporting cannot disturb the code that reports. report() and
 * message() build a CrashScope with the app_reported and where tags, the names crashEventFilter()
 * looks for, and breadcrumb() passes its data on as text. Each of these three tests the endpoint
 * setting inside its try block, so an exception from the settings is swallowed like one from the
 * reporter.
 */
#include "core/observability/app_errors.h"

#include "core/config/build_settings.h"
#include "core/observability/crash_report_filter.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/guarded_zone.h"

#include <exception>

namespace {
// The noise filter reads these; a caller's tags or extras never replace them.
bool isFilterTag(const QString& key) {
  return key == QLatin1String("where") || key == QLatin1String("app_reported") || key == QLatin1String("url");
}

// Extras go in after tags and win on a shared key: tag step=1 with extra step=2 ends as 2. A url
// given as a tag is kept, while one among the extras is not made a tag.
void appErrorsAddTags(CrashScope& scope, const QMap<QString, QString>& tags, const QVariantMap& extra) {
  for (auto it = tags.begin(); it != tags.end(); ++it) {
    if (it.key() == QLatin1String("where") || it.key() == QLatin1String("app_reported")) continue;
    scope.tags.insert(it.key(), it.value());
  }
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    if (isFilterTag(it.key())) continue;
    scope.tags.insert(it.key(), variantText(it.value()));
  }
}
}  // namespace

// Stack, tags and extra stay at their defaults; only the exception's description and the level are
// passed on.
void AppErrors::reportCaught(const QString& site, const QString& level) {
  report(GuardedZone::describe(std::current_exception()), site, {.level = level});
}

// An endpoint of nothing but blanks counts as unset.
bool AppErrors::isEndpointSet() { return !BuildSettings::instance().string("crashReportEndpoint").trimmed().isEmpty(); }

void AppErrors::report(const QString& error, const QString& site, const AppErrorReport& options) {
  try {
    if (!isEndpointSet()) return;
    CrashScope scope;
    scope.level = options.level.isEmpty() ? QStringLiteral("error") : options.level;
    scope.tags.insert(QStringLiteral("app_reported"), QStringLiteral("true"));
    scope.tags.insert(QStringLiteral("where"), site);
    appErrorsAddTags(scope, options.tags, options.extra);
    // The whole map goes along here too, with its value types and with the keys that were held
    // back from the tags.
    scope.extra = options.extra;
    CrashReporter::instance().captureException(error, options.stack, scope);
  } catch (...) {
    // Reporting never fails its caller, and a failed report has nowhere to go.
  }
}

void AppErrors::message(const QString& text, const QString& site, const QString& level, const QVariantMap& extra) {
  try {
    if (text.trimmed().isEmpty() || !isEndpointSet()) return;
    CrashScope scope;
    scope.level = level.isEmpty() ? QStringLiteral("error") : level;
    scope.tags.insert(QStringLiteral("app_reported"), QStringLiteral("true"));
    scope.tags.insert(QStringLiteral("where"), site);
    appErrorsAddTags(scope, {}, extra);
    scope.extra = extra;
    CrashReporter::instance().captureMessage(text, scope);
  } catch (...) {
    // Reporting never fails its caller, and a failed report has nowhere to go.
  }
}

void AppErrors::breadcrumb(const QString& message, const QString& category, const QVariantMap& data,
                           const QString& level) {
  try {
    if (message.trimmed().isEmpty() || !isEndpointSet()) return;
    QVariantMap textData;
    for (auto it = data.begin(); it != data.end(); ++it) textData.insert(it.key(), variantText(it.value()));
    // The level is passed on unchanged; an empty one is not replaced by "error" as it is above.
    CrashReporter::instance().addBreadcrumb(message, category, textData, level);
  } catch (...) {
    // Reporting never fails its caller, and a failed report has nowhere to go.
  }
}

bool shouldCaptureDirectError(const QString& error, const QString& stack) {
  // combineEventText() puts its second argument first, so the error text leads and the stack
  // follows.
  return !isExpectedNoiseEvent(combineEventText(stack, error));
}
