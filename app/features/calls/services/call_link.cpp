/*
 * Keeps one peer connection for a one-to-one call and turns its signals into changes of the call.
 * open builds the connection and wires its signals, publish and sendCamera put tracks on the
 * senders, and candidates flow through addRemoteCandidate and onLocalCandidate. State signals end
 * up in onConnected, onDropped, onIceFailed or onClosed, which share the disconnect guard, the
 * connection timer and the renegotiation's restarts. Ending the call can destroy this object, so
 * timers and signal handlers hold it through a QPointer and the ending is the last thing they do.
 */
#include "features/calls/services/call_link.h"

#include "features/calls/services/call.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_ice_servers.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_renegotiation.h"
#include "features/calls/services/call_stats_poller.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_video_ladder.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

// Either report is enough, since the two states change separately. "completed" is looked for only
// in the ICE state.
bool connectedState(const QString& ice, const QString& connection) {
  return ice == QLatin1String("connected") || ice == QLatin1String("completed") ||
         connection == QLatin1String("connected");
}

}  // namespace

CallLink::CallLink(Call& call) : m_call(call) {}

CallLink::~CallLink() { release(); }

bool CallLink::incomingStreamIsScreen(bool hasScreenStream, const QString& announcedScreenId, bool cameraHasVideo,
                                      const QString& cameraStreamId, bool newHasVideo, const QString& newStreamId) {
  // The announced id decides first, whatever was held before. Without a match it is a guess: with
  // camera stream "A" showing video and no screen yet, a new stream "B" with video is the screen.
  // If "B" has only audio, or a screen is already held, the answer is no and onRemoteTrack takes
  // "B" as the camera stream.
  if (!announcedScreenId.isEmpty() && announcedScreenId == newStreamId) return true;
  return !hasScreenStream && !cameraStreamId.isEmpty() && cameraStreamId != newStreamId && cameraHasVideo &&
         newHasVideo;
}

QCoro::Task<> CallLink::open() {
  // The call may end while the servers are fetched, taking this object with it. After the wait
  // nothing of it is touched until the pointer has been checked.
  const QPointer<CallLink> self(this);
  CallManager& manager = m_call.manager();
  co_await manager.ice().refreshBeforeUse();
  if (!self) co_return;
  PeerConnectionConfiguration config;
  config.iceServers = manager.ice().configuration().value(QLatin1String("iceServers")).toArray();
  // The old connection goes only now, after the wait, so it keeps running while the servers are
  // refreshed. This also empties the sender ids, so the next publish adds its tracks to the new
  // connection instead of replacing on senders it does not have.
  release();
  m_pc = std::make_unique<WebRtcPeerConnection>(config);
  m_call.stats().release();
  m_call.setQualityStats(std::nullopt);
  WebRtcPeerConnection* pc = m_pc.get();
  // What the connection reports may end the call, and this with it: the
  // manager, which outlives both, receives it.
  const auto to = [self](auto handler) {
    // Each signal's arguments pass unchanged to the member function given, and are dropped once
    // this object is gone.
    return [self, handler](const auto&... args) {
      if (self) (self.data()->*handler)(args...);
    };
  };
  QObject::connect(pc, &WebRtcPeerConnection::iceCandidate, &manager, to(&CallLink::onLocalCandidate));
  QObject::connect(pc, &WebRtcPeerConnection::trackAdded, &manager, to(&CallLink::onRemoteTrack));
  QObject::connect(pc, &WebRtcPeerConnection::trackRemoved, &manager, [self] {
    if (self) self->m_call.refreshMedia();
  });
  QObject::connect(pc, &WebRtcPeerConnection::iceConnectionStateChanged, &manager, to(&CallLink::onIceConnectionState));
  QObject::connect(pc, &WebRtcPeerConnection::connectionStateChanged, &manager, to(&CallLink::onConnectionState));
  QObject::connect(pc, &WebRtcPeerConnection::signalingStateChanged, &manager, to(&CallLink::onSignalingState));
  QObject::connect(pc, &WebRtcPeerConnection::inboundStalledChanged, &manager, to(&CallLink::onInboundStalled));
  Q_EMIT manager.peerConnectionChanged(pc);
}

