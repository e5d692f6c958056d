// Reading log records: dates down to the microsecond, the one newest-first
// order, the hub log entry's lines and the infrared send summaries.

#include "core/shared/utils/log_time.h"
#include "features/devices/data/device_log_records.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <vector>

namespace {

// The default locale for one scope, as the chosen language sets it.
class ReaderLocale {
public:
  explicit ReaderLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  // Puts back what was the default before this object, so readers can be nested: when an inner one
  // ends, the outer one's locale applies again.
  ~ReaderLocale() { QLocale::setDefault(m_before); }

private:
  // A default-constructed QLocale copies the current default. Members are initialised before the
  // constructor's body runs, so this still holds the locale from before the change.
  QLocale m_before;
};

// The object given is the whole of data, with nothing unwrapped, so each test chooses the key its
// list stands under.
ApiResponse answer(const QJsonObject& data) {
  ApiResponse r;
  r.success = true;
  r.status = 200;
  r.data = data;
  return r;
}

TEST(LogTime, ReadsZonesAndFractions) {
  struct Case {
    const char* text;
    bool valid;
    const char* utc;  // the instant in the backend's UTC form
    const char* local;
  };
  // TZ is Europe/Berlin: UTC+2 in May. Shown as an American reader writes
  // dates and times.
  const ReaderLocale american("en_US");
  // A zone in the text decides the instant; without one the time is local, so 08:30 becomes 06:30
  // UTC. With +03:00 it is 05:30 UTC and 7:30 in Berlin. Fractions are written with three digits,
  // or six when there are microseconds: .5 gives .500, and the seventh digit of .1234567 is cut,
  // not rounded. A date without a time is refused, as are days and hours that do not exist.
  const std::vector<Case> cases = {
      {"2026-05-01T08:30:00.000Z", true, "2026-05-01T08:30:00.000Z", "5/1/26 10:30:00.000 AM"},
      {"2026-05-01T08:30:00", true, "2026-05-01T06:30:00.000Z", "5/1/26 8:30:00.000 AM"},
      {"2026-05-01T08:30:00.123456Z", true, "2026-05-01T08:30:00.123456Z", "5/1/26 10:30:00.123456 AM"},
      {"2026-05-01T08:30:00.1234567", true, "2026-05-01T06:30:00.123456Z", "5/1/26 8:30:00.123456 AM"},
      {"2026-05-01T08:30:00.5+03:00", true, "2026-05-01T05:30:00.500Z", "5/1/26 7:30:00.500 AM"},
      {"2026-05-01 08:00", true, "2026-05-01T06:00:00.000Z", "5/1/26 8:00:00.000 AM"},
      {"2026-05-01T08:30:00z", true, "2026-05-01T08:30:00.000Z", "5/1/26 10:30:00.000 AM"},
      {"2026-05-01", false, "", ""},
      {"2026-02-30T08:00:00Z", false, "", ""},
      {"yesterday", false, "", ""},
      {"", false, "", ""},
      {"2026-05-01T25:00:00Z", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<LogTime> t = LogTime::parse(QString::fromUtf8(c.text));
    // Fatal, so the values below are read only from a time that was really parsed; refused rows
    // end at the next line.
    ASSERT_EQ(t.has_value(), c.valid);
    if (!t) continue;
    EXPECT_EQ(LogTimeText::utcIso(*t), QLatin1String(c.utc));
    EXPECT_EQ(LogTimeText::withFraction(*t), QString::fromUtf8(c.local));
  }
  // In January Berlin is one hour ahead of UTC, not two as in May, so 03:04:05Z reads as 4:04:05.
  const LogTime at = *LogTime::parse(QStringLiteral("2026-01-02T03:04:05Z"));
  EXPECT_EQ(LogTimeText::full(std::nullopt), QString());
  // Each reader's order of day and month, clock and decimal sign; never ISO.
  const struct {
    const char* locale;
    QString full, brief, day, fraction;
  } forms[] = {
      {"en_US", "1/2/26 4:04:05 AM", "Jan 2 4:04 AM", "Jan 2, 2026", "1/2/26 4:04:05.000 AM"},
      {"de", "02.01.26 04:04:05", "2. Jan. 04:04", "02.01.2026", "02.01.26 04:04:05,000"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.locale);
    const ReaderLocale reader(f.locale);
    EXPECT_EQ(LogTimeText::full(at.at), f.full);
    // This form is handed a time already turned into local time, while the full and day forms get
    // the parsed one as it is.
    EXPECT_EQ(LogTimeText::brief(at.at.toLocalTime()), f.brief);
    EXPECT_EQ(LogTimeText::day(at.at), f.day);
    EXPECT_EQ(LogTimeText::withFraction(at), f.fraction);
  }
}

TEST(DeviceLogRecords, OneOrderUndatedLastStable) {
  // A comparator that treats undated entries one way on the left and another
  // on the right is no ordering; one key keeps every run the same.
  QList<QJsonObject> records;
  // The index of each date is its n in the expected orders. Entries 1, 4 and 6 are the same
  // instant, as 10:00+02:00 is 08:00Z; 0, 2 and 5 have no readable date; 3 is the newest.
  const QStringList dates = {"", "2026-05-01T08:00:00Z", "bad", "2026-05-02T08:00:00Z", "2026-05-01T08:00:00Z",
                             "", "2026-05-01T10:00:00+02:00"};
  for (int i = 0; i < dates.size(); ++i) records.append({{"createdDate", dates[i]}, {"n", i}});
  for (int run = 0; run < 3; ++run) {
    QList<QJsonObject> sorted = records;
    // Reversed input tells a stable sort from a lucky one: the ties must come out as 6, 4, 1 and
    // the undated as 5, 2, 0. The third run repeats the first and must agree with it.
    if (run == 1) std::reverse(sorted.begin(), sorted.end());
    DeviceLogRecords::sortNewestFirst(sorted, [](const QJsonObject& r) { return DeviceLogRecords::created(r); });
    QList<int> order;
    for (const QJsonObject& r : sorted) order.append(r.value("n").toInt());
    SCOPED_TRACE(run);
    EXPECT_EQ(order.first(), 3);
    // Equal instants keep the order they came in; undated ones end the list.
    if (run != 1) {
      EXPECT_EQ(order, (QList<int>{3, 1, 4, 6, 0, 2, 5}));
    } else {
      EXPECT_EQ(order, (QList<int>{3, 6, 4, 1, 5, 2, 0}));
    }
  }
}

TEST(DeviceLogRecords, RangeListTakesTheTopLevelOnly) {
  // Four elements, but only two are objects: the number and the text are skipped without failing
  // the list, so the count is 2.
  const QJsonArray two = {QJsonObject{{"a", 1}}, 7, "x", QJsonObject{{"b", 2}}};
  struct Case {
    const char* label;
    QJsonObject data;
    int count;
  };
  // A key counts only if it holds an array: a null value is passed over in favour of data, and an
  // object under value or data gives an empty list instead of being searched further.
  const std::vector<Case> cases = {
      {"bare list", {{"value", two}}, 2},
      {"under logs", {{"logs", two}}, 2},
      {"value null, data wins", {{"value", QJsonValue::Null}, {"data", two}}, 2},
      {"nested data is not searched", {{"data", QJsonObject{{"logs", two}}}}, 0},
      {"value an object", {{"value", QJsonObject{{"x", 1}}}}, 0},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DeviceLogRecords::rangeList(answer(c.data)).size(), c.count);
  }
  // A response that was never filled in gives an empty list too, not an exception.
  ApiResponse empty;
  EXPECT_TRUE(DeviceLogRecords::rangeList(empty).isEmpty());
}

TEST(DeviceLogRecords, HubEntryLines) {
  using DeviceLogRecords::HubLogEntry;
  struct Case {
    const char* label;
    QJsonObject record;
    const char* climate;
    const char* time;
  };
  // The temperature has one decimal, so 21 reads 21.0; the humidity is rounded to a whole number
  // with halves away from zero: 47.5 gives 48, 48.4 gives 48 and -0.5 gives -1. The two spaces
  // between them stay even when a side is missing, so an entry with neither is just two spaces. A
  // date that cannot be parsed is shown as it was received.
  const std::vector<Case> cases = {
      {"both", {{"temperatureC", 21.5}, {"humidityPercent", 47.5}, {"createdDate", "2026-05-01T08:00:00Z"}},
       "21.5 °C  48%", "5/1/26 10:00:00.000 AM"},
      {"whole temperature, Pascal keys", {{"TemperatureC", 21}, {"HumidityPercent", 48.4}}, "21.0 °C  48%", ""},
      {"neither", {{"createdDate", "2026-05-01T08:00:00"}}, "  ", "5/1/26 8:00:00.000 AM"},
      {"negative half away from zero", {{"humidityPercent", -0.5}}, "  -1%", ""},
      {"text values are not numbers", {{"temperatureC", "21"}, {"createdDate", "not a date"}}, "  ", "not a date"},
  };
  const ReaderLocale american("en_US");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HubLogEntry e = HubLogEntry::from(c.record);
    EXPECT_EQ(e.climateLine(), QString::fromUtf8(c.climate));
    EXPECT_EQ(e.timeText(), QString::fromUtf8(c.time));
  }
  // In the reader's digits and decimal sign.
  const HubLogEntry both = HubLogEntry::from(cases[0].record);
  // The language passed in wins over the default locale, which is still American here. Persian
  // changes the digits, the decimal sign and the percent sign.
  EXPECT_EQ(both.climateLine(QStringLiteral("de")), QStringLiteral("21,5 °C  48%"));
  EXPECT_EQ(both.climateLine(QStringLiteral("fa")), QStringLiteral("۲۱٫۵ °C  ۴۸٪"));
  // An id sent as a number is kept as text, so it can be compared with ids sent as strings.
  const HubLogEntry numeric = HubLogEntry::from({{"HubId", 42}, {"Event", "IR_SEND"}});
  EXPECT_EQ(numeric.hubId, QStringLiteral("42"));
  EXPECT_EQ(numeric.event, QStringLiteral("IR_SEND"));
}

