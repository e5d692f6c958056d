/*
 * Runs one group call through an SfuRoom made by the given client. connect() captures the local
 * tracks, fetches a token, joins the room and publishes. From then on each room event leads to
 * syncPeersFromRoom, which rebuilds the peer list from the room's own participants and reports a
 * change through the callback. The room is thus the one source for peers, and the mesh signalling
 * methods only count what reaches them. dispose() ends the session for good, and the coroutines
 * check for it after waiting.
 */
#include "features/calls/services/sfu_group_call_session.h"

#include "platform/webrtc/webrtc_peer_connection.h"

#include <utility>

// The client is kept by reference and must outlive the session. The room is created here, but
// nothing is joined until connect().
SfuGroupCallSession::SfuGroupCallSession(QString roomId, QString localUserId, SfuClient& client, TokenProvider tokens,
                                         std::function<void()> peersChanged, QString endpoint)
    : m_roomId(std::move(roomId)),
      m_localUserId(std::move(localUserId)),
      m_client(client),
      m_tokens(std::move(tokens)),
      m_peersChanged(std::move(peersChanged)),
      m_endpoint(std::move(endpoint)),
      m_room(client.createRoom()) {}

SfuGroupCallSession::~SfuGroupCallSession() { dispose(); }

QString SfuGroupCallSession::userIdFromIdentity(const QString& identity) {
  return identity.startsWith(QLatin1String("u:")) ? identity.mid(2) : identity;
}

// Compares all four values before moving any of them in, so an event that alters nothing for this
// peer does not cause a change notice.
bool SfuPeer::update(std::optional<CallMediaStream> stream, std::optional<CallMediaStream> screen,
                     std::optional<QString> screenTrack, bool connected) {
  if (m_stream == stream && m_screenStream == screen && m_screenTrackId == screenTrack && m_connected == connected)
    return false;
  m_stream = std::move(stream);
  m_screenStream = std::move(screen);
  m_screenTrackId = std::move(screenTrack);
  m_connected = connected;
  return true;
}

// The pointers are borrowed from m_peers: they hold until a sync drops that peer or dispose()
// clears the list.
QList<QPair<QString, const GroupCallPeerView*>> SfuGroupCallSession::peers() const {
  QList<QPair<QString, const GroupCallPeerView*>> out;
  for (const auto& [id, peer] : m_peers) out.append({id, peer.get()});
  return out;
}

std::optional<CallMediaStream> SfuGroupCallSession::remoteStreamFor(const QString& userId) const {
  for (const auto& [id, peer] : m_peers)
    if (id == userId) return peer->stream();
  return std::nullopt;
}

std::optional<CallMediaStream> SfuGroupCallSession::remoteScreenStreamFor(const QString& userId) const {
  for (const auto& [id, peer] : m_peers)
    if (id == userId) return peer->screenStream();
  return std::nullopt;
}

// The first capture is kept, so a repeat call returns the same stream whatever `video` says. A
// track that could not be created is left out of the stream, which may then hold audio alone.
QCoro::Task<std::optional<CallMediaStream>> SfuGroupCallSession::prepareLocalCapture(bool video) {
  if (m_disposed) co_return std::nullopt;
  // A copy: the task moves from what it is given.
  if (m_localStream) co_return std::optional<CallMediaStream>(m_localStream);
  m_audio = m_client.createAudioTrack();
  if (video) m_camera = m_client.createCameraTrack(640, 480, 20, 500000);
  CallMediaStream stream{QStringLiteral("sfu-local-") + m_roomId, {}, {}};
  if (m_audio) stream.audioTracks.append({m_audio->id(), true});
  if (m_camera) stream.videoTracks.append({m_camera->id(), true});
  m_localStream = stream;
  co_return stream;
}

// Does nothing once connected or disposed. If a step up to joining throws, m_connected stays
// false, and a later call can try again with the tracks already captured.
QCoro::Task<> SfuGroupCallSession::connect(bool video) {
  if (m_connected || m_disposed) co_return;
  m_client.useApplicationManagedAudio();
  co_await prepareLocalCapture(video);
  const QString token = co_await m_tokens();
  // dispose() may have run during the wait for the token, and m_room would then be null.
  if (m_disposed) co_return;
  // Set before joining, so that participants announced while the connection is being made are not
  // missed.
  m_room->setListener([this] { syncPeersFromRoom(); });
  co_await m_room->connect(m_endpoint, token);
  if (m_disposed) co_return;
  m_connected = true;
  if (m_room->hasLocalParticipant()) {
    if (m_audio) co_await m_room->publish(m_audio.get());
    if (m_camera) co_await m_room->publish(m_camera.get());
  }
  syncPeersFromRoom();
}

