#include "core/services/cameras/local_camera_host_service.h"

#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/cameras/account_ice_servers.h"
#include "core/services/cameras/camera_signalr_service.h"
#include "core/services/cameras/cameras_service.h"
#include "core/shared/services/api/api_client.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

void hostLog(const QString& text) { qDebug().noquote() << "[LocalCameraHostService]" << text; }

QString failureText(std::exception_ptr error) { return CameraHub::errorText(error); }

}  // namespace

struct LocalCameraHostService::Running {
  Completer<bool> done;
};

// One stream being served: from the accepted request on, offers and
// candidates queue here until the webcam and the peer connection are ready,
// and are then applied in their order, one at a time.
struct LocalCameraHostService::Stream {
  QString key;
  QString requesterId;
  CameraItem camera;
  std::unique_ptr<WebRtcCaptureTrack> track;
  std::unique_ptr<WebRtcPeerConnection> peer;
  bool ready = false;
  bool draining = false;
  bool gotOffer = false;
  bool disposed = false;
  QList<std::pair<QString, QJsonObject>> queue;  // "offer" or "candidate"
  QList<QJsonObject> heldCandidates;             // until the offer is applied
  ClockTimer offerDeadline;
};

LocalCameraHostService::LocalCameraHostService(AccountSession::Key)
    : m_hub(std::make_unique<CameraHost::CameraSignalRService>()) {}

LocalCameraHostService::~LocalCameraHostService() {
  // The account's session ends: every stream ends and the hub closes with it.
  m_disposed = true;
  m_reconnect.cancel();
  m_heartbeat.cancel();
  for (auto& [key, stream] : std::exchange(m_streams, {})) disposeStream(*stream);
}

LocalCameraHostService& LocalCameraHostService::instance() { return AccountSession::current().get<LocalCameraHostService>(); }

void LocalCameraHostService::setCaptureProvider(std::unique_ptr<CaptureDeviceProvider> provider) {
  m_provider = std::move(provider);
}

CaptureDeviceProvider& LocalCameraHostService::captureProvider() {
  if (!m_provider) m_provider = CaptureDeviceProviders::create();
  return *m_provider;
}

QStringList LocalCameraHostService::streamKeys() const {
  QStringList keys;
  for (const auto& [key, stream] : m_streams) keys << key;
  return keys;
}

bool LocalCameraHostService::isPhoneCamera(const QString& label) {
  const QString l = label.toLower();
  return l.contains(u"iphone") || l.contains(u"ipad") || l.contains(u"continuity");
}

// ------------------------------------------------------------------ start

QCoro::Task<> LocalCameraHostService::initialize(QString deviceId, QString deviceName, QString userId) {
  if (m_initialized) co_return;
  if (auto running = m_running) {
    co_await running->done.future();
    co_return;
  }
  const SessionGuard account;
  auto running = std::make_shared<Running>();
  m_running = running;
  try {
    co_await start(std::move(deviceId), std::move(deviceName), std::move(userId));
  } catch (...) {
    if (account && m_running == running) m_running.reset();
    running->done.fail(std::current_exception());
    throw;
  }
  if (!account) {
    // The account's session ended meanwhile: its host is gone.
    running->done.complete(false);
    co_return;
  }
  if (m_running == running) {
    m_running.reset();
    m_initialized = true;
    notifyListeners();
  }
  running->done.complete(true);
}

QCoro::Task<> LocalCameraHostService::start(QString deviceId, QString deviceName, QString userId) {
  ++m_starts;
  m_disposed = false;
  m_deviceId = std::move(deviceId);
  m_deviceName = std::move(deviceName);
  m_userId = std::move(userId);
  notifyListeners();
  const SessionGuard account;
  try {
    co_await connectSignalR();
    if (!account) co_return;
    co_await detectAndRegisterCameras();
    if (!account) co_return;
  } catch (...) {
    if (account) notifyListeners();
    throw;
  }
  startHeartbeat();
}