TEST(DeviceLogRecords, HubListFailsOnAnElementThatIsNoObject) {
  const QJsonArray entries = {QJsonObject{{"hubId", "a"}, {"createdDate", "2026-05-01T08:00:00Z"}},
                              QJsonObject{{"hubId", "b"}, {"createdDate", "2026-05-02T08:00:00Z"}}};
  // The list comes back sorted: b is a day newer than a and so moves to the front.
  const auto list = DeviceLogRecords::hubLogList(answer({{"items", entries}}));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].hubId, QStringLiteral("b"));
  EXPECT_TRUE(DeviceLogRecords::hubLogList(answer({{"value", QJsonObject{}}})).isEmpty());
  QJsonArray broken = entries;
  // One stray number fails the whole list, unlike rangeList, which drops such elements and keeps
  // the rest.
  broken.append(3);
  EXPECT_ANY_THROW(DeviceLogRecords::hubLogList(answer({{"value", broken}})));
}

TEST(DeviceLogRecords, InfraredSends) {
  struct Summary {
    const char* payload;
    const char* summary;
  };
  // Brand and type are read from the top level or from an object under dev, with either spelling
  // of the keys. The dash goes with the key, so a key alone still gives " — MUTE" and no key
  // leaves it out. Where dev is text, or the payload is no JSON object, the payload is shown
  // unchanged.
  const std::vector<Summary> summaries = {
      {R"({"Brand":"Sony","DeviceType":"TV","Key":"POWER"})", "Sony TV — POWER"},
      {R"({"brand":"LG","deviceType":"AC"})", "LG AC"},
      {R"({"dev":{"Brand":"Daikin","DeviceType":"AC"},"key":"UP"})", "Daikin AC — UP"},
      {R"({"Key":"MUTE"})", " — MUTE"},
      {R"({"dev":"tv","Key":"MUTE"})", R"({"dev":"tv","Key":"MUTE"})"},
      {"not json", "not json"},
      {"[1,2]", "[1,2]"},
      {"", ""},
  };
  for (const Summary& s : summaries) {
    SCOPED_TRACE(s.payload);
    EXPECT_EQ(DeviceLogRecords::irSummary(QString::fromUtf8(s.payload)), QString::fromUtf8(s.summary));
  }

  // The entries differ in each way a row may: the letter case of the event, three names for the
  // date, a payload sent as text or as an object. The one with an empty event and the bare number
  // are no infrared sends and give no row.
  const QJsonArray entries = {
      QJsonObject{{"event", "ir_send"}, {"payload", R"({"devId":7,"Key":"A"})"}, {"dateTime", "2026-05-01T08:00:00Z"}},
      QJsonObject{{"Event", "Ir_Send"}, {"Payload", R"({"devId":"8","Key":"B"})"}, {"createdDate", "2026-05-03T08:00:00Z"}},
      QJsonObject{{"event", "IR_SEND"}, {"payload", "garbage"}, {"DateTime", "2026-05-02T08:00:00Z"}},
      QJsonObject{{"event", ""}, {"temperatureC", 20}},
      QJsonObject{{"event", "IR_SEND"}, {"payload", QJsonObject{{"devId", "7"}, {"Key", "C"}}}},
      QJsonValue(5),
  };
  // No device is asked for, so each infrared entry is kept whatever its devId, even the one whose
  // payload cannot be read.
  const auto all = DeviceLogRecords::irLogRows(answer({{"value", entries}}), {});
  QStringList summariesShown;
  for (const auto& row : all) summariesShown << row.summary;
  // Newest first: B from 3 May, the unreadable one from 2 May, A from 1 May, then C, which has no
  // date.
  EXPECT_EQ(summariesShown, (QStringList{" — B", "garbage", " — A", " — C"}));
  EXPECT_EQ(all[0].dateTime, QStringLiteral("2026-05-03T08:00:00Z")) << "the time as received";
  // A carries devId 7 as a number and C carries it as text, and both match; B belongs to device 8.
  const auto seven = DeviceLogRecords::irLogRows(answer({{"data", entries}}), QStringLiteral("7"));
  ASSERT_EQ(seven.size(), 2) << "a numeric devId matches as text; an undecodable payload drops out";
  EXPECT_EQ(seven[0].summary, QStringLiteral(" — A"));
}

}  // namespace
