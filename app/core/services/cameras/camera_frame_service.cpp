#include "core/services/cameras/camera_frame_service.h"

#include "core/observability/app_errors.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/message_service.h"
#include "l10n/app_localizations.h"

#include <QPointer>

CameraFrameService::CameraFrameService(AccountSession::Key) : m_hub(std::make_unique<SignalRService>()) {}

// The hub client is a child of the session's device-hub set, which closes
// it first when the session ends.
CameraFrameService::~CameraFrameService() = default;

CameraFrameService& CameraFrameService::instance() { return AccountSession::current().get<CameraFrameService>(); }

FrameNotifier* CameraFrameService::notifierFor(const QString& cameraId) {
  auto*& n = m_notifiers[cameraId];
  if (!n) n = new FrameNotifier({}, this);
  return n;
}

QCoro::Task<> CameraFrameService::ensureConnected() {
  m_wanted = true;
  if (m_connected) co_return;
  if (m_pending) {
    const Completer<bool> pending = *m_pending;
    (void)co_await pending.future();
    co_return;
  }
  Completer<bool> done;
  m_pending = done;
  fireAndForget(connectOnce(done), QStringLiteral("camera_frames.connect"));
  (void)co_await done.future();
}

QCoro::Task<> CameraFrameService::connectOnce(Completer<bool> done) {
  const quint64 generation = ++m_generation;
  QPointer<CameraFrameService> self(this);
  SignalRService::Callbacks callbacks;
  callbacks.onAlive = [](const QString&, bool) {};
  callbacks.onSocket = [](const QString&, const QString&, bool) {};
  callbacks.onCameraFrame = [self](const QString& cameraId, const QString& frameData, const QString&, const QString&) {
    if (self) self->handleFrame(cameraId, frameData);
  };
  callbacks.onCameraAlive = [self](const QString& cameraId, bool alive) {
    if (self) self->handleCameraAlive(cameraId, alive);
  };
  callbacks.onConnectionState = [self](bool up) {
    if (self) self->m_connected = up;
  };
  SignalRService* hub = m_hub.get();
  co_await hub->connect(std::move(callbacks));
  if (self && m_generation == generation) {
    m_connected = hub->connected();
    m_pending.reset();
  }
  done.complete(true);
}

QCoro::Task<> CameraFrameService::disconnect() {
  ++m_generation;
  m_connected = false;
  m_wanted = false;
  if (m_pending) {
    m_pending->complete(false);
    m_pending.reset();
  }
  try {
    co_await m_hub->dispose();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("camera_frames.disconnect"));
  }
}

std::optional<QByteArray> CameraFrameService::decodeFrame(const QString& frameData) {
  const qsizetype comma = frameData.lastIndexOf(u',');
  const QString text = comma >= 0 ? frameData.mid(comma + 1) : frameData;
  // Strict: whole padded quads of the standard alphabet only.
  if (text.isEmpty() || text.size() % 4 != 0) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

void CameraFrameService::handleFrame(const QString& cameraId, const QString& frameData) {
  if (cameraId.isEmpty() || frameData.isEmpty()) return;
  std::optional<QByteArray> bytes = decodeFrame(frameData);
  if (!bytes) return;
  notifierFor(cameraId)->setValue(std::move(*bytes));
}

void CameraFrameService::handleCameraAlive(const QString& cameraId, bool alive) {
  if (cameraId.isEmpty()) return;
  const AppLocalizations& texts = AppLocalizations::of(nullptr);
  if (alive) {
    if (m_offline.remove(cameraId)) MessageService::show(texts.cameraBackOnline(cameraId));
  } else if (!m_offline.contains(cameraId)) {
    m_offline.insert(cameraId);
    MessageService::show(texts.cameraWentOffline(cameraId));
  }
}
