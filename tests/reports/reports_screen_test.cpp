// The reports page against the fake backend: what a load asks for and
// keeps, which answer wins, the chart layouts and their colours, and the
// page offscreen with its states, lists and controls.

#include "dashboard_widgets/widget_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/device_log_list.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/reports/presentation/screens/reports_screen.h"
#include "features/reports/presentation/widgets/report_chart_views.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

class ReportsTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    now = clock.nowUtc();
    ReportsScreen::setDayPrompt([this](QDate initial, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
      asked = initial;
      co_return picked;
    });
    serve();
  }
  void TearDown() override {
    page.reset();
    ReportsScreen::setDayPrompt({});
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }

  // A strip "s1" named Desk with two sockets; events, readings and runs in the last day.
  void serve(QJsonArray socketLog = {}, QJsonArray energy = {}, QJsonArray runs = {}) {
    if (socketLog.isEmpty())
      socketLog = {event(-120, true, "1"), event(-60, false, "1"), event(-30, true, "2")};
    if (energy.isEmpty())
      for (int i = 0; i < 8; ++i) energy.append(reading(-180 + i * 5, 1.0 + i % 3, QString::number(1 + i % 2)));
    backend.on("GET", "/Socket/getLogs", ok(QJsonObject{{"logs", socketLog}}));
    backend.on("GET", "/ExtensionLogs/get",
               ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now.addSecs(-600))}, {"isAlive", false}, {"extensionId", "s1"}},
                                                   QJsonObject{{"createdDate", iso(now.addSecs(-300))}, {"isAlive", true}, {"extensionId", "s1"}}}}}));
    backend.on("GET", "/extension/getByUserId",
               FakeReply::json(QJsonObject{
                   {"success", true},
                   {"data", QJsonObject{{"extensions",
                                         QJsonArray{QJsonObject{{"deviceId", "s1"},
                                                                {"deviceName", "Desk"},
                                                                {"sockets", QJsonArray{QJsonObject{{"id", "1"}, {"name", "Lamp"}},
                                                                                       QJsonObject{{"id", "2"}, {"name", "Fan"}}}}}}}}}}));
    backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", energy}}));
    backend.on("GET", "/ScheduleRunLog/get", ok(QJsonObject{{"value", runs}}));
  }
  QJsonObject event(int minutes, bool on, const QString& socket, const QString& message = {}) const {
    QJsonObject e{{"createdDate", iso(now.addSecs(minutes * 60))}, {"status", on}, {"deviceId", "s1"}, {"socketId", socket}};
    if (!message.isEmpty()) e.insert("message", message);
    return e;
  }
  QJsonObject reading(int minutes, double usage, const QString& socket, const QString& device = "s1") const {
    return {{"dateTime", iso(now.addSecs(minutes * 60))}, {"usage", usage}, {"deviceId", device}, {"socketId", socket}};
  }
  QJsonObject run(int minutes, bool ok) const {
    return {{"id", QString::number(minutes)}, {"deviceId", "s1"}, {"socketId", "1"},
            {"scheduledForUtc", iso(now.addSecs(minutes * 60))}, {"action", "off"},
            {"sentAtUtc", iso(now.addSecs(minutes * 60))}, {"ackAtUtc", iso(now.addSecs(minutes * 60).addMSecs(1500))},
            {"success", ok}};
  }

  void load(ReportsController& c) { runTask(c.load(), Millis(10000)); }

  ReportsScreen& open(const QVariant& args = {}) {
    auto* s = new ReportsScreen(args);
    page.reset(s);
    s->resize(900, 1400);
    s->show();
    EXPECT_TRUE(driveUntil([s] { return !s->controller()->loading(); }));
    settle();
    return *s;
  }
  template <typename W>
  W* find(const char* name) const {
    return page ? page->findChild<W*>(QLatin1String(name)) : nullptr;
  }
  void press(const char* name) {
    auto* b = find<HalvixButton>(name);
    ASSERT_TRUE(b) << name;
    b->activate();
    QCoreApplication::processEvents();
  }
  void shoot(const char* name) {
    const QDir dir = shotDir("reports");
    for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
      setLook(mode);
      EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, suffix))));
    }
    setLook(HalvixThemeMode::light, "ar");
    page->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_ar.png").arg(name))));
    page->setLayoutDirection(Qt::LeftToRight);
    setLook(HalvixThemeMode::light, "en");
  }
  int requestsTo(const char* path) const { return int(backend.requestsTo(QLatin1String(path)).size()); }

  QDateTime now;
  std::unique_ptr<QWidget> page;
  std::optional<QDate> picked;
  QDate asked;
};

