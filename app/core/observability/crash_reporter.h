#pragma once

// The crash-report client: events, scope tags and breadcrumbs, posted to the
// configured endpoint. Nothing is sent while the endpoint setting is empty.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>

struct CrashReportOptions {
  QString endpoint;
  QString environment;
  double tracesSampleRate = 0.2;
  int maxBreadcrumbs = 200;
  bool debug = false;
};

struct CrashBreadcrumb {
  QDateTime timestamp;
  QString message;
  QString category;
  QString type = QStringLiteral("default");
  QString level = QStringLiteral("info");
  QVariantMap data;
};

struct CrashException {
  QString type;
  QString value;
  QString mechanism;
  QString stack;
  bool handled = true;  // false for a crash that ended the process
};

struct CrashEvent {
  QString eventId;
  QDateTime timestamp;
  QString level = QStringLiteral("error");
  QString message;      // the formatted message of a message event
  QString thrownError;  // the text of the thrown error, for an exception event
  QList<CrashException> exceptions;
  QMap<QString, QString> tags;
  QVariantMap extra;
  QVariantMap contexts;
  QStringList fingerprint;
  QString requestUrl;
  QString environment;
  QList<CrashBreadcrumb> breadcrumbs;

  // The body that is posted; secrets pass through redactSensitive.
  QJsonObject toJson() const;
};

// What the client hands its events to. Never blocks and never throws.
class CrashTransport {
public:
  virtual ~CrashTransport() = default;
  virtual void send(const CrashEvent& event) = 0;
  // As send; `delivered` runs once the endpoint has taken the event (never
  // when it did not). Transports that cannot tell take it as delivered.
  virtual void deliver(const CrashEvent& event, std::function<void()> delivered) {
    send(event);
    if (delivered) delivered();
  }
};

// Scope of one capture: merged over the client's scope tags.
struct CrashScope {
  QString level;
  QMap<QString, QString> tags;
  QVariantMap extra;
  QVariantMap contexts;
  QStringList fingerprint;
};

class CrashReporter {
  friend class AppRoot;
public:
  static CrashReporter& instance();
  static constexpr const char* emptyEventId = "00000000000000000000000000000000";

  // Starts the client and then calls `appRunner`. May throw.
  void start(const CrashReportOptions& options, const std::function<void()>& appRunner);
  bool isStarted() const { return m_started; }
  // Started with an endpoint: events can leave.
  bool isEnabled() const;
  const CrashReportOptions& options() const { return m_options; }
  void setTag(const QString& key, const QString& value);
  QMap<QString, QString> scopeTags() const { return m_scopeTags; }

  // Each returns the id of the event sent, or emptyEventId when nothing was
  // sent (not started, no endpoint, or dropped by the filter).
  QString captureException(const QString& error, const QString& stack, const QString& level,
                           const QMap<QString, QString>& tags);
  QString captureException(const QString& error, const QString& stack, const CrashScope& scope);
  QString captureMessage(const QString& message, const QString& level, const QMap<QString, QString>& tags);
  QString captureMessage(const QString& message, const CrashScope& scope);
  // An event made earlier (a crash report of an earlier run): sent with its
  // own time, level and exception, the scope's tags and no breadcrumbs of
  // this run. `delivered` runs once the endpoint took it, or at once when
  // the filter drops it.
  void sendStored(CrashEvent event, std::function<void()> delivered);
  void addBreadcrumb(const QString& message, const QString& category, const QVariantMap& data, const QString& level);
  void addBreadcrumb(CrashBreadcrumb breadcrumb);
  QList<CrashBreadcrumb> breadcrumbs() const;

  // Sends reports through `transport` (null: the HTTP one).
  void setTransport(std::shared_ptr<CrashTransport> transport);

private:
  QString capture(CrashEvent event, const CrashScope& scope);

  bool m_started = false;
  CrashReportOptions m_options;
  QMap<QString, QString> m_scopeTags;
  std::deque<CrashBreadcrumb> m_breadcrumbs;
  std::shared_ptr<CrashTransport> m_transport;
  std::shared_ptr<CrashTransport> m_customTransport;
};
