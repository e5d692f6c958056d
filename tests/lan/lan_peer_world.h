#pragma once

// LAN peers on the loopback, in process: as in every test world, discovery
// binds a free port on 127.0.0.1 and beacons go to that port (never to the multicast group), so a
// test can play a peer by sending its beacon from a loopback address.

#include "lan_world.h"

#include "support/fake_network_links.h"

#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/shared/utils/ordered_json.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

class LanPeerWorld : public LanWorld {
protected:
  void SetUp() override {
    LanWorld::SetUp();  // the world keeps LAN traffic on the loopback
    storeCredential("u1", lanTestKeyId, lanTestKey);
  }

  static QString signFor(const QByteArray& body, const QString& method, const QString& path,
                         const QString& key = lanTestKey) {
    return LanAuth::sign(QString::fromUtf8(body), method, LanAuth::newNonce(), path, key, lanTestKeyId,
                         LanAuth::nowSeconds());
  }
  // A beacon as another copy at `address` sends it; `key` "" leaves the
  // signature out.
  static QByteArray beacon(const QString& uid, const QString& name, int port, const QString& key = lanTestKey,
                           const QString& address = QStringLiteral("127.0.0.1")) {
    const QByteArray body = LanCallDiscovery::beaconBody(uid, name, port, address);
    OrderedJson json = *OrderedJsonIo::parse(body);
    if (!key.isEmpty()) json["auth"] = signFor(body, "BEACON", "/call/beacon", key).toStdString();
    return OrderedJsonIo::toBytes(json);
  }
  // Sends `datagram` from `from` to the discovery's port and lets it be handled.
  void sendBeacon(const LanCallDiscovery& discovery, const QByteArray& datagram,
                  const QHostAddress& from = QHostAddress::LocalHost) {
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(from, 0)) << sender.errorString().toStdString();
    ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, discovery.boundPort()), datagram.size());
    QTest::qWait(30);
  }

  // One raw exchange with a server on the loopback: the status of its answer,
  // or -1 when it closed the connection without one.
  static int rawExchange(quint16 port, const QByteArray& bytes, int waitMs = 3000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) return -2;
    socket.write(bytes);
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
          answer += socket.readAll();
          return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        waitMs);
    answer += socket.readAll();
    if (!answer.startsWith("HTTP/1.1 ")) return -1;
    return answer.mid(9, 3).toInt();
  }
  static QByteArray post(const QString& path, const QByteArray& body, const std::optional<QString>& auth) {
    QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: peer\r\nContent-Type: application/json\r\n";
    if (auth) request += "X-Halvix-Auth: " + auth->toUtf8() + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return request;
  }

  FakeNetworkLinks links;
};
