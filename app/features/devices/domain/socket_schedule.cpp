/*
 * Turns the stored forms of a socket's schedule into one plain shape, and that shape into screen
 * rows, an upsert body or clipboard text. The backend answer, the local copy and the clipboard
 * each have a reader that skips elements that are not objects, fills in missing fields and
 * rebuilds every slot from known keys. Week arrays are indexed Monday first, whatever order is
 * shown. Two slots count as the same switching when their time and action agree, which is how
 * flatSchedule() folds repeated slots into everyday rows.
 */
#include "features/devices/domain/socket_schedule.h"

#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace SocketSchedule {

namespace {

// The first of `keys` that the map holds with a value other than null.
QJsonValue firstOf(const QJsonObject& obj, std::initializer_list<const char*> keys) {
  // The order of the keys is their priority, and null counts as missing: with "time" null and
  // "start" "07:00", a search for "time" then "start" gives "07:00".
  for (const char* key : keys) {
    const QJsonValue v = obj.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

bool present(const QJsonObject& obj, std::initializer_list<const char*> keys) { return !firstOf(obj, keys).isUndefined(); }

// A fresh id that none of `records` carries under "id".
QString freshIdAmong(const Records& records) {
  return freshId([&records](const QString& id) {
    return std::any_of(records.begin(), records.end(), [&id](const OrderedJson& r) { return text(r, "id") == id; });
  });
}

// An id that came with the element is kept; only a missing or empty one is replaced. Callers pass
// the records read so far, so the new id differs from those.
QString idOrFresh(const QJsonValue& v, const Records& among) {
  const QString id = readText(v);
  return id.isEmpty() ? freshIdAmong(among) : id;
}

}  // namespace

std::string utf8(const QString& s) { return s.toStdString(); }

bool holdsId(const DaySlots& items, const QString& id) {
  return std::any_of(items.begin(), items.end(), [&id](const Held& h) { return text(h.record, "id") == id; });
}

// Finds a slot that does the same thing at the same time, whatever its id or enabled flag.
bool holdsKey(const DaySlots& items, const QString& key) {
  return std::any_of(items.begin(), items.end(), [&key](const Held& h) { return keyOf(h.record) == key; });
}

const QStringList& dayKeys() {
  static const QStringList keys = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return keys;
}

// Gives -1 for a word that is not one of the keys, so check it before using it as an index.
int dayIndex(const QString& day) { return int(dayKeys().indexOf(day)); }

// For showing only; the arrays keep their Monday-first positions.
QStringList dayKeysInWeekOrder() {
  QStringList out;
  // The keys run from Monday, as Qt's days do.
  for (Qt::DayOfWeek day : ClockText::week()) out << dayKeys().at(static_cast<int>(day) - 1);
  return out;
}

QString freshId(const std::function<bool(const QString&)>& taken) {
  for (;;) {
    // Twenty bits fill exactly five hex digits, and smaller values are padded with zeros: 0x2f
    // becomes "[#0002f]". The loop ends only when an id is free, so the test must not refuse them
    // all.
    const quint32 bits = QRandomGenerator::global()->generate() & 0xFFFFFu;
    const QString id = QStringLiteral("[#%1]").arg(bits, 5, 16, QLatin1Char('0'));
    if (!taken || !taken(id)) return id;
  }
}

QString readText(const QJsonValue& v) { return JsonRead::optString(v).value_or(QString()); }

// Everything but "off" means on, including missing text and unknown words; " OFF " still reads as
// off.
QString readAction(const QJsonValue& v) {
  return readText(v).trimmed().compare(u"off", Qt::CaseInsensitive) == 0 ? QStringLiteral("off") : QStringLiteral("on");
}

// The absent value applies to missing or null only. A value that is present but cannot be read as
// a flag gives false, even where absent is true.
bool readFlag(const QJsonValue& v, bool absent) {
  if (v.isUndefined() || v.isNull()) return absent;
  return JsonRead::optBoolean(v).value_or(false);
}

OrderedJson slot(const QString& id, const QString& time, const QString& action, bool enabled) {
  OrderedJson s = OrderedJson::object();
  s["id"] = utf8(id);
  s["time"] = utf8(time);
  s["action"] = utf8(action);
  s["enabled"] = enabled;
  return s;
}

QString text(const OrderedJson& record, const char* key) {
  // A record that is not an object, a missing key and a null all read as empty text, so the
  // comparisons and sorts need no checks of their own.
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  return OrderedJsonIo::toQString(*it);
}

bool flag(const OrderedJson& record, const char* key, bool absent) {
  if (!record.is_object()) return absent;
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return absent;
  return it->is_boolean() ? it->get<bool>() : readFlag(OrderedJsonIo::toQJson(*it), absent);
}

// Joins both parts into one comparable text, "08:00|on". flatSchedule() splits it again at the
// first bar, so the time must not contain one.
QString keyOf(const OrderedJson& s) { return text(s, "time") + u'|' + text(s, "action"); }

// Always gives a valid time: a part that is missing or not a number counts as 0, and the others
// are clamped. "7:5" gives 07:05, "25:70" gives 23:59 and "abc" gives 00:00; seconds are ignored.
QTime parseTimeOfDay(const QString& value) {
  const QStringList parts = value.split(u':');
  auto part = [&parts](int i) {
    bool ok = false;
    const int n = i < parts.size() ? parts.at(i).trimmed().toInt(&ok, 10) : 0;
    return ok ? n : 0;
  };
  return QTime(std::clamp(part(0), 0, 23), std::clamp(part(1), 0, 59));
}

QString timeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm")); }

// Times are compared as text, which follows the clock for the padded "HH:mm" that timeText()
// writes. Slots with equal times keep their order.
void sortByTime(DaySlots& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const Held& a, const Held& b) { return text(a.record, "time") < text(b.record, "time"); });
}

