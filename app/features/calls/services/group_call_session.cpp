/*
 * Keeps one WebRTC connection per participant and runs the offer, answer and ICE exchange on each
 * of them. Edges start from the room's roster or from an inbound offer; both paths get local
 * media, create a connection, store and wire it, and publish the local tracks. Remote tracks are
 * then sorted into a camera stream and a screen stream per peer, and changes are reported through
 * the hooks. Nearly every step can suspend, so after a wait the code checks again that the session
 * lives, is not disposed and still has the edge it was working on. Adding or removing tracks leads
 * to fresh offers, which wait until the edge is stable.
 */
#include "features/calls/services/group_call_session.h"

#include "core/observability/app_errors.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <algorithm>
#include <utility>

namespace {

QList<CallMediaTrack>& tracksOf(CallMediaStream& stream, const QString& kind) {
  // Anything that is not "video" is filed as audio.
  return kind == QLatin1String("video") ? stream.videoTracks : stream.audioTracks;
}

bool holdsTrack(const CallMediaStream& stream, const QString& trackId) {
  const auto has = [&](const QList<CallMediaTrack>& tracks) {
    return std::any_of(tracks.begin(), tracks.end(), [&](const CallMediaTrack& t) { return t.id == trackId; });
  };
  return has(stream.videoTracks) || has(stream.audioTracks);
}

void addTrackTo(CallMediaStream& stream, const WebRtcRemoteTrack& track) {
  // A track announced twice is listed once.
  if (!holdsTrack(stream, track.id)) tracksOf(stream, track.kind).append(CallMediaTrack{track.id, true});
}

bool dropTrackFrom(std::optional<CallMediaStream>& stream, const QString& trackId) {
  if (!stream) return false;
  const auto gone = [&](const CallMediaTrack& t) { return t.id == trackId; };
  // The sum makes both removals run, which a logical or would not. The stream itself stays, even
  // with no tracks left.
  return stream->videoTracks.removeIf(gone) + stream->audioTracks.removeIf(gone) > 0;
}

// The audio and video media lines of a description.
qsizetype mediaLinesOf(const QString& sdp) {
  qsizetype lines = 0;
  // Only the start of a line is tested, so a trailing carriage return does no harm. A description
  // with one audio, one video and one data section counts 2.
  for (const QStringView line : QStringView(sdp).split(u'\n'))
    if (line.startsWith(u"m=audio") || line.startsWith(u"m=video")) ++lines;
  return lines;
}

}  // namespace

GroupPeer::GroupPeer(QString userId, std::unique_ptr<WebRtcPeerConnection> connection)
    : m_connection(std::move(connection)) {
  m_state.userId = std::move(userId);
}

GroupPeer::~GroupPeer() { close(); }

// Can run twice, from removeParticipant() or dispose() and again from the destructor. The
// connection object is kept after closing, since a suspended coroutine may still hold this peer
// and use it.
void GroupPeer::close() {
  if (!m_connection) return;
  // Signals are cut before closing, so nothing the connection emits while it shuts down reaches
  // the session.
  QObject::disconnect(m_connection.get(), nullptr, nullptr, nullptr);
  m_connection->close();
  m_state.synthesized.reset();
}

GroupCallSession::GroupCallSession(QString roomId, QString localUserId, GroupCallSessionHooks hooks, QObject* parent)
    : QObject(parent), m_roomId(std::move(roomId)), m_localUserId(std::move(localUserId)), m_hooks(std::move(hooks)) {}

GroupCallSession::~GroupCallSession() { dispose(); }

// The announced id decides when it matches. Otherwise a second stream with video is taken for the
// screen: with camera stream "c1" holding video and no screen yet, a video track under "s2" is the
// screen, while an audio track under "s2" is not. A wrong guess is put right by
// markPeerScreenStreamId() once the id is announced.
bool GroupCallSession::incomingStreamIsScreen(const GroupPeer& peer, const CallMediaStream& incoming) {
  const GroupPeer::State& edge = peer.state();
  if (edge.announcedScreen && !edge.announcedScreen->isEmpty() && *edge.announcedScreen == incoming.id) return true;
  return !edge.screenStream && edge.stream && !edge.stream->videoTracks.isEmpty() && !incoming.videoTracks.isEmpty() &&
         incoming.id != edge.stream->id;
}

