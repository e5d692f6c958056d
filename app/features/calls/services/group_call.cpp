/*
 * Runs a group call by turning room events, peer signals and button presses into work on a
 * transport that holds one edge per peer. Nearly everything goes through m_transport, which points
 * into the call's own mesh after openRoom, or to a transport set from outside, and is null when
 * there is no room. The roster's lists are copies, so code that adds or drops people refreshes
 * them before listeners are told. Media state is rebuilt as one snapshot and announced only when
 * it differs from the last. A room must be open before startTransport, which otherwise does
 * nothing.
 */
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
#include "features/calls/services/call_media_owner.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_remote_control.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/call_video_ladder.h"
#include "features/calls/services/group_call_mesh.h"
#include "features/calls/services/group_call_session.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {

// A missing stream and one whose video tracks are all disabled both count as having no video.
bool hasEnabledVideo(const std::optional<CallMediaStream>& stream) {
  return stream && std::any_of(stream->videoTracks.begin(), stream->videoTracks.end(),
                               [](const CallMediaTrack& t) { return t.enabled; });
}

}  // namespace

// What the screen share and the extra cameras see of the call.
class GroupCall::MediaOwner final : public CallMediaOwner {
public:
  explicit MediaOwner(GroupCall& call) : m_call(call) {}
  QObject* lifetime() override { return &m_call; }
  bool isLive() const override { return m_call.isLive(); }
  bool isVideo() const override { return m_call.isVideo(); }
  // A group call has one connection per peer, so there is no single connection or video sender to
  // hand out. Users of this owner get null and an empty id here and have to work through
  // transport().
  WebRtcPeerConnection* peerConnection() const override { return nullptr; }
  QString videoSenderId() const override { return {}; }
  GroupCallTransport* transport() const override { return m_call.transport(); }
  CallLocalMedia& localMedia() override { return m_call.localMedia(); }
  bool sharingScreen() const override { return m_call.screenShare().sharing(); }
  CallStatsPoller& stats() override { return m_call.stats(); }
  CallManagerHost& host() override { return m_call.manager().host(); }
  // Completes at once, as there is no single connection to renegotiate.
  QCoro::Task<> renegotiate() override { co_return; }
  void showStatus(const QString& status) override { m_call.delegate().setStatusNotifying(status); }
  void mediaChanged() override { m_call.refreshMedia(); }
  void notify() override { m_call.notify(); }
  QCoro::Task<QString> selfUserId() override { return m_call.delegate().self().userId(); }
  std::optional<QString> activeCallId() const override { return m_call.activeCallId(); }
  QCoro::Task<> broadcast(QJsonObject payload) override { return m_call.broadcast(std::move(payload)); }

private:
  // The call holds this owner and destroys it after the share and the cameras that refer to it.
  GroupCall& m_call;
};