void sortByTime(Records& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const OrderedJson& a, const OrderedJson& b) { return text(a, "time") < text(b, "time"); });
}

Records readBackendDay(const QJsonValue& v) {
  Records out;
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    const QString id = idOrFresh(firstOf(o, {"id", "Id"}), out);
    // The older start and end keys come last, so they count only when no time is given. A slot
    // with just "End": "18:00" becomes an off at 18:00, because the missing action is then taken
    // from the key.
    const QString time = readText(firstOf(o, {"time", "Time", "start", "Start", "end", "End"}));
    const QString actionText = readText(firstOf(o, {"action", "Action"}));
    const QString action = actionText.isEmpty()
                               ? (present(o, {"end", "End"}) ? QStringLiteral("off") : QStringLiteral("on"))
                               : readAction(actionText);
    out.append(slot(id, time, action, readFlag(firstOf(o, {"enabled", "Enabled"}), true)));
  }
  return out;
}

Records readLocalDay(const QJsonValue& v) {
  Records out;
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    const QString id = idOrFresh(o.value(u"id"), out);
    // The action is settled first because it decides which older key holds the time. Without
    // "time", an off slot reads "end" or takes 18:00, and an on slot reads "start" or takes 08:00.
    const QString action = readAction(o.value(u"action"));
    QString time;
    if (present(o, {"time"})) {
      time = readText(o.value(u"time"));
    } else if (action == u"off") {
      time = present(o, {"end"}) ? readText(o.value(u"end")) : QStringLiteral("18:00");
    } else {
      time = present(o, {"start"}) ? readText(o.value(u"start")) : QStringLiteral("08:00");
    }
    out.append(slot(id, time, action, readFlag(o.value(u"enabled"), true)));
  }
  return out;
}

Records parseOneTime(const QJsonValue& v) {
  Records out;
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    const QString at = readText(firstOf(o, {"atUtc", "AtUtc", "dateTime", "DateTime"}));
    // Without an instant there is nothing to fire, so the entry is dropped, whereas a weekly slot
    // without a time is kept.
    if (at.isEmpty()) continue;
    const QString id = idOrFresh(firstOf(o, {"id", "Id"}), out);
    OrderedJson entry = OrderedJson::object();
    entry["id"] = utf8(id);
    entry["atUtc"] = utf8(at);
    entry["action"] = utf8(readAction(firstOf(o, {"action", "Action"})));
    entry["enabled"] = readFlag(firstOf(o, {"enabled", "Enabled"}), true);
    out.append(entry);
  }
  // Text order is time order as long as the instants share one UTC format, as those from
  // oneTimeInstant() do.
  std::stable_sort(out.begin(), out.end(),
                   [](const OrderedJson& a, const OrderedJson& b) { return text(a, "atUtc") < text(b, "atUtc"); });
  return out;
}

