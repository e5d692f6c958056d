/*
 * Runs a viewer's side of a camera stream, from the hub request to the received video and back
 * down to idle. A start connects the shared hub if needed, builds a peer connection, asks the host
 * for the camera and sends an offer; the answer and remote candidates come back through the hub's
 * dispatcher, which offers each event to every live manager. Peer signals then move the state to
 * streaming, and timers handle a start that hangs or a path that drops. Nearly every step is a
 * coroutine, so code after an await checks again that the manager, and often its connection, still
 * exists.
 */
#include "features/camera_streaming/services/camera_viewer_connection.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_api.h"
#include "features/camera_streaming/services/camera_webrtc_manager.h"
#include "l10n/keys/camera.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {

void viewerLog(const QString& text) { qDebug().noquote() << "[CameraWebRTCManager]" << text; }

const AppLocalizations& viewerTexts() { return AppLocalizations::of(nullptr); }

// A payload's camera when it names one.
std::optional<QString> payloadCamera(const QJsonObject& payload) {
  // A numeric id is turned into text so that it compares with the current camera's: 42 becomes
  // "42". Seventeen significant digits keep whole ids below that length free of an exponent.
  const QJsonValue v = payload.value(u"cameraId");
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17);
}

}  // namespace

// ------------------------------------------------------------ shared state

CameraViewer::CameraSignalRService::Handlers CameraViewerShared::dispatcher() {
  // The handlers live in the hub client and may be called late, so they hold a guarded pointer and
  // do nothing once the shared state is gone.
  QPointer<CameraViewerShared> self(this);
  const auto each = [self](const std::function<void(CameraViewerConnection&)>& act) {
    if (!self) return;
    // The loop walks a copy because an event can lead a manager to join or a listener to delete
    // one. Entries of deleted managers turn null and are skipped.
    const QList<QPointer<CameraViewerConnection>> live = self->managers;
    for (const QPointer<CameraViewerConnection>& m : live)
      if (m && !m->isDisposed()) act(*m);
  };
  CameraViewer::CameraSignalRService::Handlers h;
  // The first argument is left unused in these handlers; each manager decides from the payload's
  // camera whether the event is its own.
  h.onStreamResponse = [each](const QString&, bool accepted, const QJsonObject& payload) {
    each([&](CameraViewerConnection& m) {
      fireAndForget(m.handleStreamResponse(accepted, payload), QStringLiteral("camera_viewer.response"));
    });
  };
  h.onAnswer = [each](const QString&, const QJsonObject& payload) {
    each([&](CameraViewerConnection& m) { fireAndForget(m.handleAnswer(payload), QStringLiteral("camera_viewer.answer")); });
  };
  h.onIceCandidate = [each](const QString&, const QJsonObject& payload) {
    each([&](CameraViewerConnection& m) { m.handleRemoteIce(payload); });
  };
  h.onStreamEnd = [each](const QString&, const QJsonObject& payload) {
    each([&](CameraViewerConnection& m) { m.handleStreamEnd(payload); });
  };
  h.onConnectionState = [self, each](bool up) {
    // The flag changes before the managers hear of it, so a start made from one of their listeners
    // already sees the new value and reconnects if the hub is down.
    if (self) self->hubConnected = up;
    each([&](CameraViewerConnection& m) { m.handleHubState(up); });
  };
  return h;
}

CameraViewerHubs::CameraViewerHubs(AccountSession::Key) {}

CameraViewerHubs& CameraViewerHubs::instance() { return AccountSession::current().get<CameraViewerHubs>(); }

QCoro::Task<> CameraTiles::CameraWebRTCManager::disposeSharedHubForAccountSwitch() {
  CameraViewerShared& shared = CameraViewerHubs::instance().camerasScreen;
  // The shared state belongs to the account session and can be destroyed while the hub is closing.
  QPointer<CameraViewerShared> guard(&shared);
  try {
    co_await shared.hub.dispose();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("camera_viewer.hub_dispose"), QStringLiteral("info"));
  }
  if (!guard) co_return;
  // Reached even when the close failed; with the flag down, the next start goes through connectHub
  // again.
  shared.hubConnected = false;
  shared.ice.reset();
}

// ---------------------------------------------------------------- manager

CameraViewerConnection::CameraViewerConnection(Flavour flavour) : m_flavour(flavour) {}

