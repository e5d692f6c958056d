// Energy of the user's sockets: the left-step integration and its views, the
// lenient reading of the backend's rows and names, the formats, and the
// controller's states.

#include "dashboard_widgets/widget_world.h"

#include "core/shared/utils/utc_time.h"
#include "features/energy/data/energy_repository.h"
#include "features/energy/data/energy_usage_rows.h"
#include "features/energy/presentation/controller/energy_controller.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Follows socket energy from the backend's rows to the text on the page: rows become readings,
// EnergyAnalytics integrates them into watt-hours per socket, and the repository and controller
// load and hold the result. A reading's power holds until the next reading of the same socket, for
// five minutes at most, and the last reading counts for one minute. Energy at 2 W or less is also
// counted as standby. The plain tests place their readings in minutes after kTen, while the
// fixture tests register a device list and usage rows and compare with the test clock.
const QDateTime kTen = QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);

// The socket comes before the device here, the other way round from EnergyReading itself, because
// most cases change the socket and stay on "d1".
EnergyReading at(int minutes, double watts, const QString& socket = "s1", const QString& device = "d1") {
  return {device, socket, watts, kTen.addSecs(minutes * 60)};
}

// Sums the bars, so sockets without a bar add nothing, and no readings give 0.
double totalOf(const EnergyAnalytics& a) {
  double sum = 0;
  for (const auto& b : a.socketBars()) sum += b.totalWh;
  return sum;
}

TEST(EnergyAnalytics, LeftStepIntegration) {
  // standbyWh is the part of totalWh drawn at standby power, not an amount on top of it.
  struct Case {
    const char* label;
    QList<EnergyReading> readings;
    double totalWh;
    double standbyWh;
  };
  // Readings are put in time order first, so the shuffled case gives the same eight minutes as the
  // one before it. Of two readings at the same minute the first is held for no time, which leaves
  // 60 W for one minute, or 1 Wh. The limit of 2.0 W is still standby, and 2.01 W is not. Negative
  // power counts as 0 W and does not take energy away.
  const std::vector<Case> cases = {
      // 2 minutes, then the 28-minute gap held for 5, then the last reading's minute.
      {"gap and last reading", {at(0, 100), at(2, 100), at(30, 100)}, 100 * 2 / 60.0 + 100 * 5 / 60.0 + 100 / 60.0, 0},
      {"out of order", {at(30, 100), at(0, 100), at(2, 100)}, 100 * 8 / 60.0, 0},
      {"equal times add nothing for the first", {at(0, 500), at(0, 60)}, 1.0, 0},
      {"standby at 1.5 W", {at(0, 1.5), at(1, 1.5)}, 1.5 * 2 / 60.0, 1.5 * 2 / 60.0},
      {"standby at 2.0 W", {at(0, 2.0)}, 2.0 / 60.0, 2.0 / 60.0},
      {"active at 2.01 W", {at(0, 2.01)}, 2.01 / 60.0, 0},
      {"negative power is 0 W", {at(0, -50), at(1, 60)}, 1.0, 0},
  };
  for (const auto& c : cases) {
    // Names the case in any failure message from this round.
    SCOPED_TRACE(c.label);
    const EnergyAnalytics a(c.readings);
    const auto bars = a.socketBars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_NEAR(bars[0].totalWh, c.totalWh, 1e-9);
    EXPECT_NEAR(bars[0].standbyWh, c.standbyWh, 1e-9);
  }
  // The first case again against a written-out number, 3.333 + 8.333 + 1.667 Wh, so a mistake in
  // the formula of the table would show.
  EXPECT_NEAR(totalOf(EnergyAnalytics({at(0, 100), at(2, 100), at(30, 100)})), 13.333, 0.001);
}