// Hands out shared ownership, so a coroutine can keep its peer across a wait even if the
// participant is removed meanwhile.
std::shared_ptr<GroupPeer> GroupCallSession::findPeer(const QString& userId) const {
  for (const auto& peer : m_peers)
    if (peer->state().userId == userId) return peer;
  return nullptr;
}

const GroupPeer* GroupCallSession::peer(const QString& userId) const { return findPeer(userId).get(); }

// The views are bare pointers into the session's peers: use them at once and do not keep them past
// a removal.
QList<QPair<QString, const GroupCallPeerView*>> GroupCallSession::peers() const {
  QList<QPair<QString, const GroupCallPeerView*>> out;
  for (const auto& peer : m_peers) out.append({peer->state().userId, peer.get()});
  return out;
}

std::optional<CallMediaStream> GroupCallSession::remoteStreamFor(const QString& userId) const {
  const auto found = findPeer(userId);
  return found ? found->state().stream : std::nullopt;
}

std::optional<CallMediaStream> GroupCallSession::remoteScreenStreamFor(const QString& userId) const {
  const auto found = findPeer(userId);
  return found ? found->state().screenStream : std::nullopt;
}

QJsonObject GroupCallSession::payload() const { return {{QStringLiteral("roomId"), m_roomId}}; }

void GroupCallSession::changed() {
  if (m_hooks.peersChanged) m_hooks.peersChanged();
}

void GroupCallSession::refuse(const QString& userId, const QString& why) {
  if (m_hooks.offerRefused) m_hooks.offerRefused(userId, why);
}

std::optional<QString> GroupCallSession::refusalOf(const QString& userId) const {
  // Removal leaves the id in m_roster, so m_removed has to be looked at as well.
  if (!m_roster.contains(userId) || m_removed.contains(userId)) return QStringLiteral("not in the room");
  if (participantCount() >= maxParticipants) return QStringLiteral("the call is full");
  return std::nullopt;
}

// Only adds: a participant missing from the new roster keeps their edge until removeParticipant()
// is called. The list is taken by value because the coroutine outlives the caller's copy when it
// suspends.
QCoro::Task<> GroupCallSession::syncRoster(QStringList roster) {
  if (m_disposed) co_return;
  QStringList wanted;
  for (const QString& id : std::as_const(roster)) {
    // With local user "me", the list me, a, a, b leaves a and b.
    if (id.isEmpty() || id == m_localUserId || wanted.contains(id)) continue;
    wanted.append(id);
  }
  // The whole roster may call in from now on: each connection below waits on
  // media and the engine, and an offer from someone later in the list must
  // not be refused meanwhile.
  for (const QString& id : std::as_const(wanted)) {
    if (!m_roster.contains(id)) m_roster.append(id);
    m_removed.removeAll(id);
  }
  QPointer<GroupCallSession> self(this);
  for (const QString& id : std::as_const(wanted)) {
    // `self` has to be tested first, since reading m_disposed of a destroyed session would be
    // invalid.
    if (!self || m_disposed) co_return;
    if (!findPeer(id)) co_await addParticipant(id);
  }
}

QCoro::Task<> GroupCallSession::addParticipant(QString userId) {
  if (m_disposed || userId.isEmpty() || userId == m_localUserId) co_return;
  // Everyone the room names may call in, also past the cap (one may leave).
  if (!m_roster.contains(userId)) m_roster.append(userId);
  m_removed.removeAll(userId);
  if (findPeer(userId) || participantCount() >= maxParticipants) co_return;
  QPointer<GroupCallSession> self(this);
  if (m_hooks.ensureLocalMedia) co_await m_hooks.ensureLocalMedia();
  // While local media was being obtained, an inbound offer from the same user may have made the
  // edge already; a second one would duplicate the peer.
  if (!self || m_disposed || findPeer(userId)) co_return;
  std::unique_ptr<WebRtcPeerConnection> connection = co_await m_hooks.createPeerConnection();
  // The same checks again after the second wait, and the cap too, as other edges may have filled
  // the call. The unused connection is closed here because no peer will own it.
  if (!self || m_disposed || findPeer(userId) || participantCount() >= maxParticipants) {
    if (connection) connection->close();
    co_return;
  }
  const std::shared_ptr<GroupPeer> peer = storePeer(userId, std::move(connection));
  bool published = false;
  if (m_hooks.publishLocalMedia) published = co_await m_hooks.publishLocalMedia(peer->connection());
  if (!self || m_disposed) co_return;
  // isOfferer() picks which side of a pair opens, so that both do not offer at once; the other
  // side waits for the offer to come in. Comparing the peer ensures that the edge was not removed
  // or replaced during publishing.
  if (published && isOfferer(m_localUserId, userId) && findPeer(userId) == peer) co_await createAndSendOffer(userId);
  if (!self) co_return;
  changed();
}