TEST_F(ReportsTest, ALoadAsksForTheRangeOfTheRoutesStripAndKeepsWhatItCanUse) {
  QJsonArray energy = {reading(-60, 2, "1"), reading(-30, 3, "2"),
                       QJsonObject{{"dateTime", "later"}, {"usage", 50}, {"deviceId", "s1"}, {"socketId", "1"}},
                       QJsonObject{{"dateTime", iso(now)}, {"usage", 9}, {"deviceId", "s1"}, {"socketId", ""}},
                       QJsonObject{{"dateTime", iso(now)}, {"deviceId", "s1"}, {"socketId", "1"}}};
  serve({}, energy, {run(-10, true), QJsonObject{{"id", "no-time"}}, run(-5, false)});
  ReportsController c(QVariantMap{{"deviceId", "s1"}});
  EXPECT_EQ(c.selection(), "s1:");
  load(c);
  ASSERT_FALSE(c.error()) << c.error()->toStdString();
  const auto request = backend.requestsTo("/EnergyUsage/get").last();
  EXPECT_EQ(request.query.queryItemValue("userId"), "u1");
  EXPECT_EQ(request.query.queryItemValue("from", QUrl::FullyDecoded), iso(now.addSecs(-86400)));
  EXPECT_TRUE(request.query.queryItemValue("to", QUrl::FullyDecoded).endsWith("Z"));
  EXPECT_EQ(request.query.queryItemValue("deviceId"), "s1");
  EXPECT_EQ(backend.requestsTo("/ScheduleRunLog/get").last().query.toString(), request.query.toString());
  EXPECT_EQ(backend.requestsTo("/Socket/getLogs").last().query.queryItemValue("userId"), "u1");

  // The reading without a time, without a socket and without usage are gone.
  ASSERT_EQ(c.energyLogs().size(), 2);
  EXPECT_EQ(c.scheduleLogs().first().id, "-5");
  EXPECT_EQ(c.scheduleLogs().last().id, "no-time");
  EXPECT_EQ(c.selectionLabel(), QString::fromUtf8(" —  — Desk"));
  EXPECT_EQ(c.filteredSocketLogs().size(), 3);
  EXPECT_EQ(c.onOffCount(), std::make_pair(2, 1));
  // Events at -120, -60 and -30 minutes and readings at -60 and -30 over a
  // day: the stretch before them, the hour, the half hour and the end.
  EXPECT_EQ(c.gaps().size(), 4);
}