std::optional<Plan> readBackend(const QJsonObject& data) {
  // An empty answer means no plan. One that has other keys but no schedule still gives a plan,
  // with empty days that are all enabled.
  if (data.isEmpty()) return std::nullopt;
  Plan plan;
  const QJsonObject week = JsonRead::field(data, u"schedule").toObject();
  const QJsonObject days = JsonRead::field(data, u"dayEnabled").toObject();
  for (int i = 0; i < kDayCount; ++i) {
    plan.week[size_t(i)] = readBackendDay(week.value(dayKeys().at(i)));
    sortByTime(plan.week[size_t(i)]);
    plan.dayEnabled[size_t(i)] = readFlag(days.value(dayKeys().at(i)), true);
  }
  plan.enabled = readFlag(JsonRead::field(data, u"enabled"), true);
  plan.oneTime = parseOneTime(JsonRead::field(data, u"oneTime"));
  return plan;
}

std::optional<Plan> readLocalCopy(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  // Without a "schedule" key the root itself is the week, as in {"Mon": [...]}; the days' flags
  // then read as enabled unless "dayEnabled" stands beside them.
  const QJsonValue weekValue = root.contains(u"schedule") ? root.value(u"schedule") : QJsonValue(root);
  if (!weekValue.isObject()) return std::nullopt;
  const QJsonObject week = weekValue.toObject();
  const QJsonObject days = root.value(u"dayEnabled").toObject();
  Plan plan;
  for (int i = 0; i < kDayCount; ++i) {
    plan.week[size_t(i)] = readLocalDay(week.value(dayKeys().at(i)));
    sortByTime(plan.week[size_t(i)]);
    plan.dayEnabled[size_t(i)] = readFlag(days.value(dayKeys().at(i)), true);
  }
  plan.oneTime = parseOneTime(root.contains(u"oneTime") ? root.value(u"oneTime") : root.value(u"OneTime"));
  return plan;
}

QStringList commonKeys(const WeekSlots& week) {
  QSet<QString> common;
  for (int i = 0; i < kDayCount; ++i) {
    QSet<QString> keys;
    for (const Held& h : week[size_t(i)]) keys.insert(keyOf(h.record));
    // Monday seeds the set, since intersecting with an empty start would leave nothing. One day
    // without slots therefore empties the result. Enabled flags play no part, and the order of the
    // keys is not fixed.
    common = i == 0 ? keys : common.intersect(keys);
  }
  return QStringList(common.begin(), common.end());
}

QList<FlatRow> flatSchedule(const WeekSlots& week) {
  const QStringList common = commonKeys(week);
  QList<FlatRow> everydayRows;
  for (const QString& key : common) {
    const qsizetype bar = key.indexOf(u'|');
    const QString time = bar < 0 ? key : key.left(bar);
    const QString action = bar < 0 ? QStringLiteral("on") : key.mid(bar + 1);
    // An everyday row stands for a slot on each of the seven days, so it has a made-up id such as
    // "everyday-08:00|on", row 0 and enabled set, whatever the flags of the slots behind it.
    everydayRows.append({everyday(), slot(QStringLiteral("everyday-") + key, time, action, true), 0});
  }
  // The keys come from a set in no fixed order, so sorting keeps the rows from jumping between
  // calls. At equal times "off" comes before "on".
  std::stable_sort(everydayRows.begin(), everydayRows.end(), [](const FlatRow& a, const FlatRow& b) {
    return std::pair(text(a.slot, "time"), text(a.slot, "action")) < std::pair(text(b.slot, "time"), text(b.slot, "action"));
  });
  QList<FlatRow> dayRows;
  // The rest keep their own record and row, which lead back to the one slot they show. If 08:00|on
  // is held on all days and 09:00|off on Tuesday alone, the result is one everyday row and one
  // Tuesday row.
  for (int i = 0; i < kDayCount; ++i)
    for (const Held& h : week[size_t(i)])
      if (!common.contains(keyOf(h.record))) dayRows.append({dayKeys().at(i), h.record, h.row});
  const QStringList order = dayKeysInWeekOrder();
  std::stable_sort(dayRows.begin(), dayRows.end(), [&order](const FlatRow& a, const FlatRow& b) {
    if (a.day != b.day) return order.indexOf(a.day) < order.indexOf(b.day);
    return text(a.slot, "time") < text(b.slot, "time");
  });
  return everydayRows + dayRows;
}

