#pragma once

// The host's end of the direct channel: a device of the account opens a
// WebRTC peer connection to this host, the AI host hub carrying only the
// signalling ("WebRtcFromClient" in, "WebRtcToClient" out), and sends its
// chat requests over the data channel "ai", one JSON object a message, each
// answered by one JSON object with the same correlation id.
//
// One peer per client id. Candidates that come before their peer has the
// client's offer applied wait in that client's queue and are applied in
// order once it has. The hub names the requester after the three arguments
// when it knows one: the owner's devices are served as the owner, with the
// owner's own limits; another user goes through the served limit and the
// share grant on every request. An offer that names nobody comes over the
// account's own authenticated hub connection and is served as the owner's.
//
// Caps (settings): only the channel "ai" is served; an inbound message over
// "aiHostRtcMaxMessageBytes" (1 MiB) is dropped; at most
// "aiHostRtcMaxInFlight" (8) requests run per peer, the next get "busy"; at
// most "aiHostRtcMaxPeers" (16) peers are kept, the oldest idle one making
// room. A reply longer than the channel's negotiated message size goes out
// as the error "reply_too_large".

#include "features/calls/services/ice_config_cache.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AiHostService;
class WebRtcDataChannel;
class WebRtcPeerConnection;
struct WebRtcIceCandidate;

class AiHostWebRtcHost : public QObject {
  Q_OBJECT
public:
  static constexpr int defaultMaxMessageBytes = 1024 * 1024;
  static constexpr int defaultMaxInFlight = 8;
  static constexpr int defaultMaxPeers = 16;
  // The SCTP message size when the far side's description names none.
  static constexpr qint64 defaultChannelMessageBytes = 65536;
  static constexpr int maxQueuedCandidates = 200;

  explicit AiHostWebRtcHost(AiHostService& service, QObject* parent = nullptr);
  ~AiHostWebRtcHost() override;

  // The hub's "WebRtcFromClient": client id, kind, payload JSON text[, requester].
  QCoro::Task<> onWebRtcFromClient(QJsonArray arguments);
  // Removes the client's peer (and its waiting candidates) and closes it.
  QCoro::Task<> closePeer(QString clientId);
  // Every peer and every waiting candidate goes.
  QCoro::Task<> closeAll();

  // One request message served for `requester` (empty: the owner); the
  // reply's JSON text, none when the message gets no reply.
  QCoro::Task<std::optional<QString>> serve(QString text, QString requester);
  // The reply as it goes out on a channel that takes at most `maxBytes` (0:
  // any size): the reply itself, else the "reply_too_large" error with the
  // request's id, else that error without the id; none when not even that
  // fits, so nothing goes out that the channel would refuse.
  static std::optional<QString> fitReply(const QString& reply, qint64 maxBytes);
  // The error `error` for the request `correlationId` as it goes out on such
  // a channel: with the id, else without it, else none.
  static std::optional<QString> fitError(const QString& correlationId, const QString& error, qint64 maxBytes);
  // The message size a description offers ("a=max-message-size"); 0 is no limit.
  static qint64 maxMessageSizeOf(const QString& sdp);

  int peerCount() const { return static_cast<int>(m_peers.size()); }
  bool hasPeer(const QString& clientId) const { return m_peers.contains(clientId); }
  WebRtcPeerConnection* peerOf(const QString& clientId) const;
  // Candidates waiting for the client's peer or its offer.
  int queuedCandidates(const QString& clientId) const;
  IceConfigCache& iceCache() { return m_iceCache; }
  // Refreshes the ICE servers when needed; a failure leaves the fallback.
  QCoro::Task<> ensureIce();
  // The servers a new peer gets: the cached ones, else the fallback.
  QJsonArray iceServers() const;

private:
  struct Peer;
  QCoro::Task<> onOffer(QString clientId, QJsonObject payload, QString requester);
  void onIce(const QString& clientId, const QJsonObject& payload);
  QCoro::Task<WebRtcConfiguration> fetchIceConfig();
  void wireChannel(std::shared_ptr<Peer> peer, WebRtcDataChannel* channel);
  QCoro::Task<> answerMessage(std::shared_ptr<Peer> peer, QPointer<WebRtcDataChannel> channel, QString text);
  void makeRoom();
  QCoro::Task<> toClient(QString clientId, QString kind, QString payload);
  static void closeNow(std::shared_ptr<Peer> peer);

  AiHostService& m_service;
  QHash<QString, std::shared_ptr<Peer>> m_peers;
  // Candidates of clients that have no peer yet, by client id, oldest first.
  QHash<QString, QList<WebRtcIceCandidate>> m_orphans;
  QStringList m_orphanOrder;
  IceConfigCache m_iceCache{std::chrono::seconds(300)};
  quint64 m_nextSerial = 0;
};