QCoro::Task<> LocalCameraHostService::connectSignalR() {
  if (m_signalRConnected) co_return;
  QPointer<LocalCameraHostService> self(this);
  CameraHost::CameraSignalRService::Handlers handlers;
  handlers.onStreamRequest = [self](const QString& requester, const QString& cameraId, const QJsonObject&) {
    if (self) fireAndForget(self->handleStreamRequest(requester, cameraId), QStringLiteral("camera_host.request"));
  };
  handlers.onOffer = [self](const QString& requester, const QString& cameraId, const QJsonObject& payload) {
    if (self) self->enqueue(requester + u'-' + cameraId, QStringLiteral("offer"), payload);
  };
  // The host never offers, so an answer has nothing to apply to.
  handlers.onAnswer = [](const QString&, const QString&, const QJsonObject&) {};
  handlers.onIceCandidate = [self](const QString& requester, const QString& cameraId, const QJsonObject& payload) {
    if (self) self->enqueue(requester + u'-' + cameraId, QStringLiteral("candidate"), payload);
  };
  handlers.onStreamEnd = [self](const QString& requester, const QString& cameraId, const QJsonObject&) {
    if (self) self->stopCameraStream(requester + u'-' + cameraId);
  };
  CameraHost::CameraSignalRService* hub = m_hub.get();
  CameraHost::CameraSignalRService::Listener listener = [self](bool up) {
    if (self) self->onConnectionState(up);
  };
  try {
    co_await hub->connect(m_deviceId, std::move(handlers), this, std::move(listener));
  } catch (...) {
    if (self) m_signalRConnected = false;
    throw;
  }
  if (!self) co_return;
  m_signalRConnected = hub->isConnected();
  notifyListeners();
}

void LocalCameraHostService::onConnectionState(bool connected) {
  m_signalRConnected = connected;
  notifyListeners();
  if (connected || m_disposed) return;
  QPointer<LocalCameraHostService> self(this);
  m_reconnect = Clock::instance().startTimer(reconnectDelay, false, this, [self] {
    if (!self || self->m_disposed) return;
    fireAndForget(
        [](QPointer<LocalCameraHostService> host) -> QCoro::Task<> {
          try {
            co_await host->connectSignalR();
          } catch (...) {
            // The hub client reports the loss again, which schedules the next try.
            AppErrors::reportCaught(QStringLiteral("camera_host.reconnect"), QStringLiteral("info"));
          }
        }(self),
        QStringLiteral("camera_host.reconnect"));
  });
}

// -------------------------------------------------------------- detection

QCoro::Task<> LocalCameraHostService::detectAndRegisterCameras() {
  if (m_userId.isEmpty() || m_deviceId.isEmpty()) throw CameraHubError(QStringLiteral("Service not initialized"));
  const SessionGuard account;
  try {
    notifyListeners();
    QList<CameraItem> found;
    for (const CaptureDevice& device : captureProvider().cameras()) {
      if (isPhoneCamera(device.label)) continue;
      const qint64 index = found.size();
      const QString name = device.label.isEmpty() ? QStringLiteral("Camera %1").arg(index + 1) : device.label;
      found.append(CameraItem::local(device.id, device.label, index, name, QStringLiteral("System"), name));
    }
    m_cameras = found;
    if (!m_cameras.isEmpty()) co_await registerCameras();
    if (!account) co_return;
    notifyListeners();
  } catch (...) {
    if (account) notifyListeners();
    throw;
  }
}

QCoro::Task<> LocalCameraHostService::registerCameras() {
  OrderedJson list = OrderedJson::array();
  for (const CameraItem& c : std::as_const(m_cameras)) {
    OrderedJson entry = CamerasService::localEntry(c, m_deviceId, m_deviceName);
    entry["cameraType"] = "local";
    list.push_back(std::move(entry));
  }
  OrderedJson body = OrderedJson::object();
  body["cameras"] = std::move(list);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), m_userId}};
  options.body = ApiBody(body);
  const SessionGuard account;
  (void)co_await ApiClient::request(QStringLiteral("/cameras/local/upsert"), options);
  if (!account) co_return;
  co_await reloadCameras();
}

