#include "features/calls/services/group_call.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/calls/services/call.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_ice_servers.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/call_video_ladder.h"
#include "features/calls/services/group_call_session.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {

QCoro::Task<bool> publishedTo(bool published) { co_return published; }

// The mesh's hooks, run apart from the hooks' own captures: a session may
// go while its work is suspended, and the hooks' captures with it.
QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> peerConnectionFor(
    QPointer<GroupCall> call, QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> (GroupCall::*make)()) {
  if (!call) throw std::runtime_error("the call is gone");
  co_return co_await (call.data()->*make)();
}

QCoro::Task<bool> localMediaFor(QPointer<GroupCall> call, QCoro::Task<bool> (GroupCall::*ensure)()) {
  if (!call) co_return false;
  co_return co_await (call.data()->*ensure)();
}

bool hasEnabledVideo(const std::optional<CallMediaStream>& stream) {
  return stream && std::any_of(stream->videoTracks.begin(), stream->videoTracks.end(),
                               [](const CallMediaTrack& t) { return t.enabled; });
}

}  // namespace

QVariantMap GroupCall::coerceRoomInfo(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject().toVariantMap();
  if (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isObject())
    return value.toJsonValue().toObject().toVariantMap();
  return {};
}

GroupCallTransportKind GroupCall::transportForExistingRoom(const QVariantMap& roomInfo) {
  // No SFU client exists here: a room another client stamped "sfu" is
  // joined over the mesh.
  (void)transportFromRoomInfo(roomInfo);
  return GroupCallTransportKind::mesh;
}

bool GroupCall::roomInfoIsVideo(const QVariantMap& roomInfo) {
  for (const char* key : {"video", "isVideo", "callType"}) {
    const QVariant v = roomInfo.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) continue;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    return text == u"true" || text == u"video";
  }
  return false;
}

GroupCall::GroupCall(CallManager& manager, CallPhase phase, bool video)
    : m_manager(manager),
      m_phase(phase),
      m_video(video),
      m_roster(*this,
               [this] {
                 refreshLists();
                 notify();
               }),
      m_localMedia(std::make_unique<CallLocalMedia>(manager.host())),
      m_screenShare(std::make_unique<CallScreenShare>(*this)),
      m_cameras(std::make_unique<CallExtraCameras>(*this, manager.m_cameraInputs)) {
  CallStatsSources sources;
  sources.oneToOne = [] { return static_cast<WebRtcPeerConnection*>(nullptr); };
  sources.videoSenders = [this] {
    QList<CallVideoSenderRef> out;
    if (auto* mesh = dynamic_cast<GroupCallSession*>(m_transport)) {
      for (const auto& [userId, view] : mesh->peers()) {
        WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
        for (const WebRtcSenderInfo& sender : connection->senders())
          if (sender.kind == QLatin1String("video")) out.append({userId, connection, sender.id});
      }
    }
    return out;
  };
  sources.ladderFeeds = [this] {
    QList<QPair<QString, QPointer<WebRtcPeerConnection>>> out;
    if (auto* mesh = dynamic_cast<GroupCallSession*>(m_transport)) {
      for (const auto& [userId, view] : mesh->peers())
        out.append({userId, static_cast<const GroupPeer*>(view)->connection()});
    }
    return out;
  };
  sources.cameraCount = [this] { return 1 + m_cameras->extraCount(); };
  sources.ladderApplies = [this] { return CallVideoLadder::ladderAppliesToTransport(m_transport); };
  m_stats = std::make_unique<CallStatsPoller>(std::move(sources));
  QObject::connect(m_stats.get(), &CallStatsPoller::qualityChanged, this,
                   [this](CallQuality grade) { setQualityStats(CallQualityStats{grade}); });
}

GroupCall::~GroupCall() {
  if (m_phase == CallPhase::calling) m_manager.ringing().ringback().stop();
  // The media goes before the transport that sends it.
  m_cameras.reset();
  m_screenShare.reset();
  m_stats.reset();
  m_localMedia.reset();
  disposeTransport();
}

