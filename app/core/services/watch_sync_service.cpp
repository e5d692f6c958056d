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
    // There is no watch to receive the frames on this platform.
    m_frameConnection = QObject::connect(frames, &ChangeNotifier::changed, frames, [] {});
  }
}

void WatchSyncService::stopRelay() {
  QObject::disconnect(m_frameConnection);
  m_frames = nullptr;
  m_cameraId.clear();
}

void WatchSyncService::syncConnectivity(const QString&) {}
