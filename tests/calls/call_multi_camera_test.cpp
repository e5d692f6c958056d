// The multi-camera values of the engine: facing guesses and labels, the
// capability and limits by camera count, and the tile grid.

#include "features/calls/services/call_multi_camera.h"

#include <gtest/gtest.h>

namespace {

TEST(MultiCameraTest, FacingAndLabels) {
  // The last column is the expected facing, and nullopt means the label gives no hint. An unknown
  // name such as "Integrated Webcam" must stay without a facing, as must an empty label.
  const QList<std::pair<QString, std::optional<QString>>> facings = {
      {"FaceTime HD Camera", "user"}, {"Front Camera", "user"}, {"USB selfie cam", "user"},
      {"Rear Camera", "environment"}, {"World-facing", "environment"}, {"Back", "environment"},
      {"Integrated Webcam", std::nullopt}, {"", std::nullopt},
      // The front words are tried first.
      {"Front and back", "user"}};
  // The label is streamed into the failure message because all rows share this one line, and
  // EXPECT carries on with the rest of the table after a mismatch.
  for (const auto& [label, facing] : facings) EXPECT_EQ(guessCameraFacing(label), facing) << label.toStdString();

  // These run down the fallbacks in order: the trimmed label, then the facing, then a plain word.
  // The spaces around the first label are dropped, and a label of one space counts as empty, so
  // the next line falls through to "Front".
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", "  Logitech C920 ", std::nullopt}, 2), "Logitech C920");
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", " ", QStringLiteral("user")}, 2), "Front");
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", "", QStringLiteral("environment")}, 2), "Back");
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", "", std::nullopt}, 2), "Camera");
  // The number shows only when there is no camera option at all. An option with neither label nor
  // facing gives "Camera" without its 2.
  EXPECT_EQ(extraCameraLabel(std::nullopt, 2), "Camera 2");
  EXPECT_EQ(extraCameraLabel(std::nullopt, 3), "Camera 3");
}

TEST(MultiCameraTest, CapabilityAndLimitsByCount) {
  EXPECT_EQ(MultiCamCapability::forPlatform(0),
            (MultiCamCapability{false, 1, "Connect a second camera to send multiple views.",
                                MultiCamCapabilityCode::connectSecondCamera}));
  // One camera is still too few for several views, so it must give the same code as none.
  EXPECT_EQ(MultiCamCapability::forPlatform(1).code, MultiCamCapabilityCode::connectSecondCamera);
  EXPECT_EQ(MultiCamCapability::forPlatform(3),
            (MultiCamCapability{true, 3, "Pick up to 3 cameras to send at once.", MultiCamCapabilityCode::pickUpTo}));
  // Above four cameras the limit stays at four: six found, four allowed.
  EXPECT_EQ(MultiCamCapability::forPlatform(6).maxCameras, 4);

  struct Case {
    int cameras, width, height, fps, bitrate;
  };
  // Each step up in cameras lowers size, frame rate and bitrate together. Counts outside 1 to 4
  // take the nearest row: 0 reads as 1, and 9 as 4.
  for (const Case& c : QList<Case>{{0, 1280, 720, 30, 1600000},
                                   {1, 1280, 720, 30, 1600000},
                                   {2, 960, 540, 24, 800000},
                                   {3, 640, 360, 20, 500000},
                                   {4, 480, 270, 15, 350000},
                                   {9, 480, 270, 15, 350000}}) {
    const MultiCamEncodingCap cap = MultiCamEncodingCap::forCount(c.cameras);
    EXPECT_EQ(cap, (MultiCamEncodingCap{c.width, c.height, c.fps, c.bitrate, 1.0})) << c.cameras;
  }
  // Ideal and max are the same number, so the camera is asked for the cap itself and nothing above
  // it: 640 by 360 at 20 for three cameras.
  const QVariantMap gum = MultiCamEncodingCap::forCount(3).gumConstraints("cam-2");
  EXPECT_EQ(gum.value("deviceId"), "cam-2");
  EXPECT_EQ(gum.value("width").toMap(), (QVariantMap{{"ideal", 640}, {"max", 640}}));
  EXPECT_EQ(gum.value("height").toMap(), (QVariantMap{{"ideal", 360}, {"max", 360}}));
  EXPECT_EQ(gum.value("frameRate").toMap(), (QVariantMap{{"ideal", 20}, {"max", 20}}));
}

TEST(MultiCameraTest, GridByTileCount) {
  struct Case {
    int tiles;
    MultiCamLayout landscape, portrait;
  };
  // Up to six tiles, portrait is landscape with its two numbers swapped, as {3, 2} and {2, 3} for
  // five. From seven on both orientations share one grid: seven tiles fit in 3 by 3, ten in 4 by
  // 3. Zero tiles still give one cell.
  for (const Case& c : QList<Case>{{0, {1, 1}, {1, 1}},
                                   {1, {1, 1}, {1, 1}},
                                   {2, {2, 1}, {1, 2}},
                                   {3, {3, 1}, {1, 3}},
                                   {4, {2, 2}, {2, 2}},
                                   {5, {3, 2}, {2, 3}},
                                   {6, {3, 2}, {2, 3}},
                                   {7, {3, 3}, {3, 3}},
                                   {10, {4, 3}, {4, 3}}}) {
    EXPECT_EQ(MultiCamLayout::forCount(c.tiles, true), c.landscape) << c.tiles;
    EXPECT_EQ(MultiCamLayout::forCount(c.tiles, false), c.portrait) << c.tiles;
  }
}

}  // namespace
