// The map view: which tiles it asks for and how, its caches, what it draws
// over missing tiles, and the camera under the pointer.

#include "support/fake_map_tiles.h"
#include "support/test_world.h"

#include "core/config/app_paths.h"
#include "core/widgets/map/map_tile_loader.h"
#include "core/widgets/map/map_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Set as the client's package id in the settings and expected back as the User-Agent of each tile
// request checked.
constexpr const char* kPackageId = "com.halvix.maps.test";

// Keeps only the tile paths of the request log, in the order they were asked, so other traffic
// does not disturb the counts.
QList<RecordedRequest> tileRequests(const FakeBackend& backend) {
  QList<RecordedRequest> out;
  for (const RecordedRequest& r : backend.requests())
    if (r.path.startsWith(QLatin1String("/tiles/"))) out.append(r);
  return out;
}

bool waitForTileRequests(const FakeBackend& backend, int count, int limitMs = 10000) {
  // Returns as soon as at least this many have been asked. More may follow, so tests that want an
  // exact number wait a little longer and then compare the size.
  return QTest::qWaitFor([&] { return tileRequests(backend).size() >= count; }, limitMs);
}

// "z/x/y" of each tile asked.
QSet<QString> tilesOf(const QList<RecordedRequest>& requests) {
  // A tile asked twice appears once here, which is why tests compare the length of the request
  // list as well. Paths that do not parse are left out.
  QSet<QString> out;
  for (const RecordedRequest& r : requests)
    if (const auto asked = FakeMapTiles::parse(r.path))
      out.insert(QStringLiteral("%1/%2/%3").arg(asked->z).arg(asked->x).arg(asked->y));
  return out;
}

// The view as it paints now, at its own pixel ratio.
QImage shot(MapView& view) { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QColor pixelAt(const QImage& image, QPointF logical) {
  const qreal ratio = image.devicePixelRatio();
  // Grabs have device pixels: at ratio 2 the logical point 10, 10 is read at pixel 20, 20.
  return image.pixelColor(static_cast<int>(logical.x() * ratio), static_cast<int>(logical.y() * ratio));
}

// Compares channel by channel and ignores alpha. With the default tolerance 200 and 206 are near,
// 200 and 207 are not.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Paint events and their rectangles.
class PaintRecorder : public QObject {
public:
  QList<QRect> rects;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(event)->rect());
    // The base class returns false, so the watched widget still gets its events.
    return QObject::eventFilter(watched, event);
  }
};

// Fixture for maps that draw tiles, with both tile templates pointing at the fake backend. A test
// first sets how tiles are answered, then opens a view and waits with drawn(), which compares the
// picture with the colour that belongs to each tile.
class MapTilesWorld : public TestWorld {
protected:
  QJsonObject extraSettings() const override {
    const QString tiles = FakeMapTiles::urlTemplate(backend);
    // The dark template differs from the light one by its query alone, so a logged request tells
    // which of the two was used.
    return {{"mapTileUrlLight", tiles}, {"mapTileUrlDark", tiles + "?style=dark"}, {"mapClientPackageId", kPackageId},
            {"mapTileAttribution", "Test tiles"}};
  }

  std::unique_ptr<MapView> openView(GeoPoint centre, double zoom, QSize size) {
    auto view = std::make_unique<MapView>(&controller, centre, zoom);
    // Sized before it is shown, so the first tiles asked for are those of the final size.
    view->resize(size);
    view->show();
    return view;
  }

