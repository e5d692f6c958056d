// The energy page: its three states, the limits of each card, and the
// geometry of the donut, the rings and the split bars.

#include "dashboard_widgets/widget_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/utc_time.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/widgets/charts/chart_geometry.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/energy/presentation/controller/energy_controller.h"
#include "features/energy/presentation/screens/energy_screen.h"
#include "features/energy/presentation/widgets/energy_socket_bars.h"
#include "features/energy/presentation/widgets/ring_badge.h"
#include "support/recording_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QWheelEvent>
#include <QtMath>

#include <vector>

namespace {

// Angles are in radians and begin at the top of the circle, -π/2. Each drawn arc gives up 0.02 at
// both ends as a gap, so a segment needs more than 0.04 of sweep to appear at all. The last
// argument, 7, is the number of colours before they repeat.
TEST(EnergyGeometry, DonutArcs) {
  struct Case {
    const char* label;
    QList<double> values;
    int arcs;
  };
  // The second case turns on the gaps: 0.6 % of a circle is 0.006 × 2π, about 0.038, which is less
  // than the 0.04 its two gaps take, so just the 99.4 segment is left.
  const std::vector<Case> cases = {
      {"nothing drawn without a total", {0, 0}, 0},
      {"0.6 % is too small for its gaps", {99.4, 0.6}, 1},
      {"seven devices", {30, 20, 15, 12, 10, 8, 5}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The total is summed from the values themselves, so the pair of zeros also passes a total of
    // 0 and must come back with no arcs instead of dividing by it.
    double total = 0;
    for (double v : c.values) total += v;
    EXPECT_EQ(ChartGeometry::donutArcs(c.values, total, 7).size(), c.arcs);
  }
  const auto arcs = ChartGeometry::donutArcs({75, 25}, 100, 7);
  ASSERT_EQ(arcs.size(), 2);
  // 75 of 100 is three quarters of a circle, 1.5π, moved in by 0.02 and shortened by 0.04. The
  // second arc counts from the full 1.5π and not from the shortened sweep: -π/2 + 1.5π = π, plus
  // its own gap.
  EXPECT_NEAR(arcs[0].start, -M_PI / 2 + 0.02, 1e-9);
  EXPECT_NEAR(arcs[0].sweep, 1.5 * M_PI - 0.04, 1e-9);
  EXPECT_NEAR(arcs[1].start, M_PI + 0.02, 1e-9) << "the next arc starts after the full sweep";
  // The eighth device takes the first colour again; a tiny segment still takes its angle.
  const auto eight = ChartGeometry::donutArcs({10, 10, 10, 10, 10, 10, 10, 10}, 80, 7);
  EXPECT_EQ(eight.last().colorIndex, 0);
  // The skipped first value still uses up both its angle and its colour. The arc that is drawn
  // starts 0.004 of a circle further round and carries index 1, so colours stay matched to
  // positions in the list of values.
  const auto skipped = ChartGeometry::donutArcs({0.4, 99.6}, 100, 7);
  ASSERT_EQ(skipped.size(), 1);
  EXPECT_NEAR(skipped[0].start, -M_PI / 2 + 0.004 * 2 * M_PI + 0.02, 1e-9);
  EXPECT_EQ(skipped[0].colorIndex, 1);
  // Shares are fractions and percentages whole numbers, rounded to the nearest: 0.006 becomes 1
  // and 0.004 becomes 0. A share of a zero total is 0, not infinity.
  EXPECT_EQ(ChartGeometry::percentOf(ChartGeometry::shareOf(0.6, 100)), 1);
  EXPECT_EQ(ChartGeometry::percentOf(ChartGeometry::shareOf(0.4, 100)), 0);
  EXPECT_EQ(ChartGeometry::shareOf(5, 0), 0);
  // The stroke is 13 % of the side: 168 × 0.13 = 21.84.
  EXPECT_NEAR(ChartGeometry::donutStroke(QSizeF(168, 168)), 21.84, 1e-9);
  // A pen draws half its width on either side of the line, so the circle moves in by 6.4 / 2 = 3.2
  // on each side and the outer edge of the ring still fits the 40 pixel square.
  EXPECT_EQ(ChartGeometry::strokeCircle(QRectF(0, 0, 40, 40), 6.4), QRectF(3.2, 3.2, 33.6, 33.6));
}

TEST(EnergyGeometry, RingsAndBars) {
  // Zero and NaN both yield no arc, so the results must be tested before they are dereferenced.
  // The fractions below are known to be drawable.
  EXPECT_FALSE(ChartGeometry::ringArc(0));
  EXPECT_FALSE(ChartGeometry::ringArc(std::nan("")));
  EXPECT_NEAR(ChartGeometry::ringArc(1.7)->sweep, 2 * M_PI, 1e-9) << "clamped to a full ring";
  EXPECT_NEAR(ChartGeometry::ringArc(0.25)->start, -M_PI / 2, 1e-9);

  struct Case {
    const char* label;
    double active, standby, maxTotal;
    qreal filled, activeWidth, standbyWidth;
  };
  // The track is 200 wide. The filled length is (active + standby) / maxTotal of it, then split by
  // the active share. In the last case 1/3 rounds to 0.333 and standby to 0.667, giving 66.6 and
  // 133.4, which still add up to the full 200.
  const std::vector<Case> cases = {
      {"the largest fills the track", 80, 20, 100, 200, 160, 40},
      {"half as much, half as long", 50, 0, 100, 100, 100, 0},
      {"standby only", 0, 30, 60, 100, 0, 100},
      {"nothing", 0, 0, 100, 0, 0, 0},
      {"no largest", 5, 5, 0, 0, 0, 0},
      {"ratio rounded to thousandths", 1, 2, 3, 200, 200 * 333 / 1000.0, 200 * 667 / 1000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto bar = ChartGeometry::splitBar(c.active, c.standby, c.maxTotal, 200);
    EXPECT_NEAR(bar.filled, c.filled, 1e-9);
    EXPECT_NEAR(bar.active, c.activeWidth, 1e-9);
    EXPECT_NEAR(bar.standby, c.standbyWidth, 1e-9);
  }
}

// One usage row in the shape the fake backend returns it. Device and socket ids must match those
// in the extension list, since socket ids such as "s0" repeat from device to device.
QJsonObject reading(const QDateTime& at, double watts, const QString& device, const QString& socket) {
  return {{"dateTime", UtcTime::format(at)}, {"power", watts}, {"deviceId", device}, {"socketId", socket}};
}

// Runs the real screen against canned backend answers. A test calls serve() to set the answers,
// then open() to build the screen and wait for its first load, and reads the page back by object
// name. Calling serve() again changes what the next reload receives.
class EnergyScreenTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    MessageService::setMessenger(new InWindowMessenger(&messageWindow));
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  void TearDown() override {
    // The screen goes first, while the messenger and presenter it may use are still installed.
    // Those two globals are then cleared before the members they point to, snacks and
    // messageWindow, are destroyed.
    screen.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    WidgetWorld::TearDown();
  }
  // `devices` strips with `socketsEach` sockets; socket k of device d draws (d + 1) × 10 + k W.
  void serve(int devices, int socketsEach, double scale = 1) {
    QJsonArray extensions;
    QJsonArray rows;
    const QDateTime now = clock.nowUtc();
    const QStringList& names = roomNames();
    for (int d = 0; d < devices; ++d) {
      const QString id = QStringLiteral("dev-%1").arg(d);
      QJsonArray sockets;
      for (int k = 0; k < socketsEach; ++k) {
        const QString sid = QStringLiteral("s%1").arg(k);
        sockets.append(QJsonObject{{"id", sid}, {"name", QStringLiteral("%1 plug %2").arg(names[d % names.size()]).arg(k + 1)}});
        // Six readings a minute apart, the oldest six minutes back and the newest one minute back.
        // The odd ones are 1 W higher, so the newest reading (m = 5) is always base + 1: device 0,
        // socket 1 alternates 11, 12 and ends on 12.
        for (int m = 0; m < 6; ++m)
          rows.append(reading(now.addSecs(-60 * (6 - m)), scale * ((d + 1) * 10 + k + (m % 2)), id, sid));
      }
      extensions.append(QJsonObject{{"id", id}, {"deviceName", names[d % names.size()]}, {"sockets", sockets}});
    }
    backend.on("GET", "/extension/getByUserId", ok(QJsonObject{{"extensions", extensions}}));
    backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", rows}}));
  }
  static const QStringList& roomNames() {
    static const QStringList names = {"Living room", "Kitchen", "Office", "Bedroom", "Garage", "Hall", "Studio", "Attic"};
    return names;
  }
  // A device or socket name as the backend sent it: its digits are the user's.
  static bool isServedName(const QString& text) {
    return roomNames().contains(text) || text.contains(QLatin1String(" plug "));
  }
  // The reference is good until the screen is reset or open() is called again, as both destroy the
  // old screen. The state may be data or empty on return; the test checks which.
  EnergyScreen& open() {
    screen = std::make_unique<EnergyScreen>();
    screen->resize(520, 1500);
    screen->show();
    EXPECT_TRUE(driveUntil([&] { return screen->shownState() != "loading"; }));
    settle();
    return *screen;
  }
  int count(const char* name) const { return screen->findChildren<QWidget*>(QLatin1String(name)).size(); }
  // A missing label gives an empty string, so a comparison fails with a readable message instead
  // of a crash on a null pointer.
  QString text(const char* name) const {
    auto* label = screen->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
  }
  QWidget messageWindow;
  RecordingPresenter snacks;
  std::unique_ptr<EnergyScreen> screen;
};

TEST_F(EnergyScreenTest, EachCardKeepsToItsLimit) {
  // Seven devices with two sockets each make fourteen sockets. With limits of six legend rows,
  // eight bars and ten plugs, the three "more" texts must say 1, 6 and 4.
  serve(7, 2);
  EnergyScreen& s = open();
  EXPECT_EQ(s.shownState(), "data");
  EXPECT_EQ(count("energy-legend-row"), 6);
  EXPECT_EQ(text("energy-legend-more"), "+1 more");
  EXPECT_EQ(count("energy-socket-bar"), 8) << "fourteen sockets, eight bars";
  EXPECT_EQ(text("energy-more-sockets"), "+6 more sockets");
  EXPECT_EQ(count("energy-plug-row"), 10);
  EXPECT_EQ(text("energy-more-plugs"), "+4 more plugs");
  auto bars = s.findChildren<EnergyStackedBar*>("energy-socket-bar");
  ASSERT_FALSE(bars.isEmpty());
  // The first bar is the longest: its active and standby parts together equal the maximum by which
  // all bars are scaled.
  EXPECT_NEAR(bars[0]->active() + bars[0]->standby(), s.findChild<EnergySocketBars*>()->maxTotal(), 1e-9);
  EXPECT_EQ(s.findChildren<RingBadge*>()[0]->fraction(), 1.0) << "the plug drawing most shows a full ring";
  EXPECT_EQ(s.scaffold()->currentRoute(), "/dashboard/energy");
  auto* logs = s.findChild<HalvixButton*>("energy-detailed-logs");
  ASSERT_TRUE(logs);
  logs->activate();
  EXPECT_EQ(navigator.pushed, QStringList({"/dashboard/reports"}));

  const QDir dir = shotDir("energy");
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    // The look changes under the open screen, which must keep its data through the change.
    setLook(mode);
    EXPECT_EQ(s.shownState(), "data");
    EXPECT_TRUE(s.grab().save(dir.filePath(mode == HalvixThemeMode::light ? "energy_seven_light.png" : "energy_seven_dark.png")));
  }
  setLook(HalvixThemeMode::light, "fa");
  s.setLayoutDirection(Qt::RightToLeft);
  // The page is built anew in the new language. From here on s refers to a destroyed screen, and
  // rtl takes its place.
  screen.reset();
  EnergyScreen& rtl = open();
  rtl.setLayoutDirection(Qt::RightToLeft);
  settle();
  EXPECT_EQ(text("energy-legend-more"), "+۱ مورد دیگر");
  // One kind of digits on the page, the language's: in its numbers, its
  // shares and totals, and the numbers inside its texts.
  int numbers = 0;
  for (QLabel* label : rtl.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&rtl) || isServedName(label->text())) continue;
    for (QChar ch : label->text()) {
      // isDigit() is true for decimal digits of any script, so the code point decides: up to 0x7f
      // is ASCII, and Persian digits lie above it.
      EXPECT_FALSE(ch.isDigit() && ch.unicode() <= 0x7f) << label->text().toStdString();
      numbers += ch.isDigit();
    }
  }
  // The loop above would also pass on a page with no digits in it; this count makes sure it had
  // something to check.
  EXPECT_GT(numbers, 40) << "the page's numbers were looked at";
  // The first plug row is the strongest socket, the second one of the seventh device: 70 + 1, plus
  // 1 for the newest reading, is 72.
  EXPECT_EQ(text("energy-plug-watts"), "۷۲ W") << "the unit after the number, as the number reads";
  // The seventh device's newest readings are 71 and 72 W, 143 of 581 W in all. That is 24.6 %,
  // shown as 25.
  EXPECT_EQ(text("energy-legend-share"), "۲۵٪");
  EXPECT_TRUE(rtl.grab().save(dir.filePath("energy_seven_fa.png")));
  // Arabic writes its numbers in ASCII digits, its number format as well.
  setLook(HalvixThemeMode::light, "ar");
  screen.reset();
  EnergyScreen& arabic = open();
  arabic.setLayoutDirection(Qt::RightToLeft);
  settle();
  for (QLabel* label : arabic.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&arabic)) continue;
    // The served names need no exception here, because their digits are ASCII like the rest of the
    // Arabic page.
    for (QChar ch : label->text()) EXPECT_FALSE(ch.isDigit() && ch.unicode() > 0x7f) << label->text().toStdString();
  }
  EXPECT_EQ(text("energy-plug-watts"), "72 W");
  EXPECT_TRUE(arabic.grab().save(dir.filePath("energy_seven_ar.png")));
  setLook(HalvixThemeMode::system);
}

