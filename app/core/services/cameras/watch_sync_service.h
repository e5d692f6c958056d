#pragma once

// Bridge to a paired watch. No watch exists on the desktop, so the frames
// handed to relayCameraFrame and the connectivity sync go nowhere; the
// request handler is kept for the watch requests that start-up answers.

#include "core/app_root/account_session.h"
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "core/runtime/value_notifier.h"

using FrameNotifier = ValueNotifier<QByteArray>;

class WatchSyncService {
public:
  using RequestHandler = std::function<void(const QString& name, const QVariantMap& data)>;

  explicit WatchSyncService(AccountSession::Key);
  static WatchSyncService& instance();

  ~WatchSyncService();

  // Who answers the watch's requests: start-up installs it for the process.
  static void setRequestHandler(RequestHandler handler);
  void handleRequest(const QString& name, const QVariantMap& data);

  void startRelayingCamera(const QString& cameraId, FrameNotifier* frames);
  void stopRelay();
  // One frame of the relayed camera, as Base64.
  void relayCameraFrame(const QString& cameraId, const QString& base64Frame);
  void syncConnectivity(const QString& modeName);
  QString relayedCamera() const { return m_cameraId; }

private:
  QString m_cameraId;
  QPointer<FrameNotifier> m_frames;
  QMetaObject::Connection m_frameConnection;
};