TEST(EnergyAnalytics, Views) {
  // s1 uses 100 W for 5 minutes and 40 W for one, 9 Wh in all; s2 uses 300 W for one minute, 5 Wh;
  // s5 about 0.17 Wh; s3 and s4 nothing. Power and energy therefore rank the first two sockets
  // differently.
  const EnergyAnalytics a({at(0, 100, "s1"), at(5, 40, "s1"), at(0, 300, "s2"), at(1, -5, "s3"), at(0, 0, "s4", "d2"),
                           at(0, 10, "s5", "d3"), at(3, 0, "s3")},
                          {{"d1", "Living room strip"}}, {{"d1:s1", "Lamp"}, {"d1:s2", "Heater"}});
  // Sorted by present power, highest first: 300 W is ahead of the lamp's 40 W, although the lamp
  // has used more energy.
  const auto live = a.livePower();
  ASSERT_EQ(live.size(), 5) << "every socket with a reading, at 0 W too";
  EXPECT_EQ(live[0].label, "Heater");
  EXPECT_EQ(live[0].watts, 300);
  EXPECT_EQ(live[1].label, "Lamp");
  EXPECT_EQ(live[1].watts, 40) << "the latest reading";
  EXPECT_EQ(live.last().watts, 0);

  // Sorted by energy, so Lamp with 9 Wh now leads Heater with 5 Wh.
  const auto bars = a.socketBars();
  QStringList labels;
  for (const auto& b : bars) labels << b.label;
  EXPECT_EQ(labels, QStringList({"Lamp", "Heater", "s5"})) << "sockets that drew nothing have no bar; names fall back to ids";
  EXPECT_NEAR(bars[0].totalWh, 100 * 5 / 60.0 + 40 / 60.0, 1e-9);

  // One segment per device with its sockets added up: 14 Wh for d1, then d3. d2 has just the idle
  // s4 and is left out.
  const auto donut = a.donutByDevice();
  ASSERT_EQ(donut.size(), 2) << "a device whose sockets drew nothing has no segment";
  EXPECT_EQ(donut[0].label, "Living room strip");
  EXPECT_NEAR(donut[0].valueWh, bars[0].totalWh + bars[1].totalWh, 1e-9);
  EXPECT_EQ(donut[1].label, "d3");
  EXPECT_TRUE(EnergyAnalytics({}).isEmpty());
  EXPECT_TRUE(a.isNotEmpty());
}

TEST(EnergyAnalytics, Formats) {
  // The unit is chosen before rounding: 999.6 stays in Wh and prints as 1000. So are the decimals:
  // 9999 is below ten thousand and keeps one, while 10000 has none. Negative, NaN and infinite
  // values read as 0 Wh.
  const std::vector<std::pair<double, QString>> energy = {
      {999.4, "999 Wh"},  {999.6, "1000 Wh"}, {9999, "10.0 kWh"},       {10000, "10 kWh"},  {1500, "1.5 kWh"},
      {12345, "12 kWh"},  {-4, "0 Wh"},       {std::nan(""), "0 Wh"},   {INFINITY, "0 Wh"}, {0, "0 Wh"}};
  for (const auto& [v, text] : energy) EXPECT_EQ(formatEnergy(v), text) << v;
  // Power follows the same pattern, with NaN as 0 W and one decimal for small kilowatt values.
  const std::vector<std::pair<double, QString>> power = {{std::nan(""), "0 W"}, {2400, "2.4 kW"}, {230.4, "230 W"}};
  for (const auto& [v, text] : power) EXPECT_EQ(formatWatts(v), text) << v;
  // The language's digits and decimal separator; Arabic writes ASCII digits.
  const std::vector<std::tuple<const char*, double, QString>> local = {
      {"fa", 1500, QString::fromUtf8("۱٫۵ kWh")}, {"fa", 57, QString::fromUtf8("۵۷ Wh")}, {"ar", 1500, "1.5 kWh"},
      {"de", 1500, "1,5 kWh"}};
  for (const auto& [locale, v, text] : local) EXPECT_EQ(formatEnergy(v, QString::fromLatin1(locale)), text) << locale;
  EXPECT_EQ(formatWatts(2400, QStringLiteral("fa")), QString::fromUtf8("۲٫۴ kW"));
  // Thousands of watts read as kilowatts, as on the home page's energy card.
  EXPECT_EQ(formatWatts(13005, QStringLiteral("de")), "13 kW");
  EXPECT_EQ(formatWatts(2400, QStringLiteral("de")), "2,4 kW");
}