// Only the local peer connection is closed here. Telling the host that the stream ended needs an
// await, so stopStream or dispose has to run before destruction.
CameraViewerConnection::~CameraViewerConnection() {
  m_disposed = true;
  closePeerConnection();
}

CameraViewerShared& CameraViewerConnection::shared() const {
  CameraViewerHubs& hubs = CameraViewerHubs::instance();
  return m_flavour == Flavour::viewerScreen ? hubs.viewerScreen : hubs.camerasScreen;
}

// Both initialize and startStream call this, so a manager started without initialize still
// receives hub events. Joining twice leaves a single entry, and entries of destroyed managers are
// dropped on the way.
void CameraViewerConnection::join() {
  QList<QPointer<CameraViewerConnection>>& managers = shared().managers;
  managers.removeAll(nullptr);
  if (!managers.contains(this)) managers.append(this);
}

QString CameraViewerConnection::textOf(std::exception_ptr error) const { return CameraHub::errorText(error); }

// A repeated state is silent, whereas setStatus notifies on every call, even with the same text.
void CameraViewerConnection::setState(CameraStreamState state) {
  if (state == m_state) return;
  m_state = state;
  notifyListeners();
}

void CameraViewerConnection::setStatus(std::optional<QString> status) {
  m_status = std::move(status);
  notifyListeners();
}

QCoro::Task<> CameraViewerConnection::initialize() {
  join();
  co_await loadIceConfig();
  co_await connectHub();
}

QCoro::Task<> CameraViewerConnection::loadIceConfig() {
  CameraViewerShared& s = shared();
  IceConfigCache::Loader loader = s.iceLoader ? s.iceLoader : IceConfigCache::Loader(&CallApi::loadIceConfiguration);
  (void)co_await s.ice.refreshIfNeeded(std::move(loader));
}

// Returns at once while the shared flag says the hub is up, so managers of one class reuse the
// connection. A failure lowers the flag and is thrown on: initialize passes it to its caller,
// startStream turns it into the error state.
QCoro::Task<> CameraViewerConnection::connectHub() {
  CameraViewerShared& s = shared();
  if (s.hubConnected) co_return;
  QPointer<CameraViewerShared> guard(&s);
  CameraViewer::CameraSignalRService::Handlers handlers = s.dispatcher();
  try {
    co_await s.hub.connect(std::move(handlers));
  } catch (...) {
    if (guard) guard->hubConnected = false;
    throw;
  }
  // Only a connection that is up counts: without a user nothing connected.
  if (guard) guard->hubConnected = guard->hub.isConnected();
}

void CameraViewerConnection::closePeerConnection() {
  if (!m_peer) return;
  // Ownership leaves m_peer first, so a nested call finds nothing to close. The signals to this
  // manager are cut before close(), otherwise the resulting "closed" would set the state to idle
  // and overwrite an error that is being shown.
  WebRtcPeerConnection* peer = m_peer.release();
  peer->disconnect(this);
  try {
    peer->close();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("camera_viewer.close"), QStringLiteral("info"));
  }
  // Not now: this may run inside one of its own signals.
  peer->deleteLater();
}

