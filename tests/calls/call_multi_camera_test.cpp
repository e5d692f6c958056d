// The multi-camera values the screens and the engine share: facing guesses
// and labels, the capability and limits by camera count, the tile grid and
// the picture-in-picture geometry and memory.

#include "core/services/calls/call_multi_camera.h"
#include "core/services/calls/call_multicam_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(MultiCameraTest, FacingAndLabels) {
  const QList<std::pair<QString, std::optional<QString>>> facings = {
      {"FaceTime HD Camera", "user"}, {"Front Camera", "user"}, {"USB selfie cam", "user"},
      {"Rear Camera", "environment"}, {"World-facing", "environment"}, {"Back", "environment"},
      {"Integrated Webcam", std::nullopt}, {"", std::nullopt},
      // The front words are tried first.
      {"Front and back", "user"}};
  for (const auto& [label, facing] : facings) EXPECT_EQ(guessCameraFacing(label), facing) << label.toStdString();

  EXPECT_EQ(extraCameraLabel(CameraOption{"d", "  Logitech C920 ", std::nullopt}, 2), "Logitech C920");
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", " ", QStringLiteral("user")}, 2), "Front");
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", "", QStringLiteral("environment")}, 2), "Back");
  EXPECT_EQ(extraCameraLabel(CameraOption{"d", "", std::nullopt}, 2), "Camera");
  EXPECT_EQ(extraCameraLabel(std::nullopt, 2), "Camera 2");
  EXPECT_EQ(extraCameraLabel(std::nullopt, 3), "Camera 3");
}

TEST(MultiCameraTest, CapabilityAndLimitsByCount) {
  EXPECT_EQ(MultiCamCapability::forPlatform(0),
            (MultiCamCapability{false, 1, "Connect a second camera to send multiple views.",
                                MultiCamCapabilityCode::connectSecondCamera}));
  EXPECT_EQ(MultiCamCapability::forPlatform(1).code, MultiCamCapabilityCode::connectSecondCamera);
  EXPECT_EQ(MultiCamCapability::forPlatform(3),
            (MultiCamCapability{true, 3, "Pick up to 3 cameras to send at once.", MultiCamCapabilityCode::pickUpTo}));
  EXPECT_EQ(MultiCamCapability::forPlatform(6).maxCameras, 4);

  struct Case {
    int cameras, width, height, fps, bitrate;
  };
  for (const Case& c : QList<Case>{{0, 1280, 720, 30, 1600000},
                                   {1, 1280, 720, 30, 1600000},
                                   {2, 960, 540, 24, 800000},
                                   {3, 640, 360, 20, 500000},
                                   {4, 480, 270, 15, 350000},
                                   {9, 480, 270, 15, 350000}}) {
    const MultiCamEncodingCap cap = MultiCamEncodingCap::forCount(c.cameras);
    EXPECT_EQ(cap, (MultiCamEncodingCap{c.width, c.height, c.fps, c.bitrate, 1.0})) << c.cameras;
  }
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

TEST(MultiCameraTest, PictureInPictureGeometry) {
  struct Case {
    double width, height;
    QString inset;
  };
  for (const Case& c : QList<Case>{
           {1000, 500, "MultiCamPipInset(708.0, 348.0, 280.0x140.0)"},
           // Too small at 28 %: grown to 88 on the short side.
           {300, 300, "MultiCamPipInset(200.0, 200.0, 88.0x88.0)"},
           // Grown, then held to 40 % of each side.
           {100, 100, "MultiCamPipInset(48.0, 48.0, 40.0x40.0)"},
           {0, 0, "MultiCamPipInset(0.0, 0.0, 0.4x0.4)"},
       })
    EXPECT_EQ(MultiCamPipGeometry::insetFor(c.width, c.height).toString(), c.inset) << c.width;

  EXPECT_EQ(MultiCamPipGeometry::cornerControlFor(1000, 500).toString(), "MultiCamPipInset(940.0, 440.0, 48.0x48.0)");
  EXPECT_EQ(MultiCamPipGeometry::cornerControlFor(30, 60).toString(), "MultiCamPipInset(0.0, 18.0, 30.0x30.0)");
  const MultiCamPipInset inset = MultiCamPipGeometry::insetFor(1000, 500);
  // Above the inset when there is room, else below it, else on it.
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor(inset, 1000, 500).toString(), "MultiCamPipInset(824.0, 296.0, 48.0x48.0)");
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor({10, 20, 100, 50}, 300, 300).toString(),
            "MultiCamPipInset(36.0, 74.0, 48.0x48.0)");
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor({10, 20, 100, 50}, 300, 100).toString(),
            "MultiCamPipInset(36.0, 20.0, 48.0x48.0)");
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor({290, 20, 100, 50}, 300, 100).left, 252);
}

TEST(MultiCameraTest, PictureInPictureMemoryKeepsTheNewestEight) {
  MultiCamPipPreferences& memory = MultiCamPipPreferences::instance();
  // The default state forgets a key.
  const auto forgetAll = [&memory] {
    for (int i = 0; i <= 8; ++i) memory.save(QString::number(i), {});
  };
  forgetAll();
  ASSERT_EQ(memory.length(), 0);
  EXPECT_EQ(MultiCamPipPreferences::keyForTrackIds({QStringLiteral("a"), std::nullopt, QStringLiteral("c")}), "a|?|c");
  const MultiCamPipViewState swapped = MultiCamPipViewState{}.swap();
  EXPECT_EQ(swapped.toString(), "MultiCamPipViewState(swapped: true, secondaryHidden: false)");
  EXPECT_EQ(swapped.toggleSecondaryHidden(), (MultiCamPipViewState{true, true}));
  for (int i = 0; i < 8; ++i) memory.save(QString::number(i), swapped);
  // Saving again makes "0" the newest, so the ninth key evicts "1".
  memory.save("0", swapped.toggleSecondaryHidden());
  memory.save("8", swapped);
  EXPECT_EQ(memory.length(), 8);
  EXPECT_EQ(memory.stateFor("1"), MultiCamPipViewState{});
  EXPECT_EQ(memory.stateFor("0"), (MultiCamPipViewState{true, true}));
  memory.save("0", {});
  EXPECT_EQ(memory.length(), 7);
  EXPECT_EQ(memory.stateFor("0"), MultiCamPipViewState{});
  forgetAll();
}

}  // namespace
