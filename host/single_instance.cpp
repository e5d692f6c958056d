#include "single_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdio>

#ifndef Q_OS_UNIX
#include <QLockFile>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
constexpr int kRetryMs = 25;
constexpr int kConnectMs = 500;

#ifdef Q_OS_UNIX
// A real folder (not a link) of this user that group and others cannot enter.
bool isPrivateFolder(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}
#endif

QString profileDigest(const QString& profileDir) {
  const QByteArray digest =
      QCryptographicHash::hash(QDir::cleanPath(profileDir).toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex().left(16));
}
}  // namespace

#ifdef Q_OS_UNIX
// The lock is an open file held with flock(): the kernel lets go of it when
// its holder ends, however it ends, so no lock is ever left behind to judge
// stale, and taking it writes nothing the disk must sync before the first
// window. The file itself stays: removing it while another launch opens it
// would let two launches each hold a lock of their own.
class SingleInstance::Lock {
public:
  explicit Lock(const QString& path) : m_path(QFile::encodeName(path)) {}
  ~Lock() { unlock(); }
  bool tryLock() {
    if (m_fd >= 0) return true;
    const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    int rc = 0;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd);
      return false;
    }
    m_fd = fd;
    return true;
  }
  void unlock() {
    if (m_fd < 0) return;
    ::close(m_fd);  // closing the only descriptor gives the lock back
    m_fd = -1;
  }

private:
  QByteArray m_path;
  int m_fd = -1;
};
#else
class SingleInstance::Lock {
public:
  explicit Lock(const QString& path) : m_file(path) {
    // Only a holder that died leaves a lock to take over; a live one keeps it
    // however long it runs.
    m_file.setStaleLockTime(0);
  }
  bool tryLock() { return m_file.tryLock(0); }
  void unlock() { m_file.unlock(); }

private:
  QLockFile m_file;
};
#endif

QString SingleInstance::runtimeFolder(const QString& profileDir) {
#ifdef Q_OS_UNIX
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime)) return QString::fromLocal8Bit(runtime);
  if (!runtime.isEmpty())
    std::fprintf(stderr, "XDG_RUNTIME_DIR is not a folder of this user's alone; the app's own folder serves instead\n");
  const QString own = QDir(profileDir).filePath(QStringLiteral("run"));
  QDir().mkpath(own);
  const QByteArray ownPath = QFile::encodeName(own);
  struct stat st {};
  if (::lstat(ownPath.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
    ::chmod(ownPath.constData(), 0700);
  return own;
#else
  QDir().mkpath(profileDir);
  return profileDir;
#endif
}

SingleInstance::SingleInstance(QString profileDir) {
  const QString folder = runtimeFolder(profileDir);
  const QString base = QStringLiteral("halvix-") + profileDigest(profileDir);
#ifdef Q_OS_UNIX
  m_socketPath = QDir(folder).filePath(base + QStringLiteral(".sock"));
#else
  m_socketPath = base;  // a named pipe; the lock file still lives in the profile
#endif
  m_lock = std::make_unique<Lock>(QDir(folder).filePath(base + QStringLiteral(".lock")));
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::serve(QObject* serverParent) {
  // Whatever is left at the path belongs to nobody now: the lock is ours.
  m_server = new LinkServer(serverParent);
  QString error;
  if (m_server->listen(m_socketPath, &error)) return true;
  std::fprintf(stderr, "cannot serve the link socket %s: %s\n", qPrintable(m_socketPath), qPrintable(error));
  return false;
}

SingleInstance::Outcome SingleInstance::claimOrHandOver(const QString& link, int waitMs, QObject* serverParent) {
  // The lock decides who runs; the socket only carries links. A launch that
  // finds the lock taken while its holder is still starting waits for the
  // socket to appear, and takes over when the holder dies meanwhile.
  const QDeadlineTimer deadline(waitMs);
  while (true) {
    if (m_lock->tryLock()) {
      serve(serverParent);
      return Outcome::claimed;
    }
    const int waitLeft = int(qMax<qint64>(1, deadline.remainingTime()));
    switch (handLinkOver(m_socketPath, link.toUtf8(), qMin(waitLeft, kConnectMs), waitLeft)) {
      case LinkHandOff::done: return Outcome::handedOver;
      case LinkHandOff::refused: return Outcome::refused;
      case LinkHandOff::noAnswer: break;
    }
    if (deadline.hasExpired()) return Outcome::unreachable;
    QThread::msleep(kRetryMs);
  }
}

void SingleInstance::release() {
  if (m_server) {
    m_server->close();  // removes the socket file
    delete m_server;
    m_server = nullptr;
  }
  if (m_lock) m_lock->unlock();
}
