// The pure maps of the training pictures: points between spaces, display
// to picture, colours as text, the overlay fits and the region object sent.

#include "core/shared/utils/region_colors.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "core/shared/widgets/training_overlay.h"
#include "features/misc/presentation/controller/uploads_controller.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares both coordinates with a tolerance, since scaling by ratios such as 1024 / 224 leaves
// rounding errors. A failure is reported at these lines, not at the caller's.
void expectNear(const Point& got, const Point& want, double eps = 0.0001) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
}

}  // namespace

TEST(RegionMaps, PointsScaleEachAxisOnItsOwnAndStayWhenTheSpacesAgree) {
  const QList<Point> points{{112, 112}, {224, 0}};
  // The axes have different ratios: 112 × 1024 / 224 = 512 across, but 112 × 768 / 224 = 384 down.
  // One common factor would put the point in the wrong place.
  const QList<Point> scaled = PictureEditorScreen::scalePoints(points, QSizeF(224, 224), QSizeF(1024, 768));
  expectNear(scaled[0], {112 * 1024.0 / 224, 112 * 768.0 / 224});
  expectNear(scaled[1], {1024, 0});
  // Within 0.0001 of the same size, without a size, or with a zero side: unchanged.
  EXPECT_EQ(PictureEditorScreen::scalePoints(points, QSizeF(1024.00001, 768), QSizeF(1024, 768)), points);
  EXPECT_EQ(PictureEditorScreen::scalePoints(points, std::nullopt, QSizeF(1024, 768)), points);
  EXPECT_EQ(PictureEditorScreen::scalePoints(points, QSizeF(0, 224), QSizeF(1024, 768)), points);
}

TEST(RegionMaps, DisplayPositionsLandOnThePictureAndItsNearestEdge) {
  // A 100 × 200 portrait picture on a 400 × 200 canvas: shown 100 wide from x 150.
  struct Case {
    QPointF at;
    Point want;
  } cases[] = {
      {{200, 100}, {50, 100}},  // the centre
      {{20, 50}, {0, 50}},      // in the left margin: the left edge
      {{390, 50}, {100, 50}},   // in the right margin: the right edge
      {{150, 0}, {0, 0}},
  };
  // Taking off the margin gives 390 - 150 = 240 for the third case, which is cut to the picture's
  // width of 100; the second gives 20 - 150 = -130, which is cut to 0.
  for (const Case& c : cases) expectNear(PictureEditorScreen::toOriginal(c.at, QSizeF(400, 200), QSizeF(100, 200)), c.want);
  // Without a picture size there is nothing to map onto, so the position comes back as it was.
  expectNear(PictureEditorScreen::toOriginal({7, 9}, QSizeF(400, 200), std::nullopt), {7, 9});
}

TEST(RegionMaps, ColoursAreWrittenWithoutAlphaAndReadFromEveryForm) {
  EXPECT_EQ(RegionColors::toHex(QColor::fromRgba(0xFFF44336)), "#F44336");
  // The alpha of 0x80 is dropped, so a half-transparent colour is written like the opaque one.
  EXPECT_EQ(RegionColors::toHex(QColor::fromRgba(0x804CAF50)), "#4CAF50");
  EXPECT_EQ(RegionColors::toHex(QColor(0, 255, 0)), "#00FF00");
  struct Case {
    const char* text;
    QRgb want;
  } cases[] = {
      {"", 0xFF4CAF50},
      {"  ", 0xFF4CAF50},
      {"Color(0xff2196f3)", 0xFF2196F3},
      {"rgba(255, 0, 0, 0.2)", 0xFFFF0000},
      {"rgb(300,20,1)", 0xFFFF1401},
      {"#80FF0000", 0x80FF0000},
      {"0xff00ff", 0xFFFF00FF},
      {"#F80", 0xFFFF8800},
      {"##00ff00", 0xFF00FF00},
      {"blue", 0xFF4CAF50},
      {"#12345", 0xFF4CAF50},
  };
  // Values are 0xAARRGGBB. The alpha of rgba() is ignored and the result is opaque, while eight
  // hex digits keep theirs. In rgb(300,20,1) the 300 is cut to 255, giving FF1401. Three digits
  // are doubled, so F80 becomes FF8800. Empty text, colour names and wrong digit counts fall back
  // to 0xFF4CAF50.
  for (const Case& c : cases) EXPECT_EQ(RegionColors::fromHex(c.text).rgba(), c.want) << c.text;
}