TEST_F(ReportsTest, AnOlderLoadAnsweredLaterChangesNothing) {
  ReportsController c;
  for (bool olderFails : {false, true}) {
    SCOPED_TRACE(olderFails);
    const QJsonArray older = {event(-100, true, "1")};
    const QJsonArray newer = {event(-50, false, "2"), event(-40, true, "2")};
    const FakeReply slow = olderFails ? failure("old range failed").after(Millis(3000))
                                      : ok(QJsonObject{{"logs", older}}).after(Millis(3000));
    backend.enqueue("GET", "/Socket/getLogs", slow);
    backend.enqueue("GET", "/Socket/getLogs", ok(QJsonObject{{"logs", newer}}));
    bool firstDone = false;
    bool secondDone = false;
    auto first = [&]() -> QCoro::Task<> {
      co_await c.load();
      firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<> {
      co_await c.load();
      secondDone = true;
    };
    fireAndForget(first(), "test.first");
    ASSERT_TRUE(backend.waitForRequest("/Socket/getLogs", Millis(5000), olderFails ? 3 : 1));
    fireAndForget(second(), "test.second");
    ASSERT_TRUE(driveUntil([&] { return secondDone; }));
    EXPECT_EQ(c.socketLogs().size(), 2);
    ASSERT_TRUE(driveUntil([&] { return firstDone; }));
    EXPECT_EQ(c.socketLogs().size(), 2);
    EXPECT_FALSE(c.error());
    EXPECT_FALSE(c.loading());
  }
}

TEST_F(ReportsTest, AFailedLoadKeepsTheListsAndShowsTheFailuresText) {
  ReportsController c;
  load(c);
  ASSERT_EQ(c.energyLogs().size(), 8);
  QJsonObject bad = reading(-5, 0, "1");
  bad.insert("usage", "abc");
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", QJsonArray{bad}}}));
  load(c);
  ASSERT_TRUE(c.error());
  EXPECT_TRUE(c.error()->startsWith("ApiException(null): ")) << c.error()->toStdString();
  EXPECT_EQ(c.energyLogs().size(), 8);

  // A socket log that never answers ends the load (the client's own limit
  // comes first, the page's 15 s after it) before anything else is asked.
  backend.on("GET", "/Socket/getLogs", FakeReply::never());
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    co_await c.load();
    done = true;
  };
  fireAndForget(run(), "test.bound");
  ASSERT_TRUE(backend.waitForRequest("/Socket/getLogs", Millis(5000), 3));
  for (int i = 0; i < 20 && !done; ++i) {
    clock.advance(Millis(2000));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(driveUntil([&] { return done; }));
  ASSERT_TRUE(c.error());
  EXPECT_EQ(requestsTo("/ExtensionLogs/get"), 2);
}

TEST_F(ReportsTest, PickersKeepHourAndMinuteAndNeverLoad) {
  ReportsController c;
  const int before = int(backend.requests().size());
  const QDateTime from = c.from().toLocalTime();
  const auto prompt = [this](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
    asked = initial;
    EXPECT_EQ(first.daysTo(last), 365);
    co_return picked;
  };
  picked = std::nullopt;
  runTask(c.pickFrom(prompt), Millis(1000));
  EXPECT_EQ(c.from().toMSecsSinceEpoch(), from.toMSecsSinceEpoch());
  // Across the change to summer time: the hour and minute stay, the seconds go.
  picked = QDate(2026, 3, 29);
  runTask(c.pickFrom(prompt), Millis(1000));
  EXPECT_EQ(asked, from.date());
  EXPECT_EQ(c.from().toLocalTime(), QDateTime(QDate(2026, 3, 29), QTime(from.time().hour(), from.time().minute()), Qt::LocalTime));
  runTask(c.pickTo(prompt), Millis(1000));
  EXPECT_EQ(c.to().toLocalTime().date(), QDate(2026, 3, 29));
  EXPECT_EQ(int(backend.requests().size()), before);
}

// ---- The chart layouts ----

EnergyLog chartReading(qint64 ms, double usage, const QString& socket = "1") {
  EnergyLog e;
  e.deviceId = "s1";
  e.socketId = socket;
  e.usage = usage;
  e.timeMs = ms;
  return e;
}

SocketEvent chartEvent(qint64 ms, bool on) {
  return SocketEvent::fromMap(QJsonObject{{"createdDate", iso(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))}, {"status", on}});
}

TEST(ReportChartLayout, SeriesAndBars) {
  const ReportCharts::TextStyle style = ReportCharts::TextStyle::standard();
  const QSizeF size(400, 280);
  const ReportCharts::Layout one = ReportCharts::series({chartReading(1000, 5)}, true, size, style);
  ASSERT_EQ(one.dots.size(), 1);
  EXPECT_EQ(one.dots[0].centre, QPointF(42, 280 - 28));
  EXPECT_EQ(one.dots[0].radius, 2);
  ASSERT_EQ(one.labels.size(), 10);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(one.labels[i].text, one.labels[5].text);
  EXPECT_EQ(one.labels[0].text, "6.00");
  EXPECT_EQ(one.labels[4].text, "5.00");
  // A value label ends 6 left of the plot and is centred on its line.
  EXPECT_DOUBLE_EQ(one.labels[0].rect.right(), 36);
  EXPECT_DOUBLE_EQ(one.labels[0].rect.center().y(), 16);

  const ReportCharts::Layout flat = ReportCharts::series({chartReading(0, 2), chartReading(60000, 2), chartReading(120000, 2)},
                                                         false, size, style);
  EXPECT_EQ(flat.labels[0].text, "3.00");
  EXPECT_EQ(flat.labels[4].text, "2.00");
  EXPECT_TRUE(flat.path.isEmpty());
  EXPECT_EQ(flat.dots[2].centre, QPointF(400 - 16, 252));
  EXPECT_EQ(flat.dots[1].radius, 3);
  EXPECT_TRUE(ReportCharts::series({}, true, size, style).lines.isEmpty());

  const ReportCharts::Layout bar = ReportCharts::bars({{"2026-03-01", 4}}, QSizeF(400, 240), style);
  ASSERT_EQ(bar.boxes.size(), 1);
  EXPECT_EQ(bar.boxes[0].rect, QRectF(QPointF(36, 16), QPointF(48, 212)));
  const ReportCharts::Layout zero = ReportCharts::bars({{"a", 0}, {"b", 0}}, QSizeF(400, 240), style);
  EXPECT_EQ(zero.labels[0].text, "0.00");
  EXPECT_EQ(zero.boxes[1].rect.left(), 400 - 16 - 6);
  EXPECT_EQ(zero.boxes[1].rect.height(), 0);
}