  // Waits until every tile the view asked for has been drawn.
  bool drawn(MapView& view, int tiles) {
    // tiles is the least number of requests to wait for; it does not limit how many may be made.
    if (!waitForTileRequests(backend, tiles)) return false;
    return QTest::qWaitFor(
        [&] {
          // Each poll paints the view again, so tiles that arrived since the last one are seen.
          const QImage image = shot(view);
          for (const RecordedRequest& r : tileRequests(backend)) {
            const auto asked = FakeMapTiles::parse(r.path);
            // Tiles of another zoom, left in the log from before a camera move, are no longer
            // expected on screen.
            if (!asked || asked->z != static_cast<int>(std::lround(view.zoom()))) continue;
            // The width of the whole world in pixels at this zoom: 256 at zoom 0, 1024 at zoom 2.
            const double size = 256.0 * std::exp2(asked->z);
            const GeoPoint middle = view.unproject(QPointF(view.width() / 2.0, view.height() / 2.0));
            Q_UNUSED(middle);
            // The tile's centre on screen.
            const double unitX = (asked->x + 0.5) * 256.0 / size;
            const double unitY = (asked->y + 0.5) * 256.0 / size;
            // The inverse of the Web Mercator projection, with the hyperbolic sine written out. At
            // zoom 2, tile 1/1 has its centre at 0.375 of the world both ways, which gives
            // longitude -45 and latitude about 40.98.
            const double n = M_PI - 2.0 * M_PI * unitY;
            const GeoPoint at{180.0 / M_PI * std::atan(0.5 * (std::exp(n) - std::exp(-n))), unitX * 360.0 - 180.0};
            const QPointF p = view.project(at);
            // A tile at the edge can have its centre outside the view, where there is no pixel to
            // read; it does not hold up the result.
            if (!QRectF(view.rect()).contains(p)) continue;
            // The expected colour depends on zoom, column, row and density, so a tile drawn in
            // another's place counts as not drawn.
            if (!near(pixelAt(image, p), FakeMapTiles::colourOf(asked->z, asked->x, asked->y, asked->highDensity)))
              return false;
          }
          return true;
        },
        10000);
  }

  // The views are given its address. They are locals of the tests and so are gone before the
  // fixture and this member are.
  MapController controller;
};

}  // namespace

// Follows the same four tiles through the network, memory, the file cache and the network again.
// At zoom 2 the world is 1024 px wide and the view covers 256 to 768 both ways, which is columns
// and rows 1 and 2.
TEST_F(MapTilesWorld, AsksForTheTilesUnderTheViewOnceWithThePackageAsUserAgent) {
  // At a higher ratio other tiles are asked for; the next test covers them.
  if (qApp->devicePixelRatio() > 1.5) GTEST_SKIP() << "runs at pixel ratio 1";
  FakeMapTiles::serve(backend);
  auto view = openView({0, 0}, 2, {512, 512});
  ASSERT_TRUE(drawn(*view, 4));
  const QList<RecordedRequest> asked = tileRequests(backend);
  const QSet<QString> expected{"2/1/1", "2/2/1", "2/1/2", "2/2/2"};
  EXPECT_EQ(tilesOf(asked), expected);
  EXPECT_EQ(asked.size(), 4);
  QHash<QString, QString> hostOf;
  QSet<QString> hosts;
  for (const RecordedRequest& r : asked) {
    const auto tile = FakeMapTiles::parse(r.path);
    ASSERT_TRUE(tile) << r.path.toStdString();
    EXPECT_FALSE(tile->highDensity);
    EXPECT_TRUE(QStringList({"a", "b", "c", "d"}).contains(tile->host)) << tile->host.toStdString();
    // The path reads /tiles/host/z/x/y, so cutting it from the third section on drops the host and
    // leaves a key that is the same whichever host served the tile.
    hostOf.insert(r.path.section('/', 3), tile->host);
    hosts.insert(tile->host);
    EXPECT_EQ(r.header("User-Agent"), QByteArray(kPackageId));
    // Tile requests must not carry the signed-in user's credentials.
    EXPECT_FALSE(r.hasHeader("Authorization"));
  }
  EXPECT_GT(hosts.size(), 1) << "the hosts take turns";

  // Painted again, and drawn by a second view (the full-screen one): nothing more is asked.
  backend.clearLog();
  view->repaint();
  auto second = openView({0, 0}, 2, {512, 512});
  (void)shot(*second);
  // A request that should not come can only be shown by giving it time to arrive.
  QTest::qWait(100);
  EXPECT_TRUE(tileRequests(backend).isEmpty());
  second.reset();
  EXPECT_GT(MapTileLoader::memoryBytes(), 0) << "a map is still open";

  // With the last map gone its pictures go; the tiles then come from the
  // file cache while their max-age lasts…
  view.reset();
  // Both views are gone by now. The pictures are shared by the open maps and dropped with the last
  // one.
  EXPECT_EQ(MapTileLoader::memoryBytes(), 0);
  auto fromDisk = openView({0, 0}, 2, {512, 512});
  (void)shot(*fromDisk);
  QTest::qWait(100);
  EXPECT_TRUE(tileRequests(backend).isEmpty());
  fromDisk.reset();

  // …and from the network once it is over, each from the host it had before.
  clock.advance(Millis(25LL * 3600 * 1000));
  // Memory is emptied as well, so only the file cache could still answer, and its entries are 25
  // hours old by now.
  MapTileLoader::clearMemory();
  auto later = openView({0, 0}, 2, {512, 512});
  ASSERT_TRUE(drawn(*later, 4));
  EXPECT_EQ(tilesOf(tileRequests(backend)), expected);
  // A change of host would mean a different address for the same picture.
  for (const RecordedRequest& r : tileRequests(backend))
    EXPECT_EQ(FakeMapTiles::parse(r.path)->host, hostOf.value(r.path.section('/', 3))) << r.path.toStdString();
}

