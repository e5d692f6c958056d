#pragma once

// Latest camera frames delivered by the device hub. The hub connection comes
// with the camera subsystem; until then ensureConnected only marks the wish.

#include "core/app_root/account_session.h"
#include "core/services/cameras/watch_sync_service.h"

#include <QHash>
#include <QObject>
#include <QString>

class CameraFrameService : public QObject {
public:
  explicit CameraFrameService(AccountSession::Key);
  static CameraFrameService& instance();
  void ensureConnected() { m_wanted = true; }
  bool isWanted() const { return m_wanted; }
  // The notifier holding the latest frame of `cameraId` (made when missing).
  FrameNotifier* notifierFor(const QString& cameraId);

private:
  bool m_wanted = false;
  QHash<QString, FrameNotifier*> m_notifiers;
};
