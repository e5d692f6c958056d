#include "features/ai_host/services/ai_host_webrtc_client.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/ordered_json.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QUrl>

#include <utility>

namespace {

std::optional<QJsonObject> rtcClientObject(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString rtcClientCompact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace

AiHostWebRtcClient::AiHostWebRtcClient(QString hostDeviceId, QObject* parent)
    : QObject(parent), m_hostDeviceId(std::move(hostDeviceId)) {}

AiHostWebRtcClient::~AiHostWebRtcClient() {
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it) it.value().complete(std::nullopt);
  m_pending.clear();
  if (m_pc) {
    m_pc->disconnect(this);
    m_pc->close();
  }
  if (m_hub) {
    m_hub->disconnect(this);
    fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("ai_host.client.stop"));
  }
}

QString AiHostWebRtcClient::nextCorrelationId() {
  const qint64 micros = Clock::instance().nowUtc().toMSecsSinceEpoch() * 1000;
  return QStringLiteral("c%1-%2").arg(micros).arg(++m_counter);
}

QJsonArray AiHostWebRtcClient::fallbackIce() {
  const QString stun = BuildSettings::instance().string(QStringLiteral("publicStunUrl"));
  if (stun.isEmpty()) return {};
  return QJsonArray{QJsonObject{{"urls", stun}}};
}

std::optional<QJsonArray> AiHostWebRtcClient::iceListOf(const QJsonValue& body) {
  if (!body.isObject()) return std::nullopt;
  QJsonObject o = body.toObject();
  if (!o.value(u"data").isNull() && !o.value(u"data").isUndefined())
    o = o.value(u"data").toObject();
  else if (!o.value(u"value").isNull() && !o.value(u"value").isUndefined())
    o = o.value(u"value").toObject();
  const QJsonValue list = o.contains(u"iceServers") ? o.value(u"iceServers") : o.value(u"iceservers");
  if (!list.isArray()) return std::nullopt;
  QJsonArray out;
  for (const QJsonValue& item : list.toArray()) {
    if (!item.isObject()) continue;
    const QJsonObject server = item.toObject();
    QJsonObject entry;
    const QJsonValue urls = server.value(u"urls");
    entry.insert(QStringLiteral("urls"), urls.isNull() || urls.isUndefined() ? server.value(u"url") : urls);
    if (entry.value(u"urls").isUndefined()) entry.insert(QStringLiteral("urls"), QJsonValue::Null);
    for (const char* key : {"username", "credential"}) {
      const QJsonValue v = server.value(QLatin1String(key));
      if (!v.isNull() && !v.isUndefined()) entry.insert(QLatin1String(key), v);
    }
    out.append(entry);
  }
  return out;
}

QCoro::Task<QJsonArray> AiHostWebRtcClient::loadIce(QString token) {
  const QUrl url(AppEnv::apiBaseUrl() + QStringLiteral("/Call/ice-config"));
  // The token goes to an HTTPS endpoint only.
  if (url.scheme().toLower() != u"https") co_return fallbackIce();
  try {
    HttpOutgoing outgoing;
    outgoing.url = url;
    outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    outgoing.timeout = iceLimit;
    PinnedHttpClient http;
    const HttpAnswer answer = co_await http.send(std::move(outgoing));
    if (answer.status != 200) co_return fallbackIce();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError) co_return fallbackIce();
    const std::optional<QJsonArray> list = iceListOf(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    co_return list ? *list : fallbackIce();
  } catch (...) {
    // Unreachable, slow or refused: the fallback serves.
  }
  co_return fallbackIce();
}

