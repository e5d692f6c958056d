// The link socket on Unix: a stream socket in the user's private runtime
// folder, served from the event loop through socket notifiers. Written on
// the system's sockets rather than Qt's network module, which a start would
// otherwise load with everything it links for this one socket.

#include "link_socket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 16;

bool peerIsThisUser(int fd) {
#if defined(Q_OS_LINUX)
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return false;
  return uid == ::geteuid();
#endif
}

bool socketAddress(const QString& path, sockaddr_un& address) {
  const QByteArray encoded = QFile::encodeName(path);
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof address.sun_path)) return false;
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  return true;
}

void closeDescriptor(int fd) {
  if (fd >= 0) ::close(fd);  // close() is not retried on EINTR: the descriptor is gone either way
}

// Waits up to `deadline` for `events` on `fd`; false when the time ran out
// or the wait failed.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 60000)));
    if (rc > 0) return true;
    if (rc == 0 && deadline.hasExpired()) return false;
    if (rc < 0 && errno != EINTR) return false;
  }
}

}  // namespace

class LinkServer::Impl {
public:
  explicit Impl(LinkServer* owner) : m_owner(owner) {}
  ~Impl() { close(); }

  bool listen(const QString& path, QString* error) {
    close();
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
      if (error) *error = QStringLiteral("the socket path is too long");
      return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(error);
    // Whatever is left at the path belongs to nobody now.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kBacklog) != 0) {
      const int saved = errno;
      closeDescriptor(fd);
      ::unlink(address.sun_path);
      errno = saved;
      return fail(error);
    }
    m_fd = fd;
    m_path = QByteArray(address.sun_path);
    m_listener = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, m_owner);
    QObject::connect(m_listener, &QSocketNotifier::activated, m_owner, [this] { acceptAll(); });
    return true;
  }

  void close() {
    for (Peer& peer : m_peers) drop(peer);
    m_peers.clear();
    if (m_listener) {
      m_listener->setEnabled(false);
      m_listener->deleteLater();
      m_listener = nullptr;
    }
    if (m_fd >= 0) {
      closeDescriptor(m_fd);
      m_fd = -1;
      ::unlink(m_path.constData());
      m_path.clear();
    }
  }

  std::function<void(const QString&)> onLine;

private:
  struct Peer {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
  };

  static bool fail(QString* error) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }

  void drop(Peer& peer) {
    if (peer.notifier) {
      peer.notifier->setEnabled(false);
      peer.notifier->deleteLater();  // it may be the one whose signal runs now
      peer.notifier = nullptr;
    }
    closeDescriptor(peer.fd);
    peer.fd = -1;
  }

  void acceptAll() {
    while (m_fd >= 0) {
      const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // nothing more waits (or the listener failed; the next wake tries again)
      }
      // The folder admits this user only; a peer that is someone else all the
      // same gets nothing from us and gives us nothing.
      if (!peerIsThisUser(fd)) {
        closeDescriptor(fd);
        continue;
      }
      Peer peer;
      peer.fd = fd;
      peer.notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, m_owner);
      QObject::connect(peer.notifier, &QSocketNotifier::activated, m_owner, [this, fd] { readFrom(fd); });
      m_peers.push_back(std::move(peer));
    }
  }

  void readFrom(int fd) {
    const auto it = std::find_if(m_peers.begin(), m_peers.end(), [fd](const Peer& p) { return p.fd == fd; });
    if (it == m_peers.end()) return;
    char buffer[2048];
    bool ended = false;
    while (true) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        it->received.append(buffer, qsizetype(n));
        if (it->received.contains('\n') || it->received.size() > kMaxLineBytes) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    const qsizetype end = it->received.indexOf('\n');
    if (end < 0 && !ended && it->received.size() <= kMaxLineBytes) return;  // more is on its way
    // A line, an overlong one or a peer gone without one: either way its
    // connection is done.
    const bool whole = end >= 0 && end <= kMaxLineBytes;
    const QString line = whole ? QString::fromUtf8(it->received.left(end)) : QString();
    drop(*it);
    m_peers.erase(it);
    if (whole && onLine) {
      const auto handler = onLine;  // the handler may close this server
      handler(line);
    }
  }

  LinkServer* m_owner;
  int m_fd = -1;
  QByteArray m_path;
  QSocketNotifier* m_listener = nullptr;
  std::vector<Peer> m_peers;
};

LinkServer::LinkServer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

LinkServer::~LinkServer() = default;

bool LinkServer::listen(const QString& path, QString* error) { return d->listen(path, error); }

void LinkServer::close() { d->close(); }

void LinkServer::setOnLine(std::function<void(const QString&)> onLine) { d->onLine = std::move(onLine); }

LinkHandOff handLinkOver(const QString& path, const QByteArray& line, int connectMs, int waitMs) {
  sockaddr_un address{};
  if (!socketAddress(path, address)) return LinkHandOff::noAnswer;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return LinkHandOff::noAnswer;
  struct Closer {
    int fd;
    ~Closer() { closeDescriptor(fd); }
  } closer{fd};

  // A full backlog answers EAGAIN: the instance is busy, not gone.
  const QDeadlineTimer connectBy(connectMs);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      if (!waitFor(fd, POLLOUT, connectBy)) return LinkHandOff::noAnswer;
      int failure = 0;
      socklen_t length = sizeof failure;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) return LinkHandOff::noAnswer;
      break;
    }
    if (errno != EAGAIN || connectBy.hasExpired()) return LinkHandOff::noAnswer;
    ::usleep(2000);
  }
  if (!peerIsThisUser(fd)) return LinkHandOff::refused;

  const QByteArray message = line + '\n';
  const QDeadlineTimer takenBy(waitMs);
  qsizetype sent = 0;
  while (sent < message.size()) {
    const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, takenBy)) continue;
    return LinkHandOff::noAnswer;
  }
  // The running instance closes the connection once it has the line.
  char ignored[64];
  while (waitFor(fd, POLLIN, takenBy)) {
    const ssize_t n = ::recv(fd, ignored, sizeof ignored, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  return LinkHandOff::done;
}