// Used by open, close and the destructor. It leaves both timers alone, so a connection replaced
// through open does not restart the 60 s limit or the 15 s guard.
void CallLink::release() {
  if (m_pc) {
    // The signals are cut before close, or the closing would come back through onClosed and end
    // the call even when open is only replacing the connection.
    QObject::disconnect(m_pc.get(), nullptr, &m_call.manager(), nullptr);
    m_pc->close();
    // It may be the one whose signal brought us here.
    m_pc.release()->deleteLater();
    // By now m_pc is null, so a listener that asks connection() or isConnected() in response
    // already sees no connection.
    Q_EMIT m_call.manager().peerConnectionChanged(nullptr);
  }
  m_audioSender.clear();
  m_videoSender.clear();
  m_remoteStreamId.clear();
  m_remoteScreenStreamId.clear();
}

void CallLink::close() {
  // The timers stop first, so neither can end a call whose link is already closed.
  m_disconnectGuard.cancel();
  m_connectionTimer.cancel();
  release();
}

bool CallLink::isConnected() const {
  return m_pc && connectedState(m_pc->iceConnectionState(), m_pc->connectionState());
}

void CallLink::publish(CallLocalMedia& media) {
  CallLocalMedia::Stream* stream = media.stream();
  if (!m_pc || !stream) return;
  if (WebRtcCaptureTrack* audio = stream->firstAudio()) {
    // An empty sender id means this connection has not carried the microphone yet. Later calls
    // swap the track on the same sender, which in WebRTC needs no new offer as an added track
    // does.
    if (m_audioSender.isEmpty())
      m_audioSender = m_pc->addTrack(audio, stream->id);
    else
      replaceOnSender(m_audioSender, audio);
  }
  if (WebRtcCaptureTrack* video = stream->firstVideo()) {
    if (m_videoSender.isEmpty())
      m_videoSender = m_pc->addTrack(video, stream->id);
    else
      replaceOnSender(m_videoSender, video);
  } else if (!m_videoSender.isEmpty()) {
    // The camera is gone but its sender stays, carrying nothing. Its id is kept, so a camera that
    // returns takes the replace path above.
    replaceOnSender(m_videoSender, nullptr);
  }
}

void CallLink::replaceOnSender(const QString& senderId, WebRtcCaptureTrack* track) {
  // With no sender or no connection this does nothing. A null track is passed on and empties the
  // sender.
  if (senderId.isEmpty() || !m_pc) return;
  try {
    m_pc->replaceTrack(senderId, track);
  } catch (...) {
    // The sender keeps what it had.
  }
}

void CallLink::sendCamera(WebRtcCaptureTrack* track, const QString& streamId) {
  if (!m_pc) return;
  // A refusal is thrown to the caller, unlike in replaceOnSender. If addTrack throws,
  // m_videoSender stays empty and the next call tries to add again.
  if (m_videoSender.isEmpty())
    m_videoSender = m_pc->addTrack(track, streamId);
  else
    m_pc->replaceTrack(m_videoSender, track);
}

void CallLink::onLocalCandidate(const WebRtcIceCandidate& candidate) {
  const QString& peer = m_call.peerUserId();
  // Without a peer there is nobody to send to, and the candidate is dropped, not kept.
  if (peer.isEmpty()) return;
  // An empty mid and a negative index travel as JSON null, so the far side can tell "not given"
  // from a value. Index 0 is a real first media line and goes out as 0.
  QJsonObject payload{
      {QStringLiteral("candidate"), candidate.candidate},
      {QStringLiteral("sdpMid"), candidate.sdpMid.isEmpty() ? QJsonValue() : QJsonValue(candidate.sdpMid)},
      {QStringLiteral("sdpMLineIndex"),
       candidate.sdpMLineIndex < 0 ? QJsonValue() : QJsonValue(candidate.sdpMLineIndex)}};
  m_call.manager().hub().sendIceCandidate(peer, payload);
}

