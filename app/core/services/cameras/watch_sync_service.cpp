/*
 * Relays one camera at a time: each change of the frame notifier becomes Base64 text for a method
 * that drops it. The request handler sits in the app root instead, so it outlasts the account
 * session that owns this service.
 */
#include "core/services/cameras/watch_sync_service.h"

WatchSyncService::WatchSyncService(AccountSession::Key) {}

WatchSyncService& WatchSyncService::instance() { return AccountSession::current().get<WatchSyncService>(); }

// The answer to the watch's requests, kept for the process.
class WatchRequestPort {
public:
  WatchSyncService::RequestHandler handler;
};

WatchSyncService::~WatchSyncService() { stopRelay(); }

void WatchSyncService::setRequestHandler(RequestHandler handler) {
  AppRoot::current().get<WatchRequestPort>().handler = std::move(handler);
}

void WatchSyncService::handleRequest(const QString& name, const QVariantMap& data) {
  // Without an installed handler the request is dropped.
  if (const auto& handler = AppRoot::current().get<WatchRequestPort>().handler) handler(name, data);
}

void WatchSyncService::startRelayingCamera(const QString& cameraId, FrameNotifier* frames) {
  // The old connection must go first: its only handle is overwritten below.
  stopRelay();
  m_cameraId = cameraId;
  m_frames = frames;
  if (frames) {
    // With the notifier as context, its destruction ends the connection; the captured `this`
    // relies on the destructor's stopRelay().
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