void GroupCall::disposeTransport() {
  std::unique_ptr<GroupCallTransport> transport = std::move(m_ownTransport);
  m_transport = nullptr;
  if (!transport) return;
  if (!m_roomId.isEmpty())
    fireAndForget(
        CallTasks::quietly(m_manager.hub().signaling().leaveCallRoom(m_roomId), QStringLiteral("group_call.quietly")),
        QStringLiteral("call.group.leave"));
  transport->dispose();
  // Its own callbacks may be what brought the call here.
  if (auto* object = dynamic_cast<QObject*>(transport.get())) {
    transport.release();
    object->deleteLater();
  }
}

std::optional<QString> GroupCall::activeCallId() const {
  return m_outgoingCallId ? m_outgoingCallId : m_incomingCallId;
}

CallManagerHost& GroupCall::host() { return m_manager.host(); }

void GroupCall::notify() { m_manager.notifyListeners(); }

void GroupCall::showStatus(const QString& status) { m_manager.setStatusNotifying(status); }

QCoro::Task<QString> GroupCall::selfUserId() { return m_manager.resolveSelfUserId(); }

bool GroupCall::sharingScreen() const { return m_screenShare->sharing(); }

// --- phase and duration

void GroupCall::setPhase(CallPhase phase, std::optional<QString> message) {
  const bool enteredCall = phase == CallPhase::inCall && m_phase != CallPhase::inCall;
  m_phase = phase;
  if (enteredCall)
    m_stats->start();
  else if (phase != CallPhase::inCall)
    m_stats->stop();
  if (message) m_manager.setStatus(std::move(message));
  CallRinging& ringing = m_manager.ringing();
  if (phase == CallPhase::calling && !CallAudioRouter::outputMuted())
    ringing.ringback().start();
  else
    ringing.ringback().stop();
  if (phase == CallPhase::inCall) {
    if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
    ringing.stopAlert();
    if (!m_durationTimer.isActive()) startDurationClock();
  } else {
    m_connectedAt.reset();
    m_durationSeconds = 0;
    m_durationTimer.cancel();
  }
  notify();
}

void GroupCall::startDurationClock() {
  if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
  m_durationTimer = Clock::instance().startTimer(Millis(1000), true, this, [this] {
    if (!m_connectedAt) return;
    m_durationSeconds = static_cast<int>(m_connectedAt->secsTo(Clock::instance().nowUtc()));
    notify();
  });
}

void GroupCall::setInvite(QString inviterId, QString roomId, QVariantMap roomInfo) {
  m_inviter = std::move(inviterId);
  m_inviteRoom = std::move(roomId);
  m_inviteInfo = std::move(roomInfo);
}

// --- the room and its transport

void GroupCall::mergeRoomInfo(const QVariantMap& info) {
  for (auto it = info.constBegin(); it != info.constEnd(); ++it) m_roomInfo.insert(it.key(), it.value());
}

std::unique_ptr<GroupCallTransport> GroupCall::newSession(const QString& roomId, const QString& localUserId) {
  const QPointer<GroupCall> self(this);
  // Group signals always travel over the hub, LAN signalling or not.
  const auto sender = [self](QCoro::Task<> (CallSignalRService::*send)(QString, QJsonObject), const char* site) {
    return [self, send, site](const QString& userId, const QJsonObject& payload) {
      if (!self) return;
      fireAndForget(CallTasks::quietly((self->m_manager.hub().signaling().*send)(userId, payload),
                                       QStringLiteral("group_call.quietly")),
                    QString::fromLatin1(site));
    };
  };
  GroupCallSessionHooks hooks;
  hooks.createPeerConnection = [self] { return peerConnectionFor(self, &GroupCall::newPeerConnection); };
  hooks.ensureLocalMedia = [self] { return localMediaFor(self, &GroupCall::ensureLocalMedia); };
  hooks.peersChanged = [self] {
    if (self) self->onPeersChanged();
  };
  hooks.publishLocalMedia = [self](WebRtcPeerConnection* connection) {
    return publishedTo(self && self->publishTo(connection));
  };
  hooks.sendOffer = sender(&CallSignalRService::sendOffer, "call.group.offer");
  hooks.sendAnswer = sender(&CallSignalRService::sendAnswer, "call.group.answer");
  hooks.sendIceCandidate = sender(&CallSignalRService::sendIceCandidate, "call.group.ice");
  hooks.offerRefused = [self](const QString& userId, const QString& why) {
    if (self)
      self->m_manager.breadcrumb(QStringLiteral("group offer refused from=") + userId + QStringLiteral(" ") + why,
                                 QStringLiteral("warning"));
  };
  return std::make_unique<GroupCallSession>(roomId, localUserId, std::move(hooks));
}

