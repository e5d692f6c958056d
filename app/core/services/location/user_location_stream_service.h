#pragma once

// Live positions of the people who share their location with the user, over
// a hub connection of its own ("/SignalRConnectionHub", event
// "userLocationUpdated"). Each location map creates, starts and disposes one.

#include "core/shared/models/user_location.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

class HubConnection;

class UserLocationStreamService : public QObject {
  Q_OBJECT
public:
  static constexpr const char* hubPath = "/SignalRConnectionHub";
  static constexpr const char* eventName = "userLocationUpdated";

  explicit UserLocationStreamService(QObject* parent = nullptr);
  ~UserLocationStreamService() override;

  // Nothing without a stored access token or while connected.
  QCoro::Task<> start();
  QCoro::Task<> stop();
  QCoro::Task<> dispose();
  bool isConnected() const;
  bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
  // The stream: one position of someone sharing with the user.
  void locationUpdated(const UserLocation& location);

private:
  void onUpdate(const QJsonArray& arguments);

  QPointer<HubConnection> m_connection;
  bool m_disposed = false;
};