// Matches participants to known peers by user id, so a peer object survives from one sync to the
// next. The local user and empty ids are skipped.
bool SfuGroupCallSession::syncPeersFromRoom() {
  if (!m_room || m_disposed) return false;
  bool changed = false;
  QStringList present;
  for (const SfuRemoteParticipant& participant : m_room->remoteParticipants()) {
    const QString userId = userIdFromIdentity(participant.identity);
    if (userId == m_localUserId || userId.isEmpty()) continue;
    present.append(userId);
    std::shared_ptr<SfuPeer> peer;
    for (const auto& [id, known] : m_peers)
      if (id == userId) peer = known;
    if (!peer) {
      peer = std::make_shared<SfuPeer>();
      m_peers.append({userId, peer});
      changed = true;
    }
    std::optional<CallMediaStream> stream, screen;
    std::optional<QString> screenTrack;
    for (const SfuRemoteTrack& track : participant.subscribedTracks) {
      if (track.kind != QLatin1String("audio") && track.kind != QLatin1String("video")) continue;
      std::optional<CallMediaStream>& target = track.screenShare ? screen : stream;
      // Tracks with the same stream id gather in one record, camera and screen apart: audio and
      // video of stream "s1" give one stream with two tracks.
      if (!target || target->id != track.streamId) target = CallMediaStream{track.streamId, {}, {}};
      (track.kind == QLatin1String("video") ? target->videoTracks : target->audioTracks).append({track.id, true});
      if (track.screenShare) screenTrack = track.id;
    }
    // Worked out before the next line moves both streams away. A participant with no subscribed
    // audio or video is listed but not connected.
    const bool connected = stream || screen;
    if (peer->update(std::move(stream), std::move(screen), std::move(screenTrack), connected)) changed = true;
  }
  // Whoever the room no longer lists is dropped. The callback comes after this, once per sync, so
  // it sees the finished list.
  if (m_peers.removeIf([&](const auto& entry) { return !present.contains(entry.first); }) > 0) changed = true;
  if (changed && m_peersChanged) m_peersChanged();
  return changed;
}

// The user id is not used: a peer appears only when the room itself lists the participant.
QCoro::Task<> SfuGroupCallSession::addParticipant(QString) {
  syncPeersFromRoom();
  co_return;
}

void SfuGroupCallSession::markPeerScreenStreamId(const QString& userId, const std::optional<QString>&) {
  if (hasPeer(userId)) syncPeersFromRoom();
}

QCoro::Task<> SfuGroupCallSession::handleInboundOffer(QString, WebRtcSessionDescription) {
  ++m_stray;
  co_return;
}
QCoro::Task<> SfuGroupCallSession::handleInboundAnswer(QString, WebRtcSessionDescription) {
  ++m_stray;
  co_return;
}
QCoro::Task<> SfuGroupCallSession::handleInboundIce(QString, WebRtcIceCandidate) {
  ++m_stray;
  co_return;
}

// The co_return is never reached but makes this a coroutine, so the error is kept in the task and
// thrown where it is awaited. replaceScreenTrack is a plain function and throws from the call
// itself.
QCoro::Task<> SfuGroupCallSession::addScreenTrack(WebRtcCaptureTrack*, QString) {
  throw SfuUnsupportedError();
  co_return;
}
void SfuGroupCallSession::replaceScreenTrack(WebRtcCaptureTrack*, const QString&) { throw SfuUnsupportedError(); }
QCoro::Task<> SfuGroupCallSession::addExtraLocalTrack(WebRtcCaptureTrack*, QString) {
  throw SfuUnsupportedError();
  co_return;
}

// Mutes the track instead of stopping it, so it can be turned on again. Clearing the list first
// keeps a repeated enable from adding the track twice.
void SfuGroupCallSession::setLocalCameraEnabled(bool enabled) {
  if (!m_camera || !m_localStream) return;
  m_camera->setMuted(!enabled);
  m_localStream->videoTracks.clear();
  if (enabled) m_localStream->videoTracks.append({m_camera->id(), true});
}

QCoro::Task<> SfuGroupCallSession::switchLocalCamera() {
  if (!m_camera) co_return;
  m_front = !m_front;
  m_camera->setFrontCamera(m_front);
}

// The flag goes up first, so a sync or a second call, such as the destructor's, returns at once.
// The listener is removed before disconnecting because it captures this session.
void SfuGroupCallSession::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  m_connected = false;
  if (m_room) {
    m_room->setListener({});
    m_room->disconnect();
    m_room.reset();
  }
  if (m_camera) m_camera->stop();
  if (m_audio) m_audio->stop();
  m_camera.reset();
  m_audio.reset();
  m_localStream.reset();
  m_peers.clear();
}