void GroupCall::refreshLists() {
  if (m_ownTransport) m_roster.refresh(*m_transport);
}

void GroupCall::markInvited(const QString& userId) {
  m_roster.markInvited(userId, m_transport);
  refreshLists();
}

void GroupCall::openRoom(QString roomId, QString localUserId, QVariantMap roomInfo) {
  m_ownTransport = newSession(roomId, localUserId);
  m_transport = m_ownTransport.get();
  m_roomId = std::move(roomId);
  m_roomInfo = std::move(roomInfo);
  m_roster.refresh(*m_transport);
}

void GroupCall::setForeignTransport(GroupCallTransport* transport, QStringList participants,
                                    QStringList pendingInvitees, QStringList sharing) {
  m_transport = transport;
  m_roster.setLists(transport ? std::move(participants) : QStringList(),
                    transport ? std::move(pendingInvitees) : QStringList(),
                    transport ? std::move(sharing) : QStringList());
  notify();
}

QCoro::Task<> GroupCall::startTransport() {
  GroupCallTransport* transport = m_transport;
  if (!transport) co_return;
  const bool video = m_video;
  CallLocalMedia::Stream* stream = m_localMedia->stream();
  if (!stream || stream->audio.empty()) {
    m_video = m_localMedia->ensure(video);
    refreshMedia();
    notify();
  }
  co_await transport->connect(video);
}

QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> GroupCall::newPeerConnection() {
  CallIceServers& ice = m_manager.ice();
  co_await ice.refreshBeforeUse();
  PeerConnectionConfiguration config;
  config.iceServers = ice.configuration().value(QLatin1String("iceServers")).toArray();
  co_return std::make_unique<WebRtcPeerConnection>(config);
}

QCoro::Task<bool> GroupCall::ensureLocalMedia() {
  if (m_localMedia->stream()) co_return true;
  try {
    m_video = m_localMedia->ensure(m_video);
    refreshMedia();
    notify();
  } catch (...) {
    // The edge goes on receiving only.
  }
  co_return m_localMedia->stream() != nullptr;
}

bool GroupCall::publishTo(WebRtcPeerConnection* connection) {
  CallLocalMedia::Stream* stream = m_localMedia->stream();
  if (!connection || !stream) return false;
  bool added = false;
  for (const auto& t : stream->audio) {
    try {
      const QString sender = connection->addTrack(t.track.get(), stream->id);
      // A muted microphone sends nothing at all on this edge either.
      if (m_localMedia->micMuted()) connection->replaceTrack(sender, nullptr);
      added = true;
    } catch (...) {
      // The next track may still go.
    }
  }
  for (const auto& t : stream->video) {
    try {
      connection->addTrack(t.track.get(), stream->id);
      added = true;
    } catch (...) {
      // The next track may still go.
    }
  }
  // A share that is on reaches a newcomer too, under its announced stream.
  if (WebRtcCaptureTrack* screen = m_screenShare->track()) {
    try {
      connection->addTrack(screen, m_screenShare->streamId());
    } catch (...) {
      // The newcomer sees the cameras only.
    }
  }
  return added;
}

// The group connections' senders follow the microphone and the camera.
void GroupCall::applyToSenders() {
  auto* mesh = dynamic_cast<GroupCallSession*>(m_ownTransport.get());
  CallLocalMedia::Stream* stream = m_localMedia->stream();
  if (!mesh || !stream) return;
  WebRtcCaptureTrack* audio = m_localMedia->micMuted() ? nullptr : stream->firstAudio();
  WebRtcCaptureTrack* video = m_localMedia->cameraOff() ? nullptr : stream->firstVideo();
  for (const auto& [userId, view] : mesh->peers()) {
    WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
    if (!connection) continue;
    for (const WebRtcSenderInfo& sender : connection->senders()) {
      // The camera's and the microphone's senders carry the local stream's id.
      if (sender.streamId != stream->id) continue;
      try {
        connection->replaceTrack(sender.id, sender.kind == QLatin1String("audio") ? audio : video);
      } catch (...) {
        // That edge keeps what it had.
      }
    }
  }
}