QCoro::Task<> LocalCameraHostService::reloadCameras() {
  const SessionGuard account;
  try {
    ApiRequestOptions options;
    options.query = {{QStringLiteral("userId"), m_userId}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), options);
    if (!account || !response.data) co_return;
    const QJsonObject data = *response.data;
    QJsonValue found = data.contains(u"cameras") ? data.value(u"cameras")
                       : data.contains(u"Cameras") ? data.value(u"Cameras")
                                                   : QJsonValue(data);
    if (found.isObject()) {
      const QJsonObject o = found.toObject();
      const QJsonValue inner = o.contains(u"data") ? o.value(u"data") : o.value(u"Data");
      found = inner.isArray() ? inner : QJsonValue(QJsonArray{o});
    }
    if (!found.isArray()) co_return;
    QList<CameraItem> mine;
    for (const QJsonValue& v : found.toArray()) {
      const CameraItem c = CameraItem::fromMap(v.toObject());
      if (c.type == u"local" && c.hostDeviceId == m_deviceId) mine.append(c);
    }
    m_cameras = mine;
  } catch (...) {
    // The detected entries stay until a later detection reads the registry.
    AppErrors::reportCaught(QStringLiteral("camera_host.reload"), QStringLiteral("info"));
  }
}

// -------------------------------------------------------------- heartbeat

void LocalCameraHostService::startHeartbeat() {
  if (m_heartbeatRunning) return;
  m_heartbeatRunning = true;
  sendHeartbeat();
  m_heartbeat = Clock::instance().startTimer(heartbeatInterval, true, this, [this] { sendHeartbeat(); });
}

void LocalCameraHostService::stopHeartbeat() {
  m_heartbeat.cancel();
  m_heartbeatRunning = false;
}

void LocalCameraHostService::sendHeartbeat() { ++m_heartbeatTicks; }

// ---------------------------------------------------------------- streams

QCoro::Task<> LocalCameraHostService::respond(QString requesterId, bool accepted, QJsonObject payload) {
  try {
    co_await m_hub->respondToStreamRequest(requesterId, accepted, payload);
  } catch (...) {
    hostLog(QStringLiteral("answering a stream request failed: ") + failureText(std::current_exception()));
  }
}

bool LocalCameraHostService::authorize(const QString& requesterId, const CameraItem& camera) const {
  if (requesterId.isEmpty()) return false;
  if (requesterId == m_userId) return true;
  return m_grants && m_grants->grants(requesterId, camera);
}

QCoro::Task<> LocalCameraHostService::handleStreamRequest(QString requesterId, QString cameraId) {
  QPointer<LocalCameraHostService> self(this);
  std::optional<CameraItem> camera;
  for (const CameraItem& c : std::as_const(m_cameras))
    if (c.id == cameraId) camera = c;
  if (!camera) {
    const QJsonObject notFound{{QStringLiteral("reason"), QStringLiteral("Camera not found on this device")}};
    co_await respond(requesterId, false, notFound);
    co_return;
  }
  if (!authorize(requesterId, *camera)) {
    const QJsonObject denied{{QStringLiteral("reason"), QStringLiteral("Request denied")}};
    co_await respond(requesterId, false, denied);
    co_return;
  }
  std::exception_ptr failure;
  try {
    const QJsonObject accepted{{QStringLiteral("cameraId"), cameraId}, {QStringLiteral("cameraName"), camera->name}};
    co_await m_hub->respondToStreamRequest(requesterId, true, accepted);
    if (!self) co_return;
    co_await startCameraStream(requesterId, *camera);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !self) co_return;
  stopCameraStream(requesterId + u'-' + cameraId);
  const QJsonObject refused{{QStringLiteral("reason"), QStringLiteral("Error: ") + failureText(failure)}};
  co_await respond(requesterId, false, refused);
}

// The account's servers are loaded once and again when their TURN
// credentials come within five minutes of their end; a failed or empty load
// keeps what worked before. With none at all, the public STUN server.
QCoro::Task<QJsonArray> LocalCameraHostService::iceServers() {
  QPointer<LocalCameraHostService> self(this);
  const QDateTime now = Clock::instance().nowUtc();
  const bool fresh = m_iceLoaded && (!m_iceExpiresAt || now.secsTo(*m_iceExpiresAt) > iceRefreshMarginSeconds);
  if (!fresh) {
    try {
      const AccountIceServerList list = co_await AccountIceServers::current().load();
      if (!self) co_return QJsonArray();
      m_iceLoaded = true;
      if (!list.servers.isEmpty()) {
        m_iceServers = list.servers;
        m_iceExpiresAt = list.expiresAt;
      }
    } catch (...) {
      if (!self) co_return QJsonArray();
      hostLog(QStringLiteral("the account's ICE servers were not loaded: ") + failureText(std::current_exception()));
    }
  }
  // A copy: a member named in co_return is moved out of.
  if (!m_iceServers.isEmpty()) {
    QJsonArray servers = m_iceServers;
    co_return servers;
  }
  const QString stun = BuildSettings::instance().string(QStringLiteral("publicStunUrl")).trimmed();
  if (stun.isEmpty()) co_return QJsonArray();
  co_return QJsonArray{QJsonObject{{QStringLiteral("urls"), stun}}};
}