OrderedJson upsertBody(const QString& deviceId, const QString& socketId, bool enabled, const DayFlags& dayEnabled,
                       const WeekSlots& week, const DaySlots& oneTime, const QString& timezone) {
  OrderedJson body = OrderedJson::object();
  body["deviceId"] = utf8(deviceId);
  body["socketId"] = utf8(socketId);
  body["enabled"] = enabled;
  OrderedJson days = OrderedJson::object();
  OrderedJson schedule = OrderedJson::object();
  // Each day is written even when it has no slots, as an empty array. Slots are rebuilt through
  // slot(), so other keys in a held record do not go out.
  for (int i = 0; i < kDayCount; ++i) {
    const std::string day = utf8(dayKeys().at(i));
    days[day] = dayEnabled[size_t(i)];
    OrderedJson items = OrderedJson::array();
    for (const Held& h : week[size_t(i)])
      items.push_back(slot(text(h.record, "id"), text(h.record, "time"), text(h.record, "action") == u"off" ? QStringLiteral("off") : QStringLiteral("on"),
                           flag(h.record, "enabled")));
    schedule[day] = std::move(items);
  }
  body["dayEnabled"] = std::move(days);
  body["schedule"] = std::move(schedule);
  OrderedJson once = OrderedJson::array();
  for (const Held& h : oneTime) {
    // One-time entries go out without their id, unlike the weekly slots; parseOneTime() draws a
    // new one when an entry comes back without it.
    OrderedJson entry = OrderedJson::object();
    entry["atUtc"] = utf8(text(h.record, "atUtc"));
    entry["action"] = text(h.record, "action") == u"off" ? "off" : "on";
    entry["enabled"] = flag(h.record, "enabled");
    once.push_back(std::move(entry));
  }
  body["oneTime"] = std::move(once);
  body["timezone"] = utf8(timezone);
  return body;
}

QString oneTimeInstant(const QDateTime& local) {
  // Seconds are written as zeros rather than taken from the clock: 10:30:45 at two hours ahead of
  // UTC gives "08:30:00.000Z" behind its date.
  return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:00.000Z"));
}

QString formatOneTime(const QString& instant) {
  const QDateTime at = QDateTime::fromString(instant, Qt::ISODateWithMs);
  // Text that is not an ISO instant is shown as it is rather than as a blank.
  if (!at.isValid()) return instant;
  return ClockText::monthDayTime(at, true);
}

QString clipboardText(const QString& day, const DaySlots& items) {
  OrderedJson list = OrderedJson::array();
  // Records are copied whole, ids included; readClipboard() drops those ids.
  for (const Held& h : items) list.push_back(h.record);
  OrderedJson clip = OrderedJson::object();
  clip["from"] = utf8(day);
  clip["slots"] = std::move(list);
  return QString::fromUtf8(OrderedJsonIo::toBytes(clip));
}

std::optional<Records> readClipboard(const QString& value) {
  const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  const QJsonValue list = doc.object().value(u"slots");
  // A missing "slots" passes and gives an empty list, while one of another type means the text is
  // not a copied day.
  if (!list.isUndefined() && !list.isArray()) return std::nullopt;
  Records out;
  for (const QJsonValue& e : list.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    // Pasted slots get new ids, distinct among themselves, instead of repeating those of the slots
    // they were copied from. They are not compared with the day they go into; holdsId() and
    // holdsKey() can test that.
    const QString id = freshIdAmong(out);
    out.append(slot(id, readText(o.value(u"time")), readAction(o.value(u"action")), readFlag(o.value(u"enabled"), true)));
  }
  return out;
}

}  // namespace SocketSchedule
