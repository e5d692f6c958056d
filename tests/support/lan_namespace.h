#pragma once

// A private network for LAN tests: a network namespace joined to this one by
// a veth pair with a /30 of private addresses, so traffic to the device side
// crosses only that link and never the machine's own networks. A thread of
// the test runs inside the namespace (a fake device listens there). Both are
// removed when the object goes, after a failed test too; pairs left by a
// killed run (its process gone) are removed first.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace LanIp {
// Runs `ip` with `args`; false (and why, in `failure`) when it fails.
bool run(const QStringList& args, QString* failure = nullptr);
}  // namespace LanIp

class LanNamespace {
public:
  LanNamespace();
  ~LanNamespace();
  LanNamespace(const LanNamespace&) = delete;
  LanNamespace& operator=(const LanNamespace&) = delete;

  // Empty when the namespace is up; otherwise why it could not be made.
  QString error() const { return m_error; }
  bool ok() const { return m_error.isEmpty(); }
  QString name() const { return m_name; }
  QHostAddress hostAddress() const { return m_hostAddress; }    // this side of the link
  QHostAddress deviceAddress() const { return m_deviceAddress; }  // inside the namespace

  // A thread whose sockets live in the namespace; `body` runs first in it
  // (create servers there), then the thread's event loop. Null on failure.
  std::unique_ptr<QThread> startThread(std::function<void()> body, QString* failure);

private:
  void removeAll() const;
  void removeStale() const;

  QString m_name;
  QString m_hostLink;
  QString m_deviceLink;
  QHostAddress m_hostAddress;
  QHostAddress m_deviceAddress;
  QString m_error;
};