// Past the dense limit the line is thinned to each pixel column's extremes
// and the dots are gathered per pixel: the line draws as every reading's
// would, and a lone spike stays.
TEST(ReportChartLayout, ADenseSeriesKeepsItsPicture) {
  const ReportCharts::TextStyle style = ReportCharts::TextStyle::standard();
  const QSizeF size(400, 200);
  QList<EnergyLog> readings;
  for (int i = 0; i < int(ReportCharts::kDensePoints); ++i)
    readings.append(chartReading(qint64(i) * 1000, i == 2000 ? 40 : 10 + 5 * std::sin(i / 200.0) + (i % 5) * 0.2));
  // One more on the last one's pixel: the axes stay, the drawing turns dense.
  QList<EnergyLog> dense = readings;
  dense.append(readings.last());
  const auto painted = [&](ReportCharts::Layout layout, bool withDots) {
    if (!withDots) layout.dots.clear();
    QImage image(size.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    ReportCharts::paint(p, layout, style.font);
    return image;
  };
  const int spikeX = int(std::lround(2000.0 / 4095 * 342 + 42));
  for (const bool line : {true, false}) {
    SCOPED_TRACE(line ? "line" : "dots");
    const ReportCharts::Layout every = ReportCharts::series(readings, line, size, style);
    const ReportCharts::Layout thinned = ReportCharts::series(dense, line, size, style);
    ASSERT_FALSE(every.dotsGathered);
    ASSERT_TRUE(thinned.dotsGathered);
    EXPECT_LT(thinned.dots.size(), every.dots.size() / 2);
    const QImage got = painted(thinned, true);
    // The spike's top is the highest value's grid line; beside it, nothing.
    EXPECT_LT(got.pixelColor(spikeX, line ? 16 : 14).lightness(), 200);
    EXPECT_GT(got.pixelColor(spikeX + 8, 30).lightness(), 250);
    if (!line) continue;
    EXPECT_EQ(every.path.size(), readings.size());
    EXPECT_LE(thinned.path.size(), 2 * 343);
    // Every inked pixel of one has ink within a pixel in the other: edges
    // may shade a little apart, a foot of the spike may lean by a pixel.
    const QImage want = painted(every, false);
    const QImage stroke = painted(thinned, false);
    const auto strays = [](const QImage& from, const QImage& to) {
      int out = 0;
      for (int y = 1; y + 1 < from.height(); ++y)
        for (int x = 1; x + 1 < from.width(); ++x) {
          if (from.pixelColor(x, y).lightness() >= 128) continue;
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) near = to.pixelColor(x + dx, y + dy).lightness() < 200;
          if (!near) ++out;
        }
      return out;
    };
    EXPECT_EQ(strays(want, stroke), 0);
    EXPECT_EQ(strays(stroke, want), 0);
  }
}

TEST(ReportChartLayout, PieSlicesAndColours) {
  QList<PieSlice> nine;
  for (int v = 9; v >= 1; --v) nine.append({QStringLiteral("s:%1").arg(v), double(v)});
  const QList<PieSlice> kept = ReportCharts::pieSlices(nine);
  ASSERT_EQ(kept.size(), 8);
  EXPECT_EQ(kept.last(), (PieSlice{PieSlice::othersKey, 3}));
  EXPECT_EQ(ReportCharts::pieSlices(nine.mid(0, 8)), nine.mid(0, 8));
  EXPECT_EQ(ReportCharts::pieSlices(nine.mid(0, 7) + QList<PieSlice>{{"z:1", 0}, {"z:2", 0}}).size(), 7);

  const ReportCharts::Layout pie = ReportCharts::pie({{"a", 1}, {"b", 3}}, QSizeF(200, 200));
  ASSERT_EQ(pie.sectors.size(), 2);
  EXPECT_DOUBLE_EQ(pie.sectors[0].start, -90 * 3.1415926 / 180);
  EXPECT_DOUBLE_EQ(pie.sectors[0].sweep, 90 * 3.1415926 / 180);
  EXPECT_DOUBLE_EQ(pie.sectors[1].start, 0);
  EXPECT_TRUE(ReportCharts::pie({{"a", 0}, {"b", 0}}, QSizeF(200, 200)).sectors.isEmpty());

  const struct {
    const char* key;
    QRgb colour;
  } colours[] = {{"", 0xFF1E88E5}, {"a", 0xFFD81B60}, {"d1:1", 0xFF6D4C41}, {"__others__", 0xFFF4511E},
                 {"demo-strip-office:1", 0xFF43A047}};
  for (const auto& c : colours) EXPECT_EQ(ReportCharts::colorForKey(c.key).rgba(), c.colour) << c.key;
}

