// The home screen's chart card: the hourly buckets and temperature lines it
// computes from the backend's rows, the line geometry, each page's own empty
// state with the two requests standing alone, and drag versus tap.

#include "widget_world.h"

#include "core/shared/utils/utc_time.h"
#include "core/widgets/charts/chart_geometry.h"
#include "features/dashboard/domain/dashboard_chart_data.h"
#include "features/dashboard/presentation/widgets/hv_dashboard_charts.h"
#include "features/energy/data/energy_repository.h"
#include "features/energy/domain/energy_models.h"

#include <QLabel>
#include <QTimeZone>
#include <QMouseEvent>

#include <tuple>
#include <vector>

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

QJsonObject powerRow(const QDateTime& at, const QJsonValue& power, const char* socket = "s1") {
  return {{"dateTime", UtcTime::format(at)}, {"power", power}, {"deviceId", "d1"}, {"socketId", socket}};
}

QList<double> hourly(const QJsonArray& rows) {
  return EnergyAnalytics(EnergyRepository::readingsFrom(rows)).hourlyWh(kNow, DashboardChartData::hourBuckets);
}

QJsonObject tempRow(const QDateTime& at, const QJsonValue& temp, const QJsonValue& hum) {
  QJsonObject row{{"createdDate", UtcTime::format(at)}};
  if (!temp.isUndefined()) row.insert("temperatureC", temp);
  if (!hum.isUndefined()) row.insert("humidityPercent", hum);
  return row;
}

