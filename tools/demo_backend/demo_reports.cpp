// The reports page's demo week and the office strip on loopback.

#include "demo_reports.h"

#include "demo_energy.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <QtMath>

#include <cmath>
#include <cstdio>

namespace {

// The log, usage and run rows carry this id and the strip's address is set under it, so the value
// has to stay the same in all of them for the rows to belong to the device.
const QString kStrip = QStringLiteral("demo-strip-office");

FakeReply reportsDemoOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Converted to UTC before formatting, so the text ends in Z; reportsDemoQueryTime parses the same
// format.
QString reportsDemoIso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// The week ends at the demo's start, on a whole minute.
QDateTime reportsDemoNow() {
  // A static local is set on the first call and kept. Usage and runs are computed per request, so
  // without it their sample times and the silences would drift from the logs built at
  // registration.
  static const QDateTime now = [] {
    QDateTime t = QDateTime::currentDateTimeUtc();
    // Rebuilding the time from hour and minute drops seconds and milliseconds: 14:23:47.512
    // becomes 14:23:00.000.
    t.setTime(QTime(t.time().hour(), t.time().minute()));
    return t;
  }();
  return now;
}

// The two stretches in which the strip said nothing.
QList<std::pair<QDateTime, QDateTime>> reportsDemoSilences() {
  const QDateTime now = reportsDemoNow();
  // The first silence lasts three hours, the second two and a half, from one hour before the
  // two-day mark to 90 minutes after it.
  return {{now.addDays(-5).addSecs(2 * 3600), now.addDays(-5).addSecs(5 * 3600)},
          {now.addDays(-2).addSecs(-3600), now.addDays(-2).addSecs(90 * 60)}};
}

// Both bounds are exclusive, so a sample exactly at the start or end of a silence is kept.
bool reportsDemoSilent(const QDateTime& t) {
  for (const auto& [from, to] : reportsDemoSilences())
    if (t > from && t < to) return true;
  return false;
}

// Gives the parameter in UTC, or the fallback when it is absent or doesn't parse. Full decoding
// turns percent-encoded colons back before parsing.
QDateTime reportsDemoQueryTime(const RecordedRequest& r, const char* key, const QDateTime& fallback) {
  const QDateTime t = QDateTime::fromString(r.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded), Qt::ISODateWithMs);
  return t.isValid() ? t.toUTC() : fallback;
}

const char* const kSocketNames[] = {"Monitor", "Desk lamp", "Heater"};
// Peak watts, in the same order as kSocketNames: index 0 is socketId "1" in both arrays.
const double kSocketWatts[] = {35, 8, 140};

QJsonArray reportsDemoSocketLog() {
  QJsonArray rows;
  const QDateTime now = reportsDemoNow();
  int n = 0;
  // The step counter also advances over silent steps, so socket and status depend on the position
  // in the week and not on how many rows were written.
  for (QDateTime t = now.addDays(-7); t <= now; t = t.addSecs(7 * 60), ++n) {
    if (reportsDemoSilent(t)) continue;
    // Steps 0, 1, 2 switch sockets 1, 2, 3 on, steps 3, 4, 5 switch them off, and so on, so each
    // socket alternates between on and off.
    const int socket = n % 3 + 1;
    const bool on = (n / 3) % 2 == 0;
    QJsonObject row{{"createdDate", reportsDemoIso(t)},
                    {"status", on},
                    {"deviceId", kStrip},
                    {"socketId", QString::number(socket)}};
    if (n % 11 == 0) row.insert("message", on ? "Switched on by schedule" : "Switched off from the app");
    rows.prepend(row);  // newest first, as the server sends them
  }
  return rows;
}

QJsonArray reportsDemoConnections() {
  QJsonArray rows;
  const QDateTime now = reportsDemoNow();
  // One alive row every six hours. The step exactly two days back falls inside the second silence
  // and is left out.
  for (QDateTime t = now.addDays(-7); t <= now; t = t.addSecs(6 * 3600))
    if (!reportsDemoSilent(t)) rows.append(QJsonObject{{"createdDate", reportsDemoIso(t)}, {"isAlive", true}, {"extensionId", kStrip}});
  // Each silence adds a lost row at its start and a back-online row at its end. They follow the
  // regular rows, so the array is not in time order.
  for (const auto& [from, to] : reportsDemoSilences()) {
    rows.append(QJsonObject{{"createdDate", reportsDemoIso(from)}, {"isAlive", false}, {"extensionId", kStrip}});
    rows.append(QJsonObject{{"createdDate", reportsDemoIso(to)},
                            {"isAlive", true},
                            {"message", "Back online"},
                            {"extensionId", kStrip}});
  }
  return rows;
}