QCoro::Task<bool> AiHostWebRtcClient::connectToHost() {
  const QPointer<AiHostWebRtcClient> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return false;
  const QString token = session.token.value_or(QString());
  if (token.isEmpty() || m_disposed) co_return false;
  try {
    const QJsonArray servers = co_await loadIce(token);
    if (!self || m_disposed) co_return false;

    HubConnectionOptions options;
    QUrl url(secureHubBaseUrl());
    url.setPath(url.path() + QStringLiteral("/AiHostHub"));
    options.url = url;
    options.accessTokenProvider = []() -> QCoro::Task<QString> {
      const QString fresh = co_await ApiClient::freshAccessToken();
      co_return fresh;
    };
    m_hub = std::make_unique<HubConnection>(options);
    m_hub->onArguments(QStringLiteral("WebRtcFromHost"), this, [this](const QJsonArray& a) { onFromHost(a); });
    co_await m_hub->start();
    if (!self || m_disposed) co_return false;

    PeerConnectionConfiguration configuration;
    configuration.iceServers = servers;
    m_pc = std::make_unique<WebRtcPeerConnection>(configuration);
    connect(m_pc.get(), &WebRtcPeerConnection::iceCandidate, this, [this](const WebRtcIceCandidate& c) {
      if (!m_hub) return;
      const QJsonObject fields{{"candidate", c.candidate},
                               {"sdpMid", c.sdpMid.isEmpty() ? QJsonValue() : QJsonValue(c.sdpMid)},
                               {"sdpMLineIndex", c.sdpMLineIndex >= 0 ? QJsonValue(c.sdpMLineIndex) : QJsonValue()}};
      fireAndForget(
          [](QPointer<HubConnection> hub, QString host, QString text) -> QCoro::Task<> {
            try {
              const QString method = QStringLiteral("WebRtcToHost");
              const QJsonArray arguments{host, QStringLiteral("ice"), text};
              if (hub) (void)co_await hub->invoke(method, arguments);
            } catch (...) {
              // A lost candidate leaves the others to connect.
            }
          }(QPointer<HubConnection>(m_hub.get()), m_hostDeviceId, rtcClientCompact(fields)),
          QStringLiteral("ai_host.client.ice"));
    });

    WebRtcDataChannelInit init;
    init.ordered = true;
    init.protocol = QStringLiteral("sctp");
    m_channel = m_pc->createDataChannel(m_label, init);
    Completer<bool> open = m_open;
    connect(m_channel, &WebRtcDataChannel::opened, this, [open]() mutable { open.complete(true); });
    connect(m_channel, &WebRtcDataChannel::message, this, [this](const QString& text) { onReply(text); });

    const WebRtcSessionDescription offer = co_await m_pc->createOffer();
    if (!self || m_disposed) co_return false;
    co_await m_pc->setLocalDescription(offer);
    if (!self || m_disposed) co_return false;
    const QString method = QStringLiteral("WebRtcToHost");
    const QJsonArray arguments{m_hostDeviceId, QStringLiteral("offer"),
                               rtcClientCompact(QJsonObject{{"sdp", offer.sdp}, {"type", offer.type}})};
    (void)co_await m_hub->invoke(method, arguments);
    if (!self || m_disposed) co_return false;

    ClockTimer limit = Clock::instance().startTimer(openLimit, false, this, [open]() mutable { open.complete(false); });
    const bool opened = co_await open.future();
    co_return opened;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[AiHostRTC] connect failed:" << e.what();
  } catch (...) {
    qDebug().noquote() << "[AiHostRTC] connect failed";
  }
  co_return false;
}

void AiHostWebRtcClient::onFromHost(const QJsonArray& arguments) {
  if (arguments.size() < 2 || !m_pc) return;
  const QString kind = arguments.at(0).toString();
  const std::optional<QJsonObject> payload = rtcClientObject(arguments.at(1).toString());
  if (!payload) return;
  if (kind == u"answer") {
    fireAndForget(applyAnswer(payload->value(u"sdp").toString()), QStringLiteral("ai_host.client.answer"));
  } else if (kind == u"ice") {
    const QJsonValue text = payload->value(u"candidate");
    if (!text.isString()) return;
    WebRtcIceCandidate candidate;
    candidate.candidate = text.toString();
    candidate.sdpMid = payload->value(u"sdpMid").toString();
    const QJsonValue index = payload->value(u"sdpMLineIndex");
    candidate.sdpMLineIndex = JsonNumber::truncatedInt(index).value_or(-1);
    if (!m_remoteSet) {
      // Before the answer: held until it is applied.
      if (m_early.size() < WebRtcPeerConnection::maxRemoteCandidates) m_early.append(candidate);
      return;
    }
    addCandidate(candidate);
  }
}