GroupCall::GroupCall(CallManager& manager, CallDelegate& delegate, CallPhase phase, bool video)
    : m_manager(manager),
      m_delegate(delegate),
      m_video(video),
      m_roster(*this,
               [this] {
                 // The lists are refreshed first, so listeners read the new ones.
                 refreshLists();
                 notify();
               }),
      m_audio(std::make_unique<CallAudioRoute>()),
      m_remoteControl(std::make_unique<CallRemoteControl>(manager.host())),
      m_owner(std::make_unique<MediaOwner>(*this)),
      m_localMedia(std::make_unique<CallLocalMedia>(manager.host())),
      m_screenShare(std::make_unique<CallScreenShare>(*m_owner)),
      m_cameras(std::make_unique<CallExtraCameras>(*m_owner, manager.devices().cameraInputs())) {
  // These callbacks read m_transport when they are called, not now, so the poller follows a room
  // that is opened or replaced later. They capture the call, so the poller must not outlive it.
  CallStatsSources sources;
  sources.oneToOne = [] { return static_cast<WebRtcPeerConnection*>(nullptr); };
  sources.videoSenders = [this] {
    QList<CallVideoSenderRef> out;
    // The cast gives null both without a transport and for one that is no GroupCallSession, and
    // the list then stays empty. The static casts below rely on such a session holding only
    // GroupPeer objects.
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
  // The main camera counts as one even while it is off: two extra cameras give 3.
  sources.cameraCount = [this] { return 1 + m_cameras->extraCount(); };
  sources.ladderApplies = [this] { return CallVideoLadder::ladderAppliesToTransport(m_transport); };
  m_stats = std::make_unique<CallStatsPoller>(std::move(sources));
  QObject::connect(m_stats.get(), &CallStatsPoller::qualityChanged, this,
                   [this](CallQuality grade) { setQualityStats(CallQualityStats{grade}); });
  // Made after the poller because it takes a reference to it; the destructor resets the two in the
  // opposite order.
  m_progress = std::make_unique<CallProgress>(manager, delegate, *m_stats, *m_audio, *this);
  m_progress->holdPhase(phase);
}

GroupCall::~GroupCall() {
  // The connections close before the media they send stops: a connection
  // that never finished connecting holds its senders' streams blocked, and
  // taking a track off one of them would wait on them for good.
  disposeTransport();
  // Users go before what they use: the cameras and the share reach the local media through the
  // owner, and the progress refers to the poller. The local media therefore goes last.
  m_cameras.reset();
  m_screenShare.reset();
  m_progress.reset();
  m_stats.reset();
  m_localMedia.reset();
}

void GroupCall::disposeTransport() {
  // The mesh moves into a local and m_transport is cleared first, so whatever asks the call during
  // the teardown finds no transport. The mesh itself is destroyed on return, and a second call
  // finds nothing to do.
  std::unique_ptr<GroupCallMesh> mesh = std::move(m_mesh);
  m_transport = nullptr;
  // A transport set from outside is only forgotten: it is not destroyed, and no room is left for
  // it.
  if (!mesh) return;
  if (!m_roomId.isEmpty())
    fireAndForget(
        CallTasks::quietly(m_manager.hub().signaling().leaveCallRoom(m_roomId), QStringLiteral("group_call.quietly")),
        QStringLiteral("call.group.leave"));
}

void GroupCall::notify() { m_manager.notifyListeners(); }

CallPhase GroupCall::phase() const { return m_progress->phase(); }

bool GroupCall::isLive() const { return m_progress->isLive(); }

// --- the room and its transport

void GroupCall::mergeRoomInfo(const QVariantMap& info) {
  // Keys already known are overwritten and the others stay: {a: 1, b: 2} merged with {b: 3} gives
  // {a: 1, b: 3}.
  for (auto it = info.constBegin(); it != info.constEnd(); ++it) m_roomInfo.insert(it.key(), it.value());
}

void GroupCall::refreshLists() {
  // Only the call's own mesh feeds the lists. Those that came with an outside transport were given
  // by its setter and stay as they are.
  if (m_mesh) m_roster.refresh(*m_transport);
}

void GroupCall::markInvited(const QString& userId) {
  m_roster.markInvited(userId, m_transport);
  refreshLists();
}

void GroupCall::openRoom(QString roomId, QString localUserId, QVariantMap roomInfo) {
  // The mesh is built before roomId is moved into the member; the other way round it would be
  // given a moved-from id.
  m_mesh = std::make_unique<GroupCallMesh>(*this, roomId, localUserId);
  m_transport = &m_mesh->transport();
  m_roomId = std::move(roomId);
  m_roomInfo = std::move(roomInfo);
  m_roster.refresh(*m_transport);
}

void GroupCall::setForeignTransport(GroupCallTransport* transport, QStringList participants,
                                    QStringList pendingInvitees, QStringList sharing) {
  m_transport = transport;
  // Without a transport all three lists become empty, whatever was passed in.
  m_roster.setLists(transport ? std::move(participants) : QStringList(),
                    transport ? std::move(pendingInvitees) : QStringList(),
                    transport ? std::move(sharing) : QStringList());
  notify();
}

QCoro::Task<> GroupCall::startTransport() {
  GroupCallTransport* transport = m_transport;
  if (!transport) co_return;
  // Kept apart because ensure may change m_video: the transport connects with the kind that was
  // asked for, even if the local media came out different.
  const bool video = m_video;
  CallLocalMedia::Stream* stream = m_localMedia->stream();
  // A stream that already has audio, such as one brought in by adopt, is left untouched.
  if (!stream || stream->audio.empty()) {
    m_video = m_localMedia->ensure(video);
    refreshMedia();
    notify();
  }
  co_await transport->connect(video);
}

void GroupCall::adopt(Call& call) {
  m_video = call.isVideo();
  m_outgoingCallId = call.outgoingCallId();
  m_incomingCallId = call.incomingCallId();
  m_remoteEnded = call.remoteEnded();
  // The owner asks the call for its local media each time, so replacing the object here also
  // reaches the extra cameras, which stay this call's own.
  m_localMedia = call.takeLocalMedia();
  m_screenShare = call.takeScreenShare();
  // The share was made for the one-to-one call's owner. It has to be moved to this one, or it
  // would go on working for the call it came from.
  m_screenShare->moveInto(*m_owner);
  m_roster.multiCam() = call.peerCameras();
  m_audio->continueFrom(call.audio());
  // The streams as the call showed them: the effect follows only what changes.
  m_media = call.media();
  m_progress->continueFrom(call.progress());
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
  // The transport's id wins; the delegate's known id fills in before a room is open or when the
  // transport has none.
  return local.isEmpty() ? m_delegate.self().knownUserId() : local;
}

bool GroupCall::canRemove(const QString& userId) const {
  if (!m_transport || userId.isEmpty() || userId == m_delegate.self().knownUserId()) return false;
  // Whoever started the room may remove anyone but themselves; others may remove only the people
  // they invited.
  return m_startedRoom || m_roster.invitedByMe().contains(userId);
}

bool GroupCall::isParticipant(const QString& userId) const {
  // The transport's own edges count at once: a newcomer tells what it shares
  // as soon as its edge is made, before the lists here are refreshed.
  return !GroupCallRoster::isAiParticipant(userId) &&
         (m_roster.participants().contains(userId) || (m_transport && m_transport->hasPeer(userId)));
}

// True means the signal belonged to a room and is dealt with, even if it was dropped; false leaves
// it to the one-to-one handling.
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
  // Any kind other than "ice" and "offer" is handled as an answer, so callers must pass one of the
  // three.
  if (kind == QLatin1String("offer"))
    fireAndForget(
        CallTasks::quietly(transport->handleInboundOffer(from, description), QStringLiteral("group_call.quietly")),
        site);
  else
    fireAndForget(
        CallTasks::quietly(transport->handleInboundAnswer(from, description), QStringLiteral("group_call.quietly")),
        site);
  // The work started above may still be running, so this does not say that the description was
  // applied.
  return true;
}