// Replaces any earlier connection with a new one wired to this manager. It sends nothing about the
// stream itself; requestStreamFromDevice does that and must run afterwards.
QCoro::Task<> CameraViewerConnection::createPeerConnection() {
  closePeerConnection();
  // Made while the host is asked and the half second before the offer runs.
  WebRtcPeerConnection::prepareCertificate();
  QPointer<CameraViewerConnection> self(this);
  if (shared().ice.needsRefresh()) {
    try {
      co_await loadIceConfig();
    } catch (...) {
      // The servers loaded before (or none) serve this connection.
      AppErrors::reportCaught(QStringLiteral("camera_viewer.ice"), QStringLiteral("info"));
    }
    if (!self) co_return;
  }
  PeerConnectionConfiguration configuration;
  configuration.iceServers = shared().ice.iceServers();
  configuration.playsFarAudio = false;
  configuration.quickStart = true;
  m_peer = std::make_unique<WebRtcPeerConnection>(configuration);
  // The new number tells a request still waiting on the previous connection that it is out of
  // date, even though m_peer is set again.
  ++m_generation;
  m_gatheringComplete = false;
  WebRtcPeerConnection* peer = m_peer.get();
  QObject::connect(peer, &WebRtcPeerConnection::iceCandidate, this, [this](const WebRtcIceCandidate& c) {
    // Candidates are sent one by one as they are found, and each needs a camera to be addressed
    // to. A failed send is only logged, so later candidates still go out.
    if (!m_currentCameraId) return;
    const QJsonObject payload{{QStringLiteral("candidate"),
                               QJsonObject{{QStringLiteral("candidate"), c.candidate},
                                           {QStringLiteral("sdpMid"), c.sdpMid},
                                           {QStringLiteral("sdpMLineIndex"), c.sdpMLineIndex}}}};
    fireAndForget(
        [](QPointer<CameraViewerShared> s, QString cameraId, QJsonObject p) -> QCoro::Task<> {
          if (!s) co_return;
          try {
            co_await s->hub.sendIceCandidate(cameraId, p);
          } catch (...) {
            viewerLog(QStringLiteral("a candidate could not be sent: ") + CameraHub::errorText(std::current_exception()));
          }
        }(&shared(), *m_currentCameraId, payload),
        QStringLiteral("camera_viewer.candidate"));
  });
  QObject::connect(peer, &WebRtcPeerConnection::iceGatheringStateChanged, this, [this](const QString& state) {
    if (state == u"complete") m_gatheringComplete = true;
  });
  QObject::connect(peer, &WebRtcPeerConnection::iceConnectionStateChanged, this,
                   [this](const QString& state) { onIceState(state); });
  QObject::connect(peer, &WebRtcPeerConnection::connectionStateChanged, this,
                   [this](const QString& state) { onPeerState(state); });
  QObject::connect(peer, &WebRtcPeerConnection::trackAdded, this, [this, peer](const WebRtcRemoteTrack& track) {
    // A track is taken only from the connection in use, and only video is handed to the view.
    if (track.kind != u"video" || m_peer.get() != peer) return;
    m_remoteStream = peer->remoteVideo(track.id);
    notifyListeners();
  });
}

// Carries out the signalling for one start: request, pause, offer, wait for candidates, send. It
// throws if no peer connection was made, and returns quietly once a stop or a newer connection has
// overtaken it.
QCoro::Task<> CameraViewerConnection::requestStreamFromDevice(QString cameraId) {
  if (!m_peer) throw CameraHubError(QStringLiteral("Peer connection not initialized"));
  QPointer<CameraViewerConnection> self(this);
  const quint64 generation = m_generation;
  // Checked after each await before the members are used again. If this request began with
  // generation 1 and a later start made connection 2, the numbers differ and the rest is skipped.
  const auto current = [&] { return self && !m_disposed && m_peer && m_generation == generation; };
  co_await shared().hub.requestStream(cameraId);
  if (!current()) co_return;
  co_await delay(offerDelay);
  if (!current()) co_return;
  // The channel and the transceiver have to exist before createOffer, since an offer describes
  // only what the connection holds at that time.
  m_control = m_peer->createDataChannel(QStringLiteral("camera-control"));
  m_peer->addReceiveOnlyTransceiver(QStringLiteral("video"));
  const WebRtcSessionDescription offer = co_await m_peer->createOffer();
  if (!current()) co_return;
  // Cleared before setLocalDescription, which starts the gathering. If gathering completes during
  // that await, the handler from createPeerConnection sets the flag and the wait below is skipped.
  m_gatheringComplete = false;
  co_await m_peer->setLocalDescription(offer);
  if (!current()) co_return;
  // Both the flag and the live state are read because a completion that has already been signalled
  // would not wake the wait.
  if (!m_gatheringComplete && m_peer->iceGatheringState() != u"complete") {
    // Woken as the gathering completes, at the limit, or when the connection goes.
    Completer<bool> gathered;
    WebRtcPeerConnection* peer = m_peer.get();
    const QMetaObject::Connection done = QObject::connect(
        peer, &WebRtcPeerConnection::iceGatheringStateChanged, peer, [gathered](const QString& state) mutable {
          if (state == u"complete") gathered.complete(true);
        });
    // closePeerConnection cuts only the signals going to this manager, so this one stays connected
    // and ends the wait when the deferred deletion runs.
    const QMetaObject::Connection gone =
        QObject::connect(peer, &QObject::destroyed, [gathered]() mutable { gathered.complete(false); });
    ClockTimer limit =
        Clock::instance().startTimer(gatheringLimit, false, peer, [gathered]() mutable { gathered.complete(false); });
    (void)co_await gathered.future();
    limit.cancel();
    QObject::disconnect(done);
    QObject::disconnect(gone);
  }
  if (!current()) co_return;
  if (offer.sdp.isEmpty()) throw CameraHubError(QStringLiteral("Local description missing after offer"));
  const QJsonObject payload{
      {QStringLiteral("sdp"), QJsonObject{{QStringLiteral("sdp"), offer.sdp}, {QStringLiteral("type"), offer.type}}}};
  co_await shared().hub.sendOffer(cameraId, payload);
}