TEST(EnergyRows, ABadRowIsSkippedAlone) {
  // Nine rows, of which four survive: the first two, the one with null power and the last. The
  // others fail on a power that is text without a number, an empty device id, an unreadable time,
  // an entry that is no object, and a boolean power.
  const QJsonArray rows{
      QJsonObject{{"dateTime", "2026-03-10T10:00:00Z"}, {"power", 100}, {"deviceId", "d1"}, {"socketId", "s1"}},
      QJsonObject{{"DateTime", "2026-03-10T10:01:00.000Z"}, {"Usage", "55.5"}, {"DeviceId", "d1"}, {"SocketId", "s1"}},
      QJsonObject{{"dateTime", "2026-03-10T10:02:00Z"}, {"power", "lots"}, {"deviceId", "d1"}, {"socketId", "s1"}},
      QJsonObject{{"dateTime", "2026-03-10T10:03:00Z"}, {"power", 7}, {"deviceId", ""}, {"socketId", "s1"}},
      QJsonObject{{"dateTime", "yesterday"}, {"power", 7}, {"deviceId", "d1"}, {"socketId", "s1"}},
      QJsonObject{{"dateTime", "2026-03-10T10:04:00Z"}, {"power", QJsonValue()}, {"usage", 9}, {"deviceId", "d1"}, {"socketId", "s1"}},
      QJsonValue(3),
      QJsonObject{{"dateTime", "2026-03-10T11:04:00+01:00"}, {"power", true}, {"deviceId", "d1"}, {"socketId", "s1"}},
      QJsonObject{{"dateTime", "2026-03-10T10:05:00.123456Z"}, {"power", -2}, {"deviceId", "d1"}, {"socketId", "s2"}},
  };
  const auto readings = EnergyRepository::readingsFrom(rows);
  ASSERT_EQ(readings.size(), 4);
  EXPECT_EQ(readings[0].watts, 100);
  // A number sent as text is accepted, here under the "Usage" spelling.
  EXPECT_EQ(readings[1].watts, 55.5);
  EXPECT_EQ(readings[1].dateTime, kTen.addSecs(60));
  EXPECT_EQ(readings[2].watts, 9) << "null power falls through to usage";
  // The reader keeps negative power as it is; turning it into 0 W is left to EnergyAnalytics.
  EXPECT_EQ(readings[3].watts, -2);
  // Microseconds are cut to milliseconds: .123456 becomes 123 ms.
  EXPECT_EQ(readings[3].dateTime, kTen.addMSecs(5 * 60'000 + 123));
  // Without an offset a time is local.
  const QDateTime local = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
  // The expected value is built as local time and converted, so the check holds in whatever zone
  // the test runs.
  EXPECT_EQ(EnergyUsageRows::time(QJsonValue("2026-03-10T10:00:00")), local.toUTC());
  // A space in place of the "T" is accepted too.
  EXPECT_EQ(EnergyUsageRows::time(QJsonValue("2026-03-10 10:00:00Z")), kTen);
}

class EnergyRepositoryTest : public WidgetWorld {};

TEST_F(EnergyRepositoryTest, NamesAndReadingsFromTheBackend) {
  // Covers both key spellings, an empty socket name, a socket that is no object, a device without
  // a name and one without an id. The odd entries must not cost the good ones their names.
  backend.on("GET", "/extension/getByUserId",
             ok(QJsonObject{{"extensions",
                             QJsonArray{QJsonObject{{"id", "d1"},
                                                    {"deviceName", "Desk strip"},
                                                    {"sockets", QJsonArray{QJsonObject{{"socketId", "s1"}, {"socketName", "Monitor"}},
                                                                           QJsonObject{{"Id", "s2"}, {"Name", ""}},
                                                                           QJsonValue("odd")}}},
                                        QJsonObject{{"DeviceId", "d2"}, {"Sockets", QJsonArray{QJsonObject{{"id", "s9"}, {"name", "Fridge"}}}}},
                                        QJsonObject{{"deviceName", "no id"}}}}}));
  // The request window and the row times are both compared with this one instant.
  const QDateTime now = clock.nowUtc();
  backend.on("GET", "/EnergyUsage/get",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"dateTime", UtcTime::format(now.addSecs(-120))},
                                                             {"power", 60}, {"deviceId", "d1"}, {"socketId", "s1"}},
                                                 QJsonObject{{"dateTime", UtcTime::format(now.addSecs(-60))},
                                                             {"power", 20}, {"deviceId", "d1"}, {"socketId", "s2"}},
                                                 QJsonObject{{"dateTime", UtcTime::format(now.addSecs(-60))},
                                                             {"power", 90}, {"deviceId", "d2"}, {"socketId", "s9"}}}}}));
  // An empty result turns into a null pointer, so the ASSERT below catches both a task without a
  // value and a load that returned nothing.
  const auto analytics = runTask(EnergyRepository().load(std::chrono::hours(24))).value_or(nullptr);
  ASSERT_TRUE(analytics);
  EXPECT_EQ(analytics->socketNameOf("d1", "s1"), "Monitor");
  EXPECT_EQ(analytics->socketNameOf("d1", "s2"), "s2") << "an empty name is not kept";
  EXPECT_EQ(analytics->socketNameOf("d2", "s9"), "Fridge");
  EXPECT_EQ(analytics->deviceNameOf("d1"), "Desk strip");
  // d2 came without a name, so its id stands in, although its socket does have one.
  EXPECT_EQ(analytics->deviceNameOf("d2"), "d2");
  EXPECT_EQ(analytics->readings().size(), 3);
  const auto query = backend.requestsTo("/EnergyUsage/get").last().query;
  EXPECT_EQ(query.queryItemValue("userId", QUrl::FullyDecoded), "u1");
  EXPECT_EQ(query.queryItemValue("to", QUrl::FullyDecoded), UtcTime::format(now));
  // The window is the 24 hours passed to load(), 86400 seconds back from now.
  EXPECT_EQ(query.queryItemValue("from", QUrl::FullyDecoded), UtcTime::format(now.addSecs(-86400)));

  // The device list failing leaves ids as names; readings that are no list
  // are a failed load, not an empty one.
  backend.on("GET", "/extension/getByUserId", failure("down"));
  const auto bare = runTask(EnergyRepository().load(std::chrono::hours(24))).value_or(nullptr);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->deviceNameOf("d1"), "d1");
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", QJsonObject{{"x", 1}}}}));
  // The exception passes through runTask to the caller; nothing is swallowed on the way.
  EXPECT_ANY_THROW(runTask(EnergyRepository().load(std::chrono::hours(24))));
}