void AiHostWebRtcClient::addCandidate(const WebRtcIceCandidate& candidate) {
  try {
    if (m_pc) m_pc->addIceCandidate(candidate);
  } catch (...) {
    // A candidate the connection cannot take leaves the others.
  }
}

QCoro::Task<> AiHostWebRtcClient::applyAnswer(QString sdp) {
  const QPointer<AiHostWebRtcClient> self(this);
  if (!m_pc || m_remoteSet) co_return;
  try {
    const WebRtcSessionDescription answer{QStringLiteral("answer"), sdp};
    co_await m_pc->setRemoteDescription(answer);
  } catch (...) {
    // An answer the connection cannot take leaves it unopened: the open
    // wait then ends the connect as failed, and that is what the caller hears.
    co_return;
  }
  if (!self || !m_pc) co_return;
  m_remoteSet = true;
  for (const WebRtcIceCandidate& candidate : std::exchange(m_early, {})) addCandidate(candidate);
}

bool AiHostWebRtcClient::sendText(const QString& text) { return m_channel && !m_disposed && m_channel->send(text); }

void AiHostWebRtcClient::onReply(const QString& text) {
  emit received(text);
  const std::optional<QJsonObject> reply = rtcClientObject(text);
  if (!reply) return;
  const QString id = reply->value(u"correlationId").toString();
  if (!m_pending.contains(id)) return;
  Completer<std::optional<QString>> waiter = m_pending.take(id);
  const QJsonValue ok = reply->value(u"ok");
  const QJsonValue result = reply->value(u"result");
  if (ok.isBool() && ok.toBool() && result.isString())
    waiter.complete(result.toString());
  else
    waiter.complete(std::nullopt);
}

QCoro::Task<std::optional<QString>> AiHostWebRtcClient::chat(QString backend, QJsonObject request) {
  if (!m_channel || m_disposed) co_return std::nullopt;
  const QPointer<AiHostWebRtcClient> self(this);
  const QString id = nextCorrelationId();
  Completer<std::optional<QString>> waiter;
  m_pending.insert(id, waiter);
  OrderedJson message = OrderedJson::object();
  message["correlationId"] = id.toStdString();
  if (!backend.isEmpty()) message["backend"] = backend.toStdString();
  message["request"] = OrderedJsonIo::parse(QJsonDocument(request).toJson(QJsonDocument::Compact)).value_or(OrderedJson::object());
  if (!m_channel->send(QString::fromUtf8(OrderedJsonIo::toBytes(message)))) {
    m_pending.remove(id);
    co_return std::nullopt;
  }
  ClockTimer limit = Clock::instance().startTimer(replyLimit, false, this, [this, id, waiter]() mutable {
    m_pending.remove(id);
    waiter.complete(std::nullopt);
  });
  const std::optional<QString> reply = co_await waiter.future();
  co_return reply;
}

QCoro::Task<> AiHostWebRtcClient::dispose() {
  const QPointer<AiHostWebRtcClient> self(this);
  m_disposed = true;
  const auto pending = std::exchange(m_pending, {});
  for (auto waiter : pending) waiter.complete(std::nullopt);
  try {
    if (m_channel) m_channel->close();
  } catch (...) {
    // Closing a closed channel changes nothing.
  }
  try {
    if (m_pc) {
      m_pc->disconnect(this);
      m_pc->close();
    }
  } catch (...) {
    // Closing a closed connection changes nothing either.
  }
  if (m_hub) {
    m_hub->disconnect(this);
    co_await stopHubQuietly(std::move(m_hub));
  }
}

std::unique_ptr<AiHostWebRtcPeerClient> AiHostWebRtcPeerClient::make(const QString& hostDeviceId) {
  const AiHostWebRtcClient client(hostDeviceId);
  return std::make_unique<AiHostWebRtcPeerClient>(hostDeviceId);
}