TEST(RegionMaps, TheFitsArePureMaps) {
  struct Case {
    OverlayFit fit;
    QSizeF canvas, space;
    Point in;
    QPointF want;
  } cases[] = {
      {OverlayFit::contain, {200, 100}, {100, 100}, {100, 100}, {150, 100}},
      {OverlayFit::fill, {200, 100}, {100, 100}, {100, 100}, {200, 100}},
      {OverlayFit::cover, {200, 100}, {100, 100}, {100, 100}, {200, 150}},
      {OverlayFit::cover, {200, 100}, {100, 100}, {0, 0}, {0, -50}},
      {OverlayFit::contain, {200, 100}, {0, 0}, {3, 4}, {3, 4}},
  };
  for (const Case& c : cases) {
    // For a 100 × 100 space on 200 × 100, contain scales by 1 with a 50 pixel side margin, fill
    // scales x by 2 and y by 1, and cover scales by 2 and cuts 50 pixels off the top and bottom. A
    // space of size zero leaves points unchanged.
    const OverlayMap m = OverlayMap::of(c.fit, c.canvas, c.space);
    EXPECT_EQ(m.map(c.in), c.want);
    expectNear(m.unmap(m.map(c.in)), c.in);
  }
  // The drawing area covered by a 4:3 picture maps back onto the same picture pixels.
  const QList<Point> area{{0, 0}, {640, 360}};
  // Covering 640 × 360 with 800 × 600 scales by 0.8 to 640 × 480 and hides 60 pixels at the top.
  // So y 0 is picture row 60 / 0.8 = 75, and y 360 is row 420 / 0.8 = 525.
  const QList<Point> picture = UploadsController::areaToPicture(area, QSizeF(640, 360), QSizeF(800, 600));
  expectNear(picture[0], {0, 75});
  expectNear(picture[1], {800, 525});
}

TEST(RegionMaps, TheRegionObjectClosesBoxesAndOutlines) {
  // The two points are opposite corners in no set order. They are rounded and sorted to x 2 to 10
  // and y 21 to 30, then written round from the top left, with the first corner repeated to close
  // the ring.
  const OrderedJson box = PicturesService::regionObject({{10.4, 20.6}, {2, 30}}, "#FF0000", "box", "object", 100, 50, 0.3);
  EXPECT_EQ(OrderedJsonIo::toBytes(box["points"]), R"([{"x":2,"y":21},{"x":10,"y":21},{"x":10,"y":30},{"x":2,"y":30},{"x":2,"y":21}])");
  EXPECT_EQ(box["normalized"], false);
  // Three corners become four points by the same closing. With a picture size of 0 × 0 the object
  // leaves out the width and is marked normalized.
  const OrderedJson region = PicturesService::regionObject({{0, 0}, {5, 0}, {5, 5}}, "#FF0000", "region", "object", 0, 0, 0.3);
  EXPECT_EQ(region["points"].size(), 4u);
  EXPECT_EQ(region["normalized"], true);
  EXPECT_FALSE(region.contains("imageWidth"));
  // An unknown shape is not passed on: it becomes a box for "Face" and a region for another type.
  EXPECT_EQ(PicturesService::regionObject({{0, 0}, {5, 5}}, "#FF0000", "oval", "Face", 1, 1, 0.3)["shape"], "box");
  EXPECT_EQ(PicturesService::regionObject({{0, 0}, {5, 5}}, "#FF0000", "oval", "object", 1, 1, 0.3)["shape"], "region");
}