QJsonArray reportsDemoUsage(const QDateTime& from, const QDateTime& to, const QString& deviceId) {
  QJsonArray rows;
  // An empty device id means no filter; an id other than the strip's gets an empty list.
  if (!deviceId.isEmpty() && deviceId != kStrip) return rows;
  const QDateTime now = reportsDemoNow();
  // The grid starts at the week's start and not at the window's, so overlapping windows return the
  // same samples. Both window ends are inclusive.
  for (QDateTime t = now.addDays(-7); t <= now; t = t.addSecs(15 * 60)) {
    if (t < from || t > to || reportsDemoSilent(t)) continue;
    // The load curve follows the local clock, with 14:45 as 14.75, while the row's timestamp stays
    // in UTC.
    const double hour = t.toLocalTime().time().hour() + t.toLocalTime().time().minute() / 60.0;
    for (int s = 0; s < 3; ++s) {
      // Runs from 0 to 1 over a day, each socket peaking three hours before the previous one:
      // 14:00, 11:00 and 8:00. At 14:00 socket 1 draws its full 35 W, which gives a usage of 35 *
      // 0.25 = 8.75.
      const double daily = 0.5 + 0.5 * std::sin((hour - 8 + 3 * s) / 24.0 * 2 * M_PI);
      const double watts = kSocketWatts[s] * daily;
      rows.append(QJsonObject{{"dateTime", reportsDemoIso(t)},
                              {"usage", std::round(watts * 0.25 * 100) / 100},  // Wh in the quarter hour
                              {"power", std::round(watts * 10) / 10},
                              {"deviceId", kStrip},
                              {"socketId", QString::number(s + 1)}});
    }
  }
  return rows;
}

QJsonArray reportsDemoScheduleRuns(const QDateTime& from, const QDateTime& to) {
  QJsonArray rows;
  const QDateTime now = reportsDemoNow();
  for (int i = 0; i < 40; ++i) {
    // Runs lie four hours apart, newest first: run-1 is 30 minutes before the demo's now, run-40
    // is 156.5 hours before it.
    const QDateTime at = now.addSecs(-qint64(i) * 4 * 3600 - 1800);
    if (at < from || at > to) continue;
    // Fails i = 3, 10, 17, 24, 31 and 38, six of the forty.
    const bool ok = i % 7 != 3;
    QJsonObject row{{"id", QStringLiteral("run-%1").arg(i + 1)},
                    {"deviceId", kStrip},
                    {"socketId", QString::number(i % 3 + 1)},
                    {"scheduledForUtc", reportsDemoIso(at)},
                    {"action", i % 2 == 0 ? "on" : "off"},
                    {"sentAtUtc", reportsDemoIso(at.addSecs(1))},
                    {"success", ok}};
    // The answer comes 0 to 2.1 seconds after sending: i = 7 gives 1000 + 700 * 3 = 3100 ms after
    // the scheduled time, and sending took place at 1000 ms. A failed run has a note in its place.
    if (ok) row.insert("ackAtUtc", reportsDemoIso(at.addMSecs(1000 + 700 * (i % 4))));
    if (!ok) row.insert("notes", "The strip did not answer");
    rows.append(row);
  }
  return rows;
}