// Run by its own entry with the screen at pixel ratio 2.
TEST_F(MapTilesWorld, AsksForHighDensityTilesOnAHighDensityScreen) {
  if (qApp->devicePixelRatio() < 1.5) GTEST_SKIP() << "runs at pixel ratio 2";
  FakeMapTiles::serve(backend);
  auto view = openView({0, 0}, 2, {512, 512});
  // Still four tiles: the view's size is in logical pixels, so a higher ratio changes the kind of
  // tile and not the number.
  ASSERT_TRUE(drawn(*view, 4));
  for (const RecordedRequest& r : tileRequests(backend)) {
    const auto tile = FakeMapTiles::parse(r.path);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->highDensity) << r.path.toStdString();
  }
}

// Centred on longitude 180 the view covers pixels 768 to 1280 of a world of 1024, so column 4
// wraps to column 0. Near latitude 85.05 at zoom 1, the upper half of the view lies above the
// world, and row -1 must not be asked for.
TEST_F(MapTilesWorld, ColumnsWrapAroundTheWorldAndRowsBeyondItAreNotAsked) {
  FakeMapTiles::serve(backend);
  struct Case {
    const char* name;
    GeoPoint centre;
    double zoom;
    QSize size;
    QSet<QString> tiles;
  };
  const QList<Case> cases{
      {"on the antimeridian", {0, 180}, 2, {512, 512}, {"2/3/1", "2/0/1", "2/3/2", "2/0/2"}},
      {"at the top of the world", {85.05, 0}, 1, {512, 400}, {"1/0/0", "1/1/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearLog();
    auto view = openView(c.centre, c.zoom, c.size);
    ASSERT_TRUE(waitForTileRequests(backend, static_cast<int>(c.tiles.size())));
    QTest::qWait(100);
    EXPECT_EQ(tilesOf(tileRequests(backend)), c.tiles);
    // With the sets equal, equal sizes mean that no tile was asked for twice.
    EXPECT_EQ(tileRequests(backend).size(), c.tiles.size());
  }
}

TEST_F(MapTilesWorld, ADarkPaletteTakesTheDarkStyle) {
  FakeMapTiles::serve(backend);
  auto view = std::make_unique<MapView>(&controller, GeoPoint{0, 0}, 2);
  QPalette dark = view->palette();
  dark.setColor(QPalette::Window, QColor(0x12, 0x14, 0x18));
  dark.setColor(QPalette::Base, QColor(0x1a, 0x1c, 0x20));
  // The palette is set before the view is shown, so no light tile is asked for first. The view's
  // own palette decides the style here.
  view->setPalette(dark);
  view->resize(512, 512);
  view->show();
  ASSERT_TRUE(drawn(*view, 4));
  for (const RecordedRequest& r : tileRequests(backend)) EXPECT_EQ(r.query.queryItemValue("style"), "dark");
}

// At zoom 5 this view lies over columns 13 to 18 and rows 14 to 17, 24 tiles in all, and none is
// ever answered. Just six requests may be open at a time.
TEST_F(MapTilesWorld, PanningAwayAbortsTheHeldRequestsAndAsksAtMostSixAtATime) {
  backend.on("GET", "/tiles/*", FakeReply::never());
  auto view = openView({0, 0}, 5, {1280, 720});
  ASSERT_TRUE(waitForTileRequests(backend, 6));
  QTest::qWait(150);
  EXPECT_EQ(tileRequests(backend).size(), 6);
  const QSet<QString> first = tilesOf(tileRequests(backend));

  controller.move({40, 120}, 5);
  // The first six are never answered, so six more can go out only once those have been given up.
  ASSERT_TRUE(waitForTileRequests(backend, 12)) << "the held requests were not given up";
  QTest::qWait(150);
  const QList<RecordedRequest> all = tileRequests(backend);
  EXPECT_EQ(all.size(), 12);
  // The log keeps its order, so everything after the sixth entry was asked for after the move.
  EXPECT_FALSE(tilesOf(all.mid(6)).intersects(first));
  // Longitude 120 lies at pixel 6827 of 8192; 640 px to either side reach from column 24 to 29.
  for (const RecordedRequest& r : all.mid(6)) EXPECT_GE(FakeMapTiles::parse(r.path)->x, 24) << "east of the old place";
}

// An error status, an error with a body and a reply that is no image must look the same on the
// map: background where the tile would be, with the layers drawn over it.
TEST_F(MapTilesWorld, FailedTilesStayBlankUnderTheLayersAndAreAskedAgainLater) {
  struct Case {
    const char* name;
    FakeReply reply;
  };
  const QList<Case> cases{{"404", FakeReply::raw(404)},
                          {"500", FakeReply::raw(500, "oops")},
                          {"no image", FakeReply::raw(200, "not a picture", "image/png")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended with good tiles. Both memory and the file cache are emptied, or this
    // case would find them there and ask for nothing.
    MapTileLoader::clearMemory();
    QDir(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("map_tiles"))).removeRecursively();
    backend.clearLog();
    backend.on("GET", "/tiles/*", c.reply);
    auto view = openView({10, 10}, 3, {400, 300});
    const QColor red(220, 20, 20);
    // The line runs along latitude 10 through the middle of the view, well away from the corner
    // where the background is read.
    view->setPolylines({MapPolyline{{GeoPoint{10, -20}, GeoPoint{10, 40}}, red, 6, false}});
    ASSERT_TRUE(waitForTileRequests(backend, 4));
    QTest::qWait(100);
    const QImage image = shot(*view);
    const QColor base = view->palette().color(QPalette::Base);
    EXPECT_TRUE(near(pixelAt(image, {20, 20}), base)) << pixelAt(image, {20, 20}).name().toStdString();
    EXPECT_TRUE(near(pixelAt(image, view->project({10, 10})), red));

    // Asked again after a pause, and drawn once it comes.
    const int before = tileRequests(backend).size();
    FakeMapTiles::serve(backend);
    // Only real time passes here. The pause before another attempt goes by the fake clock, which
    // stands still until it is advanced below.
    QTest::qWait(50);
    EXPECT_EQ(tileRequests(backend).size(), before) << "not at once";
    clock.advance(Millis(2100));
    ASSERT_TRUE(waitForTileRequests(backend, before + 1));
    // A change from the background colour is enough to show that a tile has been drawn there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !near(pixelAt(shot(*view), {20, 20}), base); }, 10000));
  }
}

TEST_F(MapTilesWorld, ACoarserTileStandsInWhileTheTilesOfTheNewZoomLoad) {
  FakeMapTiles::serve(backend);
  auto view = openView({0, 0}, 2, {512, 512});
  ASSERT_TRUE(drawn(*view, 4));
  // From here on no tile is answered, so what the view shows at zoom 3 can only come from the zoom
  // 2 tiles it already has.
  backend.on("GET", "/tiles/*", FakeReply::never());
  controller.move({0, 0}, 3);
  // Four requests from zoom 2 and four for the new zoom.
  ASSERT_TRUE(waitForTileRequests(backend, 8));
  // The view now shows four zoom-3 tiles, each a quarter of a zoom-2 one;
  // the top left one lies in tile (2, 1, 1).
  const QImage image = shot(*view);
  EXPECT_TRUE(near(pixelAt(image, {10, 10}), FakeMapTiles::colourOf(2, 1, 1))) << pixelAt(image, {10, 10}).name().toStdString();
  // Pixel 480, 420 of the view lies at 1248, 1188 in the zoom 3 world, so at 624, 594 in zoom 2,
  // which is tile 2/2.
  EXPECT_TRUE(near(pixelAt(image, {480, 420}), FakeMapTiles::colourOf(2, 2, 2)));
}

namespace {
// Fixture without a tile template, for what the map draws and does by itself.
class MapGraticuleWorld : public TestWorld {
protected:
  MapController controller;
};
}  // namespace

// An empty template and one with plain http must end the same way: the view draws its own grid and
// sends nothing.
TEST_F(MapGraticuleWorld, WithoutAnHttpsTemplateDrawsTheGraticuleAndTheLayersWithoutARequest) {
  for (const QString& tiles : {QString(), QStringLiteral("http://127.0.0.1:1/tiles/{s}/{z}/{x}/{y}{r}.png")}) {
    SCOPED_TRACE(tiles.toStdString());
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{{"mapTileUrlLight", tiles}, {"mapTileUrlDark", tiles}});
    MapView view(&controller, {48.2, 16.37}, 13);
    view.resize(640, 480);
    view.show();
    const QColor core(200, 30, 160);
    view.setPolylines({MapPolyline{{GeoPoint{48.2, 16.34}, GeoPoint{48.2, 16.40}}, core, 4, false}});
    const QImage image = shot(view);
    QTest::qWait(100);
    EXPECT_FALSE(view.drawsTiles());
    // The whole log is checked, not only the tile paths.
    EXPECT_TRUE(backend.requests().isEmpty());
    // Graticule lines: whole columns and rows darker than the background.
    const QColor base = view.palette().color(QPalette::Base);
    int lineColumns = 0;
    for (int x = 0; x < image.width(); ++x) {
      // A column counts as a line when none of its sampled pixels, every seventh one, shows the
      // background. The thick path crosses a column for a few rows only, so it cannot make one
      // count.
      bool whole = true;
      for (int y = 0; y < image.height() && whole; y += 7)
        if (near(image.pixelColor(x, y), base, 2)) whole = false;
      if (whole) ++lineColumns;
    }
    // At least two lines must be there, and not so many that the check is met by a filled picture.
    EXPECT_GE(lineColumns, 2);
    EXPECT_LE(lineColumns, 20);
    EXPECT_TRUE(near(pixelAt(image, view.project({48.2, 16.37})), core));
  }
}

TEST_F(MapGraticuleWorld, LayersLandWithinAPixelOfTheirPositions) {
  MapView view(&controller, {51.5, -0.12}, 14.3);
  view.resize(700, 500);
  view.show();
  const QColor green(0x22, 0xC5, 0x5E);
  const QColor amber(0xF5, 0x9E, 0x0B);
  const QColor line(20, 20, 200);
  const GeoPoint start{51.503, -0.13};
  const GeoPoint end{51.497, -0.11};
  // The middle point shares its longitude with the start and its latitude with the end, so the
  // path goes straight down and then straight across.
  view.setPolylines({MapPolyline{{start, GeoPoint{51.497, -0.13}, end}, line, 4, false}});
  view.setMarkers({MapEndpointMarker{start, 30, green, MapEndpointKind::start},
                   MapEndpointMarker{end, 34, amber, MapEndpointKind::end}});
  const QImage image = shot(view);

  // A marker's centre is the middle of the pixels in its colour (its white
  // border and icon cut into them symmetrically enough).
  const auto centreOf = [&](const QColor& colour, QPointF around, qreal reach) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = static_cast<int>(around.y() - reach); y <= around.y() + reach; ++y)
      for (int x = static_cast<int>(around.x() - reach); x <= around.x() + reach; ++x)
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && near(image.pixelColor(x, y), colour, 3)) {
          // Half is added because a pixel's middle lies there: a single match at 10 gives 10.5, in
          // line with what project() returns.
          sx += x + 0.5;
          sy += y + 0.5;
          ++n;
        }
    // Without a match the result lies far outside the view, so the distance check fails and
    // nothing is divided by zero.
    return n ? QPointF(sx / n, sy / n) : QPointF(-100, -100);
  };
  for (const auto& [position, colour] : {std::pair{start, green}, std::pair{end, amber}}) {
    const QPointF expected = view.project(position);
    const QPointF found = centreOf(colour, expected, 20);
    EXPECT_LE(QLineF(expected, found).length(), 1.0) << found.x() << "," << found.y() << " for " << expected.x() << ","
                                                      << expected.y();
  }
  // The path's corner and the middle of its legs are in its colour; 4 px
  // beside a leg is not.
  const QPointF corner = view.project({51.497, -0.13});
  const QPointF downLeg = (view.project(start) + corner) / 2;
  const QPointF acrossLeg = (corner + view.project(end)) / 2;
  for (const QPointF& on : {downLeg, acrossLeg}) {
    // A pixel to either side is tried as well, since smoothing can shift the line's full colour by
    // one.
    bool hit = false;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) hit = hit || near(pixelAt(image, on + QPointF(dx, dy)), line, 10);
    EXPECT_TRUE(hit) << on.x() << "," << on.y();
  }
  // Half of the 4 px line is 2, so a point 5 px from its middle is 3 px past the edge. The wide
  // tolerance makes this check stricter, as even a similar colour fails it.
  EXPECT_FALSE(near(pixelAt(image, downLeg + QPointF(5, 0)), line, 40));
  EXPECT_FALSE(near(pixelAt(image, acrossLeg + QPointF(0, 5)), line, 40));
}