void GroupCall::onParticipantJoined(const QString& userId) {
  // Only the call's own mesh gains an edge here. Listeners are told without waiting for that edge
  // to come up.
  if (!m_mesh) return;
  fireAndForget(CallTasks::quietly(m_mesh->transport().addParticipant(userId), QStringLiteral("group_call.quietly")),
                QStringLiteral("call.group.joined"));
  notify();
}

// Call this only while a transport is set, as it is used without a check.
bool GroupCall::onParticipantGone(const QString& userId, bool left) {
  m_transport->removeParticipant(userId);
  m_roster.forget(userId);
  if (left) m_roster.multiCam().remove(userId);
  // The person has to be gone from both the transport and the roster by now, because the lists are
  // rebuilt from them.
  refreshLists();
  // With `left` true only people count, otherwise any peer does. If just the assistant remains,
  // the first case gives false and the second true.
  const bool someoneLeft =
      left ? !GroupCallRoster::humansOnly(m_transport->peerIds()).isEmpty() : !m_transport->isEmpty();
  // In the other cases nothing is announced here, and the caller acts on the result.
  if (left && someoneLeft) {
    refreshMedia();
    notify();
  }
  return someoneLeft;
}

bool GroupCall::applyPeerState(const QString& from, const QJsonObject& payload) {
  if (CallJson::is(payload, "kind", "mediaState")) {
    const QJsonValue video = payload.value(QLatin1String("video"));
    // Only an explicit false turns the video off; a missing or non-boolean value counts as on.
    const bool videoOff = video.isBool() && !video.toBool();
    // Stays empty when the payload has no "audio" key, so the roster can tell "not mentioned" from
    // "not muted". An "audio" of false gives true here.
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
    // The entry is copied before and after the change, so a repeated payload notifies no one.
    const std::optional<MultiCamState> before =
        multiCam.contains(from) ? std::optional<MultiCamState>(multiCam.value(from)) : std::nullopt;
    // An entry exists only from two cameras up: a count of 1 removes it, a count of 3 stores it.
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
    // The stream id is marked before the roster's change is announced, so listeners can already
    // look the screen up. A share without an id marks no stream but still lists the person as
    // sharing.
    m_transport->markPeerScreenStreamId(from, sharing && !streamId.isEmpty() ? std::optional(streamId) : std::nullopt);
    if (m_roster.setSharing(from, sharing)) notify();
    return true;
  }
  return false;
}

// --- the controls

void GroupCall::sendMicrophone() {
  // A transport set from outside is not told; the same holds for the other controls that go
  // through the mesh.
  if (m_mesh) m_mesh->applyToSenders();
}

void GroupCall::sendOutputMuted(bool) {
  if (m_mesh) m_mesh->applyOutputMuted();
}

bool GroupCall::sendSwitchedCamera(WebRtcCaptureTrack*) {
  // The replacement track is not passed on, since applyToSenders takes none. The answer is true
  // even without a mesh.
  if (m_mesh) m_mesh->applyToSenders();
  return true;
}