TEST(ReportChartLayout, OnOffShadesOnlyLongSilences) {
  const ReportCharts::TextStyle style = ReportCharts::TextStyle::standard();
  const QSizeF size(400, 300);
  const auto layoutOf = [&](const QList<SocketEvent>& events) {
    QList<const SocketEvent*> p;
    for (const SocketEvent& e : events) p.append(&e);
    return ReportCharts::onOff(p, size, "ON", "OFF", "Gap", style);
  };
  const ReportCharts::Layout fifteen = layoutOf({chartEvent(900000, false), chartEvent(0, true)});
  ASSERT_EQ(fifteen.boxes.size(), 1);
  EXPECT_EQ(fifteen.boxes[0].rect, QRectF(QPointF(30, 30), QPointF(370, 270)));
  EXPECT_EQ(fifteen.dots[0].centre, QPointF(30, 30));
  EXPECT_EQ(fifteen.dots[1].centre, QPointF(370, 270));
  EXPECT_TRUE(layoutOf({chartEvent(0, true), chartEvent(600000, false)}).boxes.isEmpty());
  const ReportCharts::Layout single = layoutOf({chartEvent(5000, true)});
  EXPECT_EQ(single.dots[0].centre.x(), 30);
  EXPECT_TRUE(single.boxes.isEmpty());
  EXPECT_EQ(single.labels.first().rect.topLeft(), QPointF(6, 24));
  EXPECT_EQ(single.labels.last().rect.topLeft(), QPointF(6, 300 - 42));
}

TEST_F(ReportsTest, ChartsPaintTheirFixedColours) {
  UsageBarChart bars;
  bars.resize(400, 240);
  bars.setItems({{"2026-03-01", 2}, {"2026-03-02", 4}});
  const QImage barImage = bars.grab().toImage();
  EXPECT_EQ(barImage.pixelColor(400 - 16, 120).rgb(), QColor::fromRgba(0xFF1976D2).rgb());

  ScatterOnOffChart onOff;
  onOff.resize(400, 300);
  const SocketEvent on = chartEvent(0, true);
  const SocketEvent off = chartEvent(900000, false);
  onOff.setEvents({&off, &on}, "ON", "OFF", "Gap");
  QImage image(400, 300, QImage::Format_ARGB32);
  image.fill(Qt::white);
  onOff.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const QColor shade = image.pixelColor(200, 200);
  EXPECT_NEAR(shade.red(), 255, 2);
  EXPECT_NEAR(shade.green(), 250, 2);
  EXPECT_NEAR(shade.blue(), 206, 2);
  EXPECT_EQ(image.pixelColor(30, 30).rgb(), QColor::fromRgba(0xFF2E7D32).rgb());
  EXPECT_EQ(image.pixelColor(370, 270).rgb(), QColor::fromRgba(0xFFEF5350).rgb());
}

// ---- The page ----

TEST_F(ReportsTest, AFailedLoadShowsRetryInPlaceOfTheFilterCard) {
  backend.on("GET", "/Socket/getLogs", failure("logs are down"));
  ReportsScreen& s = open();
  EXPECT_EQ(s.shownState(), "error");
  EXPECT_FALSE(find<QWidget>("reports-filter-card"));
  auto* text = find<QLabel>("reports-error-text");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->text().contains("logs are down"));
  shoot("error");
  serve();
  press("reports-retry");
  ASSERT_TRUE(driveUntil([&] { return !s.controller()->loading() && s.shownState() == "content"; }));
  settle();
  EXPECT_TRUE(find<QWidget>("reports-filter-card"));
}

