/*
 * Builds the test LAN by running ip commands in turn: a namespace holding the bridge, then for
 * each node a namespace with a veth pair whose other end is a port of that bridge. Names carry the
 * process id, which is how a later run recognises what a dead one left. The first command that
 * fails stops the set-up, and its text becomes the error that makes ok() false.
 */
#include "support/lan_bridge.h"

#include "support/lan_namespace.h"

#include "core/runtime/child_process.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

#include <chrono>

namespace {
const QString lanBridgePrefix = QStringLiteral("halvix-lbr-");
}  // namespace

LanBridge::LanBridge(int nodes) {
  const QString tag = QString::number(QCoreApplication::applicationPid());
  m_switch = lanBridgePrefix + tag + QStringLiteral("-s");
  for (int i = 0; i < nodes; ++i) m_nodes << lanBridgePrefix + tag + u'-' + QString::number(i);
  if (::geteuid() != 0) {
    m_error = QStringLiteral("LAN tests need network namespaces, which only root can create (run as root, as CI does)");
    return;
  }
  // Both clean-ups come before anything is created, since adding a namespace under a name already
  // taken fails.
  removeStale();
  removeAll();
  QString failure;
  // With snooping off the bridge floods multicast to every port, so delivery does not depend on
  // which memberships it has learned.
  bool up = LanIp::run({"netns", "add", m_switch}, &failure) &&
            LanIp::run({"-n", m_switch, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"}, &failure) &&
            LanIp::run({"-n", m_switch, "link", "set", "br0", "up"}, &failure);
  for (int i = 0; up && i < nodes; ++i) {
    const QString node = m_nodes[i];
    const QString port = QStringLiteral("p%1").arg(i);
    const QString address = this->address(i).toString() + QStringLiteral("/24");
    up = LanIp::run({"netns", "add", node}, &failure) &&
         LanIp::run({"-n", node, "link", "add", "eth0", "type", "veth", "peer", "name", port, "netns", m_switch},
                    &failure) &&
         LanIp::run({"-n", m_switch, "link", "set", port, "master", "br0"}, &failure) &&
         LanIp::run({"-n", m_switch, "link", "set", port, "up"}, &failure) &&
         LanIp::run({"-n", node, "addr", "add", address, "dev", "eth0"}, &failure) &&
         LanIp::run({"-n", node, "link", "set", "eth0", "up"}, &failure) &&
         LanIp::run({"-n", node, "link", "set", "lo", "up"}, &failure) &&
         LanIp::run({"-n", node, "route", "add", "224.0.0.0/4", "dev", "eth0"}, &failure);
  }
  if (!up) {
    m_error = QStringLiteral("could not set up the test LAN (iproute2 from scripts/setup, root): ") + failure;
    removeAll();
  }
}

LanBridge::~LanBridge() { removeAll(); }

QStringList LanBridge::execIn(int i, const QString& program, const QStringList& args) const {
  return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), node(i), program} + args;
}

void LanBridge::removeAll() const {
  // A namespace takes its interfaces with it, and a veth pair goes with either end.
  for (const QString& node : m_nodes) LanIp::run({"netns", "del", node});
  LanIp::run({"netns", "del", m_switch});
}

void LanBridge::removeStale() {
  const auto list = ChildProcess::run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("list")},
                                      std::chrono::seconds(10));
  if (!list.finished) return;
  for (const QString& line : QString::fromUtf8(list.output).split(u'\n')) {
    const QString name = line.section(u' ', 0, 0).trimmed();
    if (!name.startsWith(lanBridgePrefix)) continue;
    // Both "halvix-lbr-1234-s" and "halvix-lbr-1234-0" give 1234, and they are kept while
    // /proc/1234 exists.
    const QString pid = name.mid(lanBridgePrefix.size()).section(u'-', 0, 0);
    if (pid.isEmpty() || QFile::exists(QStringLiteral("/proc/") + pid)) continue;
    LanIp::run({"netns", "del", name});
  }
}