void CallLink::addRemoteCandidate(const QString& from, const QJsonObject& payload) {
  const QString& peer = m_call.peerUserId();
  // A caller's candidates come while its offer rings, a callee's may pass
  // its answer: they wait for the description they belong to.
  const std::optional<PendingCallOffer>& offer = m_call.pendingOffer();
  // This covers a caller who rings while the call's peer is someone else or nobody. When the
  // caller is already the peer, the next test decides by the remote description.
  const bool ringingCaller = offer && offer->from == from && peer != from;
  const bool beforeDescription = from == peer && (!m_pc || !m_pc->hasRemoteDescription());
  if (ringingCaller || beforeDescription) {
    m_call.manager().ringing().keepEarlyCandidate({from, payload});
    return;
  }
  // What is left must be from the call's peer; candidates from anyone else are ignored.
  if (from != peer || !m_pc) return;
  // Both spellings of the key are accepted, the one with the capital L first.
  const QJsonValue mlineValue = payload.contains(QLatin1String("sdpMLineIndex"))
                                    ? payload.value(QLatin1String("sdpMLineIndex"))
                                    : payload.value(QLatin1String("sdpMlineIndex"));
  bool ok = false;
  // A null, missing or unreadable index leaves ok false and becomes -1, the same "not given" that
  // onLocalCandidate writes as null. An index of 1 stays 1.
  const int mline = CallJson::text(mlineValue).toInt(&ok);
  WebRtcIceCandidate ice{CallJson::text(payload.value(QLatin1String("candidate"))),
                         CallJson::text(payload.value(QLatin1String("sdpMid"))), ok ? mline : -1};
  try {
    m_pc->addIceCandidate(ice);
  } catch (...) {
    // A candidate the connection cannot use changes nothing.
  }
}

// To be called once the remote description is set. The kept candidates go through
// addRemoteCandidate again, so one that is still too early is simply kept once more.
void CallLink::applyEarlyCandidates() {
  const QString peer = m_call.peerUserId();
  for (const EarlyCandidate& c : m_call.manager().ringing().takeEarlyCandidates(peer))
    addRemoteCandidate(c.from, c.payload);
}

std::optional<CallMediaStream> CallLink::streamById(const QString& streamId) const {
  if (!m_pc || streamId.isEmpty()) return std::nullopt;
  CallMediaStream stream;
  stream.id = streamId;
  // "remote_synth" is no id the connection knows. It stands for the tracks whose own stream id is
  // empty, so the match is turned round for it.
  const bool synth = streamId == QLatin1String("remote_synth");
  bool any = false;
  for (const WebRtcRemoteTrack& track : m_pc->remoteTracks()) {
    if (synth ? !track.streamId.isEmpty() : track.streamId != streamId) continue;
    any = true;
    const CallMediaTrack t{track.id, true};
    if (track.kind == QLatin1String("video"))
      stream.videoTracks.append(t);
    else
      stream.audioTracks.append(t);
  }
  // A stream id with no tracks left counts as no stream, so a remembered id whose tracks were
  // removed reads as absent.
  if (!any) return std::nullopt;
  return stream;
}

void CallLink::onRemoteTrack(const WebRtcRemoteTrack& track) {
  // The mute is set again with each audio track that arrives, so one that joins late is not heard
  // while the output is muted.
  if (track.kind == QLatin1String("audio") && m_pc) m_pc->setRemoteAudioMuted(m_call.audio().outputMuted());
  if (track.streamId.isEmpty()) {
    // Tracks without a stream gather in the stream "remote_synth".
    m_remoteStreamId = QStringLiteral("remote_synth");
  } else if (track.streamId != m_remoteStreamId && track.streamId != m_remoteScreenStreamId) {
    // Only a stream not yet known is sorted into camera or screen. Another track of a known
    // stream, such as the audio after its video, just refreshes the media below.
    const std::optional<CallMediaStream> camera = streamById(m_remoteStreamId);
    const std::optional<CallMediaStream> incoming = streamById(track.streamId);
    const bool screen = incomingStreamIsScreen(!m_remoteScreenStreamId.isEmpty(), m_announcedScreenStreamId,
                                               camera && !camera->videoTracks.isEmpty(), m_remoteStreamId,
                                               incoming && !incoming->videoTracks.isEmpty(), track.streamId);
    if (screen)
      m_remoteScreenStreamId = track.streamId;
    else
      m_remoteStreamId = track.streamId;
  }
  m_call.refreshMedia();
}