void GroupCall::onPeersChanged() {
  if (!m_ownTransport) return;
  const QStringList before = m_roster.participants();
  m_roster.refresh(*m_transport);
  if (m_transport->participantCount() > 1 && m_phase != CallPhase::inCall) {
    setPhase(CallPhase::inCall, QStringLiteral("Group call"));
    startDurationClock();
  }
  for (const QString& id : m_roster.participants())
    if (m_roster.isInvited(id)) m_roster.clearInvited(id);
  m_roster.refresh(*m_transport);
  if (auto* mesh = dynamic_cast<GroupCallSession*>(m_ownTransport.get())) {
    for (const auto& [userId, view] : mesh->peers())
      if (WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection())
        connection->setRemoteAudioMuted(CallAudioRouter::outputMuted());
  }
  const QStringList& now = m_roster.participants();
  const bool someoneNew = std::any_of(now.begin(), now.end(), [&](const QString& id) { return !before.contains(id); });
  if (someoneNew) {
    // Newcomers learn what this side shares and sends, and its camera state.
    m_screenShare->announceAgain();
    m_cameras->announceAgain();
    fireAndForget(broadcastMediaState(m_localMedia->cameraOff()), QStringLiteral("call.group.media_state"));
  }
  refreshMedia();
  notify();
}

void GroupCall::adopt(Call& call) {
  m_phase = call.phase();
  m_video = call.isVideo();
  m_connectedAt = call.connectedAt();
  m_outgoingCallId = call.outgoingCallId();
  m_incomingCallId = call.incomingCallId();
  m_remoteEnded = call.remoteEnded();
  m_localMedia = call.takeLocalMedia();
  m_screenShare = call.takeScreenShare();
  m_screenShare->moveInto(*this);
  m_roster.multiCam() = call.remoteMultiCam();
  // The streams as the call showed them: the effect follows only what changes.
  m_media = call.media();
  if (m_phase == CallPhase::inCall) {
    m_stats->start();
    if (!m_durationTimer.isActive()) startDurationClock();
  }
}

// --- who is in it

int GroupCall::participantCount() const { return m_transport ? m_transport->participantCount() : 1; }

bool GroupCall::peerConnected(const QString& userId) const {
  if (!m_transport) return false;
  for (const auto& [id, view] : m_transport->peers())
    if (id == userId) return view && view->connected();
  return false;
}

std::optional<CallMediaStream> GroupCall::remoteStreamFor(const QString& userId) const {
  return m_transport ? m_transport->remoteStreamFor(userId) : std::nullopt;
}

QString GroupCall::ownUserId() const {
  const QString local = m_transport ? m_transport->localUserId() : QString();
  return local.isEmpty() ? m_manager.selfUserIdIfKnown() : local;
}

bool GroupCall::canRemove(const QString& userId) const {
  if (!m_transport || userId.isEmpty() || userId == m_manager.selfUserIdIfKnown()) return false;
  return m_startedRoom || m_roster.invitedByMe().contains(userId);
}

bool GroupCall::isParticipant(const QString& userId) const {
  // The transport's own edges count at once: a newcomer tells what it shares
  // as soon as its edge is made, before the lists here are refreshed.
  return !isAiParticipant(userId) &&
         (m_roster.participants().contains(userId) || (m_transport && m_transport->hasPeer(userId)));
}

bool GroupCall::routeSignal(const QString& kind, const QString& from, const QJsonObject& payload) {
  const QString room = CallJson::text(payload.value(QLatin1String("roomId")));
  if (room.isEmpty()) return false;
  // A room's signal is never taken for a one-to-one call: one for another
  // room, or after the room was left, is dropped.
  if (!m_transport || room != m_roomId) return true;
  GroupCallTransport* transport = m_transport;
  const QString site = QStringLiteral("call.group.") + kind;
  if (kind == QLatin1String("ice")) {
    const QJsonValue mlineValue = payload.value(QLatin1String("sdpMLineIndex"));
    bool ok = false;
    const int mline = CallJson::text(mlineValue).toInt(&ok);
    WebRtcIceCandidate candidate{CallJson::text(payload.value(QLatin1String("candidate"))),
                                 CallJson::text(payload.value(QLatin1String("sdpMid"))), ok ? mline : -1};
    fireAndForget(
        CallTasks::quietly(transport->handleInboundIce(from, candidate), QStringLiteral("group_call.quietly")), site);
    return true;
  }
  const WebRtcSessionDescription description{CallJson::text(payload.value(QLatin1String("type"))),
                                             CallJson::text(payload.value(QLatin1String("sdp")))};
  if (kind == QLatin1String("offer"))
    fireAndForget(
        CallTasks::quietly(transport->handleInboundOffer(from, description), QStringLiteral("group_call.quietly")),
        site);
  else
    fireAndForget(
        CallTasks::quietly(transport->handleInboundAnswer(from, description), QStringLiteral("group_call.quietly")),
        site);
  return true;
}

