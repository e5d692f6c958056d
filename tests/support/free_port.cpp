/*
 * Draws random candidate ports outside the kernel's ephemeral range and returns the first that can
 * be bound on loopback. Probe sockets close as their function returns, so the port is free but not
 * reserved.
 */
#include "support/free_port.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <stdexcept>
#include <utility>

namespace {

std::pair<int, int> ephemeralRange() {
  QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
  if (f.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    if (parts.size() == 2) return {parts[0].toInt(), parts[1].toInt()};
  }
  return {32768, 60999};
}

bool bindable(quint16 port) {
  QTcpServer v4;
  if (!v4.listen(QHostAddress::LocalHost, port)) return false;
  QTcpServer v6;
  // A machine without IPv6 on loopback has nothing there to collide with.
  return v6.listen(QHostAddress::LocalHostIPv6, port) || v6.serverError() != QAbstractSocket::AddressInUseError;
}

}  // namespace

quint16 freeLoopbackPort(quint16 other) {
  const auto [low, high] = ephemeralRange();
  int from = 20000;
  int to = low - 1;
  // With the range 32768 to 60999 the candidates are 20000 to 32767. If the range began at 16000,
  // to would be 15999, so the ports above the range are used instead.
  if (to - from < 1000) {
    from = high + 1;
    to = 65535;
  }
  for (int attempt = 0; attempt < 200 && to > from; ++attempt) {
    const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(from, to + 1));
    if (port != other && bindable(port)) return port;
  }
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free loopback port");
  return probe.serverPort();
}
