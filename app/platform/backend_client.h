#pragma once

// The analytics and push back-end client. Its project identifier comes from
// the build settings and selects the environment; push is not supported on
// desktop. Analytics collection stays off until the user's consent is applied.

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>

struct RemoteMessage {
  QVariantMap data;
  QString messageId;
};

class BackendClient {
public:
  virtual ~BackendClient() = default;

  virtual QCoro::Task<> start();
  virtual QString projectId() const;
  virtual void setAnalyticsCollectionEnabled(bool enabled) { m_collection = enabled; }
  bool analyticsCollectionEnabled() const { return m_collection; }
  bool isStarted() const { return m_started; }
  static constexpr bool pushSupported = false;

  static BackendClient& instance();
  static void setInstance(std::unique_ptr<BackendClient> client);

protected:
  bool m_started = false;

private:
  bool m_collection = false;
};