void CallLink::peerSharesScreen(bool sharing, const QString& streamId) {
  // The id is remembered even when its stream has not arrived, so onRemoteTrack can recognise it
  // later. When sharing stops, both the announcement and the screen stream are forgotten.
  m_announcedScreenStreamId = sharing ? streamId : QString();
  if (!sharing) m_remoteScreenStreamId.clear();
  // The screen came first and was taken for the camera: the streams swap.
  if (sharing && !streamId.isEmpty() && m_remoteStreamId == streamId) {
    // With "S" held as camera and "C" as screen, announcing "S" makes "S" the screen and "C" the
    // camera. With no screen held, the camera id becomes empty until a camera stream arrives. If
    // both held "S", the camera is emptied too, so one stream never fills both places.
    const QString held = std::exchange(m_remoteScreenStreamId, streamId);
    m_remoteStreamId = held == streamId ? QString() : held;
  }
}

void CallLink::onIceConnectionState(const QString& state) {
  if (state == QLatin1String("connected") || state == QLatin1String("completed")) {
    onConnected();
  } else if (state == QLatin1String("failed")) {
    // Only ICE's own "failed" leads to the immediate restart. The connection's "failed" is handled
    // as a drop in onConnectionState.
    onIceFailed();
  } else if (state == QLatin1String("disconnected")) {
    onDropped();
  } else if (state == QLatin1String("closed")) {
    onClosed();
  }
}

void CallLink::onConnectionState(const QString& state) {
  if (state == QLatin1String("connected")) {
    onConnected();
  } else if (state == QLatin1String("failed") || state == QLatin1String("disconnected")) {
    onDropped();
  } else if (state == QLatin1String("closed")) {
    onClosed();
  }
}

// --- what the connection reports

// The manager, which outlives the call, is the timers' context: the call
// ends from inside them.
void CallLink::scheduleConnectionTimeout() {
  CallManager& manager = m_call.manager();
  m_connectionTimer =
      Clock::instance().startTimer(connectionTimeout, false, &manager, [self = QPointer<CallLink>(this)] {
        if (!self) return;
        // The fired timer is cleared first, so hasConnectionTimeout is false before the ending
        // runs and may destroy this object.
        self->m_connectionTimer = ClockTimer();
        const CallPhase phase = self->m_call.phase();
        // A call that was connected or ended in the meantime is left alone.
        if (phase != CallPhase::calling && phase != CallPhase::connecting) return;
        self->m_call.delegate().callEnded(QStringLiteral("No answer"), false, false);
      });
}

void CallLink::startDisconnectGuard() {
  // The first drop sets the deadline. A path disconnected at 0 s that fails at 5 s still ends at
  // 15 s, not at 20 s.
  if (m_disconnectGuard.isActive()) return;
  m_disconnectGuard =
      Clock::instance().startTimer(reconnectGuard, false, &m_call.manager(), [self = QPointer<CallLink>(this)] {
        if (!self) return;
        self->m_disconnectGuard = ClockTimer();
        // The state is read again when the time is up, so a path that has come back does not end
        // the call.
        if (!self->m_call.isLive() || self->isConnected()) return;
        self->endCall(false, self->peerLeftTheLan() ? QStringLiteral("Peer left the network") : CallText::connectionLost);
      });
}

// Over the LAN alone, a peer whose beacons stopped has left the network.
bool CallLink::peerLeftTheLan() const {
  const CallHubLink& hub = m_call.manager().hub();
  // While the hub is connected, missing beacons prove nothing, as the peer may be reachable
  // through it. Without the hub, an empty peer list counts as having left.
  if (!hub.lan() || hub.isConnected()) return false;
  const QList<LanCallPeer> peers = hub.lanPeers();
  return std::none_of(peers.begin(), peers.end(),
                      [&](const LanCallPeer& peer) { return peer.uid == m_call.peerUserId(); });
}

void CallLink::endCall(bool graceful, const QString& status) {
  // Several reports can ask for the ending, for example ICE and the connection both closing. Once
  // the call is idle the later ones do nothing.
  if (m_call.phase() == CallPhase::idle) return;
  CallDelegate& owner = m_call.delegate();
  owner.setStatus(status);
  owner.callEnded(std::nullopt, graceful, true);
}

// ICE and the connection both report it; once is enough.
void CallLink::onConnected() {
  // These are cancelled before the early return, so a path that recovers always stops the
  // countdown, even when the call already shows "Connected".
  m_disconnectGuard.cancel();
  m_call.renegotiation().cancelIceRestart();
  m_connectionTimer.cancel();
  // Both conditions are needed: a call in progress that shows "Reconnecting…" must pass on, so
  // that its status goes back to "Connected".
  if (m_call.phase() == CallPhase::inCall && m_call.manager().status() == QLatin1String("Connected")) return;
  if (!m_call.isLive()) return;
  m_call.progress().setPhase(CallPhase::inCall, QStringLiteral("Connected"));
}