// The signal belongs to the view and not to the controller: the second view sends its own,
// although both use the same controller.
TEST_F(MapGraticuleWorld, ReadyComesOncePerInstance) {
  for (int instance = 0; instance < 2; ++instance) {
    MapView view(&controller, {0, 0}, 2);
    // Connected before the view has a size or is shown, so an early signal would be caught too.
    QSignalSpy ready(&view, &MapView::ready);
    EXPECT_FALSE(view.isReady());
    view.resize(300, 200);
    view.show();
    view.resize(500, 400);
    view.hide();
    view.show();
    QTest::qWait(50);
    // The second size and the hiding and showing again must not repeat it.
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(view.isReady());
  }
}

// Every step starts from the camera the one before left, so their order matters: zoom goes from 5
// to 5.5, 6 and back to 5.
TEST_F(MapGraticuleWorld, DragWheelAndDoubleClickMoveTheCameraUnderThePointer) {
  MapView view(&controller, {20, 0}, 5);
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QSignalSpy changed(&controller, &MapController::cameraChanged);

  // Dragging by (100, 50) carries the place under the pointer along.
  const QPointF grab(300, 200);
  // The place under the pointer is kept as a position, so after the move project() can tell where
  // it ended up.
  const GeoPoint held = view.unproject(grab);
  QTest::mousePress(&view, Qt::LeftButton, {}, grab.toPoint());
  QTest::mouseMove(&view, QPoint(350, 225));
  QTest::mouseMove(&view, QPoint(400, 250));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 250));
  EXPECT_LE(QLineF(view.project(held), QPointF(400, 250)).length(), 0.5);
  EXPECT_GE(changed.count(), 1);

  // A wheel notch zooms in by half a level around the pointer.
  const QPointF pointer(120, 80);
  const GeoPoint under = view.unproject(pointer);
  // An angle delta of 120 is one notch of a common mouse wheel.
  QWheelEvent wheel(pointer, view.mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &wheel);
  EXPECT_DOUBLE_EQ(view.zoom(), 5.5);
  EXPECT_LE(QLineF(view.project(under), pointer).length(), 0.5);

  // A double-click goes to the next whole level, also around the pointer.
  QTest::mouseDClick(&view, Qt::LeftButton, {}, pointer.toPoint());
  // From 5.5 the next whole level is 6, so this click adds only half a level.
  EXPECT_DOUBLE_EQ(view.zoom(), 6);
  EXPECT_LE(QLineF(view.project(under), pointer).length(), 0.5);

  // Keys: an arrow pans by 64 px, + and - zoom by a level around the centre.
  const QPointF middle(300, 200);
  const GeoPoint centred = view.center();
  const auto press = [&view](int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
  };
  press(Qt::Key_Right);
  // The camera goes right, so the former centre ends up 64 px to the left of the middle.
  EXPECT_LE(QLineF(view.project(centred), middle - QPointF(64, 0)).length(), 0.5);
  press(Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(view.zoom(), 5);

  // A camera set is read back exactly; moves stay within the zoom limits
  // and the longitude wraps.
  controller.move({47.0707, 15.4395}, 13);
  EXPECT_EQ(controller.center(), (GeoPoint{47.0707, 15.4395}));
  EXPECT_EQ(controller.zoom(), 13);
  controller.move({10, 190}, 40);
  // Zoom 40 is held at the view's maximum, and longitude 190 comes back as -170.
  EXPECT_DOUBLE_EQ(view.zoom(), view.maxZoom());
  EXPECT_NEAR(view.center().longitude, -170, 1e-9);
  controller.move({10, 0}, -3);
  EXPECT_DOUBLE_EQ(view.zoom(), view.minZoom());
}