TEST_F(EnergyScreenTest, NineSocketsElevenPlugs) {
  // One device with eleven sockets: the bars stop at eight and leave 3, the plug list stops at ten
  // and leaves 1, and the legend, which counts devices, has a single row.
  serve(1, 11);
  EnergyScreen& s = open();
  EXPECT_EQ(count("energy-legend-row"), 1);
  EXPECT_EQ(count("energy-legend-more"), 0);
  EXPECT_EQ(count("energy-socket-bar"), 8);
  EXPECT_EQ(text("energy-more-sockets"), "+3 more sockets");
  EXPECT_EQ(count("energy-plug-row"), 10);
  EXPECT_EQ(text("energy-more-plugs"), "+1 more plugs");
  EXPECT_EQ(s.shownState(), "data");
}

TEST_F(EnergyScreenTest, ZeroReadingsAreDataNoReadingsAreEmpty) {
  // A scale of 0 keeps all the rows but makes each of them 0 W. The legend and the bars have
  // nothing to divide up and stay empty, while the plug list still names its 2 × 2 sockets.
  serve(2, 2, 0);
  EnergyScreen& s = open();
  EXPECT_EQ(s.shownState(), "data") << "readings at 0 W are still data";
  EXPECT_EQ(count("energy-legend-row"), 0);
  EXPECT_EQ(count("energy-socket-bar"), 0);
  EXPECT_EQ(count("energy-plug-row"), 4);
  for (auto* w : s.findChildren<QLabel*>("energy-plug-watts")) EXPECT_EQ(w->text(), "0 W");
  for (auto* ring : s.findChildren<RingBadge*>()) EXPECT_EQ(ring->fraction(), 0);

  // A pull reloads: the spinner while it runs, then the empty state when nothing came.
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", QJsonArray{}}}).after(Millis(500)));
  s.pullToRefresh();
  settle();
  // The answer was delayed by 500 ms so that the loading state can be seen before the empty one
  // replaces it.
  EXPECT_EQ(s.shownState(), "loading");
  ASSERT_TRUE(driveUntil([&] { return s.shownState() != "loading"; }));
  EXPECT_EQ(s.shownState(), "empty");
  EXPECT_TRUE(s.findChild<QWidget*>("energy-empty"));
  auto* viewLogs = s.findChild<HalvixButton*>("energy-view-logs");
  ASSERT_TRUE(viewLogs);
  viewLogs->activate();
  EXPECT_EQ(navigator.pushed, QStringList({"/dashboard/reports"}));
  EXPECT_EQ(backend.requestsTo("/EnergyUsage/get").size(), 2);
  // A pull that fails keeps what was shown and says it failed.
  serve(2, 2, 3);
  s.pullToRefresh();
  // Both conditions are needed: the request count alone is reached while the answer is still under
  // way, and the state alone says nothing about which load produced it.
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/EnergyUsage/get").size() == 3 && s.shownState() == "data"; }));
  const int plugs = count("energy-plug-row");
  backend.on("GET", "/EnergyUsage/get", FakeReply::json(QJsonObject{{"success", false}}, 500));
  s.pullToRefresh();
  // The page already showed data before this pull, so the fourth request has to be seen as well
  // before the state means anything.
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/EnergyUsage/get").size() == 4 && s.shownState() != "loading"; }));
  EXPECT_EQ(s.shownState(), "data") << "a failed refresh is no reason to say there is no data";
  EXPECT_EQ(count("energy-plug-row"), plugs);
  EXPECT_TRUE(snacks.texts().contains("Couldn't load new energy data. Please try again.")) << snacks.texts().join("|").toStdString();
  // The frame's refresh (F5) is the same pull.
  backend.on("GET", "/EnergyUsage/get", ok(QJsonObject{{"value", QJsonArray{}}}));
  fireAndForget(s.scaffold()->refresh(), QStringLiteral("test.refresh"));
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/EnergyUsage/get").size() == 5; }));
}

