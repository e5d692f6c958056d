#pragma once

// This device's end of the direct channel to one AI host of the account:
// a peer connection negotiated through the AI host hub ("WebRtcToHost" out,
// "WebRtcFromHost" in) on a hub connection of its own, and the data channel
// "ai" that carries one JSON request and one JSON reply per correlation id.
//
// A client is made for one host and one connection; `dispose` closes the
// channel, the peer and the hub in turn. It raises nothing: every failure
// is a false from `connectToHost` or a none from `chat`.
//
// Candidates of the host that come before its answer was applied wait and
// are applied in order once it is. Correlation ids are "c", the microseconds
// since the epoch, "-" and a counter of this client, so that two requests
// of the same microsecond stay apart.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/routing/ai_route_resolver.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HubConnection;

class AiHostWebRtcClient : public QObject {
  Q_OBJECT
public:
  static constexpr Millis iceLimit{6000};
  static constexpr Millis openLimit{8000};
  static constexpr Millis replyLimit{150000};

  explicit AiHostWebRtcClient(QString hostDeviceId, QObject* parent = nullptr);
  ~AiHostWebRtcClient() override;

  QString hostDeviceId() const { return m_hostDeviceId; }
  // True once the channel "ai" is open; called once per client.
  QCoro::Task<bool> connectToHost();
  // The host's "result" text, or none (no channel, disposed, a send that
  // failed, no reply in time, a reply that is not ok).
  QCoro::Task<std::optional<QString>> chat(QString backend, QJsonObject request);
  QCoro::Task<> dispose();

  bool isDisposed() const { return m_disposed; }
  bool hasChannel() const { return m_channel != nullptr; }
  int waiting() const { return static_cast<int>(m_pending.size()); }
  // The next correlation id.
  QString nextCorrelationId();

  // The ICE servers from "/Call/ice-config" with `token`; the fallback list
  // (the setting "publicStunUrl", none when empty) on any failure and for
  // an endpoint that is not HTTPS, which is never sent the token.
  static QCoro::Task<QJsonArray> loadIce(QString token);
  static QJsonArray fallbackIce();
  // The ICE list of a decoded "/Call/ice-config" body; none when it has no list.
  static std::optional<QJsonArray> iceListOf(const QJsonValue& body);

  // The label of the channel `connectToHost` opens ("ai").
  void setChannelLabel(QString label) { m_label = std::move(label); }
  // One text message as it is, outside `chat`; false when it was not sent.
  bool sendText(const QString& text);

  // The hub's "WebRtcFromHost" (kind, payload JSON text).
  void onFromHost(const QJsonArray& arguments);
  // One message of the channel.
  void onReply(const QString& text);

signals:
  // Every message the host sent on the channel.
  void received(const QString& text);

private:
  QCoro::Task<> applyAnswer(QString sdp);
  void addCandidate(const WebRtcIceCandidate& candidate);

  QString m_hostDeviceId;
  std::unique_ptr<HubConnection> m_hub;
  std::unique_ptr<WebRtcPeerConnection> m_pc;
  QPointer<WebRtcDataChannel> m_channel;
  Completer<bool> m_open;
  QHash<QString, Completer<std::optional<QString>>> m_pending;
  bool m_disposed = false;
  bool m_remoteSet = false;
  QList<WebRtcIceCandidate> m_early;
  quint64 m_counter = 0;
  QString m_label = QStringLiteral("ai");
};

// The mesh's direct peer to a host. It holds nothing and answers nothing in
// this build: direct mesh routing gives no answer without making one.
class AiHostWebRtcPeerClient final : public MeshPeerClient {
public:
  explicit AiHostWebRtcPeerClient(QString hostDeviceId) : m_hostDeviceId(std::move(hostDeviceId)) {}
  QString hostDeviceId() const { return m_hostDeviceId; }
  // The mesh's default factory: a client for the host (neither connected
  // nor kept) and the peer.
  static std::unique_ptr<AiHostWebRtcPeerClient> make(const QString& hostDeviceId);
  // The same as the dispatcher's factory.
  static MeshChatDispatcher::Factory meshFactory() {
    return [](const QString& hostDeviceId) -> std::unique_ptr<MeshPeerClient> { return make(hostDeviceId); };
  }

private:
  QString m_hostDeviceId;
};
