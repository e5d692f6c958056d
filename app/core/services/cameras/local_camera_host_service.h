#pragma once

// This computer as a camera host of the account: the hub connection, the
// registration of its local cameras and their heartbeat. The camera
// subsystem brings the hosting itself; until then a start only records the
// identity it was given and hosts nothing.

#include "core/app_root/account_session.h"
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class LocalCameraHostService {
public:
  explicit LocalCameraHostService(AccountSession::Key);
  static LocalCameraHostService& instance();

  // One start for the account: later calls do nothing, and calls made while
  // the start runs wait for that start. A failure reaches every waiter and
  // lets the next call try again.
  QCoro::Task<> initialize(QString deviceId, QString deviceName, QString userId);
  bool isInitialized() const { return m_initialized; }
  // No local camera is hosted in this build.
  bool isHosting() const { return false; }
  int startCount() const { return m_starts; }
  QString deviceId() const { return m_deviceId; }

private:
  QCoro::Task<> start(QString deviceId, QString deviceName, QString userId);

  struct Running;
  std::shared_ptr<Running> m_running;
  bool m_initialized = false;
  int m_starts = 0;
  QString m_deviceId;
  QString m_deviceName;
  QString m_userId;
};