// Pulling down at the top of the page with a wheel or a touchpad reloads.
TEST_F(EnergyScreenTest, PullingDownAtTheTopReloads) {
  serve(2, 2);
  EnergyScreen& s = open();
  QWidget* viewport = s.findChild<QScrollArea*>("energy-list")->viewport();
  // Pixels are the fine deltas a touchpad reports; angle is in eighths of a degree, 120 for one
  // notch of a wheel. A positive y scrolls up, which at the top of the list is a pull.
  const auto wheel = [&](QPoint pixels, QPoint angle) {
    const QPointF at(10, 10);
    QWheelEvent e(at, viewport->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
    settle();
  };
  const auto loads = [&] { return backend.requestsTo("/EnergyUsage/get").size(); };
  const auto before = loads();
  wheel({}, {0, 120});
  EXPECT_EQ(loads(), before) << "one notch is not a pull yet";
  // The second notch adds to the first: 120 alone does nothing, 240 reloads.
  wheel({}, {0, 120});
  ASSERT_TRUE(driveUntil([&] { return loads() == before + 1; }));
  ASSERT_TRUE(driveUntil([&] { return s.shownState() == "data"; }));
  clock.advance(Millis(1000));
  // These events carry both deltas, as a touchpad's do. Four of them make 160 pixels, which must
  // count as one pull, and the last check of the test would notice a further reload.
  for (int i = 0; i < 4; ++i) wheel({0, 40}, {0, 120});
  ASSERT_TRUE(driveUntil([&] { return loads() == before + 2; })) << "a touchpad pulls in pixels";
  wheel({}, {0, -120});
  EXPECT_EQ(loads(), before + 2) << "scrolling down is no pull";
}

}  // namespace
