#pragma once

// A power-strip socket's weekly plan as the backend keeps it: slots of
// {"id", "time", "action", "enabled"} per day key, one-time switchings of
// {"id", "atUtc", "action", "enabled"}, and the readers and writers of the
// backend's answer, the old local copy and the day clipboard. Records stay
// ordered JSON so their keys keep the backend's order; values are read
// leniently and written canonically, so a plan read and saved back is the
// same plan.

#include "core/shared/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace SocketSchedule {

constexpr int kDayCount = 7;
// "Mon" … "Sun", Monday first.
const QStringList& dayKeys();
// The day keys from the reader's first day of the week: the order in which
// days are shown.
QStringList dayKeysInWeekOrder();
// The index of a day key, or -1.
int dayIndex(const QString& day);
inline const QString everyday() { return QStringLiteral("Everyday"); }

// "[#" + five lower-case hex digits + "]", drawn again while `taken` says so.
QString freshId(const std::function<bool(const QString&)>& taken);

// Values as the backend may spell them: "off" in any case is off, every
// other action on; a flag that is absent counts as `absent`, "true"/"false"
// texts and numbers as booleans, anything else as false.
QString readAction(const QJsonValue& v);
bool readFlag(const QJsonValue& v, bool absent);
// Text of a scalar; empty for null, absent, lists and maps.
QString readText(const QJsonValue& v);

OrderedJson slot(const QString& id, const QString& time, const QString& action, bool enabled);
QString text(const OrderedJson& record, const char* key);
bool flag(const OrderedJson& record, const char* key, bool absent = true);
// "time|action".
QString keyOf(const OrderedJson& slot);

// Hour and minute of "H:M", each 0 when missing or not a number, clamped.
QTime parseTimeOfDay(const QString& text);
QString timeText(const QTime& time);

using Records = QList<OrderedJson>;
using DayFlags = std::array<bool, kDayCount>;

// A record as the screen holds it: with a row key of its own, so a change or
// a removal reaches this one row even when two rows carry the same id.
struct Held {
  quint64 row = 0;
  OrderedJson record;
};
using DaySlots = QList<Held>;
using WeekSlots = std::array<DaySlots, kDayCount>;

std::string utf8(const QString& s);
// Whether a day's list holds a slot with that id, or with that "time|action" key.
bool holdsId(const DaySlots& items, const QString& id);
bool holdsKey(const DaySlots& items, const QString& key);

// Stable: slots of one time keep their order.
void sortByTime(DaySlots& items);
void sortByTime(Records& items);
// The backend's slot list: time from "time", "start" or "end"; without an
// action an "end" makes it an off-slot. A value that is not a list is empty.
Records readBackendDay(const QJsonValue& v);
// The local copy's slot list: without "time" the "end" of an off-slot or
// the "start" of an on-slot.
Records readLocalDay(const QJsonValue& v);

// One-time entries: maps only, the instant from "atUtc", "AtUtc",
// "dateTime" or "DateTime", entries without one dropped, sorted by instant.
Records parseOneTime(const QJsonValue& v);

struct Plan {
  std::array<Records, kDayCount> week;
  DayFlags dayEnabled{true, true, true, true, true, true, true};
  std::optional<bool> enabled;  // the backend's master switch; the local copy has none
  Records oneTime;
};
// "/schedule/get"'s data; nullopt for an empty answer, which keeps what is shown.
std::optional<Plan> readBackend(const QJsonObject& data);
// The old local copy's text; nullopt when it is empty or not a JSON object.
std::optional<Plan> readLocalCopy(const QString& text);

struct FlatRow {
  QString day;  // a day key or "Everyday"
  OrderedJson slot;
  quint64 row = 0;  // the held slot's row key; 0 for an everyday row
};
// Everyday rows (keys on all seven days) by time, then the other slots by
// day, from the reader's first day of the week, and time.
QList<FlatRow> flatSchedule(const WeekSlots& week);
// Keys held by every day.
QStringList commonKeys(const WeekSlots& week);

// The "/schedule/upsert" body in its key order.
OrderedJson upsertBody(const QString& deviceId, const QString& socketId, bool enabled, const DayFlags& dayEnabled,
                       const WeekSlots& week, const DaySlots& oneTime, const QString& timezone);

// A picked local time as the backend's instant: "yyyy-MM-ddTHH:mm:00.000Z".
QString oneTimeInstant(const QDateTime& local);
// An instant as the reader writes a day and time; a text that does not parse unchanged.
QString formatOneTime(const QString& instant);

// The day clipboard: {"from", "slots"}.
QString clipboardText(const QString& day, const DaySlots& items);
// The clipboard's slots with fresh ids, in clipboard order; nullopt when it does not read.
std::optional<Records> readClipboard(const QString& text);

}  // namespace SocketSchedule
