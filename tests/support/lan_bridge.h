#pragma once

// A private LAN of two or more network namespaces, joined through a bridge
// that lives in a namespace of its own, so nothing of it touches the
// machine's interfaces: each node has "eth0" with a private address and a
// multicast route, and copies of the app started in the nodes (`ip netns exec`)
// find each other as on a home network. Everything is removed when the object
// goes; what a killed run left behind (its process gone) is removed first.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

class LanBridge {
public:
  explicit LanBridge(int nodes);
  ~LanBridge();
  LanBridge(const LanBridge&) = delete;
  LanBridge& operator=(const LanBridge&) = delete;

  QString error() const { return m_error; }
  bool ok() const { return m_error.isEmpty(); }
  int size() const { return static_cast<int>(m_nodes.size()); }
  QString node(int i) const { return m_nodes.value(i); }
  QHostAddress address(int i) const { return QHostAddress(QStringLiteral("10.233.0.%1").arg(i + 1)); }
  // The command line that runs `program` inside node `i`.
  QStringList execIn(int i, const QString& program, const QStringList& args) const;

private:
  void removeAll() const;
  static void removeStale();

  QString m_switch;
  QStringList m_nodes;
  QString m_error;
};