void GroupCall::onParticipantJoined(const QString& userId) {
  if (!m_ownTransport) return;
  fireAndForget(CallTasks::quietly(m_ownTransport->addParticipant(userId), QStringLiteral("group_call.quietly")),
                QStringLiteral("call.group.joined"));
  notify();
}

bool GroupCall::onParticipantGone(const QString& userId, bool left) {
  m_transport->removeParticipant(userId);
  m_roster.forget(userId);
  if (left) m_roster.multiCam().remove(userId);
  refreshLists();
  const bool someoneLeft =
      left ? !GroupCallRoster::humansOnly(m_transport->peerIds()).isEmpty() : !m_transport->isEmpty();
  if (left && someoneLeft) {
    refreshMedia();
    notify();
  }
  return someoneLeft;
}

bool GroupCall::applyPeerState(const QString& from, const QJsonObject& payload) {
  if (CallJson::is(payload, "kind", "mediaState")) {
    const QJsonValue video = payload.value(QLatin1String("video"));
    const bool videoOff = video.isBool() && !video.toBool();
    std::optional<bool> audioMuted;
    if (payload.contains(QLatin1String("audio"))) {
      const QJsonValue audio = payload.value(QLatin1String("audio"));
      audioMuted = audio.isBool() && !audio.toBool();
    }
    if (m_roster.setMediaState(from, videoOff, audioMuted)) notify();
    return true;
  }
  if (CallJson::is(payload, "kind", "multiCam")) {
    QHash<QString, MultiCamState>& multiCam = m_roster.multiCam();
    const MultiCamState parsed = parseMultiCamPayload(payload);
    const std::optional<MultiCamState> before =
        multiCam.contains(from) ? std::optional<MultiCamState>(multiCam.value(from)) : std::nullopt;
    if (parsed.count < 2)
      multiCam.remove(from);
    else
      multiCam.insert(from, parsed);
    const std::optional<MultiCamState> after =
        multiCam.contains(from) ? std::optional<MultiCamState>(multiCam.value(from)) : std::nullopt;
    if (before != after) notify();
    return true;
  }
  if (CallJson::is(payload, "type", "screenShare")) {
    const QJsonValue sharingValue = payload.value(QLatin1String("sharing"));
    const bool sharing = sharingValue.isBool() && sharingValue.toBool();
    const QString streamId = CallJson::text(payload.value(QLatin1String("screenStreamId")));
    m_transport->markPeerScreenStreamId(from, sharing && !streamId.isEmpty() ? std::optional(streamId) : std::nullopt);
    if (m_roster.setSharing(from, sharing)) notify();
    return true;
  }
  return false;
}

// --- the controls

void GroupCall::toggleMute() {
  m_localMedia->setMicMuted(!m_localMedia->micMuted());
  applyToSenders();
  fireAndForget(broadcastMediaState(m_localMedia->cameraOff()), QStringLiteral("call.media_state"));
  refreshMedia();
  notify();
}

QCoro::Task<> GroupCall::toggleCamera() {
  // During a share the camera button only ends the share.
  if (m_screenShare->sharing()) {
    co_await m_screenShare->stop();
    co_return;
  }
  const bool turnOn = m_localMedia->cameraOff();
  if (turnOn && !m_localMedia->hasCamera()) {
    try {
      if (!m_localMedia->addCamera()) co_return;
      m_localMedia->setCameraOff(false);
      m_video = true;
      applyToSenders();
      fireAndForget(broadcastMediaState(false), QStringLiteral("call.media_state"));
      refreshMedia();
      notify();
    } catch (...) {
      // The camera stays off.
    }
    co_return;
  }
  if (turnOn) {
    for (auto& t : m_localMedia->stream()->video) t.track->setEnabled(true);
    m_localMedia->setCameraOff(false);
    m_video = true;
    fireAndForget(broadcastMediaState(false), QStringLiteral("call.media_state"));
    applyToSenders();
  } else {
    // Off releases the camera: its tracks leave the stream and stop.
    m_localMedia->setCameraOff(true);
    applyToSenders();
    m_localMedia->dropCameras();
    m_video = false;
    fireAndForget(broadcastMediaState(true), QStringLiteral("call.media_state"));
  }
  refreshMedia();
  notify();
}

