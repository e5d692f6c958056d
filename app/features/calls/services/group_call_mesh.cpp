/*
 * Carries a group call over one WebRTC connection per participant by giving a GroupCallSession its
 * hooks and answering them from the call's own media, ICE servers and hub. The session decides
 * when an edge is made and negotiated; it calls back here for a connection, for local media and to
 * have the tracks put on the edge, and its signals leave through the hub. When its peers change,
 * onPeersChanged() brings the roster, the phase and the listeners up to date. Later changes to the
 * microphone, camera or output mute reach existing edges through applyToSenders() and
 * applyOutputMuted().
 */
#include "features/calls/services/group_call_mesh.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_ice_servers.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/group_call.h"
#include "features/calls/services/group_call_session.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {

// Wraps a result that is already known in a task: the session awaits its publishing hook, while
// publishTo() itself never suspends.
QCoro::Task<bool> publishedTo(bool published) { co_return published; }

// The session's hooks hand their work to coroutines of their own: a session
// may go while its work is suspended, and the hooks' captures with it.
QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> peerConnectionFor(
    QPointer<GroupCallMesh> mesh, QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> (GroupCallMesh::*make)()) {
  // With the mesh gone there is no connection to hand back, so the awaiting coroutine gets an
  // exception; localMediaFor() below answers false instead.
  if (!mesh) throw std::runtime_error("the call is gone");
  co_return co_await (mesh.data()->*make)();
}

QCoro::Task<bool> localMediaFor(QPointer<GroupCallMesh> mesh, QCoro::Task<bool> (GroupCallMesh::*ensure)()) {
  if (!mesh) co_return false;
  co_return co_await (mesh.data()->*ensure)();
}

}  // namespace

GroupCallMesh::GroupCallMesh(GroupCall& call, const QString& roomId, const QString& localUserId) : m_call(call) {
  // The hooks capture this guarded pointer rather than the bare object, so a hook that runs after
  // the mesh is destroyed finds null and does nothing.
  const QPointer<GroupCallMesh> self(this);
  // Group signals always travel over the hub, LAN signalling or not.
  const auto sender = [self](QCoro::Task<> (CallSignalRService::*send)(QString, QJsonObject), const char* site) {
    // `site` is kept as a bare pointer, so it must be a string literal or something else that
    // outlives the hooks.
    return [self, send, site](const QString& userId, const QJsonObject& payload) {
      if (!self) return;
      fireAndForget(CallTasks::quietly((self->m_call.manager().hub().signaling().*send)(userId, payload),
                                       QStringLiteral("group_call.quietly")),
                    QString::fromLatin1(site));
    };
  };
  GroupCallSessionHooks hooks;
  hooks.createPeerConnection = [self] { return peerConnectionFor(self, &GroupCallMesh::newPeerConnection); };
  hooks.ensureLocalMedia = [self] { return localMediaFor(self, &GroupCallMesh::ensureLocalMedia); };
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
      self->m_call.delegate().breadcrumb(
          QStringLiteral("group offer refused from=") + userId + QStringLiteral(" ") + why, QStringLiteral("warning"));
  };
  m_session = std::make_unique<GroupCallSession>(roomId, localUserId, std::move(hooks));
}

GroupCallMesh::~GroupCallMesh() {
  // The session leaves the member first and is disposed while this object still exists; dispose()
  // closes every edge without calling peersChanged.
  std::unique_ptr<GroupCallTransport> session = std::move(m_session);
  session->dispose();
  // Its own callbacks may be what brought the call here.
  if (auto* object = dynamic_cast<QObject*>(session.get())) {
    // Ownership must be given up before deleteLater(), or the unique_ptr would delete the session
    // here and the event loop would delete it again.
    session.release();
    object->deleteLater();
  }
}

QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> GroupCallMesh::newPeerConnection() {
  CallIceServers& ice = m_call.manager().ice();
  // The servers are read only after this wait, so the new connection is configured with what the
  // refresh left behind.
  co_await ice.refreshBeforeUse();
  PeerConnectionConfiguration config;
  config.iceServers = ice.configuration().value(QLatin1String("iceServers")).toArray();
  co_return std::make_unique<WebRtcPeerConnection>(config);
}

QCoro::Task<bool> GroupCallMesh::ensureLocalMedia() {
  CallLocalMedia& media = m_call.localMedia();
  // Later edges reuse the stream that the first one obtained, so capture is asked for only while
  // there is none.
  if (media.stream()) co_return true;
  try {
    m_call.setVideo(media.ensure(m_call.isVideo()));
    m_call.refreshMedia();
    m_call.manager().notifyListeners();
  } catch (...) {
    // The edge goes on receiving only.
  }
  // False is not fatal to the session, which still makes the edge. publishTo() then finds no
  // stream and returns false as well, and addParticipant() sends no offer of its own.
  co_return media.stream() != nullptr;
}

