/*
 * Relays the frames of one camera at a time to a watch, and passes named requests to
 * requestHandler when one is set. Starting a relay ends the previous one; here the frames go
 * nowhere, as relayCameraFrame does nothing.
 */
#include "core/services/watch_sync_service.h"

WatchSyncService& WatchSyncService::instance() {
  static WatchSyncService service;
  return service;
}

void WatchSyncService::handleRequest(const QString& name, const QVariantMap& data) {
  if (requestHandler) requestHandler(name, data);
}

void WatchSyncService::startRelayingCamera(const QString& cameraId, FrameNotifier* frames) {
  stopRelay();
  m_cameraId = cameraId;
  m_frames = frames;
  if (frames) {
    // With `frames` as context, the connection ends when the notifier is destroyed.
    m_frameConnection = QObject::connect(frames, &ChangeNotifier::changed, frames, [this, frames, cameraId] {
      const QByteArray& frame = frames->value();
      if (!frame.isEmpty()) relayCameraFrame(cameraId, QString::fromLatin1(frame.toBase64()));
    });
  }
}

void WatchSyncService::stopRelay() {
  QObject::disconnect(m_frameConnection);
  m_frames = nullptr;
  m_cameraId.clear();
}

// There is no watch to receive the frames on this platform.
void WatchSyncService::relayCameraFrame(const QString&, const QString&) {}

void WatchSyncService::syncConnectivity(const QString&) {}
