#pragma once

// Call set-up and LAN texts between copies of the app while the backend
// cannot be reached: a small HTTP server on a free port, announced through
// discovery, takes signed JSON POSTs from the peers; the send operations post
// the same to a peer's server.
//
//   auto signaling = std::make_unique<LanCallSignaling>(uid, name);
//   co_await signaling->connect(handlers);           // throws when discovery cannot bind
//   co_await signaling->sendOffer(peerUid, offer);   // throws LanPeerUnreachable, LanSignalingError, LanHttpError
//
// A request is taken only from a discovered peer: its "from" must name a
// current peer whose address is the request's source, and never this copy's
// own user.

#include "core/runtime/clock.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/services/lan/lan_http_server.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class LanPeerUnreachable : public std::runtime_error {
public:
  explicit LanPeerUnreachable(const QString& userId);
  QString userId() const { return m_userId; }

private:
  QString m_userId;
};

// No credential to sign with, or a peer that refused the request.
class LanSignalingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct LanSignalingHandlers {
  // Each takes the sender's user id and the payload. The call handlers are
  // not waited for; the answer to a message waits for its handler, and is 500
  // when that fails.
  using Inbound = std::function<QCoro::Task<>(QString from, QJsonObject payload)>;
  Inbound offer;
  Inbound answer;
  Inbound ice;
  Inbound hangUp;
  Inbound decline;
  Inbound message;
  // True once connected, false when disposed.
  std::function<void(bool)> status;
};

class LanCallSignaling : public QObject {
  Q_OBJECT
public:
  static constexpr Millis answerTimeout{4000};
  static constexpr const char* notAuthorizedText = "LAN signaling not authorized (no account PSK cached)";

  LanCallSignaling(QString from, QString name, QObject* parent = nullptr);
  ~LanCallSignaling() override;

  // Listens on a free port and starts discovery; on failure nothing stays open.
  QCoro::Task<> connect(LanSignalingHandlers handlers);

  // Each completes once the peer accepted the request (a 2xx answer).
  QCoro::Task<> sendOffer(QString peerUid, OrderedJson payload);
  QCoro::Task<> sendAnswer(QString peerUid, OrderedJson payload);
  QCoro::Task<> sendIceCandidate(QString peerUid, OrderedJson payload);
  QCoro::Task<> sendHangUp(QString peerUid, OrderedJson payload);
  QCoro::Task<> sendDecline(QString peerUid, OrderedJson payload);
  QCoro::Task<> sendMessage(QString peerUid, OrderedJson payload);

  QList<LanCallPeer> peers() const;
  // Discovery, whose peersChanged signal is the stream; null without one.
  LanCallDiscovery* peersStream() const { return m_discovery; }
  std::optional<LanCallPeer> peerFor(const QString& uid) const;
  quint16 serverPort() const { return m_server ? m_server->port() : 0; }
  bool isConnected() const { return m_discovery != nullptr; }

  QCoro::Task<> dispose();

  // What the server answers a request; public for the server's tests.
  QCoro::Task<int> handleRequest(LanServerRequest request);

private:
  QCoro::Task<> post(QString peerUid, QString path, QString type, OrderedJson payload);
  const LanSignalingHandlers::Inbound* handlerFor(const QString& path) const;

  QString m_from;
  QString m_name;
  LanSignalingHandlers m_handlers;
  QPointer<LanHttpServer> m_server;
  QPointer<LanCallDiscovery> m_discovery;
};