// A pulsing dot repaints all the time, so a repaint of the whole map for each step would be
// costly. The recorder checks the area of every paint during three phases.
TEST_F(MapGraticuleWorld, PulsingDotRepaintsOnlyItsOwnRectangle) {
  auto view = std::make_unique<MapView>(&controller, GeoPoint{0, 0}, 4);
  view->resize(600, 400);
  view->show();
  view->setPulseDot(MapPulseDot{{5, 5}, QColor(30, 90, 220), 64});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  // Lets the full paints that come with showing the window pass before the recorder is installed.
  QTest::qWait(100);
  PaintRecorder recorder;
  view->installEventFilter(&recorder);
  for (qreal t : {0.1, 0.5, 0.9}) {
    view->setPulsePhase(t);
    QCoreApplication::processEvents();
  }
  // Without at least one recorded paint the loop below would pass with nothing checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.rects.isEmpty(); }, 2000));
  view->removeEventFilter(&recorder);
  const QRect own = view->pulseDotRect();
  EXPECT_LE(own.width(), 70);
  for (const QRect& r : recorder.rects) EXPECT_TRUE(own.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// The spacing is stretched so that a dot sits on each end: 30 px hold 3 gaps of 10 px and so 4
// dots, 61 px hold 7 gaps of about 8.7 px and 8 dots.
TEST_F(MapGraticuleWorld, DottedLinesEndOnADotWhateverTheirLength) {
  for (const double length : {30.0, 61.0, 100.0, 143.0}) {
    SCOPED_TRACE(length);
    MapView view(&controller, {0, 0}, 10);
    view.resize(300, 100);
    view.show();
    const QColor ink(10, 120, 30);
    const QPointF from(50, 50);
    // The ends are taken from pixels, so the line's length on screen is the one named in the case.
    view.setPolylines({MapPolyline{{view.unproject(from), view.unproject(from + QPointF(length, 0))}, ink, 4, true}});
    const QImage image = shot(view);
    // Dots of 4 px, about 8 px apart, spread so that the first and last sit on the ends.
    QList<int> centres;
    // -1 means that no run of inked pixels is open. The scan goes 10 px past the line's end, so
    // the last dot's run is closed as well.
    int runStart = -1;
    for (int x = 40; x <= 60 + static_cast<int>(length); ++x) {
      const bool on = near(image.pixelColor(x, 50), ink, 60);
      if (on && runStart < 0) runStart = x;
      if (!on && runStart >= 0) {
        // The run ended at x - 1. Pixels 48 to 51, closed at x = 52, give 49, which is why a pixel
        // of difference is allowed below.
        centres.append((runStart + x - 1) / 2);
        runStart = -1;
      }
    }
    const int gaps = static_cast<int>(std::floor(length / 8));
    ASSERT_EQ(centres.size(), gaps + 1);
    EXPECT_LE(std::abs(centres.first() - 50), 1);
    EXPECT_LE(std::abs(centres.last() - (50 + length)), 1);
  }
}

// Layers are kept in a picture larger than the view and moved along with it. Any seam, shift or
// stale part left by that shows up against a view that is drawn once at the final camera.
TEST_F(MapGraticuleWorld, APannedViewDrawsItsLayersAsAFreshViewDoes) {
  const QColor primary(0x25, 0x63, 0xEB);
  QColor halo = primary;
  // Half-transparent, so a part of the halo drawn twice would come out darker and be counted.
  halo.setAlphaF(0.18f);
  QList<GeoPoint> zigzag;
  for (int i = 0; i < 80; ++i) zigzag.append(GeoPoint{47.0 + (i % 2 ? 0.01 : -0.01) + i * 0.0004, 15.0 + i * 0.004});
  const QList<MapPolyline> lines{MapPolyline{zigzag, halo, 10, false}, MapPolyline{zigzag, primary, 4, false}};
  QList<MapHeatCell> heat;
  // Every seventh point, which makes 12 cells.
  for (int i = 0; i < 80; i += 7) heat.append(MapHeatCell{zigzag[i], 90.0 + i, QColor(0x22, 0xC5, 0x5E), 0.6, i});
  // Both views get their size and layers from here, so they differ only in how they reached the
  // camera.
  const auto layered = [&](MapView& view) {
    view.resize(500, 300);
    view.setPolylines(lines);
    view.setHeatCells(heat);
    view.show();
  };
  MapView panned(&controller, {47.0, 15.0}, 13);
  layered(panned);
  (void)shot(panned);
  // Dragged in steps far beyond the picture kept around the view, both ways.
  QPoint at(250, 150);
  QTest::mousePress(&panned, Qt::LeftButton, {}, at);
  // Thirty steps of 37 px move the map 1110 px to the left, more than twice the view's width, with
  // small moves up and down between. The shot in each step makes the view paint at every stage and
  // not only at the end.
  for (int step = 0; step < 30; ++step) {
    at += QPoint(-37, step % 3 == 0 ? 11 : -5);
    QTest::mouseMove(&panned, at);
    (void)shot(panned);
  }
  QTest::mouseRelease(&panned, Qt::LeftButton, {}, at);
  const QImage after = shot(panned);

  // Built at the camera that panned ended on, read back from it and not worked out from the steps.
  MapView fresh(&controller, panned.center(), panned.zoom());
  layered(fresh);
  const QImage expected = shot(fresh);
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (!near(after.pixelColor(x, y), expected.pixelColor(x, y), 3)) ++differing;
  // Not one pixel may be more than 3 off in any channel.
  EXPECT_EQ(differing, 0);
}

// Two stages: while notches keep coming, a scaled copy of the last layers has to be in the right
// place; after the pause the frame must match a fresh view.
TEST_F(MapGraticuleWorld, WhileTheWheelZoomsTheLayersAreScaledAndDrawnAfreshOnceItPauses) {
  const QColor ink(200, 30, 160);
  const GeoPoint west{47.0, 14.98}, east{47.0, 15.02};
  const auto layered = [&](MapView& view) {
    view.resize(500, 300);
    view.setPolylines({MapPolyline{{west, east}, ink, 6, false}});
    view.show();
  };
  MapView view(&controller, {47.0, 15.0}, 13);
  layered(view);
  (void)shot(view);
  const QPointF pointer(250, 150);
  for (int notch = 0; notch < 2; ++notch) {
    QWheelEvent wheel(pointer, view.mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    // Only 50 ms pass after each notch, so the zooming has not paused yet when the shot below is
    // taken.
    clock.advance(Millis(50));
  }
  // Meanwhile the line is where the new zoom puts it, within a pixel or two.
  const QImage scaled = shot(view);
  // At zoom 14 this place is about 175 px from the centre, while the unscaled line of zoom 13
  // would reach only about 117 px. So the check fails if the old picture is not scaled. The wide
  // tolerance allows for the blur of scaling.
  EXPECT_TRUE(near(pixelAt(scaled, view.project({47.0, 15.015})), ink, 30));
  EXPECT_TRUE(near(pixelAt(scaled, view.project({47.0, 14.985})), ink, 30));

  clock.advance(Millis(200));
  QCoreApplication::processEvents();
  // Once paused, the scaled picture still stands in while this zoom's is
  // drawn off the UI thread; then the frame shows it.
  (void)shot(view);
  // The new picture is finished on another thread at a time of its own. Every poll paints a frame,
  // so the view can take it up, and then asks whether the frame's layers belong to this zoom.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        (void)shot(view);
        return view.layersAtZoom();
      },
      5000));
  const QImage settled = shot(view);
  MapView fresh(&controller, view.center(), view.zoom());
  layered(fresh);
  const QImage expected = shot(fresh);
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (!near(settled.pixelColor(x, y), expected.pixelColor(x, y), 3)) ++differing;
  // Nothing of the scaled picture may remain once the layers are drawn for this zoom.
  EXPECT_EQ(differing, 0);
}