void GroupCall::ensureLocalStream(bool video) {
  m_video = m_localMedia->ensure(video);
  refreshMedia();
  // refreshMedia notifies only when the snapshot changed, so this call covers a change of m_video
  // alone.
  m_manager.notifyListeners();
}

QCoro::Task<> GroupCall::toggleCamera() {
  // During a share the camera button only ends the share.
  if (m_screenShare->sharing()) {
    co_await m_screenShare->stop();
    co_return;
  }
  const bool turnOn = m_localMedia->cameraOff();
  // Switching off drops the camera, so switching on again usually comes through here and opens a
  // new one. A camera still in the stream is only enabled further down.
  if (turnOn && !m_localMedia->hasCamera()) {
    try {
      // Nothing has been changed yet, so giving up here leaves the camera flag, the call's kind
      // and the peers as they were.
      if (!m_localMedia->addCamera()) co_return;
      m_localMedia->setCameraOff(false);
      m_video = true;
      if (m_mesh) m_mesh->applyToSenders();
      fireAndForget(broadcastMediaState(false), QStringLiteral("call.media_state"));
      refreshMedia();
      notify();
    } catch (...) {
      // The camera stays off.
    }
    co_return;
  }
  if (turnOn) {
    // Reached only when hasCamera() was true, which is why the stream is used without a check.
    for (auto& t : m_localMedia->stream()->video) t.track->setEnabled(true);
    m_localMedia->setCameraOff(false);
    m_video = true;
    fireAndForget(broadcastMediaState(false), QStringLiteral("call.media_state"));
    if (m_mesh) m_mesh->applyToSenders();
  } else {
    // Off releases the camera: its tracks leave the stream and stop.
    m_localMedia->setCameraOff(true);
    // The flag is set and the senders updated while the tracks still exist; only then are they
    // dropped.
    if (m_mesh) m_mesh->applyToSenders();
    m_localMedia->dropCameras();
    m_video = false;
    fireAndForget(broadcastMediaState(true), QStringLiteral("call.media_state"));
  }
  refreshMedia();
  notify();
}

QCoro::Task<> GroupCall::broadcast(QJsonObject payload) {
  co_await m_manager.hub().broadcast(m_roster.humans(), std::move(payload));
}

// --- what the screens read

void GroupCall::refreshMedia() {
  CallMediaState media;
  media.localStream = m_localMedia->snapshot();
  media.localVideoOff = m_localMedia->cameraOff();
  media.isScreenSharing = m_screenShare->sharing();
  media.screenShareStream = m_screenShare->stream();
  if (media == m_media) return;
  // The new state is in place before the delegate hears of it. If it calls back into refreshMedia,
  // the snapshots compare equal and the round ends there.
  const CallMediaState before = std::exchange(m_media, media);
  m_delegate.callMediaChanged(before, m_media);
  notify();
}

void GroupCall::setMediaState(CallMediaState media) {
  // The next refreshMedia builds its snapshot from the local media and the share again, so a state
  // set here lasts only if it agrees with them.
  if (media == m_media) return;
  const CallMediaState before = std::exchange(m_media, std::move(media));
  m_delegate.callMediaChanged(before, m_media);
  notify();
}

std::optional<CallMediaStream> GroupCall::pipScreenStream() const {
  if (!m_transport) return std::nullopt;
  for (const QString& id : m_roster.participants()) {
    // The first sharer in roster order with live video wins. Someone listed as sharing whose
    // stream has not arrived is passed over for the next.
    if (!m_roster.isSharing(id)) continue;
    const std::optional<CallMediaStream> screen = m_transport->remoteScreenStreamFor(id);
    if (hasEnabledVideo(screen)) return screen;
  }
  return std::nullopt;
}

std::optional<CallMediaStream> GroupCall::pipCameraStream() const {
  if (!m_transport) return std::nullopt;
  for (const QString& id : m_roster.participants()) {
    // A person who has not reported a video state is taken as having it on; the track check below
    // still decides.
    if (m_roster.videoOff().value(id)) continue;
    const std::optional<CallMediaStream> camera = m_transport->remoteStreamFor(id);
    if (hasEnabledVideo(camera)) return camera;
  }
  return std::nullopt;
}

void GroupCall::setQualityStats(std::optional<CallQualityStats> stats) {
  // The poller's signal ends up here, and a grade equal to the last one stops without waking the
  // listeners. An empty value clears the grade.
  if (stats == m_quality) return;
  m_quality = stats;
  notify();
}
