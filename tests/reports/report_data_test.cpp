// The reports page's rules without a backend: how the answers are read, the
// range query, presets, filters, daily totals, gaps and labels.

#include "features/reports/domain/report_data.h"

#include "core/shared/services/api/api_exceptions.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <ctime>

namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

qint64 ms(const char* iso) { return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch(); }

SocketEvent event(const char* iso, bool on, const char* device = "d1", const char* socket = "1") {
  return SocketEvent::fromMap(QJsonObject{{"createdDate", iso}, {"status", on}, {"deviceId", device}, {"socketId", socket}});
}

EnergyLog reading(const char* iso, double usage, const char* device = "d1", const char* socket = "1") {
  return *EnergyLog::fromMap(QJsonObject{{"dateTime", iso}, {"usage", usage}, {"deviceId", device}, {"socketId", socket}});
}

QList<const SocketEvent*> pointers(const QList<SocketEvent>& events) {
  QList<const SocketEvent*> out;
  for (const SocketEvent& e : events) out.append(&e);
  return out;
}

// Runs the body in another time zone, then puts the test's zone back.
class ScopedZone {
public:
  explicit ScopedZone(const char* zone) : m_old(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedZone() {
    qputenv("TZ", m_old);
    tzset();
  }

private:
  QByteArray m_old;
};

TEST(ReportData, SocketLogAnswerShapes) {
  const struct {
    const char* data;
    QStringList ids;
  } cases[] = {
      // An empty nested list gives way to the top-level one.
      {R"({"data":{"Logs":[]},"logs":[{"id":"top"}]})", {"top"}},
      {R"({"data":{"logs":[{"id":"n1"},7,{"id":"n2"}]},"logs":[{"id":"top"}]})", {"n1", "n2"}},
      {R"({"Data":{"value":[{"id":"v"}]}})", {"v"}},
      {R"({"value":[{"id":"a"}]})", {"a"}},
      {R"({"data":{"Logs":"no"},"Logs":{"x":1}})", {}},
      {R"({"other":[]})", {}},
  };
  for (const auto& c : cases) {
    QStringList ids;
    for (const QJsonObject& o : ReportData::socketLogList(obj(c.data))) ids.append(o.value("id").toString());
    EXPECT_EQ(ids, c.ids) << c.data;
  }
  EXPECT_TRUE(ReportData::socketLogList(std::nullopt).isEmpty());
}

TEST(ReportData, UsageTextsAndListsThatAreNone) {
  EXPECT_EQ(ReportData::asDouble(QJsonValue("12.5")), 12.5);
  EXPECT_EQ(ReportData::asDouble(QJsonValue(3)), 3.0);
  EXPECT_EQ(ReportData::asDouble(QJsonValue(true)), std::nullopt);
  EXPECT_EQ(ReportData::asDouble(QJsonValue()), std::nullopt);
  try {
    ReportData::asDouble(QJsonValue("abc"));
    FAIL() << "a usage text that is no number must fail the load";
  } catch (const ApiException& e) {
    EXPECT_TRUE(e.toString().startsWith("ApiException(null): ")) << e.toString().toStdString();
    EXPECT_TRUE(e.toString().contains("abc"));
  }
  EXPECT_TRUE(ReportData::rangeList(std::nullopt).isEmpty());
  EXPECT_EQ(ReportData::rangeList(obj(R"({"value":[{"a":1},2]})")).size(), 1);
  EXPECT_THROW(ReportData::rangeList(obj(R"({"rows":[]})")), ApiException);
  EXPECT_THROW(ReportData::rangeList(obj(R"({"value":{"a":1}})")), ApiException);
}

TEST(ReportData, ReadersTakeBothSpellings) {
  const EnergyLog camel = *EnergyLog::fromMap(obj(R"({"deviceId":"d","socketId":2,"usage":"1.5","dateTime":"2026-03-01T10:00:00Z"})"));
  const EnergyLog pascal = *EnergyLog::fromMap(obj(R"({"DeviceId":"d","SocketId":"2","Usage":1.5,"DateTime":"2026-03-01T10:00:00Z"})"));
  EXPECT_EQ(camel, pascal);
  // No readable time: no reading at all, so it can neither draw nor count as life.
  EXPECT_FALSE(EnergyLog::fromMap(obj(R"({"deviceId":"d","socketId":"2","usage":1,"dateTime":"soon"})")));

  const ScheduleLog run = ScheduleLog::fromMap(obj(
      R"({"Id":7,"DeviceId":"d","SocketId":"1","ScheduledForUtc":"2026-03-01T10:00:00Z","Action":"OFF",)"
      R"("SentAtUtc":"2026-03-01T10:00:01Z","AckAtUtc":"bad","Success":"true","Notes":"n"})"));
  EXPECT_EQ(run.id, "7");
  EXPECT_EQ(run.action, "off");
  EXPECT_TRUE(run.scheduledFor);
  EXPECT_FALSE(run.ackAt);
  EXPECT_FALSE(run.success);  // only the JSON boolean true
  EXPECT_EQ(run.notes, QString("n"));
  const ScheduleLog bare = ScheduleLog::fromMap(obj(R"({"action":"maybe"})"));
  EXPECT_EQ(bare.action, "on");
  EXPECT_FALSE(bare.scheduledFor);  // shown as an empty time, never as "now"

  const SocketEvent e = SocketEvent::fromMap(obj(R"({"CreatedDate":"2026-03-01T10:00:00Z","Status":"true","Message":"m","DeviceId":"d","SocketId":3})"));
  EXPECT_FALSE(e.on);
  EXPECT_EQ(e.message, "m");
  EXPECT_EQ(e.socketId, "3");
  const ConnectionEvent c = ConnectionEvent::fromMap(obj(R"({"createdDate":"2026-03-01T10:00:00Z","IsAlive":true,"Message":"x","DeviceId":"s"})"));
  EXPECT_TRUE(c.alive);
  EXPECT_EQ(c.message, "");  // `message` only
  EXPECT_EQ(c.stripId, "s");

  const ReportStrip strip = ReportStrip::fromMap(obj(R"({"Id":"s1","DeviceName":"Desk","Sockets":[{"SocketId":"1","SocketName":"Lamp"},3,{"id":"2"}]})"));
  EXPECT_EQ(strip.deviceId, "s1");
  EXPECT_EQ(strip.deviceName, QString("Desk"));
  ASSERT_EQ(strip.sockets.size(), 2);
  EXPECT_EQ(strip.sockets[0].name, QString("Lamp"));
  EXPECT_FALSE(strip.sockets[1].name);
}

TEST(ReportData, RangeQueryIsInUtcWithAZone) {
  const QDateTime from(QDate(2026, 3, 29), QTime(1, 30, 0, 250), Qt::LocalTime);  // Berlin, before the change
  const QDateTime to(QDate(2026, 3, 29), QTime(3, 30), Qt::LocalTime);             // after it
  const auto query = ReportData::rangeQuery("u1", {from, 0}, {to, 0}, "all");
  ASSERT_EQ(query.size(), 3);
  EXPECT_EQ(query[1].second, "2026-03-29T00:30:00.250Z");
  EXPECT_EQ(query[2].second, "2026-03-29T01:30:00.000Z");
  EXPECT_EQ(ReportData::utcQueryTime({from, 417}), "2026-03-29T00:30:00.250417Z");
  const auto device = ReportData::rangeQuery("u1", {from, 0}, {to, 0}, "d1:2");
  ASSERT_EQ(device.size(), 4);
  EXPECT_EQ(device[3], std::make_pair(QString("deviceId"), QString("d1")));
  EXPECT_EQ(ReportData::rangeQuery("u1", {from, 0}, {to, 0}, ":2").size(), 3);
}

TEST(ReportData, PresetsAndTheCurrentOne) {
  const QDateTime noon(QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime);
  const auto [from, to] = ReportData::presetRange(90, noon);
  EXPECT_EQ(to, noon);
  EXPECT_EQ(from.secsTo(to), 90 * 86400);
  EXPECT_EQ(ReportData::presetRange(365, noon).first.secsTo(noon), 7776000);
  const struct {
    qint64 seconds;
    int preset;
  } cases[] = {{86400 + 23 * 3600, 1}, {3 * 86400, 0}, {7 * 86400, 7}, {30 * 86400 + 100, 30}, {90 * 86400, 90}, {-5, 1}};
  for (const auto& c : cases) EXPECT_EQ(ReportData::currentPreset(noon.addSecs(-c.seconds), noon), c.preset) << c.seconds;
  // A picked day keeps the hour and minute, in local time.
  const QDateTime old(QDate(2026, 3, 28), QTime(2, 45, 31, 500), Qt::LocalTime);
  EXPECT_EQ(ReportData::pickedBound(QDate(2026, 3, 30), old), QDateTime(QDate(2026, 3, 30), QTime(2, 45), Qt::LocalTime));
}

TEST(ReportData, FiltersIncludeBothEndsAndFollowTheSelection) {
  const QList<SocketEvent> events = {event("2026-03-01T10:00:00Z", true), event("2026-03-01T11:00:00Z", false, "d1", "2"),
                                     event("2026-03-01T12:00:00Z", true, "d2", "1"),
                                     SocketEvent::fromMap(QJsonObject{{"createdDate", "?"}, {"deviceId", "d1"}})};
  const qint64 a = ms("2026-03-01T10:00:00Z");
  const qint64 b = ms("2026-03-01T12:00:00Z");
  const struct {
    const char* selection;
    int count;
  } cases[] = {{"all", 3}, {"d1:", 2}, {"d1:2", 1}, {"d2:1", 1}, {"d1:1:x", 3}, {"d9", 3}};
  for (const auto& c : cases)
    EXPECT_EQ(ReportData::filterSocketLogs(events, a, b, c.selection).size(), c.count) << c.selection;
  const auto newest = ReportData::filterSocketLogs(events, a, b, "all");
  EXPECT_EQ(newest.first()->deviceId, "d2");
  EXPECT_EQ(ReportData::filterSocketLogs(events, a + 1, b - 1, "all").size(), 1);

  const QList<ConnectionEvent> beats = {
      ConnectionEvent::fromMap(QJsonObject{{"createdDate", "2026-03-01T10:00:00Z"}, {"extensionId", "d1"}}),
      ConnectionEvent::fromMap(QJsonObject{{"createdDate", "2026-03-01T12:00:00Z"}, {"deviceId", "d2"}})};
  EXPECT_EQ(ReportData::filterHeartbeats(beats, a, b, "all").size(), 2);
  EXPECT_EQ(ReportData::filterHeartbeats(beats, a, b, "d1:3").size(), 1);

  const QList<EnergyLog> energy = {reading("2026-03-01T10:00:00Z", 1), reading("2026-03-01T10:00:00Z", 1, "d1", "2"),
                                   reading("2026-03-01T10:00:00Z", 1, "d2", "1")};
  EXPECT_EQ(ReportData::filterEnergyLogs(energy, "all").size(), 3);
  EXPECT_EQ(ReportData::filterEnergyLogs(energy, "d1:").size(), 2);
  EXPECT_EQ(ReportData::filterEnergyLogs(energy, "d1:2").size(), 1);
  EXPECT_EQ(ReportData::filterEnergyLogs(energy, ":1").size(), 2);
}

TEST(ReportData, DailyTotalsSplitAtLocalMidnight) {
  const QList<EnergyLog> energy = {reading("2026-03-28T22:30:00Z", 1), reading("2026-03-28T23:30:00Z", 2),
                                   reading("2026-03-29T22:30:00Z", 4), reading("2026-03-29T21:30:00Z", 8)};
  // Berlin: 23:30 and 00:30 on either side of midnight; the next night is
  // summer time, so 22:30 UTC is already the 30th. Each bar is named by its
  // day as the reader writes one.
  const ScopedLocale reader("en_US");
  EXPECT_EQ(ReportData::aggregateDaily(energy),
            (QList<BarItem>{{"Mar 28, 2026", 1}, {"Mar 29, 2026", 10}, {"Mar 30, 2026", 4}}));
  const ScopedZone utc("UTC");
  EXPECT_EQ(ReportData::aggregateDaily(energy), (QList<BarItem>{{"Mar 28, 2026", 3}, {"Mar 29, 2026", 12}}));
}

TEST(ReportData, SharesLargestFirstAndTheOnOffCount) {
  const QList<EnergyLog> energy = {reading("2026-03-01T10:00:00Z", 1, "a", "1"), reading("2026-03-01T10:00:00Z", 5, "b", "1"),
                                   reading("2026-03-01T10:15:00Z", 2, "a", "1")};
  EXPECT_EQ(ReportData::bySocket(energy), (QList<PieSlice>{{"b:1", 5}, {"a:1", 3}}));
  const QList<SocketEvent> events = {event("2026-03-01T10:00:00Z", true), event("2026-03-01T10:01:00Z", false),
                                     SocketEvent::fromMap(QJsonObject{{"createdDate", "2026-03-01T10:02:00Z"}})};
  EXPECT_EQ(ReportData::countOnOff(pointers(events)), std::make_pair(1, 2));
}

TEST(ReportData, GapsAreLongerThanTenMinutes) {
  const qint64 a = ms("2026-03-01T10:00:00Z");
  const qint64 b = ms("2026-03-01T10:10:00.001Z");
  const QList<SocketEvent> exact = {event("2026-03-01T10:00:00Z", true), event("2026-03-01T10:10:00.000Z", false)};
  EXPECT_TRUE(ReportData::gapsUsingUsage(pointers(exact), {}, a, ms("2026-03-01T10:10:00Z"), "all").isEmpty());
  const QList<SocketEvent> over = {event("2026-03-01T10:00:00Z", true), event("2026-03-01T10:10:00.001Z", false)};
  EXPECT_EQ(ReportData::gapsUsingUsage(pointers(over), {}, a, b, "all"), (QList<ReportGap>{{a, b}}));
  // Nothing at all: one gap over the whole range.
  EXPECT_EQ(ReportData::gapsUsingUsage({}, {}, a, a + 5, "all"), (QList<ReportGap>{{a, a + 5}}));
  // Readings of the selected socket are signs of life; another socket's are not.
  const qint64 end = ms("2026-03-01T10:30:00Z");
  const QList<SocketEvent> ends = {event("2026-03-01T10:00:00Z", true), event("2026-03-01T10:30:00Z", true)};
  const QList<EnergyLog> energy = {reading("2026-03-01T10:08:00Z", 1), reading("2026-03-01T10:16:00Z", 1),
                                   reading("2026-03-01T10:24:00Z", 1), reading("2026-03-01T10:15:00Z", 1, "d1", "9")};
  EXPECT_TRUE(ReportData::gapsUsingUsage(pointers(ends), energy, a, end, "d1:1").isEmpty());
  EXPECT_EQ(ReportData::gapsUsingUsage(pointers(ends), energy, a, end, "d1:9").size(), 2);
  // The range's edges count for the usage rule, not for the raw one.
  EXPECT_EQ(ReportData::gapsUsingUsage(pointers(ends), {}, a - 700000, end + 700000, "all").size(), 3);
  EXPECT_EQ(ReportData::gapsRaw({0, 600000, 1200001}), (QList<std::pair<double, double>>{{600000, 1200001}}));
}

TEST(ReportData, LabelsAndChoices) {
  const QList<ReportStrip> strips = {
      ReportStrip::fromMap(obj(R"({"deviceId":"s1","deviceName":"Desk","sockets":[{"id":"1","name":"Lamp"},{"id":"2"},{"id":"1","name":"Again"}]})")),
      ReportStrip::fromMap(obj(R"({"deviceId":"s2","sockets":[{"id":"1"}]})"))};
  EXPECT_EQ(ReportData::socketLabel("all", strips), "all");
  EXPECT_EQ(ReportData::socketLabel("s1:1", strips), QString::fromUtf8("Lamp – Desk"));
  EXPECT_EQ(ReportData::socketLabel("s9:4", strips), QString::fromUtf8("4 – s9"));
  EXPECT_EQ(ReportData::selectionLabel("all", strips), "");
  EXPECT_EQ(ReportData::selectionLabel("s1:", strips), QString::fromUtf8(" —  — Desk"));
  EXPECT_EQ(ReportData::selectionLabel("s2:1", strips), QString::fromUtf8(" — 1 — s2"));
  EXPECT_EQ(ReportData::selectionLabel("s1:1:x", strips), "");

  const auto choices = [&](const QString& selection) {
    return ReportData::socketChoices(selection, strips, "All Sockets", [](const QString& n) { return "All sockets — " + n; },
                                     "Selected socket");
  };
  const QList<SocketChoice> plain = choices("all");
  EXPECT_EQ(plain, (QList<SocketChoice>{{"all", "All Sockets"},
                                        {"s1:1", QString::fromUtf8("Lamp — Desk")},
                                        {"s1:2", QString::fromUtf8("2 — Desk")},
                                        {"s2:1", QString::fromUtf8("1 — s2")}}));
  const QList<SocketChoice> routed = choices("s1:");
  ASSERT_EQ(routed.size(), 5);
  EXPECT_EQ(routed[1], (SocketChoice{"s1:", QString::fromUtf8("All sockets — Desk")}));
  EXPECT_EQ(choices("s7:3")[1], (SocketChoice{"s7:3", "Selected socket"}));
  EXPECT_EQ(ReportData::socketChoices("s7:", {}, "All", [](const QString& n) { return n; }, "Sel"),
            (QList<SocketChoice>{{"all", "All"}, {"s7:", "s7"}}));
}

}  // namespace
