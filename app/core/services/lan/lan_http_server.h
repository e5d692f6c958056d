#pragma once

// A small HTTP/1.1 server for requests between copies of the app on the LAN.
// It reads one request per connection with hard limits (request line and
// headers, body size, a deadline for the whole read, a number of open
// connections in all and from one address), hands it to the handler and
// answers with the handler's status and no body. A request of the wrong
// method is answered before its body is read; a request it cannot read whole
// is answered 500 or cut off.
//
// When a limit is reached, a new connection takes the place of the one that
// has been idle longest (one whose handler is not running), from its own
// address first: connections that only sit there cannot lock anyone out.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QTcpServer;
class QTcpSocket;

struct LanServerRequest {
  QByteArray method;
  QString path;                           // of the request target, without query
  QHash<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
  QHostAddress peerAddress;               // plain IPv4 when it is one
};

class LanHttpServer : public QObject {
  Q_OBJECT
public:
  struct Limits {
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = 256 * 1024;
    Millis readDeadline{5000};  // from accept to the last byte of the body
    int maxConnections = 32;
    int maxConnectionsPerPeer = 4;
    Millis lingerAfterAnswer{2000};
  };
  // Answers with the returned status; an exception answers 500.
  using Handler = std::function<QCoro::Task<int>(LanServerRequest)>;

  LanHttpServer(QByteArray acceptedMethod, Handler handler, QObject* parent = nullptr);
  LanHttpServer(QByteArray acceptedMethod, Handler handler, Limits limits, QObject* parent = nullptr);
  ~LanHttpServer() override;

  bool listen(const QHostAddress& address, quint16 port = 0);
  quint16 port() const;
  // Stops listening and drops every open connection.
  void close();
  int openConnections() const { return static_cast<int>(m_connections.size()); }

private:
  struct Connection {
    QByteArray buffer;
    qsizetype headerEnd = -1;
    qsizetype contentLength = 0;
    LanServerRequest request;
    QHostAddress peer;
    bool handled = false;
    bool dispatching = false;  // the handler runs: never evicted
    quint64 lastActivity = 0;  // order of the last thing that happened on it
    ClockTimer deadline;
  };

  void onNewConnection();
  void onReadable(QTcpSocket* socket);
  bool parseHead(Connection& connection);
  void answer(QTcpSocket* socket, int status);
  QCoro::Task<> dispatch(QPointer<QTcpSocket> socket, LanServerRequest request);
  void drop(QTcpSocket* socket);
  // Room for one more connection from `peer`, made by dropping the longest
  // idle one where a limit is reached; false when there is none to drop.
  bool makeRoom(const QHostAddress& peer);
  bool dropLongestIdle(const QHostAddress* onlyFrom);

  QByteArray m_method;
  Handler m_handler;
  Limits m_limits;
  QTcpServer* m_server = nullptr;
  QHash<QTcpSocket*, Connection*> m_connections;
  quint64 m_activity = 0;
};
