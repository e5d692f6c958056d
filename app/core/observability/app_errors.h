#pragma once

// The one place through which the application reports errors, texts and
// breadcrumbs to the crash-report service.

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct AppErrorReport {
  QString stack;
  QString level = QStringLiteral("error");
  QMap<QString, QString> tags;
  QVariantMap extra;
};

// All three do nothing while the crash-report endpoint setting is empty, and
// never throw.
class AppErrors {
public:
  static void report(const QString& error, const QString& site, const AppErrorReport& options = {});
  static void message(const QString& text, const QString& site, const QString& level = QStringLiteral("error"),
                      const QVariantMap& extra = {});
  static void breadcrumb(const QString& message, const QString& category, const QVariantMap& data = {},
                         const QString& level = QStringLiteral("info"));
  static bool isEndpointSet();
  // Inside a catch block: reports the exception being handled, at warning
  // level unless told otherwise.
  static void reportCaught(const QString& site, const QString& level = QStringLiteral("warning"));
};

// True unless the error (with its stack) is expected network or session noise.
bool shouldCaptureDirectError(const QString& error, const QString& stack);