QCoro::Task<> CameraViewerConnection::startStream(QString cameraId) {
  if (m_disposed) co_return;
  // A start made while another is connecting is ignored, whichever camera it names. A start for
  // the camera already streaming is ignored as well.
  if (m_state == CameraStreamState::connecting) co_return;
  if (m_state == CameraStreamState::streaming && m_currentCameraId == cameraId) co_return;
  join();
  QPointer<CameraViewerConnection> self(this);
  // Another camera: its host lets go of the old one first.
  if (m_currentCameraId && *m_currentCameraId != cameraId) {
    // Copied because the member can be reset while the await is pending.
    const QString old = *m_currentCameraId;
    try {
      co_await shared().hub.sendStreamEnd(old);
    } catch (...) {
      viewerLog(QStringLiteral("the old stream's end could not be sent: ") + textOf(std::current_exception()));
    }
    if (!self) co_return;
  }
  setStatus(viewerTexts().text(tx::cameraStreamConnecting));
  setState(CameraStreamState::connecting);
  // Set before the host is asked: the event handlers drop responses, answers and candidates that
  // do not match the current camera.
  m_currentCameraId = cameraId;
  notifyListeners();
  std::exception_ptr failure;
  try {
    // Armed here, the 30 s also cover connecting the hub, the 0.5 s pause and up to 3 s of
    // gathering. For the viewer screen they begin after all of these.
    if (m_flavour == Flavour::camerasScreen) scheduleConnectionTimeout();
    if (!shared().hubConnected) co_await connectHub();
    if (!self) co_return;
    co_await createPeerConnection();
    if (!self) co_return;
    co_await requestStreamFromDevice(cameraId);
    if (!self) co_return;
    if (m_flavour == Flavour::viewerScreen && m_currentCameraId == cameraId) scheduleConnectionTimeout();
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure counts only if this start is still the current one. A stop in the meantime has
  // emptied the camera and another start has changed it, and neither should be overwritten with an
  // old error.
  if (!failure || !self || m_currentCameraId != cameraId) co_return;
  setStatus(viewerTexts().text(tx::cameraStreamFailedToStart, textOf(failure)));
  setState(CameraStreamState::error);
  // The cleanup leaves state and status alone, so the error and its text remain visible.
  co_await cleanup();
}

// The host is told first, because cleanup forgets the camera id that the message needs. The local
// teardown follows even if that message fails.
QCoro::Task<> CameraViewerConnection::stopStream() {
  QPointer<CameraViewerConnection> self(this);
  if (m_currentCameraId) {
    const QString cameraId = *m_currentCameraId;
    QPointer<CameraViewerShared> s(&shared());
    try {
      co_await s->hub.sendStreamEnd(cameraId);
    } catch (...) {
      // A hub that cannot take the end leaves the host's own rules to end the stream.
      viewerLog(QStringLiteral("the stream end could not be sent: ") + textOf(std::current_exception()));
    }
    if (!self) co_return;
  }
  co_await cleanup();
  if (!self) co_return;
  setState(CameraStreamState::idle);
  setStatus(std::nullopt);
}

// Releases what one stream holds and runs through without suspending. Callers set the state and
// status themselves, which lets it serve both a normal stop and an error.
QCoro::Task<> CameraViewerConnection::cleanup() {
  cancelConnectionTimeout();
  m_iceRestartTimer.cancel();
  m_currentCameraId.reset();
  m_remoteStream = nullptr;
  closePeerConnection();
  notifyListeners();
  co_return;
}

QCoro::Task<> CameraViewerConnection::dispose() {
  if (m_disposed) co_return;
  // Set before the stop begins, so the dispatcher skips this manager and startStream refuses new
  // work while the stop is pending. The listeners are disconnected only afterwards and still hear
  // the change to idle.
  m_disposed = true;
  QPointer<CameraViewerConnection> self(this);
  co_await stopStream();
  if (!self) co_return;
  disconnect();
}

void CameraViewerConnection::setAudioEnabled(bool enabled) {
  m_audioEnabled = enabled;
  notifyListeners();
}

void CameraViewerConnection::setVideoEnabled(bool enabled) {
  m_videoEnabled = enabled;
  // The renderer stops showing frames while video is off.
  if (m_remoteStream && !enabled) m_remoteStream->setTargetSize(QSize());
  notifyListeners();
}

// ---------------------------------------------------------------- events

QCoro::Task<> CameraViewerConnection::handleStreamResponse(bool accepted, QJsonObject payload) {
  const std::optional<QString> camera = payloadCamera(payload);
  // A response naming no camera is taken as meant for the current one; a named camera has to
  // match. With "7" current, an id of 7 passes and 8 is ignored.
  if (camera && *camera != m_currentCameraId.value_or(QString())) co_return;
  if (!m_currentCameraId) co_return;
  if (accepted) {
    setStatus(viewerTexts().text(tx::cameraStreamAccepted));
    co_return;
  }
  setStatus(viewerTexts().text(tx::cameraStreamDenied));
  setState(CameraStreamState::error);
  co_await cleanup();
}

QCoro::Task<> CameraViewerConnection::handleAnswer(QJsonObject payload) {
  const std::optional<QString> camera = payloadCamera(payload);
  // Stricter than the other handlers: an answer must name its camera, since one for another stream
  // would be applied to this connection.
  if (!camera || !m_currentCameraId || *camera != *m_currentCameraId) co_return;
  const QJsonObject sdp = payload.value(u"sdp").toObject();
  if (sdp.isEmpty() || !m_peer) co_return;
  QPointer<CameraViewerConnection> self(this);
  QPointer<WebRtcPeerConnection> peer(m_peer.get());
  std::exception_ptr failure;
  try {
    WebRtcSessionDescription answer;
    answer.type = sdp.value(u"type").toString();
    answer.sdp = sdp.value(u"sdp").toString();
    co_await peer->setRemoteDescription(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the text changes. A start that is still connecting is left to its time-out if no path
  // comes up.
  if (failure && self) setStatus(viewerTexts().text(tx::cameraStreamAnswerFailed, textOf(failure)));
}

void CameraViewerConnection::handleRemoteIce(const QJsonObject& payload) {
  const std::optional<QString> camera = payloadCamera(payload);
  if (camera && *camera != m_currentCameraId.value_or(QString())) return;
  const QJsonObject c = payload.value(u"candidate").toObject();
  if (c.isEmpty() || !m_peer) return;
  try {
    WebRtcIceCandidate candidate;
    candidate.candidate = c.value(u"candidate").toString();
    candidate.sdpMid = c.value(u"sdpMid").toString();
    // A missing index becomes -1, which keeps it apart from 0, the first media line.
    candidate.sdpMLineIndex = c.value(u"sdpMLineIndex").toInt(-1);
    m_peer->addIceCandidate(candidate);
  } catch (...) {
    // A candidate the connection cannot take leaves the others to connect.
    AppErrors::reportCaught(QStringLiteral("camera_viewer.remote_ice"), QStringLiteral("info"));
  }
}

void CameraViewerConnection::handleStreamEnd(const QJsonObject& payload) {
  const std::optional<QString> camera = payloadCamera(payload);
  if (camera && *camera != m_currentCameraId.value_or(QString())) return;
  if (!m_currentCameraId) return;
  // Takes the same path as a local stop, so the hub is sent a stream end from here too.
  fireAndForget(stopStream(), QStringLiteral("camera_viewer.stream_end"));
}

void CameraViewerConnection::handleHubState(bool connected) {
  // Losing the hub does not end a running stream, as the video travels over the peer connection;
  // only the status tells of it.
  if (!connected && m_state == CameraStreamState::streaming) setStatus(viewerTexts().text(tx::cameraStreamHubDisconnected));
  notifyListeners();
}

// -------------------------------------------------------- peer connection

void CameraViewerConnection::onIceState(const QString& state) {
  // This and onPeerState can both report the same success. The first to arrive cancels the
  // time-out and sets streaming; the second changes only the status text.
  if (state == u"connected" || state == u"completed") {
    cancelConnectionTimeout();
    setStatus(viewerTexts().text(tx::cameraStreamConnected));
    setState(CameraStreamState::streaming);
  } else if (state == u"failed") {
    setStatus(viewerTexts().text(tx::cameraStreamConnectionFailed));
    // The state stays streaming here, which the restart requires. During a first connect the call
    // does nothing and the connection time-out remains in charge.
    scheduleIceRestart();
  } else if (state == u"disconnected") {
    setStatus(viewerTexts().text(tx::cameraStreamDisconnected));
    scheduleIceRestart();
  } else if (state == u"closed") {
    setStatus(viewerTexts().text(tx::cameraStreamConnectionClosed));
    setState(CameraStreamState::idle);
  }
}

void CameraViewerConnection::onPeerState(const QString& state) {
  if (state == u"connected") {
    cancelConnectionTimeout();
    setStatus(viewerTexts().text(tx::cameraStreamStreaming));
    setState(CameraStreamState::streaming);
  } else if (state == u"failed") {
    setStatus(viewerTexts().text(tx::cameraStreamConnectionFailed));
    setState(CameraStreamState::error);
  } else if (state == u"closed") {
    setState(CameraStreamState::idle);
  }
}

void CameraViewerConnection::scheduleConnectionTimeout() {
  cancelConnectionTimeout();
  m_connectionTimeout = Clock::instance().startTimer(connectionTimeout, false, this, [this] {
    m_connectionTimeout = ClockTimer();
    // The viewer screen arms this timer after its offer is sent, when the stream may already be
    // up; the timer then has nothing to do.
    if (m_state != CameraStreamState::connecting) return;
    setStatus(viewerTexts().text(tx::cameraStreamTimeout));
    setState(CameraStreamState::error);
    fireAndForget(stopStream(), QStringLiteral("camera_viewer.timeout"));
  });
}

void CameraViewerConnection::cancelConnectionTimeout() { m_connectionTimeout.cancel(); }

void CameraViewerConnection::scheduleIceRestart() {
  // One pending restart covers further drops: "disconnected" at 0 s and "failed" at 1 s give a
  // single restart at 3 s.
  if (m_state != CameraStreamState::streaming || m_iceRestartTimer.isActive()) return;
  m_iceRestartTimer = Clock::instance().startTimer(iceRestartDelay, false, this, [this] {
    // Emptied before the restart runs, so a drop that happens during it can arm another.
    m_iceRestartTimer = ClockTimer();
    fireAndForget(restartIce(), QStringLiteral("camera_viewer.ice_restart"));
  });
}

QCoro::Task<> CameraViewerConnection::restartIce() {
  // Checked again because the stream may have been stopped or lost in the 3 s since the timer was
  // armed.
  if (m_state != CameraStreamState::streaming || !m_peer || !m_currentCameraId) co_return;
  const QString cameraId = *m_currentCameraId;
  QPointer<CameraViewerConnection> self(this);
  QPointer<WebRtcPeerConnection> peer(m_peer.get());
  try {
    // The same connection is renewed, so it is given the servers the shared cache holds now, which
    // another manager may have refreshed since it was made.
    peer->setIceServers(shared().ice.iceServers());
    // The fresh transport carries the media lines only; the control channel,
    // which nothing reads or writes, goes first.
    if (m_control) delete m_control.data();
    peer->restartIce();
    const WebRtcSessionDescription offer = co_await peer->createOffer();
    // Either the manager or the connection can go during an await, so both are checked before the
    // next step.
    if (!self || !peer) co_return;
    co_await peer->setLocalDescription(offer);
    if (!self || !peer) co_return;
    const QJsonObject payload{
        {QStringLiteral("sdp"), QJsonObject{{QStringLiteral("sdp"), offer.sdp}, {QStringLiteral("type"), offer.type}}}};
    co_await shared().hub.sendOffer(cameraId, payload);
  } catch (...) {
    // The next drop of the path arms another restart.
    viewerLog(QStringLiteral("an ICE restart failed: ") + textOf(std::current_exception()));
  }
}
