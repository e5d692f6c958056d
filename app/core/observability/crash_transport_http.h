#pragma once

// Posts crash-report events as JSON to the endpoint. Fire and forget: a slow
// or dead endpoint costs at most a bounded number of requests in flight.

#include "core/observability/crash_reporter.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

class HttpCrashTransport final : public CrashTransport {
public:
  explicit HttpCrashTransport(const QString& endpoint);
  ~HttpCrashTransport() override;

  void send(const CrashEvent& event) override;
  void deliver(const CrashEvent& event, std::function<void()> delivered) override;
  bool isUsable() const { return m_url.isValid() && !m_url.isEmpty(); }
  int inFlight() const { return m_inFlight; }

  static constexpr int maxInFlight = 16;
  static constexpr int requestTimeoutMs = 10000;

private:
  QUrl m_url;
  QString m_key;  // the public client key, sent as a header rather than in the URL
  QObject m_context;
  QPointer<QNetworkAccessManager> m_network;
  int m_inFlight = 0;
};
