#include "core/services/cameras/camera_frame_service.h"

#include "core/observability/app_errors.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/cameras/cameras_service.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/camera.h"

#include <QPointer>
#include <QStringView>

#include <array>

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
  // The client goes with this service, and a connect under way returns from
  // inside the client's destruction: it is read only while it stands.
  const QPointer<SignalRService> hub(m_hub.get());
  co_await hub->connect(std::move(callbacks));
  if (self && hub && m_generation == generation) {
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

namespace {

// The standard alphabet's values; -1 for every other character.
const std::array<qint8, 128>& base64Values() {
  static const std::array<qint8, 128> values = [] {
    std::array<qint8, 128> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (qint8 i = 0; i < 64; ++i) t[static_cast<size_t>(alphabet[i])] = i;
    return t;
  }();
  return values;
}

// Strict Base64 of `text`: whole quads, "=" only as the last one or two
// characters. Stops at the first comma, giving its position in `comma`.
std::optional<QByteArray> strictBase64(QStringView text, qsizetype* comma) {
  const std::array<qint8, 128>& values = base64Values();
  const qsizetype n = text.size();
  const char16_t* p = text.utf16();
  qsizetype pad = 0;
  if (n >= 1 && p[n - 1] == u'=') pad = (n >= 2 && p[n - 2] == u'=') ? 2 : 1;
  if (n == 0 || n % 4 != 0) {
    for (qsizetype i = 0; i < n; ++i)
      if (p[i] == u',') {
        *comma = i;
        return std::nullopt;
      }
    return std::nullopt;
  }
  QByteArray out(n / 4 * 3 - pad, Qt::Uninitialized);
  char* o = out.data();
  qsizetype written = 0;
  for (qsizetype i = 0; i < n; i += 4) {
    quint32 quad = 0;
    for (qsizetype k = 0; k < 4; ++k) {
      const char16_t c = p[i + k];
      qint8 v = c < 128 ? values[c] : qint8(-1);
      if (v < 0) {
        if (c != u'=' || i + k < n - pad) {
          // Not Base64 here; a later comma starts the text again.
          for (qsizetype j = i + k; j < n; ++j)
            if (p[j] == u',') {
              *comma = j;
              break;
            }
          return std::nullopt;
        }
        v = 0;
      }
      quad = (quad << 6) | quint32(v);
    }
    const char bytes[3] = {char(quad >> 16), char(quad >> 8), char(quad)};
    for (int b = 0; b < 3 && written < out.size(); ++b) o[written++] = bytes[b];
  }
  return out;
}

}  // namespace

std::optional<QByteArray> CameraFrameService::decodeFrame(const QString& frameData) {
  // The text after the last comma (a data URL's prefix goes): each comma
  // found while decoding starts the text again after it.
  QStringView text(frameData);
  while (true) {
    qsizetype comma = -1;
    std::optional<QByteArray> bytes = strictBase64(text, &comma);
    if (comma < 0) return bytes;
    text = text.mid(comma + 1);
  }
}

void CameraFrameService::handleFrame(const QString& cameraId, const QString& frameData) {
  if (cameraId.isEmpty() || frameData.isEmpty()) return;
  std::optional<QByteArray> bytes = decodeFrame(frameData);
  if (!bytes) return;
  notifierFor(cameraId)->setValue(std::move(*bytes));
}

void CameraFrameService::handleCameraAlive(const QString& cameraId, bool alive) {
  if (cameraId.isEmpty()) return;
  if (alive) {
    if (!m_offline.remove(cameraId)) return;
  } else {
    if (m_offline.contains(cameraId)) return;
    m_offline.insert(cameraId);
  }
  m_told.append({cameraId, alive});
  if (!m_telling) fireAndForget(tellChanges(), QStringLiteral("camera_frames.tell"));
}

QCoro::Task<> CameraFrameService::tellChanges() {
  QPointer<CameraFrameService> self(this);
  m_telling = true;
  while (!m_told.isEmpty()) {
    const std::pair<QString, bool> change = m_told.takeFirst();
    const QString cameraId = change.first;
    const bool alive = change.second;
    const QString name = co_await nameOf(cameraId);
    if (!self) co_return;
    const AppLocalizations& texts = AppLocalizations::of(nullptr);
    if (name.isEmpty())
      MessageService::show(alive ? texts.text(tx::cameraUnnamedBackOnline) : texts.text(tx::cameraUnnamedWentOffline));
    else
      MessageService::show(alive ? texts.text(tx::cameraBackOnline, name) : texts.text(tx::cameraWentOffline, name));
  }
  m_telling = false;
}

QCoro::Task<QString> CameraFrameService::nameOf(QString cameraId) {
  QPointer<CameraFrameService> self(this);
  // Read afresh each time, as the owner may have renamed the camera; the
  // names last read stand in while the list cannot be had.
  std::optional<QList<CameraItem>> cameras;
  try {
    cameras = co_await CamerasService::list(AccountSession::current().userId());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("camera_frames.names"));
  }
  if (!self) co_return QString();
  if (cameras) {
    m_names.clear();
    for (const CameraItem& camera : *cameras)
      if (!camera.name.trimmed().isEmpty()) m_names.insert(camera.id, camera.name.trimmed());
  }
  const QString name = m_names.value(cameraId);
  co_return name;
}
