// The link socket on Windows: a named pipe through Qt's local sockets, whose
// access list admits this user only.

#include "link_socket.h"

#include <QLocalServer>
#include <QLocalSocket>

class LinkServer::Impl {
public:
  explicit Impl(LinkServer* owner) : m_owner(owner) {}
  ~Impl() { close(); }

  bool listen(const QString& path, QString* error) {
    close();
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(m_owner);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
      if (error) *error = m_server->errorString();
      delete m_server;
      m_server = nullptr;
      return false;
    }
    QObject::connect(m_server, &QLocalServer::newConnection, m_owner, [this] { acceptAll(); });
    return true;
  }

  void close() {
    if (!m_server) return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
  }

  std::function<void(const QString&)> onLine;

private:
  void acceptAll() {
    while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > kMaxLineBytes) socket->abort();
          return;
        }
        QByteArray line = socket->readLine(kMaxLineBytes + 1);
        socket->disconnectFromServer();
        if (!line.endsWith('\n')) return;
        line.chop(1);
        if (onLine) {
          const auto handler = onLine;  // the handler may close this server
          handler(QString::fromUtf8(line));
        }
      });
    }
  }

  LinkServer* m_owner;
  QLocalServer* m_server = nullptr;
};

LinkServer::LinkServer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

LinkServer::~LinkServer() = default;

bool LinkServer::listen(const QString& path, QString* error) { return d->listen(path, error); }

void LinkServer::close() { d->close(); }

void LinkServer::setOnLine(std::function<void(const QString&)> onLine) { d->onLine = std::move(onLine); }

LinkHandOff handLinkOver(const QString& path, const QByteArray& line, int connectMs, int waitMs) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(connectMs)) return LinkHandOff::noAnswer;
  socket.write(line + '\n');
  if (!socket.waitForBytesWritten(waitMs)) return LinkHandOff::noAnswer;
  // The running instance closes the connection once it has the line.
  socket.waitForDisconnected(waitMs);
  return LinkHandOff::done;
}
