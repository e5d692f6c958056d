/*
 * Makes a network namespace and a veth pair, moves one end of the pair inside, and can start a
 * thread that lives there while the rest of the process stays in its own network. The names and
 * addresses are derived from the process id, so clean-up can find them again by name alone.
 * LanIp::run carries out each step that changes the network and reports the command that failed.
 * Threads can only be started once the constructor has left the error empty, because they open the
 * namespace by its name.
 */
#include "support/lan_namespace.h"

#include "core/runtime/child_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

LanNamespace::LanNamespace() {
  const qint64 pid = QCoreApplication::applicationPid();
  const QString tag = QString::number(pid);
  m_name = QStringLiteral("halvix-lan-") + tag;
  // Linux allows 15 characters in an interface name, so the prefix is kept short: four letters and
  // a seven-digit pid make 11.
  m_hostLink = QStringLiteral("hvxh") + tag;
  m_deviceLink = QStringLiteral("hvxd") + tag;
  const int subnet = static_cast<int>(pid % 64) * 4;
  const QString prefix = QStringLiteral("10.231.%1.").arg(static_cast<int>((pid / 64) % 250));
  m_hostAddress = QHostAddress(prefix + QString::number(subnet + 1));
  m_deviceAddress = QHostAddress(prefix + QString::number(subnet + 2));

  if (::geteuid() != 0) {
    m_error = QStringLiteral("LAN tests need a network namespace, which only root can create (run as root, as CI does)");
    return;
  }
  removeStale();
  removeAll();
  QString failure;
  const QString host = m_hostAddress.toString() + QStringLiteral("/30");
  const QString device = m_deviceAddress.toString() + QStringLiteral("/30");
  // The device end is moved before it gets its address, because an interface loses its addresses
  // and goes down when it changes namespace.
  const bool up = LanIp::run({"netns", "add", m_name}, &failure) &&
                  LanIp::run({"link", "add", m_hostLink, "type", "veth", "peer", "name", m_deviceLink}, &failure) &&
                  LanIp::run({"link", "set", m_deviceLink, "netns", m_name}, &failure) &&
                  LanIp::run({"addr", "add", host, "dev", m_hostLink}, &failure) &&
                  LanIp::run({"link", "set", m_hostLink, "up"}, &failure) &&
                  LanIp::run({"-n", m_name, "addr", "add", device, "dev", m_deviceLink}, &failure) &&
                  LanIp::run({"-n", m_name, "link", "set", m_deviceLink, "up"}, &failure) &&
                  LanIp::run({"-n", m_name, "link", "set", "lo", "up"}, &failure);
  if (!up) {
    m_error = QStringLiteral("could not set up the test network namespace (iproute2 from scripts/setup, root): ") +
              failure;
    removeAll();
  }
}

LanNamespace::~LanNamespace() { removeAll(); }

bool LanIp::run(const QStringList& args, QString* failure) {
  const auto result = ChildProcess::run(QStringList{QStringLiteral("ip")} + args, std::chrono::seconds(10));
  if (!result.succeeded()) {
    if (failure) *failure = QStringLiteral("ip ") + args.join(u' ') + QStringLiteral(": ") + result.describe();
    return false;
  }
  return true;
}

void LanNamespace::removeStale() const {
  // Left behind by a run that was killed: its process is gone.
  const auto list = ChildProcess::run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("list")},
                                      std::chrono::seconds(10));
  if (!list.finished) return;
  const QString prefix = QStringLiteral("halvix-lan-");
  for (const QString& line : QString::fromUtf8(list.output).split(u'\n')) {
    const QString name = line.section(u' ', 0, 0).trimmed();
    if (!name.startsWith(prefix)) continue;
    const QString pid = name.mid(prefix.size());
    if (pid.isEmpty() || QFile::exists(QStringLiteral("/proc/") + pid)) continue;
    // The host end of the link has a name of its own built from the same pid, so it can be removed
    // even though only namespaces were listed.
    LanIp::run({"link", "del", QStringLiteral("hvxh") + pid});
    LanIp::run({"netns", "del", name});
  }
}

void LanNamespace::removeAll() const {
  // Deleting one end of a veth pair deletes both; the namespace goes last.
  LanIp::run({"link", "del", m_hostLink});
  LanIp::run({"netns", "del", m_name});
}

namespace {

// Joins the namespace at the start of run(), before the body creates any socket, as a socket stays
// in the namespace it was made in. setns changes the calling thread only.
class LanNamespaceThread final : public QThread {
public:
  LanNamespaceThread(QString nsPath, std::function<void()> body) : m_path(std::move(nsPath)), m_body(std::move(body)) {}
  std::promise<QString> started;

protected:
  void run() override {
    const int fd = ::open(m_path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
      // The text is taken before close, which may overwrite errno.
      const QString why = QString::fromLocal8Bit(std::strerror(errno));
      if (fd >= 0) ::close(fd);
      started.set_value(QStringLiteral("setns failed: ") + why);
      return;
    }
    ::close(fd);
    m_body();
    // Set only after the body has returned, so whoever waits on it finds the servers already
    // listening.
    started.set_value(QString());
    exec();
  }

private:
  QString m_path;
  std::function<void()> m_body;
};

}  // namespace

// Blocks until the body has finished in the new thread, so the body must not wait for the calling
// thread. The caller must quit the returned thread and wait for it before letting it go, since its
// event loop keeps running and a QThread may not be destroyed while running.
std::unique_ptr<QThread> LanNamespace::startThread(std::function<void()> body, QString* failure) {
  auto thread = std::make_unique<LanNamespaceThread>(QStringLiteral("/run/netns/") + m_name, std::move(body));
  std::future<QString> started = thread->started.get_future();
  thread->start();
  const QString why = started.get();
  if (!why.isEmpty()) {
    if (failure) *failure = why;
    thread->wait();
    return nullptr;
  }
  return thread;
}