// The office strip as it answers on the LAN: its three sockets, switchable.
class DemoLanStrip final : public QObject {
public:
  // Starts with socket 1 on and the others off. Listening on port 0 lets the system pick a free
  // port, which port() then reports.
  DemoLanStrip() {
    for (int i = 0; i < 3; ++i) m_on[i] = i == 0;
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so the queue is drained until it
      // returns null.
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    if (!m_server.listen(QHostAddress::LocalHost, 0)) std::fprintf(stderr, "demo strip: cannot listen\n");
  }
  quint16 port() const { return m_server.serverPort(); }

private:
  // Runs whenever bytes arrive, so a request may take several calls; it returns early until the
  // headers and the whole body are buffered.
  void read(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> head = buffer.left(end).split('\n');
    // Stays 0 without a Content-Length header, so a GET is complete at its blank line. The header
    // name with its colon is 15 characters long.
    qsizetype length = 0;
    for (const QByteArray& line : head)
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    // The 4 is the blank line's \r\n\r\n: with headers ending at 80 and a body of 30, nothing is
    // answered below 114 bytes.
    if (buffer.size() < end + 4 + length) return;
    const QByteArray body = buffer.mid(end + 4, length);
    const QList<QByteArray> request = head.value(0).trimmed().split(' ');
    // Ends the life of the buffer reference; body and request are copies taken before this and
    // stay valid.
    m_buffers.remove(socket);
    QByteArray answer = "[]";
    int status = 200;
    if (request.value(0) == "GET" && request.value(1) == "/socket") {
      QJsonArray sockets;
      for (int i = 0; i < 3; ++i)
        sockets.append(QJsonObject{{"socketId", QString::number(i + 1)},
                                   {"socketName", QStringLiteral("Socket %1").arg(i + 1)},
                                   {"name", QLatin1String(kSocketNames[i])},
                                   {"status", m_on[i]},
                                   {"pin", 12 + i}});
      answer = QJsonDocument(sockets).toJson(QJsonDocument::Compact);
    } else if (request.value(0) == "POST" && request.value(1) == "/status") {
      const QJsonObject command = QJsonDocument::fromJson(body).object();
      // Socket ids arrive as strings "1" to "3". A missing, non-string or non-numeric id converts
      // to 0, becomes index -1 and is answered with 400.
      const int index = command.value("socketId").toString().toInt() - 1;
      if (index >= 0 && index < 3) {
        m_on[index] = command.value("status").toBool();
        answer = R"({"ok":true})";
      } else {
        status = 400;
        answer = R"({"ok":false})";
      }
    } else {
      status = 404;
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                  "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    // Sends what is still queued before closing, so each connection serves one request; the
    // disconnected signal then deletes the socket.
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  QHash<QTcpSocket*, QByteArray> m_buffers;
  bool m_on[3] = {};
};

}  // namespace

// The two logs are built once here, while usage and schedule runs are computed per request. The
// returned object owns the strip's listener, so the caller must keep it for as long as the strip
// should answer.
std::unique_ptr<QObject> addReportsDemo(FakeBackend& backend, DemoDevices& devices) {
  backend.on("GET", "/Socket/getLogs", reportsDemoOk(QJsonObject{{"logs", reportsDemoSocketLog()}}));
  backend.on("GET", "/ExtensionLogs/get", reportsDemoOk(QJsonObject{{"value", reportsDemoConnections()}}));
  backend.on("GET", "/EnergyUsage/get", [](const RecordedRequest& r) {
    // Read before "from", which falls back to one day before it; with neither given the window is
    // the last 24 hours.
    const QDateTime to = reportsDemoQueryTime(r, "to", QDateTime::currentDateTimeUtc());
    const QDateTime from = reportsDemoQueryTime(r, "from", to.addDays(-1));
    QJsonArray rows = reportsDemoUsage(from, to, r.query.queryItemValue("deviceId", QUrl::FullyDecoded));
    // The energy page's readings of every strip, for the short windows it asks.
    if (from.secsTo(to) <= 2 * 86400)
      for (const QJsonValue& v : demoEnergyPowerRows(from, to)) rows.append(v);
    return reportsDemoOk(QJsonObject{{"value", rows}});
  });
  backend.on("GET", "/ScheduleRunLog/get", [](const RecordedRequest& r) {
    const QDateTime to = reportsDemoQueryTime(r, "to", QDateTime::currentDateTimeUtc());
    const QDateTime from = reportsDemoQueryTime(r, "from", to.addDays(-1));
    return reportsDemoOk(QJsonObject{{"value", reportsDemoScheduleRuns(from, to)}});
  });
  auto strip = std::make_unique<DemoLanStrip>();
  // The constructor has already started listening, so the port is known here.
  devices.setLocalIP(kStrip, QStringLiteral("127.0.0.1:%1").arg(strip->port()));
  return strip;
}