std::shared_ptr<GroupPeer> GroupCallSession::storePeer(const QString& userId,
                                                       std::unique_ptr<WebRtcPeerConnection> connection) {
  auto peer = std::make_shared<GroupPeer>(userId, std::move(connection));
  // A screen announced before the edge existed is taken over now, ahead of wiring, so that the
  // first tracks can be sorted by it. Taking it also removes the early entry.
  peer->state().announcedScreen = m_earlyScreens.take(userId);
  // The peer must be in the list before it is wired, because the signal handlers look it up by
  // user id.
  m_peers.append(peer);
  wirePeer(peer.get());
  return peer;
}

// The handlers capture the user id and not the peer, so a signal for a participant who has gone
// finds nothing and is dropped. With the session as context, the connections end when it is
// destroyed.
void GroupCallSession::wirePeer(GroupPeer* peer) {
  WebRtcPeerConnection* connection = peer->connection();
  const QString userId = peer->state().userId;
  QObject::connect(connection, &WebRtcPeerConnection::iceCandidate, this, [this, userId](const WebRtcIceCandidate& c) {
    if (m_disposed || !m_hooks.sendIceCandidate) return;
    QJsonObject body = payload();
    body.insert(QStringLiteral("candidate"), c.candidate);
    body.insert(QStringLiteral("sdpMid"), c.sdpMid);
    body.insert(QStringLiteral("sdpMLineIndex"), c.sdpMLineIndex);
    m_hooks.sendIceCandidate(userId, body);
  });
  QObject::connect(connection, &WebRtcPeerConnection::connectionStateChanged, this, [this, userId](const QString& s) {
    const auto found = findPeer(userId);
    if (!found) return;
    const bool now = s == QLatin1String("connected");
    // Follows the state both up and down, but reports only a real change: "connecting" after "new"
    // tells no one.
    if (std::exchange(found->state().connected, now) != now) changed();
  });
  QObject::connect(connection, &WebRtcPeerConnection::iceConnectionStateChanged, this,
                   [this, userId](const QString& s) {
                     const auto found = findPeer(userId);
                     // The ICE state can only raise the flag, never lower it; losing the
                     // connection is left to the handler above.
                     if (!found || found->state().connected) return;
                     if (s != QLatin1String("connected") && s != QLatin1String("completed")) return;
                     found->state().connected = true;
                     changed();
                   });
  QObject::connect(connection, &WebRtcPeerConnection::trackAdded, this,
                   [this, userId](const WebRtcRemoteTrack& track) { onTrackAdded(userId, track); });
  QObject::connect(connection, &WebRtcPeerConnection::trackRemoved, this,
                   [this, userId](const WebRtcRemoteTrack& track) { onTrackRemoved(userId, track); });
}

void GroupCallSession::onTrackAdded(const QString& userId, const WebRtcRemoteTrack& track) {
  const auto peer = findPeer(userId);
  if (!peer || m_disposed) return;
  if (track.streamId.isEmpty()) {
    // A track without a stream joins the camera's stream, or one made for it.
    if (!peer->state().stream) {
      // For user "u7" the made-up id is "grp_u7_synth". It is remembered, so a stream made again
      // on the same edge keeps its id.
      const QString id = peer->state().synthesized.value_or(QStringLiteral("grp_%1_synth").arg(userId));
      peer->state().synthesized = id;
      peer->state().stream = CallMediaStream{id, {}, {}};
    }
    addTrackTo(*peer->state().stream, track);
    changed();
    return;
  }
  if (peer->state().stream && peer->state().stream->id == track.streamId) {
    addTrackTo(*peer->state().stream, track);
  } else if (peer->state().screenStream && peer->state().screenStream->id == track.streamId) {
    addTrackTo(*peer->state().screenStream, track);
  } else {
    // A stream id not seen on this edge starts a new stream with this one track, which takes the
    // place of whatever the screen or camera slot held.
    CallMediaStream incoming{track.streamId, {}, {}};
    addTrackTo(incoming, track);
    if (incomingStreamIsScreen(*peer, incoming))
      peer->state().screenStream = incoming;
    else
      peer->state().stream = incoming;
  }
  changed();
}

