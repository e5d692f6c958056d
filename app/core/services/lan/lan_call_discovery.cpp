/*
 * Makes copies of the app find each other by signed UDP beacons, and keeps a list of the peers
 * whose beacons pass the check. start binds one socket, which both sends the periodic beacons and
 * receives those of others. Each received beacon has its signed text rebuilt from its fields and
 * verified through LanCallAuth before the peer is added or refreshed; a timer drops peers that
 * fall silent. The coroutines look again at the object and its socket after a suspension, since a
 * stop or destruction may have come in between.
 */
#include "core/services/lan/lan_call_discovery.h"

#include "core/runtime/async.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_json.h"
#include "core/services/lan/lan_process_state.h"
#include "platform/network_links.h"

#include <QHash>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {
std::optional<LanPeerEndpoint>& endpointOverride() {
  return LanProcessState::instance().ownCallEndpoint.get();
}
}  // namespace

QString LanCallPeer::toString() const {
  return QStringLiteral("LanCallPeer(") + name + QStringLiteral(" @ ") + address + u':' + QString::number(port) + u')';
}

// Peers that differ only in name, port or last-seen time share a hash.
size_t qHash(const LanCallPeer& peer, size_t seed) { return qHashMulti(seed, peer.uid, peer.address); }

LanPeerEndpoint LanPeerEndpoint::current() { return endpointOverride().value_or(LanPeerEndpoint{}); }

// A running discovery keeps the endpoint that start copied; a change made here counts from the
// next start. Null brings back the default.
void LanPeerEndpoint::set(std::optional<LanPeerEndpoint> endpoint) { endpointOverride() = std::move(endpoint); }

LanCallDiscovery::LanCallDiscovery(QString ownName, QString ownUid, int ownPort, QObject* parent)
    : QObject(parent), m_ownName(std::move(ownName)), m_ownUid(std::move(ownUid)), m_ownPort(ownPort) {}

LanCallDiscovery::~LanCallDiscovery() { closeSocket(); }

bool LanCallDiscovery::isStarted() const { return m_socket != nullptr; }

quint16 LanCallDiscovery::boundPort() const { return m_socket ? m_socket->localPort() : 0; }

// There is at most one entry per uid, because handleBeacon overwrites the known one, so the first
// match is the answer.
std::optional<LanCallPeer> LanCallDiscovery::peerFor(const QString& uid) const {
  for (const LanCallPeer& peer : m_peers)
    if (peer.uid == uid) return peer;
  return std::nullopt;
}

// Both sides depend on these exact bytes: announce signs them, and handleBeacon builds them again
// from the received fields. Renaming, adding or reordering a field makes verification fail against
// copies that still use the old form. The "auth" field is added after signing and is not covered.
QByteArray LanCallDiscovery::beaconBody(const QString& uid, const QString& name, int port, const QString& address) {
  OrderedJson body = OrderedJson::object();
  body["t"] = beaconType;
  body["uid"] = uid.toStdString();
  body["name"] = name.toStdString();
  body["port"] = port;
  body["addr"] = address.toStdString();
  return OrderedJsonIo::toBytes(body);
}

std::optional<QHostAddress> LanCallDiscovery::sourceAddress() const {
  // A connected datagram socket takes the source address that the routing
  // table gives for the group, as the beacons do; nothing is sent.
  QUdpSocket probe;
  if (!probe.bind(m_endpoint.bindAddress, 0)) return std::nullopt;
  // An endpoint port of 0 lets the system choose one when binding, so the port actually bound is
  // used instead.
  const quint16 port = m_endpoint.port ? m_endpoint.port : (m_socket ? m_socket->localPort() : quint16(0));
  probe.connectToHost(m_endpoint.group, port);
  // This wait blocks the calling thread, for 100 ms at most.
  if (probe.state() != QAbstractSocket::ConnectedState && !probe.waitForConnected(100)) return std::nullopt;
  bool isV4 = false;
  const quint32 v4 = probe.localAddress().toIPv4Address(&isV4);
  if (!isV4 || v4 == 0) return std::nullopt;
  return QHostAddress(v4);
}

