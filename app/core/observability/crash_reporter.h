#pragma once

// The crash-report client: events, scope tags and breadcrumbs, posted to the
// configured endpoint. Nothing is sent while the endpoint setting is empty.

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>

struct CrashReportOptions {
  QString endpoint;
  QString environment;
  double tracesSampleRate = 0.2;
  int maxBreadcrumbs = 200;
  bool debug = false;
};

class CrashReporter {
public:
  static CrashReporter& instance();

  // Starts the client and then calls `appRunner`. May throw.
  void start(const CrashReportOptions& options, const std::function<void()>& appRunner);
  bool isStarted() const { return m_started; }
  void setTag(const QString& key, const QString& value);

  void captureException(const QString& error, const QString& stack, const QString& level,
                        const QMap<QString, QString>& tags);
  void captureMessage(const QString& message, const QString& level, const QMap<QString, QString>& tags);
  void addBreadcrumb(const QString& message, const QString& category, const QVariantMap& data, const QString& level);

private:
  bool m_started = false;
  QMap<QString, QString> m_scopeTags;
};