// Each hour holds the energy (Wh) of the readings taken in it, as the
// energy page integrates them: a lone reading holds its power for a minute.
TEST(ChartData, HourBuckets) {
  struct Case {
    const char* label;
    qint64 secondsBack;
    QJsonValue power;
    int bucket;  // -1: dropped
  };
  const std::vector<Case> cases = {
      {"23 h 59 min old", 23 * 3600 + 59 * 60, 60, 0},
      {"24 h old", 24 * 3600, 60, -1},
      {"30 minutes ahead", -30 * 60, 60, 23},
      {"61 minutes ahead", -61 * 60, 60, -1},
      {"just now", 0, 60, 23},
      {"an hour and a bit", 3600 + 1, "750", 22},
      {"power that is not a number", 60, "n/a", -1},
      {"no power", 60, QJsonValue(), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case sits beside a good reading of another socket that must survive it: 60 W for a minute.
    const QJsonArray rows{powerRow(kNow.addSecs(-c.secondsBack), c.power), powerRow(kNow.addSecs(-7200 - 5), 60, "s2")};
    const QList<double> buckets = hourly(rows);
    ASSERT_EQ(buckets.size(), 24);
    EXPECT_DOUBLE_EQ(buckets[21], 1.0);
    double others = 0;
    for (int i = 0; i < 24; ++i)
      if (i != 21) others += buckets[i];
    if (c.bucket < 0)
      EXPECT_DOUBLE_EQ(others, 0);
    else
      EXPECT_DOUBLE_EQ(buckets[c.bucket], c.power.toVariant().toDouble() / 60);
  }
  // Readings in one hour add up, each held until the next; a row without a time counts nowhere.
  const QJsonArray rows{powerRow(kNow.addSecs(-60), 100), powerRow(kNow.addSecs(-120), 50),
                        QJsonObject{{"power", 999}}, QJsonValue("not a row")};
  EXPECT_DOUBLE_EQ(hourly(rows).last(), 2.5);
  EXPECT_EQ(hourly({}), QList<double>(24, 0.0));
}

TEST(ChartData, TemperatureLines) {
  QJsonArray rows;
  for (int i = 0; i < 100; ++i) rows.append(tempRow(kNow.addSecs(-60 * (100 - i)), double(i), QJsonValue()));
  const auto series = DashboardChartData::temperatureSeries(rows);
  ASSERT_EQ(series.temps.size(), 48);
  const QList<double> head = series.temps.mid(0, 15);
  EXPECT_EQ(head, QList<double>({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 25, 27, 29}));
  EXPECT_TRUE(series.hums.isEmpty());

  // Out of order, undated, and each value on its own: an unreadable one is absent.
  const QJsonArray mixed{tempRow(kNow.addSecs(-60), 21.5, 40), QJsonObject{{"temperatureC", 99}},
                         tempRow(kNow.addSecs(-600), "20.25", QJsonValue()),
                         tempRow(kNow.addSecs(-300), "warm", "55"), QJsonObject{{"CreatedDate", "garbage"}, {"TemperatureC", 1}}};
  const auto lines = DashboardChartData::temperatureSeries(mixed);
  EXPECT_EQ(lines.temps, QList<double>({20.25, 21.5}));
  EXPECT_EQ(lines.hums, QList<double>({55, 40}));

  for (const char* key : {"value", "data", "logs", "Logs"})
    EXPECT_EQ(DashboardChartData::temperatureRows(QJsonObject{{key, QJsonArray{1, 2}}}).size(), 2) << key;
  EXPECT_TRUE(DashboardChartData::temperatureRows(QJsonObject{{"value", "x"}, {"logs", QJsonArray{1}}}).isEmpty());
  EXPECT_TRUE(DashboardChartData::temperatureRows(QJsonArray{1}).isEmpty());
}

TEST(ChartGeometry, LinesAndLabels) {
  const QSizeF area(240, 110);
  EXPECT_TRUE(ChartGeometry::linePoints({5}, area).isEmpty()) << "one value is not drawn";
  const auto flat = ChartGeometry::linePoints(QList<double>(24, 0.0), area);
  ASSERT_EQ(flat.size(), 24);
  EXPECT_DOUBLE_EQ(flat.first().x(), 0);
  EXPECT_DOUBLE_EQ(flat.last().x(), 240);
  EXPECT_NEAR(flat.first().y(), 10 + 94 * 0.92, 1e-9) << "a flat line sits at the bottom of the band";
  const auto rising = ChartGeometry::linePoints({1, 3}, area);
  EXPECT_NEAR(rising[0].y(), 10 + 94 * 0.92, 1e-9);
  EXPECT_NEAR(rising[1].y(), 10 + 94 * 0.08, 1e-9);
  EXPECT_EQ(ChartGeometry::lineGrid(110), QList<qreal>({10, 10 + 94.0 / 3, 10 + 188.0 / 3, 104}));
  const std::vector<std::pair<double, QString>> labels = {{0, "0.0"}, {99.94, "99.9"}, {99.96, "100.0"}, {100, "100"},
                                                          {1234.5, "1235"}};
  for (const auto& [value, text] : labels) EXPECT_EQ(ChartGeometry::axisLabel(value), text) << value;
  // In the reader's language: its grouping, decimal sign and digits.
  const std::vector<std::tuple<QString, double, QString>> local = {
      {"de", 17446, "17.446"}, {"de", 12.54, "12,5"}, {"en", 5305, "5,305"}, {"fa", 1234, "۱٬۲۳۴"}, {"ar", 99.94, "99.9"}};
  for (const auto& [language, value, text] : local)
    EXPECT_EQ(ChartGeometry::axisLabel(value, language), text) << language.toStdString() << " " << value;
}

class ChartsCardTest : public WidgetWorld {
protected:
  void TearDown() override {
    card.reset();
    WidgetWorld::TearDown();
  }
  HvDashboardCharts& makeCard() {
    card = std::make_unique<HvDashboardCharts>("u1", window.get());
    card->resize(480, 220);
    card->show();
    return *card;
  }
  HvDashboardCharts& loadedCard() {
    HvDashboardCharts& c = makeCard();
    EXPECT_TRUE(driveUntil([&] { return !c.isLoading(); }));
    settle();
    return c;
  }
  void temperatures() {
    QJsonArray rows;
    for (int i = 0; i < 30; ++i)
      rows.append(tempRow(clock.nowUtc().addSecs(-2880 * (30 - i)), 19.5 + 3 * std::sin(i / 4.0), 45 + i % 7));
    backend.on("GET", "/Temperature/logs", ok(QJsonObject{{"value", rows}}));
  }
  void drag(int dx) {
    const QPoint from = card->rect().center();
    QTest::mousePress(card.get(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
      QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx * step / 4, 0)), card->mapToGlobal(QPointF(from)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(card.get(), &move);
    }
    QTest::mouseRelease(card.get(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    settle();
  }
  std::unique_ptr<HvDashboardCharts> card;
};

TEST_F(ChartsCardTest, EachPageStandsAlone) {
  backend.on("GET", "/EnergyUsage/get", failure("down"));
  temperatures();
  HvDashboardCharts& c = makeCard();
  EXPECT_EQ(c.placeholderText(0), "Loading…");
  ASSERT_TRUE(driveUntil([&] { return !c.isLoading(); }));
  EXPECT_EQ(c.placeholderText(0), "No energy data yet");
  EXPECT_TRUE(c.placeholderText(1).isEmpty()) << "temperatures load although energy failed";
  EXPECT_EQ(c.temps().size(), 30);
  const auto query = backend.requestsTo("/Temperature/logs").last().query;
  EXPECT_EQ(query.queryItemValue("userId", QUrl::FullyDecoded), "u1");
  EXPECT_EQ(QDateTime::fromString(query.queryItemValue("to", QUrl::FullyDecoded), Qt::ISODateWithMs).toSecsSinceEpoch() -
                QDateTime::fromString(query.queryItemValue("from", QUrl::FullyDecoded), Qt::ISODateWithMs).toSecsSinceEpoch(),
            86400);
  EXPECT_TRUE(query.queryItemValue("from", QUrl::FullyDecoded).endsWith("Z"));

  // Energy without rows is 24 zero hours; the temperature request failing leaves its own page empty.
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", QJsonArray{}}}));
  backend.on("GET", "/Temperature/logs", failure("down"));
  HvDashboardCharts& second = loadedCard();
  EXPECT_EQ(second.hourly(), QList<double>(24, 0.0));
  EXPECT_TRUE(second.placeholderText(0).isEmpty());
  EXPECT_EQ(second.headerReading(), "0 Wh");
  EXPECT_EQ(second.placeholderText(1), "No temperature data yet");

  // Energy data that is not a list counts as a failure of that page only.
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", "soon"}}));
  temperatures();
  HvDashboardCharts& third = loadedCard();
  EXPECT_EQ(third.placeholderText(0), "No energy data yet");
  EXPECT_TRUE(third.placeholderText(1).isEmpty());
}

// The header is the day's energy, the very figure the energy page shows
// for the same readings, in kWh and the reader's digits.
TEST_F(ChartsCardTest, TheHeaderIsTheEnergyPagesFigureForTheDay) {
  QJsonArray rows;
  // Two sockets every five minutes for a day: 300 W and 67 W.
  for (int i = 1; i < 288; ++i) {
    rows.append(powerRow(clock.nowUtc().addSecs(-300 * i), 300, "s1"));
    rows.append(powerRow(clock.nowUtc().addSecs(-300 * i), 67, "s2"));
  }
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", rows}}));
  temperatures();
  HvDashboardCharts& c = loadedCard();
  const EnergyAnalyticsPtr page = taskResult(EnergyRepository().load(std::chrono::hours(24)));
  ASSERT_TRUE(page);
  EXPECT_DOUBLE_EQ(c.dayWh(), page->totalWh());
  EXPECT_EQ(c.headerReading(), formatEnergy(page->totalWh(), "en"));
  EXPECT_EQ(c.headerReading(), "8.8 kWh") << "a day of 367 W, not a power";
  double hours = 0;
  for (double wh : c.hourly()) hours += wh;
  EXPECT_NEAR(hours, c.dayWh(), 1e-6) << "the hours add up to the day";

  setLook(HalvixThemeMode::light, "de");
  EXPECT_EQ(c.headerReading(), formatEnergy(page->totalWh(), "de"));
  EXPECT_EQ(c.headerReading(), "8,8 kWh");
  setLook(HalvixThemeMode::system);
}

TEST_F(ChartsCardTest, DragTurnsTheTapOpens) {
  backend.on("GET", "/EnergyUsage/get",
             ok(QJsonObject{{"value", QJsonArray{powerRow(clock.nowUtc().addSecs(-60), 240),
                                                 powerRow(clock.nowUtc().addSecs(-4000), 84)}}}));
  temperatures();
  HvDashboardCharts& c = loadedCard();
  EXPECT_EQ(c.headerReading(), "11 Wh") << "4 Wh and 7 Wh";

  QTest::mouseClick(&c, Qt::LeftButton, {}, c.rect().center());
  EXPECT_EQ(navigator.pushed, QStringList({"/dashboard/energy"}));

  drag(-200);
  EXPECT_EQ(c.page(), 1);
  EXPECT_EQ(navigator.pushed.size(), 1) << "a drag is not a tap";
  EXPECT_EQ(c.headerReading(), QStringLiteral("%1°C %2%")
                                   .arg(QString::number(c.nowTemp().value(), 'f', 1),
                                        QString::number(c.nowHum().value(), 'f', 0)));
  QTest::mouseClick(&c, Qt::LeftButton, {}, c.rect().center());
  EXPECT_EQ(navigator.pushed.last(), "/dashboard/temperature-logs");

  // A short wobble is still a tap; a short drag does not turn the page.
  drag(6);
  EXPECT_EQ(navigator.pushed.size(), 3);
  drag(40);
  EXPECT_EQ(c.page(), 1);
  EXPECT_EQ(navigator.pushed.size(), 3);
  drag(200);
  EXPECT_EQ(c.page(), 0);

  // The dots pick a page without opening anything.
  QWidget* dots = c.findChild<QWidget*>("dashboard-charts-dots");
  ASSERT_TRUE(dots);
  QTest::mouseClick(dots, Qt::LeftButton, {}, QPoint(dots->width() - 3, dots->height() / 2));
  settle();
  EXPECT_EQ(c.page(), 1);
  EXPECT_EQ(navigator.pushed.size(), 3);

  c.resize(480, 220);
  QTest::qWait(400);  // the slide runs on real time
  EXPECT_TRUE(c.grab().save(shotDir("dashboard").filePath("chart_temperature.png")));
  QTest::mouseClick(dots, Qt::LeftButton, {}, QPoint(3, dots->height() / 2));
  settle();
  EXPECT_EQ(c.page(), 0);
  QTest::qWait(400);
  EXPECT_TRUE(c.grab().save(shotDir("dashboard").filePath("chart_energy.png")));
}

}  // namespace