void GroupCallSession::onTrackRemoved(const QString& userId, const WebRtcRemoteTrack& track) {
  const auto peer = findPeer(userId);
  if (!peer || m_disposed) return;
  bool any = dropTrackFrom(peer->state().stream, track.id);
  if (dropTrackFrom(peer->state().screenStream, track.id)) {
    any = true;
    // A screen without its video is over.
    if (peer->state().screenStream->videoTracks.isEmpty()) peer->state().screenStream.reset();
  }
  if (any) changed();
}

QCoro::Task<> GroupCallSession::createAndSendOffer(QString userId) {
  const auto peer = findPeer(userId);
  if (!peer || m_disposed) co_return;
  QPointer<GroupCallSession> self(this);
  // Marks the span in which the signalling state still reads "stable" although an offer is being
  // prepared. Once the local description is set, that state itself holds back further offers.
  peer->state().negotiating = true;
  try {
    const WebRtcSessionDescription offer = co_await peer->connection()->createOffer();
    co_await peer->connection()->setLocalDescription(offer);
    // Written before the session is checked: the peer is held by this coroutine and stays valid
    // even if the session has gone.
    peer->state().negotiating = false;
    if (!self || m_disposed || !m_hooks.sendOffer) co_return;
    QJsonObject body = payload();
    body.insert(QStringLiteral("sdp"), offer.sdp);
    body.insert(QStringLiteral("type"), offer.type);
    m_hooks.sendOffer(userId, body);
  } catch (const WebRtcError&) {
    peer->state().negotiating = false;
  }
}

QCoro::Task<> GroupCallSession::requestOffer(QString userId) {
  const auto peer = findPeer(userId);
  if (!peer || m_disposed) co_return;
  // Records a wish instead of offering at once, so several requests made while the edge is busy
  // end in one offer that covers them all.
  peer->state().offerWanted = true;
  co_await offerIfWanted(peer);
}

QCoro::Task<> GroupCallSession::offerIfWanted(std::shared_ptr<GroupPeer> peer) {
  // An offer made while the edge waits for an answer, or answers the far
  // side's offer, would be refused and lost.
  if (m_disposed || !peer->state().offerWanted || peer->state().negotiating || findPeer(peer->state().userId) != peer ||
      peer->connection()->signalingState() != QLatin1String("stable"))
    co_return;
  // Cleared before the offer is made, so a request that arrives during the wait sets it again and
  // is served after the answer.
  peer->state().offerWanted = false;
  co_await createAndSendOffer(peer->state().userId);
}

// Answers an offer, first making the edge if there is none. A caller who is not in the room, was
// removed or finds the call full is refused before any media or connection is asked for, and the
// same test is repeated once the connection exists.
QCoro::Task<> GroupCallSession::handleInboundOffer(QString fromUserId, WebRtcSessionDescription offer) {
  if (m_disposed || fromUserId == m_localUserId || fromUserId.isEmpty()) co_return;
  QPointer<GroupCallSession> self(this);
  std::shared_ptr<GroupPeer> peer = findPeer(fromUserId);
  if (!peer) {
    if (const auto why = refusalOf(fromUserId)) {
      refuse(fromUserId, *why);
      co_return;
    }
    if (m_hooks.ensureLocalMedia) co_await m_hooks.ensureLocalMedia();
    if (!self || m_disposed) co_return;
    peer = findPeer(fromUserId);
    if (!peer) {
      std::unique_ptr<WebRtcPeerConnection> connection = co_await m_hooks.createPeerConnection();
      if (!self || m_disposed) {
        if (connection) connection->close();
        co_return;
      }
      peer = findPeer(fromUserId);
      if (peer) {
        // addParticipant() made the edge during the wait, so that one answers and the spare
        // connection is closed.
        connection->close();
      } else if (const auto why = refusalOf(fromUserId)) {
        // Removed, or the call filled up, while the connection was made.
        connection->close();
        refuse(fromUserId, *why);
        co_return;
      } else {
        peer = storePeer(fromUserId, std::move(connection));
        if (m_hooks.publishLocalMedia) co_await m_hooks.publishLocalMedia(peer->connection());
        if (!self || m_disposed) co_return;
        changed();
      }
    }
  }
  peer->state().negotiating = true;
  try {
    co_await peer->connection()->setRemoteDescription(offer);
    const WebRtcSessionDescription answer = co_await peer->connection()->createAnswer();
    co_await peer->connection()->setLocalDescription(answer);
    peer->state().negotiating = false;
    // An answer belongs to the connection that received the offer; if the edge was removed or
    // replaced meanwhile, it is not sent.
    if (!self || m_disposed || !m_hooks.sendAnswer || findPeer(fromUserId) != peer) co_return;
    QJsonObject body = payload();
    body.insert(QStringLiteral("sdp"), answer.sdp);
    body.insert(QStringLiteral("type"), answer.type);
    m_hooks.sendAnswer(fromUserId, body);
  } catch (const WebRtcError&) {
    peer->state().negotiating = false;
    co_return;
  }
  // An answer only carries what the offer has room for: what this side
  // sends beyond the offer's media lines (a screen shared before the edge
  // was made) needs an offer of its own.
  if (peer->connection()->senders().size() > mediaLinesOf(offer.sdp)) peer->state().offerWanted = true;
  // Also serves requests that were put off while this side was answering.
  co_await offerIfWanted(peer);
}

