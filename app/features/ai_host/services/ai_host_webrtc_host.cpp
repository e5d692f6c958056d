/*
 * Answers WebRTC offers that reach this device through the AI host hub and serves chat requests
 * over the data channel each client opens. Signalling enters at onWebRtcFromClient: an offer
 * replaces the client's earlier peer, refreshes the ICE list, negotiates and sends an answer back,
 * while candidates are applied or queued according to how far that negotiation has come. A channel
 * message then runs through answerMessage, which enforces size and concurrency limits, and serve,
 * which checks limits and grants before running the chat. Peers are shared between the client map
 * and running coroutines, so code that resumes after a wait must check that the host still exists
 * and that its peer is not closed.
 */
#include "features/ai_host/services/ai_host_webrtc_host.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/config/app_env.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/ai_usage/domain/usage_buckets.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "features/calls/services/call_models.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// A missing, non-numeric, zero or negative setting gives the fallback, so a limit cannot be
// switched off by setting it to 0 and the peer limit in makeRoom stays positive whenever its
// default is.
int rtcHostSetting(const char* key, int fallback) {
  bool ok = false;
  const int value = BuildSettings::instance().string(QString::fromLatin1(key)).toInt(&ok);
  return ok && value > 0 ? value : fallback;
}

// Strings, numbers and booleans become text; null, arrays, objects and absent fields become an
// empty string. A correlation id sent as a number is therefore echoed back as a string.
QString rtcHostText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return JsonNumber::text(v);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// None covers both malformed text and valid JSON whose root is not an object, such as "[1]".
std::optional<QJsonObject> rtcHostObject(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString rtcHostCompact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The result is itself JSON text and goes in as a string, so the far side has to parse twice:
// first the envelope, then "result".
QString rtcHostReplyOk(const QString& correlationId, const QString& result) {
  OrderedJson out = OrderedJson::object();
  out["correlationId"] = correlationId.toStdString();
  out["ok"] = true;
  out["result"] = result.toStdString();
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

QString rtcHostReplyError(const QString& correlationId, const QString& error) {
  OrderedJson out = OrderedJson::object();
  out["correlationId"] = correlationId.toStdString();
  out["ok"] = false;
  out["error"] = error.toStdString();
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

// A finished completion whose one answer is `content`, with zero usage.
QString rtcHostCompletion(const QString& content) {
  OrderedJson message = OrderedJson::object();
  message["role"] = "assistant";
  message["content"] = content.toStdString();
  OrderedJson choice = OrderedJson::object();
  choice["index"] = 0;
  choice["message"] = message;
  choice["finish_reason"] = "stop";
  // No model ran for such an answer, so nothing may be counted for it.
  OrderedJson usage = OrderedJson::object();
  usage["prompt_tokens"] = 0;
  usage["completion_tokens"] = 0;
  usage["total_tokens"] = 0;
  OrderedJson out = OrderedJson::object();
  out["choices"] = OrderedJson::array({choice});
  out["usage"] = usage;
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

// Rethrowing is how the stored exception's message is reached. A null pointer, or something thrown
// that is not a std::exception, falls through to "unknown error".
QString rtcHostFailure(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Something thrown that is no exception carries no text of its own.
  }
  return QStringLiteral("unknown error");
}

bool rtcHostHasImage(const QJsonValue& request) { return AiHostService::requestHasImage(request); }

}  // namespace

// State of one client's connection. The map and running coroutines hold it by shared pointer, the
// signal handlers by weak pointer, so it can outlive its place in the map while a request is still
// being served; `closed` is how such a request learns that its peer is gone.
struct AiHostWebRtcHost::Peer {
  QString clientId;
  QString requester;  // empty: the owner
  std::unique_ptr<WebRtcPeerConnection> pc;
  // False until the offer has been applied; up to then incoming candidates wait in `early`.
  bool remoteSet = false;
  bool closed = false;
  QList<WebRtcIceCandidate> early;
  // Largest message the client accepts, in UTF-8 bytes, as read from its offer. Zero or less means
  // no limit.
  qint64 channelMessageBytes = defaultChannelMessageBytes;
  // Requests now being served. It drives the "busy" reply and protects working peers when makeRoom
  // picks one to close.
  int inFlight = 0;
  qint64 lastActiveMs = 0;
  // Rises with each peer made, and settles which one is older when the activity times are equal.
  quint64 serial = 0;
};

AiHostWebRtcHost::AiHostWebRtcHost(AiHostService& service, QObject* parent) : QObject(parent), m_service(service) {}

// Uses closeNow directly because a destructor cannot await closePeer. Coroutines still waiting
// hold their own reference to the peer and find it closed.
AiHostWebRtcHost::~AiHostWebRtcHost() {
  for (const std::shared_ptr<Peer>& peer : std::as_const(m_peers)) closeNow(peer);
  m_peers.clear();
}

WebRtcPeerConnection* AiHostWebRtcHost::peerOf(const QString& clientId) const {
  const std::shared_ptr<Peer> peer = m_peers.value(clientId);
  return peer ? peer->pc.get() : nullptr;
}

// Counts both places a candidate can wait: with a peer whose offer is not applied yet, and in the
// orphan queue of a client without a peer.
int AiHostWebRtcHost::queuedCandidates(const QString& clientId) const {
  const std::shared_ptr<Peer> peer = m_peers.value(clientId);
  return static_cast<int>((peer ? peer->early.size() : 0) + m_orphans.value(clientId).size());
}

// Safe to call twice: the second call sees `closed` and returns. The pointer is taken by value so
// the peer stays alive here whatever the caller drops.
void AiHostWebRtcHost::closeNow(std::shared_ptr<Peer> peer) {
  if (!peer || peer->closed) return;
  peer->closed = true;
  peer->early.clear();
  // From here peer->pc is null, so code resuming after a wait has to test `closed` before it uses
  // the connection.
  WebRtcPeerConnection* pc = peer->pc.release();
  if (!pc) return;
  // Signals are cut before close(), otherwise the state change to "closed" could come back through
  // our own handler and start another close.
  pc->disconnect();
  try {
    pc->close();
  } catch (...) {
    // A connection that cannot close cleanly is dropped all the same.
  }
  // It may be closing from inside one of its own signals.
  pc->deleteLater();
}

// Also discards the client's orphaned candidates, which is why onOffer takes those out before
// calling this.
QCoro::Task<> AiHostWebRtcHost::closePeer(QString clientId) {
  m_orphans.remove(clientId);
  m_orphanOrder.removeAll(clientId);
  // The peer leaves the map first, so a lookup by client id cannot find one that is already
  // closing.
  const std::shared_ptr<Peer> peer = m_peers.take(clientId);
  closeNow(peer);
  co_return;
}

QCoro::Task<> AiHostWebRtcHost::closeAll() {
  // A copy of the keys, since closePeer removes entries from the map during the loop.
  const QStringList clients = m_peers.keys();
  for (const QString& client : clients) co_await closePeer(client);
  m_orphans.clear();
  m_orphanOrder.clear();
}

// ---- ICE ----------------------------------------------------------------------

QJsonArray AiHostWebRtcHost::iceServers() const {
  // A filled cache wins; otherwise the configured STUN address is the single entry, and without
  // one the list is empty.
  const QJsonArray cached = m_iceCache.iceServers();
  if (!cached.isEmpty()) return cached;
  const QString stun = BuildSettings::instance().string(QStringLiteral("publicStunUrl"));
  if (stun.isEmpty()) return {};
  return QJsonArray{QJsonObject{{"urls", stun}}};
}

// Throws on any status but 200. ensureIce catches that, so a failed fetch does not stop the offer.
QCoro::Task<WebRtcConfiguration> AiHostWebRtcHost::fetchIceConfig() {
  const QString token = co_await ApiClient::freshAccessToken();
  HttpOutgoing outgoing;
  outgoing.url = QUrl(AppEnv::apiBaseUrl() + QStringLiteral("/Call/ice-config"));
  if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
  // The client's offer waits for this fetch, so the timeout also bounds how long a slow server can
  // hold up the answer.
  outgoing.timeout = Millis(6000);
  PinnedHttpClient http;
  const HttpAnswer answer = co_await http.send(std::move(outgoing));
  if (answer.status != 200) throw std::runtime_error(QStringLiteral("ice-config HTTP %1").arg(answer.status).toStdString());
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
  // A body that is not valid JSON parses to a null document and is passed on as an empty array.
  co_return WebRtcConfiguration::fromResponseBody(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
}

// Swallows every failure on purpose: iceServers falls back to the setting when the cache has
// nothing to give.
QCoro::Task<> AiHostWebRtcHost::ensureIce() {
  const QPointer<AiHostWebRtcHost> self(this);
  try {
    // The loader is a coroutine that reads `self` from the lambda object, so that object must
    // outlive it. Keeping it in a local variable across the co_await ensures this; a temporary
    // inside a call that returns early would not.
    const IceConfigCache::Loader loader = [self]() -> QCoro::Task<WebRtcConfiguration> {
      if (!self) throw std::runtime_error("the host is gone");
      const WebRtcConfiguration loaded = co_await self->fetchIceConfig();
      co_return loaded;
    };
    (void)co_await m_iceCache.refreshIfNeeded(loader);
  } catch (...) {
    qDebug().noquote() << "[AiHostRTC] ICE config fetch failed, using fallback:" << rtcHostFailure(std::current_exception());
  }
}

// ---- signalling ---------------------------------------------------------------

QCoro::Task<> AiHostWebRtcHost::toClient(QString clientId, QString kind, QString payload) {
  // Without a hub the message is dropped silently. A failing invoke, by contrast, may throw to the
  // caller.
  const QPointer<HubConnection> hub(m_service.hostHub());
  if (!hub) co_return;
  const QString method = QStringLiteral("WebRtcToClient");
  const QJsonArray arguments{clientId, kind, payload};
  (void)co_await hub->invoke(method, arguments);
}

qint64 AiHostWebRtcHost::maxMessageSizeOf(const QString& sdp) {
  // Multiline mode lets the pattern match one line inside the whole SDP, and the trailing \s*
  // absorbs the carriage return of SDP line ends. "a=max-message-size:262144" gives 262144 and
  // "a=max-message-size:0" gives 0, which the fit functions read as unlimited. An absent line, or
  // a number too large for 64 bits, gives the default.
  static const QRegularExpression line(QStringLiteral("^a=max-message-size:(\\d+)\\s*$"),
                                       QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = line.match(sdp);
  if (!m.hasMatch()) return defaultChannelMessageBytes;
  bool ok = false;
  const qint64 value = m.captured(1).toLongLong(&ok);
  return ok ? value : defaultChannelMessageBytes;
}

// Arguments are client id, kind, payload as JSON text and, optionally, the requesting user.
// Shorter lists, unreadable payloads and unknown kinds are ignored.
QCoro::Task<> AiHostWebRtcHost::onWebRtcFromClient(QJsonArray arguments) {
  if (arguments.size() < 3) co_return;
  const QString clientId = rtcHostText(arguments.at(0));
  const QString kind = rtcHostText(arguments.at(1));
  qDebug().noquote() << "[AiHostRTC] WebRtcFromClient kind=" + kind + " client=" + clientId;
  const std::optional<QJsonObject> payload = rtcHostObject(arguments.at(2).toString());
  if (!payload) co_return;
  // A missing or blank fourth argument leaves the requester empty, which serve treats as the
  // owner.
  const QString requester = arguments.size() > 3 ? rtcHostText(arguments.at(3)).trimmed() : QString();
  try {
    if (kind == u"offer") {
      // Awaited here so that an exception anywhere in the negotiation ends in the catch below.
      co_await onOffer(clientId, *payload, requester);
    } else if (kind == u"ice") {
      onIce(clientId, *payload);
    }
  } catch (...) {
    qDebug().noquote() << "[AiHostRTC] handshake error:" << rtcHostFailure(std::current_exception());
  }
}

void AiHostWebRtcHost::onIce(const QString& clientId, const QJsonObject& payload) {
  const QJsonValue text = payload.value(u"candidate");
  // An empty candidate string marks the end of gathering and has nothing to add.
  if (!text.isString() || text.toString().isEmpty()) return;
  WebRtcIceCandidate candidate;
  candidate.candidate = text.toString();
  candidate.sdpMid = rtcHostText(payload.value(u"sdpMid"));
  const QJsonValue index = payload.value(u"sdpMLineIndex");
  // -1 stands for "no index"; the outgoing side does the reverse and sends null for a negative
  // index.
  candidate.sdpMLineIndex = JsonNumber::truncatedInt(index).value_or(-1);
  const std::shared_ptr<Peer> peer = m_peers.value(clientId);
  if (!peer) {
    // Before the client's offer: kept for the peer that offer makes.
    QList<WebRtcIceCandidate>& queue = m_orphans[clientId];
    // Each client is listed once, at the place of its first waiting candidate, so the front of the
    // list is the client that has waited longest.
    if (!m_orphanOrder.contains(clientId)) m_orphanOrder.append(clientId);
    // When the queue is full the earlier candidates stay and the new one is dropped.
    if (queue.size() < maxQueuedCandidates) queue.append(candidate);
    // Bounds the number of clients that can hold candidates without ever sending an offer. With a
    // limit of 2, candidates from A, B and then C drop those of A. Removal may invalidate `queue`,
    // so it must not be used after this loop.
    while (m_orphanOrder.size() > rtcHostSetting("aiHostRtcMaxPeers", defaultMaxPeers))
      m_orphans.remove(m_orphanOrder.takeFirst());
    return;
  }
  // A candidate cannot be applied before the remote description, so it waits until onOffer drains
  // the queue.
  if (!peer->remoteSet) {
    if (peer->early.size() < maxQueuedCandidates) peer->early.append(candidate);
    return;
  }
  // closePeer and makeRoom take a peer out of the map before closing it, so pc is still set here.
  peer->pc->addIceCandidate(candidate);
}

// Closes peers until one more fits, leaving at most limit - 1 in the map.
void AiHostWebRtcHost::makeRoom() {
  const int limit = rtcHostSetting("aiHostRtcMaxPeers", defaultMaxPeers);
  while (m_peers.size() >= limit) {
    std::shared_ptr<Peer> oldest;
    for (const std::shared_ptr<Peer>& p : std::as_const(m_peers)) {
      // Idle peers go before busy ones, then the least recently active, then the lowest serial.
      // With A busy and active at 100, B idle at 900 and C idle at 500, C is closed although A is
      // older. If all are busy, the least recently active loses its running requests' replies.
      const bool better = !oldest || (p->inFlight == 0 && oldest->inFlight > 0) ||
                          ((p->inFlight == 0) == (oldest->inFlight == 0) &&
                           (p->lastActiveMs < oldest->lastActiveMs ||
                            (p->lastActiveMs == oldest->lastActiveMs && p->serial < oldest->serial)));
      if (better) oldest = p;
    }
    if (!oldest) return;
    qDebug().noquote() << "[AiHostRTC] peer limit reached, closing" << oldest->clientId;
    m_peers.remove(oldest->clientId);
    closeNow(oldest);
  }
}

// Negotiates a new peer for the client. After each wait either the host or the peer may be gone,
// hence the repeated checks; the parameters are by value because the coroutine outlives its
// caller's arguments.
QCoro::Task<> AiHostWebRtcHost::onOffer(QString clientId, QJsonObject payload, QString requester) {
  const QPointer<AiHostWebRtcHost> self(this);
  // Candidates that came before this offer belong to it; those of an
  // earlier peer of the client go with that peer.
  const QList<WebRtcIceCandidate> before = m_orphans.take(clientId);
  m_orphanOrder.removeAll(clientId);
  // Must follow the take above, as closing also clears the client's orphan queue.
  co_await closePeer(clientId);
  if (!self) co_return;
  co_await ensureIce();
  if (!self) co_return;
  // Nothing is awaited between this and the insert below, so no other offer can take the freed
  // place in between.
  makeRoom();

  PeerConnectionConfiguration configuration;
  configuration.iceServers = iceServers();
  auto peer = std::make_shared<Peer>();
  peer->clientId = clientId;
  peer->requester = requester;
  peer->serial = ++m_nextSerial;
  peer->lastActiveMs = Clock::instance().monotonicMs();
  peer->early = before;
  peer->pc = std::make_unique<WebRtcPeerConnection>(configuration);
  WebRtcPeerConnection* pc = peer->pc.get();
  // Registered before the offer is applied, so that candidates arriving during the waits below
  // find the peer and queue in `early`.
  m_peers.insert(clientId, peer);
  // The handlers must not hold the peer strongly: it owns the connection that keeps them, and the
  // cycle would never be freed.
  const std::weak_ptr<Peer> weak = peer;

  connect(pc, &WebRtcPeerConnection::iceCandidate, this, [this, clientId](const WebRtcIceCandidate& c) {
    const QJsonObject fields{{"candidate", c.candidate},
                             {"sdpMid", c.sdpMid},
                             {"sdpMLineIndex", c.sdpMLineIndex >= 0 ? QJsonValue(c.sdpMLineIndex) : QJsonValue()}};
    // The lambda captures nothing and takes its state as parameters, which are copied into the
    // coroutine's frame. Captures would die with the temporary lambda at the first suspension.
    fireAndForget(
        [](QPointer<AiHostWebRtcHost> host, QString id, QString text) -> QCoro::Task<> {
          try {
            const QString kind = QStringLiteral("ice");
            if (host) co_await host->toClient(id, kind, text);
          } catch (...) {
            // A lost candidate leaves the others to connect.
          }
        }(QPointer<AiHostWebRtcHost>(this), clientId, rtcHostCompact(fields)),
        QStringLiteral("ai_host.rtc.ice"));
  });
  connect(pc, &WebRtcPeerConnection::connectionStateChanged, this, [this, clientId, weak](const QString& state) {
    // "disconnected" is left out because a connection can recover from it.
    if (state != u"failed" && state != u"closed") return;
    const std::shared_ptr<Peer> held = weak.lock();
    // The client may have a newer peer by now; a late signal from the old one must not close it.
    if (!held || m_peers.value(clientId) != held) return;
    fireAndForget(closePeer(clientId), QStringLiteral("ai_host.rtc.close"));
  });
  // Connected before the offer is applied, so a channel opened by the client cannot be missed.
  connect(pc, &WebRtcPeerConnection::dataChannel, this, [this, weak](WebRtcDataChannel* channel) {
    if (const std::shared_ptr<Peer> held = weak.lock()) wireChannel(held, channel);
  });

  const QString sdp = payload.value(u"sdp").toString();
  peer->channelMessageBytes = maxMessageSizeOf(sdp);
  const WebRtcSessionDescription offer{QStringLiteral("offer"), sdp};
  co_await pc->setRemoteDescription(offer);
  // If the peer was closed during the wait, `pc` is already scheduled for deletion and must not be
  // touched.
  if (!self || peer->closed) co_return;
  // Set right before the drain with no wait in between, so candidates that come later are applied
  // after the queued ones.
  peer->remoteSet = true;
  for (const WebRtcIceCandidate& candidate : std::exchange(peer->early, {})) {
    // Caught one by one: a bad candidate must not keep the rest from being applied or the answer
    // from being sent.
    try {
      peer->pc->addIceCandidate(candidate);
    } catch (...) {
      qDebug().noquote() << "[AiHostRTC] handshake error:" << rtcHostFailure(std::current_exception());
    }
  }
  const WebRtcSessionDescription answer = co_await pc->createAnswer();
  if (!self || peer->closed) co_return;
  // Gathering can start here, so some candidates may reach the client before the answer. The
  // client keeps those until the answer is applied.
  co_await pc->setLocalDescription(answer);
  if (!self || peer->closed) co_return;
  const QJsonObject sent{{"sdp", answer.sdp}, {"type", answer.type}};
  const QString kind = QStringLiteral("answer");
  const QString text = rtcHostCompact(sent);
  co_await toClient(clientId, kind, text);
  qDebug().noquote() << "[AiHostRTC] sent answer to" << clientId;
}

// ---- the channel -----------------------------------------------------------------

void AiHostWebRtcHost::wireChannel(std::shared_ptr<Peer> peer, WebRtcDataChannel* channel) {
  qDebug().noquote() << "[AiHostRTC] data channel received:" << channel->label();
  // A client can open its channel under another label; such a channel is closed without being
  // wired.
  if (channel->label() != u"ai") {
    qDebug().noquote() << "[AiHostRTC] channel not served:" << channel->label();
    channel->close();
    return;
  }
  const std::weak_ptr<Peer> weak = peer;
  // The channel can be destroyed while a request is being served, so the reply path needs a
  // pointer that turns null.
  const QPointer<WebRtcDataChannel> guarded(channel);
  connect(channel, &WebRtcDataChannel::message, this, [this, weak, guarded](const QString& text) {
    const std::shared_ptr<Peer> held = weak.lock();
    if (!held || held->closed) return;
    // Each message is served by its own coroutine, so replies may leave in a different order than
    // the requests came. The correlation id is what pairs them.
    fireAndForget(answerMessage(held, guarded, text), QStringLiteral("ai_host.rtc.serve"));
  });
}

// Sizes are UTF-8 bytes, not characters. With a 100-byte limit and a 300-byte id, the reply
// shrinks to {"ok":false,"error":"busy"}, 27 bytes without spaces. None means that not even this
// fits.
std::optional<QString> AiHostWebRtcHost::fitError(const QString& correlationId, const QString& error,
                                                  qint64 maxBytes) {
  const QString withId = rtcHostReplyError(correlationId, error);
  if (maxBytes <= 0 || withId.toUtf8().size() <= maxBytes) return withId;
  // The id itself is too long to echo: the error alone still tells the far
  // side, rather than a message the channel refuses.
  OrderedJson out = OrderedJson::object();
  out["ok"] = false;
  out["error"] = error.toStdString();
  const QByteArray bare = OrderedJsonIo::toBytes(out);
  if (bare.size() <= maxBytes) return QString::fromUtf8(bare);
  return std::nullopt;
}

// An oversized reply is replaced, never cut, since truncated JSON could not be parsed. The id is
// read back from the reply so that the error still reaches the request that is waiting for it.
std::optional<QString> AiHostWebRtcHost::fitReply(const QString& reply, qint64 maxBytes) {
  if (maxBytes <= 0 || reply.toUtf8().size() <= maxBytes) return reply;
  const std::optional<QJsonObject> parsed = rtcHostObject(reply);
  const QString id = parsed ? rtcHostText(parsed->value(u"correlationId")) : QString();
  return fitError(id, QStringLiteral("reply_too_large"), maxBytes);
}

// Gates one message, has it served and sends the reply. The peer is held by shared pointer
// throughout, so its counters stay valid even if it leaves the map meanwhile.
QCoro::Task<> AiHostWebRtcHost::answerMessage(std::shared_ptr<Peer> peer, QPointer<WebRtcDataChannel> channel,
                                              QString text) {
  const QPointer<AiHostWebRtcHost> self(this);
  const qsizetype bytes = text.toUtf8().size();
  qDebug().noquote() << "[AiHostRTC] channel message:" << bytes << "bytes";
  // Dropped without a reply and without being parsed; the sender learns of it by running out of
  // time.
  if (bytes > rtcHostSetting("aiHostRtcMaxMessageBytes", defaultMaxMessageBytes)) {
    qDebug().noquote() << "[AiHostRTC] message over the size limit dropped:" << bytes << "bytes";
    co_return;
  }
  // Over the limit the request is refused at once rather than queued. Text that is no JSON object
  // has no id to answer to and is dropped.
  if (peer->inFlight >= rtcHostSetting("aiHostRtcMaxInFlight", defaultMaxInFlight)) {
    const std::optional<QJsonObject> parsed = rtcHostObject(text);
    if (!parsed) co_return;
    const std::optional<QString> busy =
        fitError(rtcHostText(parsed->value(u"correlationId")), QStringLiteral("busy"), peer->channelMessageBytes);
    if (channel && busy) channel->send(*busy);
    co_return;
  }
  ++peer->inFlight;
  peer->lastActiveMs = Clock::instance().monotonicMs();
  std::optional<QString> reply;
  // Whatever serve throws must stop here, or the count below would not be lowered and the peer
  // would stay "busy" for good. The client gets no reply in that case.
  try {
    reply = co_await serve(text, peer->requester);
  } catch (...) {
    qDebug().noquote() << "[AiHostRTC] serving failed:" << rtcHostFailure(std::current_exception());
  }
  --peer->inFlight;
  // Stamped again at the end, so a long request does not make the peer look idle since its start.
  peer->lastActiveMs = Clock::instance().monotonicMs();
  if (!self || !reply || peer->closed || !channel) co_return;
  const std::optional<QString> out = fitReply(*reply, peer->channelMessageBytes);
  if (!out) {
    qDebug().noquote() << "[AiHostRTC] no reply fits the channel's" << peer->channelMessageBytes << "bytes";
    co_return;
  }
  if (!channel->send(*out)) qDebug().noquote() << "[AiHostRTC] reply send failed: the channel refused it";
}

// Returns the reply text, refusals included. None means there is nothing to send: the message was
// no JSON object or the host went away during a wait.
QCoro::Task<std::optional<QString>> AiHostWebRtcHost::serve(QString text, QString requester) {
  const QPointer<AiHostWebRtcHost> self(this);
  const std::optional<QJsonObject> message = rtcHostObject(text);
  if (!message) co_return std::nullopt;
  const QString correlationId = rtcHostText(message->value(u"correlationId"));
  const QJsonValue backendValue = message->value(u"backend");
  // An absent or null backend selects the default; one that is present but empty stays empty.
  const QString backend =
      backendValue.isUndefined() || backendValue.isNull() ? QStringLiteral("ollama") : rtcHostText(backendValue);
  const QJsonValue request = message->value(u"request");

  AiUsageAccountant& accountant = m_service.session().get<AiUsageAccountant>();
  const std::optional<QString> ownId = co_await accountant.selfUserId();
  if (!self) co_return std::nullopt;
  const QString userId = ownId.value_or(QString());
  // If this user's id is unknown, any named requester counts as another user and has to pass the
  // sharing checks.
  const bool own = requester.isEmpty() || requester == userId;
  QString servedTo = userId;
  if (own) {
    const SelfLimitResolution limit = co_await accountant.resolveSelfLimit();
    if (!self) co_return std::nullopt;
    if (limit.isReroute()) co_return rtcHostReplyError(correlationId, QStringLiteral("self_limit_reroute_to_cloud"));
    // A limit that stops the request without rerouting is answered as a success whose text is the
    // note, so the client shows it like any other answer.
    if (limit.outcome != SelfLimitOutcome::proceed) co_return rtcHostReplyOk(correlationId, rtcHostCompletion(limit.note));
  } else {
    // Another user of the hub: the same checks as a relayed request.
    const AiLimitDecision served = accountant.checkServed(requester);
    if (!served.allowed) co_return rtcHostReplyError(correlationId, served.reason.value_or(QStringLiteral("token_limit")));
    // An agent reads what this computer's user can read: whatever the grant, it serves no other account.
    if (AiHostService::isAgentBackend(backend))
      co_return rtcHostReplyError(correlationId, aiShareDenyReasonName(AiShareDenyReason::featureNotAllowed));
    const QString model = rtcHostText(request.toObject().value(u"model"));
    const AiShareRequester who{requester, QString()};
    const AiFeature feature = rtcHostHasImage(request) ? AiFeature::vision : AiFeature::language;
    // The grant is checked per backend and model: backend "ollama" with model "m1" gives
    // "ollama::m1".
    const QString modelKey = backend + QStringLiteral("::") + model;
    // The real token count is not known before the run, so the grant is checked against an
    // estimate from the prompt text.
    const qint64 estimate = estimateTokens(AiHostService::promptTextOf(request));
    const AiShareDecision decision = co_await accountant.checkShareGrant(who, feature, modelKey, estimate);
    if (!self) co_return std::nullopt;
    if (!decision.allowed) co_return rtcHostReplyError(correlationId, aiShareDenyReasonName(decision.reason));
    servedTo = requester;
  }

  const AiHostService::ChatJson result = co_await m_service.executeChatJson(backend, request, own);
  if (!self) co_return std::nullopt;
  const bool ok = result.json.has_value();
  // A run that gives neither JSON nor an error still needs a reason for the client, hence
  // "no_answer".
  const QString error = result.error.value_or(ok ? QString() : QStringLiteral("no_answer"));
  qDebug().noquote() << "[AiHostRTC] replying corr=" + correlationId + " ok=" + (ok ? "true" : "false") + " err=" + error;
  if (!ok) co_return rtcHostReplyError(correlationId, error);
  // Usage is recorded for successful runs alone, on the requester or on the owner. It is skipped
  // when the owner's id is unknown, as there is no one to book it on.
  if (!servedTo.isEmpty()) {
    const QString model = request.isObject() ? rtcHostText(request.toObject().value(u"model")) : QString();
    m_service.recordServedUsage(model, servedTo, result.json->toUtf8(), request);
  }
  co_return rtcHostReplyOk(correlationId, *result.json);
}
