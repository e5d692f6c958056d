#include "app_links_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

namespace {
constexpr const char* kAppLinksChannel = "com.halvix.halvix/app_links";
constexpr const char* kScheme = "halvix";
constexpr qint64 kMaxLinkBytes = 8192;
constexpr int kHandOffWaitMs = 3000;
}  // namespace

HostAppLinks& HostAppLinks::instance() {
  static HostAppLinks* links = new HostAppLinks;  // lives as long as the process
  return *links;
}

QString HostAppLinks::linkFromArguments(const QStringList& arguments) {
  for (const QString& a : arguments) {
    const QUrl url(a, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0) return a;
  }
  return {};
}

QString HostAppLinks::serverName() {
  const QString profile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(profile).toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("halvix-links-") + QString::fromLatin1(digest.toHex().left(24));
}

bool HostAppLinks::handOffToRunning(const QString& link) {
  QLocalSocket socket;
  socket.connectToServer(serverName());
  if (!socket.waitForConnected(kHandOffWaitMs)) return false;
  socket.write(link.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(kHandOffWaitMs)) return false;
  // The running instance closes the connection once it has the line.
  socket.waitForDisconnected(kHandOffWaitMs);
  return true;
}

bool HostAppLinks::listen() {
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(serverName())) {
    // A socket left behind by an instance that died; nobody answered on it.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) return false;
  }
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > kMaxLinkBytes) socket->abort();
          return;
        }
        const QString line = QString::fromUtf8(socket->readLine(kMaxLinkBytes)).trimmed();
        socket->disconnectFromServer();
        if (m_onKnock) m_onKnock();
        const QString link = linkFromArguments({line});
        if (!link.isEmpty()) deliver(link);
      });
    }
  });
  return true;
}

void HostAppLinks::attach(Engine* engine) {
  engine->setNativeHandler(QString::fromLatin1(kAppLinksChannel), [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == u"getInitialLink") {
      result->success(m_initial.isEmpty() ? QVariant() : QVariant(m_initial));
    } else if (call.method == u"nextLink") {
      // One caller waits at a time; a newer wait replaces an older one.
      m_waiting = std::move(result);
      answerWaiting();
    } else {
      result->notImplemented();
    }
  });
}

void HostAppLinks::detach() {
  m_queue.clear();
  if (m_waiting) std::exchange(m_waiting, nullptr)->notImplemented();
}

void HostAppLinks::deliver(const QString& link) {
  m_queue.append(link);
  answerWaiting();
}

void HostAppLinks::answerWaiting() {
  if (!m_waiting || m_queue.isEmpty()) return;
  std::exchange(m_waiting, nullptr)->success(m_queue.takeFirst());
}