TEST_F(ReportsTest, TheChartsTabShowsTheNewestHundredRunsAndTheLogsTabNone) {
  QJsonArray runs;
  for (int i = 0; i < 130; ++i) runs.append(run(-i * 5, i % 4 != 0));
  serve({}, {}, runs);
  ReportsScreen& s = open();
  auto* list = find<DeviceLogList>("reports-schedule-runs");
  ASSERT_TRUE(list);
  const QList<DeviceLogRow> rows = list->rowsModel()->rows();
  ASSERT_EQ(rows.size(), 100);
  EXPECT_EQ(rows[0].lines.value(0), QString::fromUtf8("OFF • Failed"));
  EXPECT_TRUE(rows[0].subtitle.endsWith(QString::fromUtf8("s1 • 1 • ack: 2s"))) << rows[0].subtitle.toStdString();
  auto* summary = find<QLabel>("reports-summary");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text(), QString::fromUtf8("ON: 2 • OFF: 1 • DISCONNECTIONS: 5"));
  shoot("charts_line");
  for (const char* kind : {"bar", "scatter", "pie"}) {
    s.controller()->setChart(QLatin1String(kind));
    settle();
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("reports-chart-%1").arg(kind))) << kind;
    shoot(QStringLiteral("charts_%1").arg(kind).toUtf8().constData());
  }
  auto* pie = find<UsagePie>("reports-chart-pie");
  ASSERT_TRUE(pie);
  EXPECT_EQ(pie->legendTexts().value(0), QString::fromUtf8("Fan – Desk (8.00)"));

  s.controller()->setTab(1);
  settle();
  EXPECT_FALSE(find<DeviceLogList>("reports-schedule-runs"));
  auto* log = find<DeviceLogList>("reports-socket-log");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->rowsModel()->rowCount(), 3);
  shoot("logs");
}

TEST_F(ReportsTest, ARoutedStripIsChosenAndNamedInTheTitle) {
  ReportsScreen& s = open(QVariantMap{{"deviceId", "s1"}});
  EXPECT_EQ(s.scaffold()->pageTitle(), QString::fromUtf8("Reports —  — Desk"));
  auto* choice = find<HalvixDropdown>("reports-socket-choice");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->combo()->currentIndex(), 1);
  EXPECT_EQ(choice->combo()->currentText(), QString::fromUtf8("All sockets — Desk"));
  EXPECT_EQ(choice->combo()->count(), 4);
}

TEST_F(ReportsTest, OnlyApplyAPresetAndRetryAskForData) {
  ReportsScreen& s = open();
  const int loads = requestsTo("/Socket/getLogs");
  auto* choice = find<HalvixDropdown>("reports-socket-choice");
  ASSERT_TRUE(choice);
  choice->combo()->setCurrentIndex(2);
  Q_EMIT choice->combo()->activated(2);
  settle();
  EXPECT_EQ(s.controller()->selection(), "s1:2");
  EXPECT_EQ(s.scaffold()->pageTitle(), QString::fromUtf8("Reports — Fan — Desk"));
  s.controller()->setView("connections");
  s.controller()->setTab(1);
  s.controller()->setChart("pie");
  picked = QDate(2026, 1, 10);
  press("reports-from");
  settle();
  EXPECT_EQ(s.controller()->from().toLocalTime().date(), QDate(2026, 1, 10));
  EXPECT_EQ(requestsTo("/Socket/getLogs"), loads);
  EXPECT_EQ(requestsTo("/EnergyUsage/get"), loads);

  press("reports-apply");
  ASSERT_TRUE(driveUntil([&] { return requestsTo("/ScheduleRunLog/get") == loads + 1 && !s.controller()->loading(); }));
  EXPECT_EQ(backend.requestsTo("/EnergyUsage/get").last().query.queryItemValue("deviceId"), "s1");
  settle();
  auto* week = find<HalvixChip>("reports-preset-7");
  ASSERT_TRUE(week);
  week->accessibleActivate();
  ASSERT_TRUE(driveUntil([&] { return requestsTo("/ScheduleRunLog/get") == loads + 2 && !s.controller()->loading(); }));
  EXPECT_EQ(s.controller()->currentPreset(), 7);
  settle();
  EXPECT_TRUE(find<HalvixChip>("reports-preset-7")->isSelected());
  EXPECT_EQ(find<DeviceLogList>("reports-connection-log")->rowsModel()->rowCount(), 2);
}

}  // namespace
