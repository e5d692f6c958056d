#pragma once

// The mesh transport of a group call: one peer connection to every other
// participant of the room, signalled over the call hub with the room id in
// every payload. On first contact the participant whose user id sorts first
// offers; later changes of this side's tracks (a screen, extra cameras)
// make this side offer on every edge.
//
// Offers are taken only from the room's roster (the join result and the
// joins since, without those who left or were removed), and no more than
// six take part, this side included: anyone else who knows the room id gets
// no answer and none of the user's media.

#include "features/calls/services/group_call_transport.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class WebRtcPeerConnection;
struct WebRtcRemoteTrack;

// What the session needs of the call manager.
struct GroupCallSessionHooks {
  std::function<QCoro::Task<std::unique_ptr<WebRtcPeerConnection>>()> createPeerConnection;
  // Makes sure the local camera and microphone exist.
  std::function<QCoro::Task<bool>()> ensureLocalMedia;
  std::function<void()> peersChanged;
  // Adds the local media to a new connection; false when nothing was added.
  std::function<QCoro::Task<bool>(WebRtcPeerConnection*)> publishLocalMedia;
  std::function<void(const QString& userId, const QJsonObject& payload)> sendOffer;
  std::function<void(const QString& userId, const QJsonObject& payload)> sendAnswer;
  std::function<void(const QString& userId, const QJsonObject& payload)> sendIceCandidate;
  // An offer that was not taken (a user outside the roster, or past the cap).
  std::function<void(const QString& userId, const QString& why)> offerRefused;
};

// One remote participant of the mesh. The session writes its edge's state
// as it changes; everyone else reads it through a const peer.
class GroupPeer final : public GroupCallPeerView {
public:
  struct State {
    QString userId;
    std::optional<CallMediaStream> stream;
    std::optional<CallMediaStream> screenStream;
    std::optional<QString> announcedScreen;
    std::optional<QString> synthesized;
    bool connected = false;
    // An offer or an answer of this edge is being made.
    bool negotiating = false;
    // A change of what this side sends waits for the edge to be stable.
    bool offerWanted = false;
  };

  GroupPeer(QString userId, std::unique_ptr<WebRtcPeerConnection> connection);
  ~GroupPeer() override;

  std::optional<CallMediaStream> stream() const override { return m_state.stream; }
  bool connected() const override { return m_state.connected; }
  QString userId() const { return m_state.userId; }
  WebRtcPeerConnection* connection() const { return m_connection.get(); }
  std::optional<CallMediaStream> screenStream() const { return m_state.screenStream; }
  std::optional<QString> announcedScreenStreamId() const { return m_state.announcedScreen; }
  // The id of the stream made for tracks that came without one.
  std::optional<QString> synthesizedStreamId() const { return m_state.synthesized; }
  State& state() { return m_state; }
  const State& state() const { return m_state; }
  void close();

private:
  State m_state;
  std::unique_ptr<WebRtcPeerConnection> m_connection;
};

class GroupCallSession final : public QObject, public GroupCallTransport {
  Q_OBJECT
public:
  static constexpr int maxParticipants = 6;

  GroupCallSession(QString roomId, QString localUserId, GroupCallSessionHooks hooks, QObject* parent = nullptr);
  ~GroupCallSession() override;

  // Whether `local` offers first to `other`: its id sorts first by UTF-16
  // code units.
  static bool isOfferer(const QString& local, const QString& other) { return local < other; }
  // Whether a stream that arrives from a peer is its screen: the id it
  // announced, or a second video stream beside its camera.
  static bool incomingStreamIsScreen(const GroupPeer& peer, const CallMediaStream& incoming);

  QString roomId() const { return m_roomId; }
  bool disposed() const { return m_disposed; }
  const GroupPeer* peer(const QString& userId) const;
  // The participants offers are taken from.
  QStringList roster() const { return m_roster; }

  GroupCallTransportKind kind() const override { return GroupCallTransportKind::mesh; }
  QString localUserId() const override { return m_localUserId; }
  QList<QPair<QString, const GroupCallPeerView*>> peers() const override;
  std::optional<CallMediaStream> remoteStreamFor(const QString& userId) const override;
  std::optional<CallMediaStream> remoteScreenStreamFor(const QString& userId) const override;

  QCoro::Task<> syncRoster(QStringList roster) override;
  QCoro::Task<> addParticipant(QString userId) override;
  // A participant who left or was removed: its connection closes and its
  // offers are refused from now on.
  void removeParticipant(const QString& userId) override;
  QCoro::Task<> handleInboundOffer(QString fromUserId, WebRtcSessionDescription offer) override;
  QCoro::Task<> handleInboundAnswer(QString fromUserId, WebRtcSessionDescription answer) override;
  QCoro::Task<> handleInboundIce(QString fromUserId, WebRtcIceCandidate candidate) override;

  QCoro::Task<> addScreenTrack(WebRtcCaptureTrack* track, QString streamId) override;
  void replaceScreenTrack(WebRtcCaptureTrack* track, const QString& oldTrackId) override;
  QCoro::Task<> removeScreenTrack(QString trackId) override;
  void markPeerScreenStreamId(const QString& userId, const std::optional<QString>& streamId) override;
  QCoro::Task<> addExtraLocalTrack(WebRtcCaptureTrack* track, QString streamId) override;
  QCoro::Task<> removeExtraLocalTracks() override;
  void dispose() override;

  // An offer on every edge, one after the other.
  QCoro::Task<> renegotiateAllEdges();

private:
  std::shared_ptr<GroupPeer> findPeer(const QString& userId) const;
  std::shared_ptr<GroupPeer> storePeer(const QString& userId, std::unique_ptr<WebRtcPeerConnection> connection);
  // Whether an offer from `userId` may open a connection.
  std::optional<QString> refusalOf(const QString& userId) const;
  void wirePeer(GroupPeer* peer);
  void onTrackAdded(const QString& userId, const WebRtcRemoteTrack& track);
  void onTrackRemoved(const QString& userId, const WebRtcRemoteTrack& track);
  QCoro::Task<> createAndSendOffer(QString userId);
  // Offers now when the edge is stable, else once it is again.
  QCoro::Task<> requestOffer(QString userId);
  QCoro::Task<> offerIfWanted(std::shared_ptr<GroupPeer> peer);
  QJsonObject payload() const;
  void changed();
  void refuse(const QString& userId, const QString& why);

  QString m_roomId;
  QString m_localUserId;
  GroupCallSessionHooks m_hooks;
  // In the order they came; shared with the operations awaiting on them.
  QList<std::shared_ptr<GroupPeer>> m_peers;
  QStringList m_roster;
  QStringList m_removed;
  // Screens announced by people whose edge is not made yet.
  QHash<QString, std::optional<QString>> m_earlyScreens;
  // The senders of the extra cameras: (peer, sender id).
  QList<QPair<QString, QString>> m_extraSenders;
  bool m_disposed = false;
};
