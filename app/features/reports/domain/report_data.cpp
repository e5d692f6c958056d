/*
 * Turns the backend's JSON into typed records and works out what the reports show from them. The
 * list functions unwrap a response into objects, the fromMap functions read these into records,
 * the filters narrow them by range and selection, and the rest makes totals, gaps and labels. A
 * selection is "all" or a device id, optionally followed by a colon and a socket id. Nothing is
 * kept between calls, but two of the filters return pointers into the list they were given.
 */
#include "features/reports/domain/report_data.h"

#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/json_read.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// The first of `keys` that is present and not null; undefined when none.
QJsonValue reportFirst(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  // The order of the keys is their precedence, and null counts as absent: with {"id": null, "Id":
  // "7"} the keys id, Id give "7".
  for (QStringView key : keys) {
    const QJsonValue v = map.value(key);
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

// A missing text becomes empty here. reportOptText keeps the difference, so that the labels can
// fall back to an id when there is no name.
QString reportText(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  return JsonRead::firstPresent(map, keys).value_or(QString());
}

std::optional<QString> reportOptText(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  return JsonRead::firstPresent(map, keys);
}

std::optional<LogTime> reportTime(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  const QJsonValue v = reportFirst(map, keys);
  // A time sent as a number or any other type counts as missing, just as an unreadable one may.
  if (!v.isString()) return std::nullopt;
  return LogTime::parse(v.toString());
}

bool reportIsTrue(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  const QJsonValue v = reportFirst(map, keys);
  // Just the JSON value true counts; the text "true" and the number 1 both read as false.
  return v.isBool() && v.toBool();
}

QList<QJsonObject> reportMaps(const QJsonArray& list) {
  QList<QJsonObject> out;
  out.reserve(list.size());
  // Entries that are not objects are skipped without an error, so the result can be shorter than
  // the array.
  for (const QJsonValue& v : list)
    if (v.isObject()) out.append(v.toObject());
  return out;
}

// Selections split the way the page's rules read them.
struct SelectionParts {
  // The defaults stand for "all", which is why reportSplit can return an empty initialiser for it.
  bool all = true;
  QStringList parts;
};
SelectionParts reportSplit(const QString& selection) {
  if (selection == QLatin1String("all")) return {};
  // Empty parts are kept: "d1" gives one part, "d1:s2" gives two, and "d1:" gives "d1" and an
  // empty one, which stands for the whole device.
  return {false, selection.split(QLatin1Char(':'))};
}

bool reportTimeWithin(const std::optional<LogTime>& t, qint64 from, qint64 to) {
  if (!t) return false;
  const qint64 ms = t->epochMs();
  // Both ends belong to the range. An event without a time is outside any range.
  return ms >= from && ms <= to;
}

// The result points into the list and is good as long as the list is not changed. Null means an
// unknown device, which reportSocket accepts, so the two lookups can be chained.
const ReportStrip* reportStrip(const QList<ReportStrip>& strips, const QString& deviceId) {
  for (const ReportStrip& s : strips)
    if (s.deviceId == deviceId) return &s;
  return nullptr;
}

const ReportSocket* reportSocket(const ReportStrip* strip, const QString& socketId) {
  if (!strip) return nullptr;
  for (const ReportSocket& s : strip->sockets)
    if (s.id == socketId) return &s;
  return nullptr;
}

}  // namespace

ReportSocket ReportSocket::fromMap(const QJsonObject& map) {
  return {reportText(map, {u"id", u"socketId", u"Id", u"SocketId"}),
          reportOptText(map, {u"name", u"Name", u"socketName", u"SocketName"})};
}

ReportStrip ReportStrip::fromMap(const QJsonObject& map) {
  ReportStrip strip;
  strip.deviceId = reportText(map, {u"deviceId", u"id", u"DeviceId", u"Id"});
  strip.deviceName = reportOptText(map, {u"deviceName", u"DeviceName"});
  const QJsonValue sockets = reportFirst(map, {u"sockets", u"Sockets"});
  // toArray() gives an empty array for anything that is no array, so a strip without a usable list
  // simply has no sockets.
  for (const QJsonObject& s : reportMaps(sockets.toArray())) strip.sockets.append(ReportSocket::fromMap(s));
  return strip;
}

SocketEvent SocketEvent::fromMap(const QJsonObject& map) {
  SocketEvent e;
  e.record = map;
  // An unreadable time does not drop the event here; it stays empty, and filterSocketLogs leaves
  // the event out later.
  e.time = reportTime(map, {u"createdDate", u"CreatedDate", u"timestamp", u"time"});
  e.on = reportIsTrue(map, {u"status", u"Status"});
  e.message = reportText(map, {u"message", u"Message"});
  e.deviceId = reportText(map, {u"deviceId", u"DeviceId"});
  e.socketId = reportText(map, {u"socketId", u"SocketId"});
  return e;
}

ConnectionEvent ConnectionEvent::fromMap(const QJsonObject& map) {
  ConnectionEvent e;
  e.record = map;
  e.time = reportTime(map, {u"createdDate", u"CreatedDate"});
  e.alive = reportIsTrue(map, {u"isAlive", u"IsAlive"});
  e.message = reportText(map, {u"message"});
  // The extension's id goes before a device id. filterHeartbeats compares this value with the
  // device part of the selection.
  e.stripId = reportText(map, {u"extensionId", u"ExtensionId", u"deviceId", u"DeviceId"});
  return e;
}

std::optional<EnergyLog> EnergyLog::fromMap(const QJsonObject& map) {
  EnergyLog log;
  log.deviceId = reportText(map, {u"deviceId", u"DeviceId"});
  log.socketId = reportText(map, {u"socketId", u"SocketId"});
  // Converted before the time is checked, so a usage text that is no number throws even for a log
  // that would be dropped for lack of a time.
  log.usage = ReportData::asDouble(reportFirst(map, {u"usage", u"Usage"}));
  const std::optional<LogTime> time = reportTime(map, {u"dateTime", u"DateTime"});
  // timeMs is a plain number with no way to say "unknown", so a log without a time is refused as a
  // whole.
  if (!time) return std::nullopt;
  log.timeMs = time->epochMs();
  return log;
}

ScheduleLog ScheduleLog::fromMap(const QJsonObject& map) {
  ScheduleLog log;
  log.id = reportText(map, {u"id", u"Id"});
  log.deviceId = reportText(map, {u"deviceId", u"DeviceId"});
  log.socketId = reportText(map, {u"socketId", u"SocketId"});
  log.scheduledFor = reportTime(map, {u"scheduledForUtc", u"ScheduledForUtc"});
  const QString action = reportOptText(map, {u"action", u"Action"}).value_or(QStringLiteral("on")).toLower();
  // Everything but "off" becomes "on", a missing action included: "OFF" gives "off", while
  // "toggle" gives "on".
  log.action = action == QLatin1String("off") ? QStringLiteral("off") : QStringLiteral("on");
  log.sentAt = reportTime(map, {u"sentAtUtc", u"SentAtUtc"});
  log.ackAt = reportTime(map, {u"ackAtUtc", u"AckAtUtc"});
  log.success = reportIsTrue(map, {u"success", u"Success"});
  log.notes = reportOptText(map, {u"notes", u"Notes"});
  return log;
}

namespace ReportData {

// A number is taken as it is and a text is trimmed and parsed, so " 1.5 " gives 1.5. Null, a
// boolean or an object gives no value. A text that does not parse, such as "abc" or "1,5", throws
// and so stops the reading of the log it belongs to.
std::optional<double> asDouble(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble();
  if (!value.isString()) return std::nullopt;
  bool ok = false;
  const double d = value.toString().trimmed().toDouble(&ok);
  if (!ok) throw ApiException(std::nullopt, QStringLiteral("Invalid usage value: ") + value.toString());
  return d;
}

QList<QJsonObject> socketLogList(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  const QJsonValue inner = reportFirst(*data, {u"data", u"Data"});
  if (inner.isObject()) {
    const QJsonValue nested = reportFirst(inner.toObject(), {u"Logs", u"logs", u"value"});
    // An empty inner list does not settle the matter, and the search goes on at the top level:
    // {"data": {"logs": []}, "value": [x]} gives x.
    if (nested.isArray() && !nested.toArray().isEmpty()) return reportMaps(nested.toArray());
  }
  const QJsonValue top = reportFirst(*data, {u"Logs", u"logs", u"value"});
  return top.isArray() ? reportMaps(top.toArray()) : QList<QJsonObject>{};
}

// A response without a list under "value" counts as no logs here, whereas rangeList treats it as
// an error.
QList<QJsonObject> connectionLogList(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  const QJsonValue list = data->value(QLatin1String("value"));
  return list.isArray() ? reportMaps(list.toArray()) : QList<QJsonObject>{};
}

QList<QJsonObject> rangeList(const std::optional<QJsonObject>& data) {
  // No data at all is an empty result and not a failure.
  if (!data) return {};
  const QJsonValue list = data->value(QLatin1String("value"));
  // A map without "value" is the data itself, which is no list.
  if (!list.isArray()) throw ApiException(std::nullopt, QStringLiteral("Unexpected response shape"));
  return reportMaps(list.toArray());
}

QString utcQueryTime(const LogTime& time) { return LogTimeText::utcIso(time); }

QList<std::pair<QString, QString>> rangeQuery(const QString& userId, const LogTime& from, const LogTime& to,
                                              const QString& selection) {
  QList<std::pair<QString, QString>> query = {{QStringLiteral("userId"), userId},
                                              {QStringLiteral("from"), utcQueryTime(from)},
                                              {QStringLiteral("to"), utcQueryTime(to)}};
  // Just the device is sent: "d1:s2" asks for deviceId d1, so the answer can hold the device's
  // other sockets too, and the filters below narrow it. For "all" the parameter is left out.
  const QString device = devicePart(selection);
  if (!device.isEmpty() && device != QLatin1String("all")) query.append({QStringLiteral("deviceId"), device});
  return query;
}

QString devicePart(const QString& selection) {
  const qsizetype colon = selection.indexOf(QLatin1Char(':'));
  // "d1:s2" and "d1:" both give "d1"; without a colon the selection comes back whole, so "all"
  // stays "all".
  return colon < 0 ? selection : selection.left(colon);
}

int currentPreset(const QDateTime& from, const QDateTime& to) {
  // Whole days, rounded towards zero: a range of 7 days and 23 hours counts as 7. Two days match
  // no preset and give 0, while anything shorter than two days gives 1.
  const qint64 days = (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 86400000;
  if (days <= 1) return 1;
  if (days == 7 || days == 30 || days == 90) return int(days);
  return 0;
}

std::pair<QDateTime, QDateTime> presetRange(int days, const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  // At most 90 days, which is 7776000 seconds, so asking for 120 gives 90. The step is in seconds
  // and not calendar days: a change to or from summer time shifts the start's clock time, but
  // currentPreset still finds the same number of days.
  const qint64 back = std::min<qint64>(qint64(days) * 86400, 7776000);
  return {local.addSecs(-back), local};
}

QDateTime pickedBound(const QDate& date, const QDateTime& old) {
  // The picked date gets the old bound's local hour and minute, and seconds are dropped: 14:35:50
  // becomes 14:35:00 on the new day.
  const QTime t = old.toLocalTime().time();
  return QDateTime(date, QTime(t.hour(), t.minute()), Qt::LocalTime);
}

// The result points into logs, so that list has to outlive it and stay unchanged.
QList<const SocketEvent*> filterSocketLogs(const QList<SocketEvent>& logs, qint64 from, qint64 to,
                                           const QString& selection) {
  const SelectionParts sel = reportSplit(selection);
  // The selection narrows the events just when it has exactly two parts: "d1:s2" keeps one socket
  // and "d1:" the whole device. Otherwise the range alone decides.
  const bool bySocket = !sel.all && sel.parts.size() == 2;
  QList<const SocketEvent*> out;
  for (const SocketEvent& e : logs) {
    if (!reportTimeWithin(e.time, from, to)) continue;
    if (bySocket) {
      if (e.deviceId != sel.parts[0]) continue;
      if (!sel.parts[1].isEmpty() && e.socketId != sel.parts[1]) continue;
    }
    out.append(&e);
  }
  // Newest first, with equal times left in the order received. Reading time without a check works
  // because reportTimeWithin has already dropped the events that have none.
  std::stable_sort(out.begin(), out.end(),
                   [](const SocketEvent* a, const SocketEvent* b) { return a->time->epochMs() > b->time->epochMs(); });
  return out;
}

QList<const ConnectionEvent*> filterHeartbeats(const QList<ConnectionEvent>& logs, qint64 from, qint64 to,
                                               const QString& selection) {
  const bool all = selection == QLatin1String("all");
  // A heartbeat belongs to a strip and not to a socket, so "d1:s2" keeps all of d1's heartbeats
  // within the range. Like filterSocketLogs, this returns pointers into logs.
  const QString device = devicePart(selection);
  QList<const ConnectionEvent*> out;
  for (const ConnectionEvent& e : logs) {
    if (!reportTimeWithin(e.time, from, to)) continue;
    if (!all && e.stripId != device) continue;
    out.append(&e);
  }
  std::stable_sort(out.begin(), out.end(), [](const ConnectionEvent* a, const ConnectionEvent* b) {
    return a->time->epochMs() > b->time->epochMs();
  });
  return out;
}

QList<EnergyLog> filterEnergyLogs(const QList<EnergyLog>& logs, const QString& selection) {
  if (selection == QLatin1String("all")) return logs;
  const QStringList parts = selection.split(QLatin1Char(':'));
  const QString device = parts.value(0);
  // value() gives an empty string for a part that is not there, so "d1" and "d1:" both mean the
  // whole device.
  const QString socket = parts.value(1);
  QList<EnergyLog> out;
  for (const EnergyLog& e : logs) {
    if (!device.isEmpty() && e.deviceId != device) continue;
    if (!socket.isEmpty() && e.socketId != socket) continue;
    out.append(e);
  }
  return out;
}

QList<BarItem> aggregateDaily(const QList<EnergyLog>& logs) {
  QMap<QDate, double> days;
  // The day is the local one: at two hours ahead of UTC, a log of 23:30 UTC counts for the next
  // day. A missing usage adds 0 but still gives its day a bar, while a day without logs gets none.
  for (const EnergyLog& e : logs)
    days[QDateTime::fromMSecsSinceEpoch(e.timeMs, Qt::UTC).toLocalTime().date()] += e.usage.value_or(0);
  QList<BarItem> out;
  out.reserve(days.size());
  // QMap runs through its keys in order, so the bars come oldest first. Noon keeps each date clear
  // of midnight, which some time zones skip when the clocks change.
  for (auto it = days.cbegin(); it != days.cend(); ++it)
    out.append({dateText(QDateTime(it.key(), QTime(12, 0), Qt::LocalTime)), it.value()});
  return out;
}

QList<PieSlice> bySocket(const QList<EnergyLog>& logs) {
  QList<PieSlice> out;
  // Maps a socket's key to its position in out. Positions hold while slices are just appended, so
  // the index is of no use after the sort. Example: logs of 2 for a:1, 5 for b:1 and 1 for a:1
  // build 3 and 5, and come out as b:1, a:1.
  QHash<QString, qsizetype> index;
  for (const EnergyLog& e : logs) {
    const QString key = e.deviceId + QLatin1Char(':') + e.socketId;
    const auto it = index.constFind(key);
    if (it == index.cend()) {
      index.insert(key, out.size());
      out.append({key, e.usage.value_or(0)});
    } else {
      out[*it].value += e.usage.value_or(0);
    }
  }
  // Equal totals keep the order in which their sockets first reported.
  std::stable_sort(out.begin(), out.end(), [](const PieSlice& a, const PieSlice& b) { return a.value > b.value; });
  return out;
}

std::pair<int, int> countOnOff(const QList<const SocketEvent*>& logs) {
  int on = 0;
  for (const SocketEvent* e : logs)
    if (e->on) ++on;
  // What is not on counts as off, including events whose status was missing or no boolean.
  return {on, int(logs.size()) - on};
}

// Finds the stretches in which neither a switch event nor an energy log was seen for longer than
// kGapMs. Example in units of kGapMs: a range of 0 to 10 with signs at 2, 2.5 and 6 gives the gaps
// 0 to 2, 2.5 to 6 and 6 to 10. A pause of exactly kGapMs is no gap.
QList<ReportGap> gapsUsingUsage(const QList<const SocketEvent*>& logs, const QList<EnergyLog>& energy, qint64 from,
                                qint64 to, const QString& selection) {
  const SelectionParts sel = reportSplit(selection);
  const QString device = sel.all ? QString() : sel.parts.value(0);
  const QString socket = (!sel.all && sel.parts.size() >= 2) ? sel.parts[1] : QString();
  const auto matches = [&](const QString& d, const QString& s) {
    return (device.isEmpty() || d == device) && (socket.isEmpty() || s == socket);
  };
  std::vector<qint64> times;
  times.reserve(size_t(logs.size() + energy.size()));
  for (const SocketEvent* e : logs) {
    if (!reportTimeWithin(e->time, from, to) || !matches(e->deviceId, e->socketId)) continue;
    times.push_back(e->time->epochMs());
  }
  for (const EnergyLog& e : energy)
    if (e.timeMs >= from && e.timeMs <= to && matches(e.deviceId, e.socketId)) times.push_back(e.timeMs);
  // Without any sign the whole range is one gap, however short. The return also keeps front() and
  // back() below from being called on an empty vector.
  if (times.empty()) return {{from, to}};
  // Events and energy logs were added one after the other, and the comparison of neighbours needs
  // them in one ascending order.
  std::sort(times.begin(), times.end());
  QList<ReportGap> gaps;
  if (times.front() - from > kGapMs) gaps.append({from, times.front()});
  for (size_t i = 1; i < times.size(); ++i)
    if (times[i] - times[i - 1] > kGapMs) gaps.append({times[i - 1], times[i]});
  if (to - times.back() > kGapMs) gaps.append({times.back(), to});
  return gaps;
}

// Expects the times in ascending order and looks just between them, not at the ends of a range, so
// fewer than two times give no gap.
QList<std::pair<double, double>> gapsRaw(const QList<double>& sortedTimes) {
  QList<std::pair<double, double>> gaps;
  for (qsizetype i = 1; i < sortedTimes.size(); ++i)
    if (sortedTimes[i] - sortedTimes[i - 1] > double(kGapMs)) gaps.append({sortedTimes[i - 1], sortedTimes[i]});
  return gaps;
}

// Names are used where known and ids otherwise: "d1:s2" reads "Lamp – Desk" when both names are
// there and "s2 – d1" when the strip is unknown. A key without a colon is returned as it is.
QString socketLabel(const QString& key, const QList<ReportStrip>& strips) {
  const QStringList parts = key.split(QLatin1Char(':'));
  if (parts.size() < 2) return key;
  const ReportStrip* strip = reportStrip(strips, parts[0]);
  const ReportSocket* socket = reportSocket(strip, parts[1]);
  const QString socketName = socket && socket->name ? *socket->name : parts[1];
  const QString stripName = strip && strip->deviceName ? *strip->deviceName : parts[0];
  return socketName + QStringLiteral(" \u2013 ") + stripName;
}

QString selectionLabel(const QString& selection, const QList<ReportStrip>& strips) {
  if (selection == QLatin1String("all")) return {};
  const QStringList parts = selection.split(QLatin1Char(':'));
  // Like "all", a selection that does not have two parts gets an empty label. The others begin
  // with the dash, so the label can follow straight on a heading.
  if (parts.size() != 2) return {};
  const ReportStrip* strip = reportStrip(strips, parts[0]);
  const ReportSocket* socket = reportSocket(strip, parts[1]);
  const QString socketName = socket && socket->name ? *socket->name : parts[1];
  const QString stripName = strip && strip->deviceName ? *strip->deviceName : parts[0];
  return QStringLiteral(" \u2014 ") + socketName + QStringLiteral(" \u2014 ") + stripName;
}

QList<SocketChoice> socketChoices(const QString& selection, const QList<ReportStrip>& strips, const QString& allLabel,
                                  const std::function<QString(const QString&)>& namedLabel,
                                  const QString& selectedLabel) {
  QList<SocketChoice> choices = {{QStringLiteral("all"), allLabel}};
  // Starts with "all", so that this selection counts as listed. A device and socket pair that
  // occurs twice is offered once, with the label of its first occurrence.
  QSet<QString> seen = {QStringLiteral("all")};
  for (const ReportStrip& strip : strips)
    for (const ReportSocket& socket : strip.sockets) {
      const QString value = strip.deviceId + QLatin1Char(':') + socket.id;
      if (seen.contains(value)) continue;
      seen.insert(value);
      choices.append({value, socket.name.value_or(socket.id) + QStringLiteral(" \u2014 ") +
                                 strip.deviceName.value_or(strip.deviceId)});
    }
  // The current selection gets an entry even when no strip lists it, placed right after "all". The
  // selection "d1:" is labelled through namedLabel with the strip's name or else its id; any
  // other, such as a socket that is no longer there, gets selectedLabel.
  if (!seen.contains(selection)) {
    QString label = selectedLabel;
    if (selection.endsWith(QLatin1Char(':'))) {
      const QString device = devicePart(selection);
      const ReportStrip* strip = reportStrip(strips, device);
      label = namedLabel(strip && strip->deviceName ? *strip->deviceName : device);
    }
    choices.insert(1, {selection, label});
  }
  return choices;
}

// Hands the time on as given, whereas shortTimeText brings it to local time first.
QString dateText(const QDateTime& time) { return LogTimeText::day(time); }

QString shortTimeText(const QDateTime& time) { return LogTimeText::brief(time.toLocalTime()); }

}  // namespace ReportData