QCoro::Task<> GroupCall::switchCamera() {
  if (m_screenShare->sharing()) co_return;
  const bool switched = m_localMedia->switchCamera([this](WebRtcCaptureTrack*) {
    applyToSenders();
    return true;
  });
  if (!switched) co_return;
  refreshMedia();
  notify();
}

QCoro::Task<> GroupCall::broadcast(QJsonObject payload) {
  co_await m_manager.hub().broadcast(m_roster.humans(), std::move(payload));
}

QCoro::Task<> GroupCall::broadcastMediaState(bool videoPaused) {
  const QPointer<GroupCall> self(this);
  const QString from = co_await m_manager.resolveSelfUserId();
  if (!self) co_return;
  QJsonObject payload{{QStringLiteral("kind"), QStringLiteral("mediaState")},
                      {QStringLiteral("video"), !videoPaused},
                      {QStringLiteral("audio"), !m_localMedia->micMuted()},
                      {QStringLiteral("fromUserId"), from}};
  if (m_outgoingCallId) payload.insert(QStringLiteral("callId"), *m_outgoingCallId);
  co_await broadcast(payload);
}

// --- what the screens read

void GroupCall::refreshMedia() {
  CallMediaState media;
  media.localStream = m_localMedia->snapshot();
  media.localVideoOff = m_localMedia->cameraOff();
  media.isScreenSharing = m_screenShare->sharing();
  media.screenShareStream = m_screenShare->stream();
  if (media == m_media) return;
  const CallMediaState before = std::exchange(m_media, media);
  m_manager.followEffectsForMedia(before, m_media);
  notify();
}

void GroupCall::setMediaState(CallMediaState media) {
  if (media == m_media) return;
  const CallMediaState before = std::exchange(m_media, std::move(media));
  m_manager.followEffectsForMedia(before, m_media);
  notify();
}

VideoRenderer* GroupCall::remoteVideo(const QString& trackId) const {
  // In a mesh each participant's tracks arrive on their own connection.
  if (auto* mesh = dynamic_cast<GroupCallSession*>(m_transport)) {
    for (const auto& [userId, view] : mesh->peers()) {
      WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
      if (!connection) continue;
      if (VideoRenderer* renderer = connection->remoteVideo(trackId)) return renderer;
    }
  }
  return nullptr;
}

VideoRenderer* GroupCall::localVideo(const QString& trackId) const {
  // The camera goes out on every participant's connection; the first that
  // carries it shows it.
  if (auto* mesh = dynamic_cast<GroupCallSession*>(m_transport)) {
    for (const auto& [userId, view] : mesh->peers()) {
      WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
      if (!connection) continue;
      if (VideoRenderer* renderer = connection->localVideo(trackId)) return renderer;
    }
  }
  return nullptr;
}

std::optional<CallMediaStream> GroupCall::pipScreenStream() const {
  if (!m_transport) return std::nullopt;
  for (const QString& id : m_roster.participants()) {
    if (!m_roster.isSharing(id)) continue;
    const std::optional<CallMediaStream> screen = m_transport->remoteScreenStreamFor(id);
    if (hasEnabledVideo(screen)) return screen;
  }
  return std::nullopt;
}

std::optional<CallMediaStream> GroupCall::pipCameraStream() const {
  if (!m_transport) return std::nullopt;
  for (const QString& id : m_roster.participants()) {
    if (m_roster.videoOff().value(id)) continue;
    const std::optional<CallMediaStream> camera = m_transport->remoteStreamFor(id);
    if (hasEnabledVideo(camera)) return camera;
  }
  return std::nullopt;
}

void GroupCall::setQualityStats(std::optional<CallQualityStats> stats) {
  if (stats == m_quality) return;
  m_quality = stats;
  notify();
}
