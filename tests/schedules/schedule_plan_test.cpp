// Reading a socket plan from the old local copy, the backend's answer and a
// raw one-time list; the flat row list; the time parser.

#include "features/devices/domain/socket_schedule.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <vector>

using namespace SocketSchedule;

namespace {

// Writes the records as one JSON list with their keys in stored order, so a comparison also
// catches a changed field order or a changed order of slots.
QString dump(const Records& records) {
  OrderedJson list = OrderedJson::array();
  for (const OrderedJson& r : records) list.push_back(r);
  return QString::fromUtf8(OrderedJsonIo::toBytes(list));
}

// Text that does not parse to an object gives an empty one, so a typing slip in a test's JSON
// would look like an empty answer.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Numbers the slots from 1 through the whole week, Monday first. Zero stays free because flat rows
// use it for everyday entries, which belong to no single slot.
WeekSlots held(const std::array<Records, kDayCount>& week) {
  WeekSlots out;
  quint64 row = 1;
  for (int i = 0; i < kDayCount; ++i)
    for (const OrderedJson& r : week[size_t(i)]) out[size_t(i)].append({row++, r});
  return out;
}

}  // namespace

TEST(SchedulePlan, TheLocalCopyIsReadWithAndWithoutItsScheduleKey) {
  struct Case {
    const char* label;
    const char* text;
    const char* monday;  // nullptr: not read at all
    // Tuesday is index 1 of the week. A day without a flag counts as on, so this is false just
    // where the text says so. It is not checked when the text is not read at all.
    bool tuesdayOn;
  };
  const std::vector<Case> cases = {
      {"under schedule, a start and an end without action is an on-slot at the start",
       R"({"schedule":{"Mon":[{"id":"a","start":"07:00","end":"09:00"}]},"dayEnabled":{"Tue":false}})",
       R"([{"id":"a","time":"07:00","action":"on","enabled":true}])", false},
      {"the whole text is the plan, an off-slot at its end",
       R"({"Mon":[{"id":"b","action":"off","end":"19:30","enabled":"false"}]})",
       R"([{"id":"b","time":"19:30","action":"off","enabled":false}])", true},
      {"no action and no times: on at 08:00; OFF in capitals: off at 18:00, sorted",
       R"({"Mon":[{"id":"c"},{"id":"d","action":"OFF"}],"dayEnabled":{"Tue":"true"}})",
       R"([{"id":"c","time":"08:00","action":"on","enabled":true},{"id":"d","time":"18:00","action":"off","enabled":true}])",
       true},
      {"a day that is not a list is empty", R"({"schedule":{"Mon":{"id":"x"}}})", "[]", true},
      {"not JSON", "{nope", nullptr, true},
      {"a list", "[1,2]", nullptr, true},
      {"a schedule that is not a map", R"({"schedule":[]})", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<Plan> plan = readLocalCopy(QString::fromUtf8(c.text));
    // The test must stop on a mismatch, since the lines below use the plan. A text that is rightly
    // refused ends its round here.
    ASSERT_EQ(plan.has_value(), c.monday != nullptr);
    if (!plan) continue;
    EXPECT_EQ(dump(plan->week[0]), QString::fromUtf8(c.monday));
    EXPECT_EQ(plan->dayEnabled[1], c.tuesdayOn);
    EXPECT_FALSE(plan->enabled) << "the local copy has no master switch";
  }
  const auto plan = readLocalCopy(R"({"Mon":[{"time":"06:00"}],"OneTime":[{"atUtc":"2026-02-01T10:00:00.000Z"}]})");
  ASSERT_TRUE(plan);
  // A slot stored without an id is given one: five lowercase hex digits behind "[#" and closed by
  // "]".
  EXPECT_TRUE(QRegularExpression("^\\[#[0-9a-f]{5}\\]$").match(text(plan->week[0].first(), "id")).hasMatch());
  EXPECT_EQ(plan->oneTime.size(), 1) << "\"OneTime\" stands in for \"oneTime\"";
}

TEST(SchedulePlan, TheBackendsAnswerIsReadInCamelOrPascalCase) {
  // Monday's first slot has both a start and an end but no action. It becomes an off-slot at its
  // start, 06:00, whereas the local copy reads the same shape as an on-slot. Its numeric id 7
  // turns into the text "7", and the 05:00 slot sorts ahead of it.
  const auto plan = readBackend(object(R"({
      "Schedule": {"Mon": [{"Id": 7, "Start": "06:00", "End": "07:00"}, {"id": "s", "time": "05:00", "Action": "Off"}],
                   "Tue": [{"End": "22:00"}], "Wed": "none"},
      "DayEnabled": {"Mon": "false", "Tue": true, "Thu": 0},
      "Enabled": "true",
      "OneTime": [{"Id": "o", "DateTime": "2026-03-07T17:30:00.000Z", "Action": "OFF", "Enabled": "true"}]})"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(dump(plan->week[0]), R"([{"id":"s","time":"05:00","action":"off","enabled":true},)"
                                 R"({"id":"7","time":"06:00","action":"off","enabled":true}])");
  EXPECT_EQ(text(plan->week[1].first(), "time"), "22:00");
  EXPECT_EQ(text(plan->week[1].first(), "action"), "off") << "an end without action is an off-slot";
  EXPECT_TRUE(plan->week[2].isEmpty());
  // Monday is off through the text "false" and Thursday through the number 0. Wednesday's slots
  // were unreadable, but that does not touch its flag.
  const DayFlags days{false, true, true, false, true, true, true};
  EXPECT_EQ(plan->dayEnabled, days) << "a day missing from dayEnabled is on";
  EXPECT_EQ(plan->enabled, true) << "the text true is on";
  EXPECT_EQ(dump(plan->oneTime), R"([{"id":"o","atUtc":"2026-03-07T17:30:00.000Z","action":"off","enabled":true}])");

  EXPECT_FALSE(readBackend(QJsonObject())) << "an empty answer keeps what is shown";
  // One known key is enough for an answer to count as a plan; what is missing is filled with
  // defaults, here all days on.
  const auto bare = readBackend(object(R"({"enabled": false})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->enabled, false);
  EXPECT_EQ(bare->dayEnabled, (DayFlags{true, true, true, true, true, true, true}));
  EXPECT_EQ(readBackend(object(R"({"dayEnabled": {}})"))->enabled, true) << "an absent master switch is on";
}

TEST(SchedulePlan, OneTimeListsKeepWhatTheyCanRead) {
  struct Case {
    const char* label;
    const char* raw;
    const char* read;
  };
  // The instant is taken over as text without being checked as a date, as "A" shows. An action
  // that is not off in some casing, such as "sometimes", becomes on.
  const std::vector<Case> cases = {
      {"not a list", R"({"atUtc":"x"})", "[]"},
      {"non-maps skipped, entries without an instant dropped, sorted by instant",
       R"([1, "x", {"id":"b","atUtc":"2026-02-02T08:00:00.000Z"}, {"id":"none"}, {"id":"a","AtUtc":"2026-02-01T08:00:00.000Z"}])",
       R"([{"id":"a","atUtc":"2026-02-01T08:00:00.000Z","action":"on","enabled":true},)"
       R"({"id":"b","atUtc":"2026-02-02T08:00:00.000Z","action":"on","enabled":true}])"},
      {"DateTime kept as the instant; OFF is off; true and false texts are booleans",
       R"([{"id":"d","DateTime":"2026-05-01T06:00:00.000Z","action":"OFF","enabled":"false"},)"
       R"({"id":"e","dateTime":"2026-05-01T07:00:00.000Z","Action":"off","Enabled":"TRUE"}])",
       R"([{"id":"d","atUtc":"2026-05-01T06:00:00.000Z","action":"off","enabled":false},)"
       R"({"id":"e","atUtc":"2026-05-01T07:00:00.000Z","action":"off","enabled":true}])"},
      {"atUtc before DateTime", R"([{"id":"f","atUtc":"A","DateTime":"B","action":"sometimes"}])",
       R"([{"id":"f","atUtc":"A","action":"on","enabled":true}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(c.raw));
    // A QJsonDocument has either an array or an object at its root, so it is unwrapped to the
    // plain value the parser takes. The object branch serves the case that is not a list.
    const QJsonValue raw = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    EXPECT_EQ(dump(parseOneTime(raw)), QString::fromUtf8(c.read));
  }
}

TEST(SchedulePlan, FlatRowsPutEverydayKeysFirstThenDaysFromTheReadersFirstDay) {
  // The id takes no part in the folding: below, all seven days share the id "x", and the rows
  // depend on time and action.
  auto on = [](const char* id, const char* time) { return slot(id, time, "on", true); };
  struct Case {
    const char* label;
    const char* locale;  // whose first day of the week leads
    std::array<Records, kDayCount> week;
    QStringList rows;  // day + " " + time + " " + action
  };
  std::array<Records, kDayCount> allSeven;
  for (int i = 0; i < kDayCount; ++i) allSeven[size_t(i)] = {on("x", "08:00")};
  std::array<Records, kDayCount> withMondayOff = allSeven;
  // Added beside Monday's 08:00 on, so the everyday row must remain and the off-slot must get a
  // row of its own.
  withMondayOff[0].append(slot("m", "08:00", "off", true));
  std::array<Records, kDayCount> sixDays = allSeven;
  // Index 6 is Sunday. With one day missing nothing may be folded, and six single rows are
  // expected.
  sixDays[6].clear();
  std::array<Records, kDayCount> weekend;
  weekend[0] = {on("a", "07:00")};
  // Friday is given with the later time first, so the flat list has to sort within a day by
  // itself.
  weekend[4] = {on("b", "09:00"), on("c", "06:00")};
  weekend[5] = {on("d", "10:00")};
  weekend[6] = {on("e", "11:00")};
  const std::vector<Case> cases = {
      {"an on-slot on all days and a Monday off-slot", "de", withMondayOff, {"Everyday 08:00 on", "Mon 08:00 off"}},
      {"six days only", "de", sixDays,
       {"Mon 08:00 on", "Tue 08:00 on", "Wed 08:00 on", "Thu 08:00 on", "Fri 08:00 on", "Sat 08:00 on"}},
      {"a week from Monday, by time within a day", "de", weekend,
       {"Mon 07:00 on", "Fri 06:00 on", "Fri 09:00 on", "Sat 10:00 on", "Sun 11:00 on"}},
      {"a week from Sunday", "en_US", weekend,
       {"Sun 11:00 on", "Mon 07:00 on", "Fri 06:00 on", "Fri 09:00 on", "Sat 10:00 on"}},
      {"a week from Saturday", "fa", weekend,
       {"Sat 10:00 on", "Sun 11:00 on", "Mon 07:00 on", "Fri 06:00 on", "Fri 09:00 on"}},
  };
  // A default-made QLocale copies the current default. It is kept because setDefault acts on the
  // whole process and would otherwise carry over into later tests.
  const QLocale before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Must be set before flatSchedule runs, which takes the first day of the week from the default
    // locale. The same weekend plan starts on Monday, Sunday or Saturday depending on it.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    QStringList rows;
    for (const FlatRow& r : flatSchedule(held(c.week)))
      rows.append(r.day + u' ' + text(r.slot, "time") + u' ' + text(r.slot, "action"));
    EXPECT_EQ(rows, c.rows);
  }
  QLocale::setDefault(before);
  const QList<FlatRow> rows = flatSchedule(held(withMondayOff));
  // The everyday row gets an id made from its time and action, not from one of the seven slots it
  // stands for.
  EXPECT_EQ(text(rows.first().slot, "id"), "everyday-08:00|on");
  EXPECT_EQ(rows.first().row, 0u);
  // The last row is Monday's off-slot, the second slot that held() numbered, so its row is 2.
  EXPECT_NE(rows.last().row, 0u) << "a day row names its held slot";
}

TEST(SchedulePlan, TimesOfDayAreReadLeniently) {
  // Hour and minute are limited separately: "25:70" gives 23:59 and "-3:30" gives 00:30. A part
  // that is missing or is not a number counts as zero, so "18" is 18:00 and "x" is midnight.
  const std::vector<std::pair<QString, QTime>> cases = {
      {"7:5", QTime(7, 5)}, {"25:70", QTime(23, 59)}, {"x", QTime(0, 0)}, {"18", QTime(18, 0)}, {"-3:30", QTime(0, 30)}};
  for (const auto& [value, time] : cases) {
    SCOPED_TRACE(value.toStdString());
    EXPECT_EQ(parseTimeOfDay(value), time);
  }
  // Writing pads both parts, so a leniently read "7:5" comes back as "07:05".
  EXPECT_EQ(timeText(QTime(7, 5)), "07:05");
}