QCoro::Task<> LocalCameraHostService::startCameraStream(QString requesterId, CameraItem camera) {
  QPointer<LocalCameraHostService> self(this);
  const QString key = requesterId + u'-' + camera.id;
  stopCameraStream(key);  // a second request of the same viewer replaces its stream
  auto stream = std::make_shared<Stream>();
  stream->key = key;
  stream->requesterId = requesterId;
  stream->camera = camera;
  // Made while the viewer's offer is on its way, not when it is answered.
  WebRtcPeerConnection::prepareCertificate();
  m_lastStreamIceServers = QJsonArray();
  m_streams[key] = stream;
  notifyListeners();
  const std::weak_ptr<Stream> weak = stream;
  stream->offerDeadline = Clock::instance().startTimer(offerTimeout, false, this, [this, weak] {
    const auto s = weak.lock();
    if (s && !s->gotOffer) {
      hostLog(QStringLiteral("no offer came for ") + s->key);
      stopCameraStream(s->key);
    }
  });

  // The servers come first, so that the opened webcam goes straight into its
  // peer connection.
  const QJsonArray iceServersOfStream = co_await iceServers();
  if (!self || stream->disposed) co_return;

  std::unique_ptr<WebRtcCaptureTrack> track;
  if (m_capture) {
    track = co_await m_capture(camera);
  } else {
    track = captureProvider().openSharedCamera(camera.localDeviceId.value_or(QString()), captureSize, 0);
  }
  if (!self || stream->disposed) {
    if (track) track->stop();
    co_return;
  }
  if (!track) throw CameraHubError(QStringLiteral("Camera could not be opened"));
  stream->track = std::move(track);

  PeerConnectionConfiguration configuration;
  configuration.iceServers = iceServersOfStream;
  m_lastStreamIceServers = iceServersOfStream;
  configuration.playsFarAudio = false;
  stream->peer = std::make_unique<WebRtcPeerConnection>(configuration);
  WebRtcPeerConnection* peer = stream->peer.get();
  QObject::connect(peer, &WebRtcPeerConnection::iceCandidate, this, [this, weak](const WebRtcIceCandidate& c) {
    const auto s = weak.lock();
    if (!s || s->disposed) return;
    const QJsonObject payload{{QStringLiteral("candidate"),
                               QJsonObject{{QStringLiteral("candidate"), c.candidate},
                                           {QStringLiteral("sdpMid"), c.sdpMid},
                                           {QStringLiteral("sdpMLineIndex"), c.sdpMLineIndex}}},
                              {QStringLiteral("cameraId"), s->camera.id}};
    fireAndForget(
        [](CameraHost::CameraSignalRService* hub, QString to, QJsonObject p) -> QCoro::Task<> {
          try {
            co_await hub->sendIceCandidate(to, p);
          } catch (...) {
            hostLog(QStringLiteral("a candidate could not be sent: ") + failureText(std::current_exception()));
          }
        }(m_hub.get(), s->requesterId, payload),
        QStringLiteral("camera_host.candidate"));
  });
  QObject::connect(peer, &WebRtcPeerConnection::connectionStateChanged, this, [this, weak](const QString& state) {
    const auto s = weak.lock();
    if (!s || s->disposed) return;
    if (state == u"connected") hostLog(QStringLiteral("streaming ") + s->key);
    // A viewer that went away without a stream end lets go of the webcam.
    if (state == u"failed" || state == u"closed") QTimer::singleShot(0, this, [this, key = s->key] { stopCameraStream(key); });
  });
  peer->addTrack(stream->track.get(), QStringLiteral("camera-") + camera.id);
  stream->ready = true;
  co_await drain(stream);
}

void LocalCameraHostService::enqueue(const QString& key, QString kind, QJsonObject payload) {
  const auto it = m_streams.find(key);
  if (it == m_streams.end()) return;  // no stream: dropped
  const std::shared_ptr<Stream> stream = it->second;
  stream->queue.append({std::move(kind), std::move(payload)});
  if (stream->ready && !stream->draining) fireAndForget(drain(stream), QStringLiteral("camera_host.signal"));
}