// A path that went down gets a guard and a restart unless the far side already ended the call.
void CallLink::onDropped() {
  // When the far side has already ended the call, the drop is its expected result, so the call
  // ends as a graceful one with no reconnecting shown.
  if (m_call.remoteEnded()) return endCall(true);
  startDisconnectGuard();
  m_call.renegotiation().scheduleIceRestart();
  m_call.delegate().setStatusNotifying(CallText::reconnecting);
}

// The far side's media stopped: a frozen picture is said at once, before
// the path counts as down (which starts the guard and the restart); media
// that comes again before then leaves the call connected as it was.
void CallLink::onInboundStalled(bool stalled) {
  // Recorded in any phase, because isReconnecting reads it, while the status changes only during a
  // call.
  m_inboundStalled = stalled;
  if (m_call.phase() != CallPhase::inCall) return;
  const std::optional<QString>& status = m_call.manager().status();
  // Only "Connected" is replaced, so other texts such as "Attempting to recover…" stay. On the way
  // back, a running guard means the path itself is down, and then onConnected restores the status,
  // not the returning media.
  if (stalled && status == QLatin1String("Connected"))
    m_call.delegate().setStatusNotifying(CallText::reconnecting);
  else if (!stalled && status == CallText::reconnecting && !m_disconnectGuard.isActive())
    m_call.delegate().setStatusNotifying(QStringLiteral("Connected"));
}

void CallLink::onIceFailed() {
  if (m_call.remoteEnded()) return endCall(true);
  // The guard runs beside the recovery, so a restart that never succeeds still ends the call.
  startDisconnectGuard();
  m_call.renegotiation().restartNow();
  m_call.delegate().setStatusNotifying(QStringLiteral("Attempting to recover…"));
  m_call.renegotiation().request(true);
}

void CallLink::onClosed() {
  // Reached only when the connection closes without release, which disconnects these signals
  // first. Nothing can be restarted on a closed connection, so the recovery is stopped before the
  // call ends.
  m_disconnectGuard.cancel();
  m_call.renegotiation().cancelIceRestart();
  endCall(true);
}

void CallLink::onSignalingState(const QString& state) {
  if (state == QLatin1String("stable")) m_call.renegotiation().onStable();
}

VideoRenderer* CallLink::remoteVideo(const QString& trackId) const {
  return m_pc ? m_pc->remoteVideo(trackId) : nullptr;
}

VideoRenderer* CallLink::localVideo(const QString& trackId) const { return m_pc ? m_pc->localVideo(trackId) : nullptr; }

void CallLink::setRemoteAudioMuted(bool muted) {
  if (m_pc) m_pc->setRemoteAudioMuted(muted);
}

CallStatsSources CallLink::statsSources() {
  // The functions below capture this object directly, so they must not be called after it is
  // destroyed. They read m_pc at each call and so follow a connection that open has replaced.
  CallStatsSources sources;
  sources.oneToOne = [this] { return m_pc.get(); };
  sources.videoSenders = [this] {
    // The main camera comes first when it has a sender, then the extra cameras, all on the same
    // connection and under the same "_self" key.
    QList<CallVideoSenderRef> out;
    if (m_pc && !m_videoSender.isEmpty()) out.append({QStringLiteral("_self"), m_pc.get(), m_videoSender});
    if (m_pc)
      for (const QString& extra : m_call.cameras().senderIds())
        out.append({QStringLiteral("_self"), m_pc.get(), extra});
    return out;
  };
  sources.ladderFeeds = [this] {
    QList<QPair<QString, QPointer<WebRtcPeerConnection>>> out;
    if (m_pc) out.append({QStringLiteral("_self"), m_pc.get()});
    return out;
  };
  // The main camera counts as one whether or not it is sending, so two extra cameras give 3.
  sources.cameraCount = [this] { return 1 + m_call.cameras().extraCount(); };
  sources.ladderApplies = [] { return CallVideoLadder::ladderAppliesToTransport(nullptr); };
  return sources;
}