// Puts the local tracks on a new edge, each in its own try so that one failure does not hold back
// the rest. The result says whether a microphone or camera track went on; a shared screen does not
// count towards it.
bool GroupCallMesh::publishTo(WebRtcPeerConnection* connection) {
  CallLocalMedia& media = m_call.localMedia();
  CallLocalMedia::Stream* stream = media.stream();
  if (!connection || !stream) return false;
  bool added = false;
  for (const auto& t : stream->audio) {
    try {
      // The track is added even when muted, so the edge has an audio sender from the start and
      // unmuting only has to swap the track back in through applyToSenders(), with no new
      // negotiation.
      const QString sender = connection->addTrack(t.track.get(), stream->id);
      // A muted microphone sends nothing at all on this edge either.
      if (media.micMuted()) connection->replaceTrack(sender, nullptr);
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
  CallScreenShare& share = m_call.screenShare();
  if (WebRtcCaptureTrack* screen = share.track()) {
    try {
      connection->addTrack(screen, share.streamId());
    } catch (...) {
      // The newcomer sees the cameras only.
    }
  }
  return added;
}

void GroupCallMesh::applyToSenders() {
  auto* mesh = dynamic_cast<GroupCallSession*>(m_session.get());
  CallLocalMedia& media = m_call.localMedia();
  CallLocalMedia::Stream* stream = media.stream();
  if (!mesh || !stream) return;
  // Null stands for silence or no picture: with the microphone muted and the camera on, audio
  // senders get null and video senders get the camera's track.
  WebRtcCaptureTrack* audio = media.micMuted() ? nullptr : stream->firstAudio();
  WebRtcCaptureTrack* video = media.cameraOff() ? nullptr : stream->firstVideo();
  for (const auto& [userId, view] : mesh->peers()) {
    // The cast holds because the dynamic_cast above proved the transport to be a GroupCallSession,
    // whose peers() lists nothing but GroupPeer objects.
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

void GroupCallMesh::applyOutputMuted() {
  auto* mesh = dynamic_cast<GroupCallSession*>(m_session.get());
  if (!mesh) return;
  const bool muted = m_call.audio().outputMuted();
  for (const auto& [userId, view] : mesh->peers())
    if (WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection())
      connection->setRemoteAudioMuted(muted);
}

// Runs on every change the session reports, including a connection state or a track, so it must
// cope with a peer list that is the same as before.
void GroupCallMesh::onPeersChanged() {
  GroupCallRoster& roster = m_call.roster();
  // A copy, since refresh() overwrites the roster's own list and the comparison below needs the
  // old one.
  const QStringList before = roster.participants();
  roster.refresh(*m_session);
  if (m_session->participantCount() > 1 && m_call.phase() != CallPhase::inCall)
    m_call.progress().setPhase(CallPhase::inCall, QStringLiteral("Group call"));
  for (const QString& id : roster.participants())
    if (roster.isInvited(id)) roster.clearInvited(id);
  roster.refresh(*m_session);
  // The mute is set per connection, so an edge made since the last change has to be told of it
  // here.
  applyOutputMuted();
  const QStringList& now = roster.participants();
  // Going from [a] to [a, b] finds b and announces again; going from [a, b] to [a], or no change
  // at all, announces nothing.
  const bool someoneNew = std::any_of(now.begin(), now.end(), [&](const QString& id) { return !before.contains(id); });
  if (someoneNew) {
    // Newcomers learn what this side shares and sends, and its camera state.
    m_call.screenShare().announceAgain();
    m_call.cameras().announceAgain();
    fireAndForget(m_call.broadcastMediaState(m_call.localMedia().cameraOff()), QStringLiteral("call.group.media_state"));
  }
  m_call.refreshMedia();
  m_call.manager().notifyListeners();
}

VideoRenderer* GroupCallMesh::remoteVideo(const GroupCallTransport* transport, const QString& trackId) {
  // Each participant's tracks arrive on their own connection.
  if (auto* mesh = dynamic_cast<const GroupCallSession*>(transport)) {
    for (const auto& [userId, view] : mesh->peers()) {
      WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
      if (!connection) continue;
      // Edges that do not know the track are passed over, and the first renderer found ends the
      // search.
      if (VideoRenderer* renderer = connection->remoteVideo(trackId)) return renderer;
    }
  }
  return nullptr;
}

VideoRenderer* GroupCallMesh::localVideo(const GroupCallTransport* transport, const QString& trackId) {
  // The camera goes out on every participant's connection; the first that
  // carries it shows it.
  if (auto* mesh = dynamic_cast<const GroupCallSession*>(transport)) {
    for (const auto& [userId, view] : mesh->peers()) {
      WebRtcPeerConnection* connection = static_cast<const GroupPeer*>(view)->connection();
      if (!connection) continue;
      if (VideoRenderer* renderer = connection->localVideo(trackId)) return renderer;
    }
  }
  return nullptr;
}
