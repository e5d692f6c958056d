#pragma once

// The reports page's data: the records read from the four log sources and
// the device list, and the pure rules over them (filters, daily totals,
// shares per socket, the on/off count, the silent stretches and the labels).
// Times are compared as whole milliseconds since the epoch; a range includes
// both of its ends.

#include "core/shared/utils/log_time.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

struct ReportSocket {
  QString id;
  std::optional<QString> name;
  static ReportSocket fromMap(const QJsonObject& map);
};

// One power strip of the device list.
struct ReportStrip {
  QString deviceId;
  std::optional<QString> deviceName;
  QList<ReportSocket> sockets;
  static ReportStrip fromMap(const QJsonObject& map);
};

// One on/off event of a socket, read once when it arrives.
struct SocketEvent {
  QJsonObject record;  // as received
  std::optional<LogTime> time;
  bool on = false;
  QString message;
  QString deviceId;
  QString socketId;
  static SocketEvent fromMap(const QJsonObject& map);
};

// One entry of the power strips' connection log.
struct ConnectionEvent {
  QJsonObject record;
  std::optional<LogTime> time;
  bool alive = false;
  QString message;
  QString stripId;
  static ConnectionEvent fromMap(const QJsonObject& map);
};

// One energy reading. A reading without a readable time is not kept at all,
// so it can neither draw at a made-up moment nor count as a sign of life.
struct EnergyLog {
  QString deviceId;
  QString socketId;
  std::optional<double> usage;
  qint64 timeMs = 0;
  static std::optional<EnergyLog> fromMap(const QJsonObject& map);
  bool operator==(const EnergyLog&) const = default;
};

// One run of a socket schedule.
struct ScheduleLog {
  QString id;
  QString deviceId;
  QString socketId;
  std::optional<LogTime> scheduledFor;  // none: shown as an empty time
  QString action;                        // "on" or "off"
  std::optional<LogTime> sentAt;
  std::optional<LogTime> ackAt;
  bool success = false;
  std::optional<QString> notes;
  static ScheduleLog fromMap(const QJsonObject& map);
};

struct BarItem {
  QString label;
  double value = 0;
  bool operator==(const BarItem&) const = default;
};

struct PieSlice {
  QString key;  // "<device>:<socket>", or othersKey
  double value = 0;
  bool operator==(const PieSlice&) const = default;
  static inline const QString othersKey = QStringLiteral("__others__");
};

struct SocketChoice {
  QString value;
  QString label;
  bool operator==(const SocketChoice&) const = default;
};

// A gap of silence, in epoch milliseconds.
using ReportGap = std::pair<qint64, qint64>;

namespace ReportData {

inline constexpr qint64 kGapMs = 600000;  // longer than this is a gap

// A number as a double; a text parsed as a decimal number, and one that is
// no number throws ApiException (its text form is what the page shows); anything else gives none.
std::optional<double> asDouble(const QJsonValue& value);

// The socket log's list out of the answer's data (see the loader).
QList<QJsonObject> socketLogList(const std::optional<QJsonObject>& data);
// The connection log's list: `value` of the data, else nothing.
QList<QJsonObject> connectionLogList(const std::optional<QJsonObject>& data);
// The energy and schedule lists: `value`, else the data itself; no data is
// an empty list and anything that is not a list throws ApiException.
QList<QJsonObject> rangeList(const std::optional<QJsonObject>& data);

// "2026-05-01T06:30:00.000Z" (six fraction digits when the time carries them).
QString utcQueryTime(const LogTime& time);
// The query of the energy and schedule requests.
QList<std::pair<QString, QString>> rangeQuery(const QString& userId, const LogTime& from, const LogTime& to,
                                              const QString& selection);

// The text before the first ":" (the whole text without one).
QString devicePart(const QString& selection);

// Which preset the range counts as: 1, 7, 30, 90 days or none (0).
int currentPreset(const QDateTime& from, const QDateTime& to);
// The range of a preset ending at `now`.
std::pair<QDateTime, QDateTime> presetRange(int days, const QDateTime& now);
// A picked date with the old bound's hour and minute.
QDateTime pickedBound(const QDate& date, const QDateTime& old);

QList<const SocketEvent*> filterSocketLogs(const QList<SocketEvent>& logs, qint64 from, qint64 to,
                                           const QString& selection);
QList<const ConnectionEvent*> filterHeartbeats(const QList<ConnectionEvent>& logs, qint64 from, qint64 to,
                                               const QString& selection);
QList<EnergyLog> filterEnergyLogs(const QList<EnergyLog>& logs, const QString& selection);

QList<BarItem> aggregateDaily(const QList<EnergyLog>& logs);
QList<PieSlice> bySocket(const QList<EnergyLog>& logs);
std::pair<int, int> countOnOff(const QList<const SocketEvent*>& logs);

// The stretches longer than ten minutes in [from, to] without a sign of life
// of the selected sockets: an on/off event or an energy reading.
QList<ReportGap> gapsUsingUsage(const QList<const SocketEvent*>& logs, const QList<EnergyLog>& energy, qint64 from,
                                qint64 to, const QString& selection);
// Neighbouring times (sorted) more than ten minutes apart; the edges do not count.
QList<std::pair<double, double>> gapsRaw(const QList<double>& sortedTimes);

// "<socket> – <strip>" (EN DASH) for a "<device>:<socket>" key.
QString socketLabel(const QString& key, const QList<ReportStrip>& strips);
// " — <socket> — <strip>" (EM DASH), empty for "all".
QString selectionLabel(const QString& selection, const QList<ReportStrip>& strips);
// The drop-down's choices. `allLabel`, `namedLabel(name)` and `selectedLabel`
// are the texts of "all", of a whole strip and of an unknown socket.
QList<SocketChoice> socketChoices(const QString& selection, const QList<ReportStrip>& strips, const QString& allLabel,
                                  const std::function<QString(const QString&)>& namedLabel,
                                  const QString& selectedLabel);

// "2025-03-01", the local day.
QString dateText(const QDateTime& time);
// "03-01 14:05" of a local time.
QString shortTimeText(const QDateTime& time);

}  // namespace ReportData