TEST_F(EnergyRepositoryTest, ControllerStates) {
  // An empty device list is fine here: the controller's states depend on the readings.
  backend.on("GET", "/extension/getByUserId", ok(QJsonObject{{"extensions", QJsonArray{}}}));
  backend.on("GET", "/EnergyUsage/get",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"dateTime", UtcTime::format(clock.nowUtc())},
                                                             {"power", 5}, {"deviceId", "d1"}, {"socketId", "s1"}}}}}));
  EnergyController controller;
  EXPECT_TRUE(controller.isLoading()) << "loading from the first frame";
  EXPECT_FALSE(controller.hasData());
  // Attached after construction, so it counts the signals of load() alone: two for one complete
  // load.
  QSignalSpy changes(&controller, &EnergyController::changed);
  ASSERT_TRUE(runTask(controller.load()));
  EXPECT_FALSE(controller.isLoading());
  EXPECT_TRUE(controller.hasData());
  EXPECT_EQ(changes.size(), 2);
  // A load that fails keeps the analytics and says it failed; the next
  // good one clears that.
  QSignalSpy failures(&controller, &EnergyController::loadFailed);
  backend.on("GET", "/EnergyUsage/get", failure("down"));
  // The task still ends normally when the backend fails. The controller takes the repository's
  // exception and reports it through loadFailed and lastLoadFailed().
  ASSERT_TRUE(runTask(controller.load()));
  EXPECT_TRUE(controller.hasData());
  EXPECT_TRUE(controller.lastLoadFailed());
  EXPECT_EQ(failures.size(), 1);
  // One that brings nothing replaces them: the page shows its empty state.
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", QJsonArray{}}}));
  ASSERT_TRUE(runTask(controller.load()));
  // An analytics object exists but holds no readings, so hasData() is false. Code that needs
  // something to draw must ask hasData(), not test the pointer.
  EXPECT_TRUE(controller.analytics());
  EXPECT_FALSE(controller.hasData());
  EXPECT_FALSE(controller.lastLoadFailed());
}

}  // namespace