QCoro::Task<> LanCallDiscovery::start() {
  if (m_socket || m_disposed) co_return;
  QPointer<LanCallDiscovery> self(this);
  std::optional<QHostAddress> wifi;
  try {
    wifi = co_await NetworkLinkService::instance().wifiIpv4Address();
  } catch (...) {
    // No Wi-Fi address known: discovery runs without it.
    wifi.reset();
  }
  // Another start or a dispose may have run during the lookup. Of two overlapping starts, the
  // first to resume sets m_socket and the second leaves here.
  if (!self || m_socket || m_disposed) co_return;
  m_ownWifiAddress = wifi;
  m_endpoint = LanPeerEndpoint::current();

  auto* socket = new QUdpSocket(this);
  // The sharing flags ask that several sockets on one machine may bind the same port.
  if (!socket->bind(m_endpoint.bindAddress, m_endpoint.port,
                    QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    // The text is copied out before the socket that holds it is deleted. m_socket is still null at
    // this point, so start can be tried again after the error.
    const QString why = socket->errorString();
    delete socket;
    throw LanDiscoveryError(("LAN discovery could not bind its port: " + why).toStdString());
  }
  // With a time to live of 1, multicast beacons are not forwarded by routers and stay on the local
  // network.
  socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
  // A copy that cannot join still announces; it only hears unicast then.
  if (m_endpoint.group.isMulticast()) (void)socket->joinMulticastGroup(m_endpoint.group);
  connect(socket, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
  m_socket = socket;
  m_peers.clear();

  // The first beacon goes out at once, without waiting for the timer.
  fireAndForget(announce(), QStringLiteral("lan.discovery.announce"));
  m_announceTimer = Clock::instance().startTimer(announcePeriod, true, this, [this] {
    fireAndForget(announce(), QStringLiteral("lan.discovery.announce"));
  });
  m_pruneTimer = Clock::instance().startTimer(prunePeriod, true, this, [this] { prune(); });
}

// Unlike dispose, this leaves the object ready for another start.
QCoro::Task<> LanCallDiscovery::stop() {
  closeSocket();
  m_peers.clear();
  emitPeers();
  co_return;
}

void LanCallDiscovery::dispose() {
  closeSocket();
  m_peers.clear();
  // Listeners must get the emptied list before m_disposed is set, because emitPeers stays silent
  // afterwards.
  emitPeers();
  m_disposed = true;
}

void LanCallDiscovery::closeSocket() {
  m_announceTimer.cancel();
  m_pruneTimer.cancel();
  if (!m_socket) return;
  QUdpSocket* socket = m_socket;
  // Cleared first, so that suspended coroutines and the read loop see that discovery has ended.
  // The socket is deleted later, since this can be reached from a listener while the socket's own
  // readyRead is being handled.
  m_socket = nullptr;
  socket->close();
  socket->deleteLater();
}

QCoro::Task<> LanCallDiscovery::announce() {
  if (!m_socket) co_return;
  QPointer<LanCallDiscovery> self(this);
  // Without a route there is nobody to hear it.
  const std::optional<QHostAddress> source = sourceAddress();
  if (!source) co_return;
  // The source address is part of the signed body; receivers compare it with the address the
  // datagram came from.
  const QByteArray body = beaconBody(m_ownUid, m_ownName, m_ownPort, source->toString());
  const std::optional<QString> auth = co_await LanCallAuth::signBeacon(QString::fromUtf8(body));
  // Without a signature, as when no credential is stored, no beacon is sent.
  if (!self || !m_socket || !auth) co_return;
  OrderedJson beacon = OrderedJsonIo::parse(body).value_or(OrderedJson::object());
  beacon["auth"] = auth->toStdString();
  const quint16 port = m_endpoint.port ? m_endpoint.port : m_socket->localPort();
  (void)m_socket->writeDatagram(OrderedJsonIo::toBytes(beacon), m_endpoint.group, port);
}

void LanCallDiscovery::readDatagrams() {
  // m_socket is tested each time round, because handling a beacon may lead a listener to stop
  // discovery.
  while (m_socket && m_socket->hasPendingDatagrams()) {
    if (m_socket->pendingDatagramSize() > maxDatagramBytes) {
      // Too large to be a beacon: dropped unread (the rest of a datagram
      // that does not fit the buffer is lost).
      char discard = 0;
      (void)m_socket->readDatagram(&discard, 1);
      continue;
    }
    const QNetworkDatagram datagram = m_socket->receiveDatagram(maxDatagramBytes);
    if (!datagram.isValid()) continue;
    fireAndForget(handleBeacon(datagram.data(), datagram.senderAddress()), QStringLiteral("lan.discovery.beacon"));
  }
}

// The bytes are held by value, as the check below may suspend after the datagram is gone.
QCoro::Task<> LanCallDiscovery::handleBeacon(QByteArray bytes, QHostAddress from) {
  const std::optional<QString> text = LanJson::strictUtf8(bytes);
  if (!text) co_return;
  const std::optional<OrderedJson> parsed = OrderedJsonIo::parse(bytes);
  if (!parsed || !parsed->is_object()) co_return;
  const OrderedJson& beacon = *parsed;
  if (!beacon.contains("t") || !beacon["t"].is_string() || beacon["t"].get<std::string>() != beaconType) co_return;
  const QString uid = LanJson::text(beacon, "uid");
  // Multicast can loop back to its sender, so this copy's own beacons are dropped by uid.
  if (uid.isEmpty() || uid == m_ownUid) co_return;
  // The source as plain IPv4, so it compares with the TCP peer of a request.
  bool isV4 = false;
  // An IPv4-mapped IPv6 source is turned into its IPv4 form; a true IPv6 source is dropped.
  const QHostAddress source(from.toIPv4Address(&isV4));
  if (!isV4) co_return;
  if (m_ownWifiAddress && source.isEqual(*m_ownWifiAddress)) co_return;
  QString name = LanJson::text(beacon, "name");
  if (name.isEmpty()) name = uid;
  const qint64 port = LanJson::integer(beacon, "port").value_or(0);
  if (port <= 0 || port > 65535) co_return;
  // Signed for another address: a beacon caught and sent again from here.
  const QString address = source.toString();
  if (LanJson::text(beacon, "addr") != address) co_return;
  std::optional<QString> auth;
  // A missing "auth" leaves this null, which verifyBeacon refuses.
  if (beacon.contains("auth") && !beacon["auth"].is_null()) auth = LanJson::text(beacon, "auth");

  QPointer<LanCallDiscovery> self(this);
  // Only the fields rebuilt here are signed and used; extra ones in the beacon are ignored.
  const QByteArray signedBody = beaconBody(uid, name, static_cast<int>(port), address);
  // A successful check also uses up the nonce, so a second copy of the same datagram fails here
  // and does not refresh the peer.
  const bool verified = co_await LanCallAuth::verifyBeacon(auth, QString::fromUtf8(signedBody));
  if (!self || !verified || !m_socket) co_return;

  LanCallPeer peer{uid, name, address, static_cast<int>(port), Clock::instance().nowUtc()};
  for (LanCallPeer& known : m_peers) {
    if (known.uid != uid) continue;
    // Each beacon renews the entry and its last-seen time, but listeners hear only of a new
    // address or port.
    const bool moved = known.address != peer.address || known.port != peer.port;
    known = peer;
    if (moved) emitPeers();
    co_return;
  }
  m_peers.append(peer);
  emitPeers();
}

void LanCallDiscovery::prune() {
  const QDateTime cutoff = Clock::instance().nowUtc().addMSecs(-peerTimeout.count());
  const qsizetype before = m_peers.size();
  // A peer last seen exactly at the cutoff stays; only an older one goes.
  m_peers.removeIf([&](const LanCallPeer& peer) { return peer.lastSeen < cutoff; });
  if (m_peers.size() != before) emitPeers();
}

void LanCallDiscovery::emitPeers() {
  if (m_disposed) return;
  Q_EMIT peersChanged(m_peers);
}
