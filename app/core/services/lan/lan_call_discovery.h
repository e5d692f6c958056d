#pragma once

// Finds the other copies of the app on the local network while LAN call
// signalling is on: a signed UDP multicast beacon every 2 s names this copy's
// user, signalling port and own address, and every verified beacon of another
// copy that comes from the address it names makes it a peer. A peer silent for
// more than 8 s is dropped.
//
//   LanCallDiscovery discovery(name, uid, serverPort);
//   connect(&discovery, &LanCallDiscovery::peersChanged, ctx, [](const QList<LanCallPeer>& now) { ... });
//   co_await discovery.start();   // throws LanDiscoveryError when the port cannot be bound

#include "core/runtime/clock.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class QUdpSocket;

struct LanCallPeer {
  QString uid;
  QString name;
  QString address;  // dotted IPv4, where its beacon came from
  int port = 0;     // its signalling server
  QDateTime lastSeen;

  // Same user at the same address.
  bool operator==(const LanCallPeer& other) const { return uid == other.uid && address == other.address; }
  QString toString() const;
};
size_t qHash(const LanCallPeer& peer, size_t seed = 0);

class LanDiscoveryError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where beacons go and where the signalling server listens. Tests point it at
// the loopback; the app uses the defaults.
struct LanPeerEndpoint {
  QHostAddress bindAddress{QHostAddress::AnyIPv4};
  QHostAddress group{QStringLiteral("239.7.7.7")};
  quint16 port = 47707;  // 0: a free port, beacons go to it (tests)

  static LanPeerEndpoint current();
  static void set(std::optional<LanPeerEndpoint> endpoint);
};

class LanCallDiscovery : public QObject {
  Q_OBJECT
public:
  static constexpr Millis announcePeriod{2000};
  static constexpr Millis prunePeriod{8000};
  static constexpr Millis peerTimeout{8000};
  // A beacon is a couple of hundred bytes; anything much larger is not one.
  static constexpr qint64 maxDatagramBytes = 4096;
  static constexpr const char* beaconType = "halvix-call";

  LanCallDiscovery(QString ownName, QString ownUid, int ownPort, QObject* parent = nullptr);
  ~LanCallDiscovery() override;

  // Binds the socket and starts announcing; nothing while already started.
  QCoro::Task<> start();
  QCoro::Task<> stop();
  // Stops without waiting; no list is emitted afterwards.
  void dispose();

  bool isStarted() const;
  // The bound UDP port (tests bind port 0).
  quint16 boundPort() const;
  // In the order first seen.
  QList<LanCallPeer> currentPeers() const { return m_peers; }
  std::optional<LanCallPeer> peerFor(const QString& uid) const;

  // The signed text of a beacon: compact JSON of "t", "uid", "name", "port"
  // and "addr", the dotted IPv4 address it is sent from. A beacon counts only
  // from that address, so one resent from another host names no peer there.
  static QByteArray beaconBody(const QString& uid, const QString& name, int port, const QString& address);

Q_SIGNALS:
  // The whole current list, after every change that matters.
  void peersChanged(const QList<LanCallPeer>& peers);

private:
  QCoro::Task<> announce();
  // The address the system sends beacons from; none when it has no route.
  std::optional<QHostAddress> sourceAddress() const;
  QCoro::Task<> handleBeacon(QByteArray bytes, QHostAddress from);
  void readDatagrams();
  void prune();
  void emitPeers();
  void closeSocket();

  QString m_ownName;
  QString m_ownUid;
  int m_ownPort = 0;
  LanPeerEndpoint m_endpoint;
  QPointer<QUdpSocket> m_socket;
  ClockTimer m_announceTimer;
  ClockTimer m_pruneTimer;
  std::optional<QHostAddress> m_ownWifiAddress;
  QList<LanCallPeer> m_peers;
  bool m_disposed = false;
};
