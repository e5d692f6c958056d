#pragma once

// A call_peer_node --calls process seen from a test: the call's phase and
// status as they change, commands, and what it measured of the far side.

#include "call_peer_process.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <functional>

class CallNode {
public:
  using Launch = std::function<QStringList(const QString& program, const QStringList& args)>;
  CallNode(const QString& user, const QString& token, const QString& mic, const QString& camera,
           const QStringList& extra = {}, const Launch& launch = {})
      : m_process(QStringList{QStringLiteral("--calls"), QStringLiteral("--hub-user"), user, QStringLiteral("--token"),
                              token, QStringLiteral("--mic"), mic, QStringLiteral("--camera"), camera} +
                      extra,
                  QProcessEnvironment::systemEnvironment(), launch) {}

  CallPeerProcess& process() { return m_process; }
  const CallPeerProcess& process() const { return m_process; }
  void send(const QJsonObject& command) { m_process.send(command); }
  void killHard() { m_process.killHard(); }

  // The last state it printed.
  QJsonObject call() const {
    const auto calls = m_process.events(QStringLiteral("call"));
    return calls.isEmpty() ? QJsonObject() : calls.last();
  }
  QString phase() const { return call().value(QStringLiteral("phase")).toString(); }
  QString status() const { return call().value(QStringLiteral("status")).toString(); }
  // Every status it showed, in order, each once in a row.
  QStringList statuses() const {
    QStringList out;
    for (const QJsonObject& e : m_process.events(QStringLiteral("call"))) {
      const QString s = e.value(QStringLiteral("status")).toString();
      if (out.isEmpty() || out.last() != s) out << s;
    }
    return out;
  }
  bool waitCall(const std::function<bool(const QJsonObject&)>& done, int ms = 15000) const {
    return QTest::qWaitFor([&] { return done(call()); }, ms);
  }
  bool waitPhase(const QString& phase, int ms = 15000) const {
    return waitCall([&](const QJsonObject& c) { return c.value(QStringLiteral("phase")).toString() == phase; }, ms);
  }
  bool waitStatus(const QString& status, int ms = 15000) const {
    return QTest::qWaitFor([&] { return statuses().contains(status); }, ms);
  }
  bool waitEvent(const QString& name, int count = 1, int ms = 15000) const {
    return QTest::qWaitFor([&] { return m_process.events(name).size() >= count; }, ms);
  }
  QJsonObject lastStats() const { return m_process.lastStats(); }
  // The peers its LAN session last saw.
  QStringList lanPeers() const {
    const auto peers = m_process.events(QStringLiteral("peers"));
    QStringList out;
    if (!peers.isEmpty())
      for (const QJsonValue& p : peers.last().value(QStringLiteral("peers")).toArray()) out << p.toString();
    return out;
  }
  // The candidates it gathered.
  QStringList candidates() const {
    QStringList out;
    for (const QJsonObject& e : m_process.events(QStringLiteral("candidate")))
      out << e.value(QStringLiteral("candidate")).toString();
    return out;
  }

  // What it received of the far side per second over the next `seconds`.
  Heard listen(int seconds = 2) const {
    const qsizetype from = m_process.events(QStringLiteral("stats")).size();
    const QJsonObject start = lastStats();
    (void)QTest::qWaitFor([&] { return m_process.events(QStringLiteral("stats")).size() >= from + seconds; },
                          (seconds + 3) * 1000);
    return heardBetween(start, lastStats());
  }
  // How far a colour it saw is from `rgb` (VP8 shifts a plain colour a little).
  static int colourDistance(const QString& seen, QRgb rgb) {
    const QRgb s = seen.toUInt(nullptr, 16);
    return std::abs(qRed(s) - qRed(rgb)) + std::abs(qGreen(s) - qGreen(rgb)) + std::abs(qBlue(s) - qBlue(rgb));
  }

private:
  CallPeerProcess m_process;
};