QCoro::Task<> GroupCallSession::handleInboundAnswer(QString fromUserId, WebRtcSessionDescription answer) {
  const auto peer = findPeer(fromUserId);
  if (!peer || m_disposed) co_return;
  try {
    co_await peer->connection()->setRemoteDescription(answer);
  } catch (const WebRtcError&) {
    AppErrors::reportCaught(QStringLiteral("group_call_session.handle_inbound_answer"));
    co_return;
  }
  // The answer brings the edge back to stable, which is when an offer wanted in the meantime can
  // go out.
  co_await offerIfWanted(peer);
}

QCoro::Task<> GroupCallSession::handleInboundIce(QString fromUserId, WebRtcIceCandidate candidate) {
  const auto peer = findPeer(fromUserId);
  if (!peer || m_disposed) co_return;
  try {
    // A candidate that the connection rejects is reported and dropped; the edge carries on with
    // the others.
    peer->connection()->addIceCandidate(candidate);
  } catch (const WebRtcError&) {
    AppErrors::reportCaught(QStringLiteral("group_call_session.handle_inbound_ice"));
  }
}

QCoro::Task<> GroupCallSession::renegotiateAllEdges() {
  // The ids are copied first because edges may come and go while each offer is awaited. An edge
  // that is busy only notes the wish and does not hold up the next.
  QStringList ids;
  for (const auto& peer : std::as_const(m_peers)) ids.append(peer->state().userId);
  QPointer<GroupCallSession> self(this);
  for (const QString& id : std::as_const(ids)) {
    if (!self || m_disposed) co_return;
    co_await requestOffer(id);
  }
}

QCoro::Task<> GroupCallSession::addScreenTrack(WebRtcCaptureTrack* track, QString streamId) {
  if (m_disposed || !track) co_return;
  bool added = false;
  for (const auto& peer : std::as_const(m_peers)) {
    const auto senders = peer->connection()->senders();
    // An edge made while the share was on already got the track when local media was published,
    // and adding it again would send it twice.
    if (std::any_of(senders.begin(), senders.end(), [&](const WebRtcSenderInfo& s) { return s.trackId == track->id(); }))
      continue;
    try {
      peer->connection()->addTrack(track, streamId);
      added = true;
    } catch (const WebRtcError&) {
      AppErrors::reportCaught(QStringLiteral("group_call_session.add_screen_track"));
    }
  }
  // With no edge changed there is nothing to negotiate, so no offers go out.
  if (added) co_await renegotiateAllEdges();
}

void GroupCallSession::replaceScreenTrack(WebRtcCaptureTrack* track, const QString& oldTrackId) {
  for (const auto& peer : std::as_const(m_peers)) {
    for (const WebRtcSenderInfo& sender : peer->connection()->senders()) {
      if (sender.trackId != oldTrackId) continue;
      try {
        // The sender stays and only its source is swapped, so unlike adding or removing a track
        // this needs no new offer.
        peer->connection()->replaceTrack(sender.id, track);
      } catch (const WebRtcError&) {
        AppErrors::reportCaught(QStringLiteral("group_call_session.replace_screen_track"));
      }
    }
  }
}