QCoro::Task<> LocalCameraHostService::drain(std::shared_ptr<Stream> stream) {
  if (stream->draining) co_return;
  stream->draining = true;
  QPointer<LocalCameraHostService> self(this);
  while (self && !stream->disposed && !stream->queue.isEmpty()) {
    auto [kind, payload] = stream->queue.takeFirst();
    if (kind == u"offer")
      co_await applyOffer(stream, payload);
    else
      applyCandidate(*stream, payload);
  }
  stream->draining = false;
}

QCoro::Task<> LocalCameraHostService::applyOffer(std::shared_ptr<Stream> stream, QJsonObject payload) {
  const QJsonObject sdp = payload.value(u"sdp").toObject();
  if (sdp.isEmpty()) co_return;
  QPointer<LocalCameraHostService> self(this);
  try {
    WebRtcSessionDescription offer;
    offer.type = sdp.value(u"type").toString();
    offer.sdp = sdp.value(u"sdp").toString();
    if (offer.type != u"offer") throw CameraHubError(QStringLiteral("not an offer"));
    QPointer<WebRtcPeerConnection> peer(stream->peer.get());
    co_await peer->setRemoteDescription(offer);
    if (!self || stream->disposed || !peer) co_return;
    stream->gotOffer = true;
    stream->offerDeadline.cancel();
    const WebRtcSessionDescription answer = co_await peer->createAnswer();
    if (!self || stream->disposed || !peer) co_return;
    co_await peer->setLocalDescription(answer);
    if (!self || stream->disposed || !peer) co_return;
    for (const QJsonObject& c : std::exchange(stream->heldCandidates, {})) applyCandidate(*stream, c);
    const QJsonObject reply{{QStringLiteral("sdp"), QJsonObject{{QStringLiteral("sdp"), answer.sdp}, {QStringLiteral("type"), answer.type}}},
                            {QStringLiteral("cameraId"), stream->camera.id}};
    co_await m_hub->sendAnswer(stream->requesterId, reply);
  } catch (...) {
    hostLog(QStringLiteral("an offer could not be answered: ") + failureText(std::current_exception()));
  }
}

void LocalCameraHostService::applyCandidate(Stream& stream, const QJsonObject& payload) {
  const QJsonObject c = payload.value(u"candidate").toObject();
  if (c.isEmpty() || !stream.peer) return;
  if (!stream.peer->hasRemoteDescription()) {
    stream.heldCandidates.append(payload);
    return;
  }
  try {
    WebRtcIceCandidate candidate;
    candidate.candidate = c.value(u"candidate").toString();
    candidate.sdpMid = c.value(u"sdpMid").toString();
    candidate.sdpMLineIndex = c.value(u"sdpMLineIndex").toInt(-1);
    stream.peer->addIceCandidate(candidate);
  } catch (...) {
    // A candidate the connection cannot take changes nothing else.
    AppErrors::reportCaught(QStringLiteral("camera_host.candidate"), QStringLiteral("info"));
  }
}

void LocalCameraHostService::disposeStream(Stream& stream) {
  stream.disposed = true;
  stream.offerDeadline.cancel();
  stream.queue.clear();
  if (stream.track) stream.track->stop();
  if (stream.peer) {
    stream.peer->disconnect();
    stream.peer->close();
  }
  stream.peer.reset();
  stream.track.reset();
}

void LocalCameraHostService::stopCameraStream(const QString& key) {
  const auto it = m_streams.find(key);
  if (it == m_streams.end()) return;
  const std::shared_ptr<Stream> stream = it->second;
  m_streams.erase(it);
  disposeStream(*stream);
  notifyListeners();
}

QCoro::Task<> LocalCameraHostService::dispose() {
  m_disposed = true;
  stopHeartbeat();
  for (auto& [key, stream] : std::exchange(m_streams, {})) disposeStream(*stream);
  m_reconnect.cancel();
  QPointer<LocalCameraHostService> self(this);
  co_await m_hub->dispose();
  if (!self) co_return;
  m_signalRConnected = false;
  m_initialized = false;
  m_running.reset();
  notifyListeners();
}