QCoro::Task<> GroupCallSession::removeScreenTrack(QString trackId) {
  if (m_disposed) co_return;
  bool removed = false;
  for (const auto& peer : std::as_const(m_peers)) {
    for (const WebRtcSenderInfo& sender : peer->connection()->senders()) {
      if (sender.trackId != trackId) continue;
      try {
        peer->connection()->removeTrack(sender.id);
        removed = true;
      } catch (const WebRtcError&) {
        AppErrors::reportCaught(QStringLiteral("group_call_session.remove_screen_track"));
      }
    }
  }
  if (removed) co_await renegotiateAllEdges();
}

// Takes the far side's word on which stream is its screen; no id means that the share is over, and
// the screen stream is dropped.
void GroupCallSession::markPeerScreenStreamId(const QString& userId, const std::optional<QString>& streamId) {
  const auto peer = findPeer(userId);
  if (!peer) {
    // Told before the edge is made: its tracks are sorted by it when they come.
    if (!userId.isEmpty() && !m_disposed) m_earlyScreens.insert(userId, streamId);
    return;
  }
  peer->state().announcedScreen = streamId;
  if (!streamId) {
    peer->state().screenStream.reset();
  } else if (peer->state().stream && peer->state().stream->id == *streamId) {
    // Undoes a wrong guess. If screen "s1" came first it was filed as the camera, and camera "c1"
    // after it as the screen; announcing "s1" swaps the two. With nothing in the screen slot, the
    // camera slot is left empty until its tracks arrive.
    std::optional<CallMediaStream> previous = std::exchange(peer->state().screenStream, peer->state().stream);
    peer->state().stream = previous && previous->id != *streamId ? previous : std::nullopt;
  }
  changed();
}

QCoro::Task<> GroupCallSession::addExtraLocalTrack(WebRtcCaptureTrack* track, QString streamId) {
  if (m_disposed || !track) co_return;
  for (const auto& peer : std::as_const(m_peers)) {
    try {
      // The sender id is kept with its user, because each connection has its own sender for the
      // same track and removeExtraLocalTracks() needs both to find it.
      m_extraSenders.append({peer->state().userId, peer->connection()->addTrack(track, streamId)});
    } catch (const WebRtcError&) {
      AppErrors::reportCaught(QStringLiteral("group_call_session.add_extra_local_track"));
    }
  }
  co_await renegotiateAllEdges();
}

QCoro::Task<> GroupCallSession::removeExtraLocalTracks() {
  // The list is emptied before any sender is removed, so a second call finds nothing left to take
  // off. Users whose edge has gone are skipped.
  const auto senders = std::exchange(m_extraSenders, {});
  for (const auto& [userId, senderId] : senders) {
    if (const auto peer = findPeer(userId)) {
      try {
        peer->connection()->removeTrack(senderId);
      } catch (const WebRtcError&) {
        AppErrors::reportCaught(QStringLiteral("group_call_session.remove_extra_local_tracks"));
      }
    }
  }
  co_await renegotiateAllEdges();
}

void GroupCallSession::removeParticipant(const QString& userId) {
  // Noted even when there is no edge, so that a later offer from this user is refused. The note
  // lasts until syncRoster() or addParticipant() names the user again.
  if (!m_removed.contains(userId)) m_removed.append(userId);
  const auto peer = findPeer(userId);
  if (!peer) return;
  // The peer leaves the list before it is closed, so lookups no longer find it and waiting
  // coroutines see that their edge has gone; the local pointer keeps it alive until the end.
  m_peers.removeAll(peer);
  m_earlyScreens.remove(userId);
  m_extraSenders.removeIf([&](const auto& entry) { return entry.first == userId; });
  peer->close();
  changed();
}

void GroupCallSession::dispose() {
  if (m_disposed) return;
  // Set before anything is closed, so that suspended coroutines stop at their next check.
  m_disposed = true;
  const auto former = std::exchange(m_peers, {});
  m_extraSenders.clear();
  // Peers are closed explicitly because a suspended coroutine may still share one, and its
  // destructor would then run only later. No change is reported.
  for (const auto& peer : former) peer->close();
}
