// The screen's pure rules: which saved webcams show, the hashed ids, the
// grid's columns, the enlarged box and its summary texts, the dashboard's
// camera list.

#include "l10n/keys/cameras.h"
#include "support/test_world.h"

#include "core/design_system/halvix_tokens.h"
#include "features/cameras/data/datasources/cameras_service.h"
#include "features/cameras/presentation/controller/cameras_screen_state.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "features/cameras/presentation/screens/enlarged_camera_view.h"
#include "features/cameras/presentation/widgets/reference_faces_panel.h"
#include "core/i18n/app_localization_scope.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLabel>

namespace {

CameraItem savedWebcam(const QString& id, std::optional<QString> deviceId, std::optional<QString> label,
                       const QString& name = "Cam") {
  CameraItem c;
  c.id = id;
  c.name = name;
  c.type = "local";
  c.localDeviceId = std::move(deviceId);
  c.localLabel = std::move(label);
  c.hostDeviceId = "pc-1";
  c.certSha256 = "ab";
  return c;
}

QStringList deviceIds(const QList<CameraItem>& list) {
  QStringList out;
  for (const CameraItem& c : list) out << c.id + "=" + c.localDeviceId.value_or("-");
  return out;
}

}  // namespace

TEST(LocalCameras, SavedWebcamsAreTiedToTheWebcamsPresent) {
  const QList<CameraItem> detected = LocalCameras::detectedFrom(
      {{"v0", "Integrated Camera"}, {"v1", ""}, {"v2", "USB"}, {"v3", "usb "}});
  ASSERT_EQ(detected.size(), 4);
  EXPECT_EQ(detected[1].name, "Camera 2") << "an empty label is named by position";
  EXPECT_EQ(detected[1].id, "local_v1");

  struct Case {
    const char* name;
    QList<CameraItem> saved;
    QList<CameraItem> detected;
    QStringList shown;
  };
  const std::vector<Case> cases = {
      {"no saved cameras", {}, detected, {}},
      {"nothing detected keeps those with a device id",
       {savedWebcam("a", "v9", "X"), savedWebcam("b", std::nullopt, "Y"), savedWebcam("c", " ", "Z")},
       {},
       {"a=v9"}},
      {"matched by id stays as it is", {savedWebcam("a", "v0", "Other")}, detected, {"a=v0"}},
      {"an empty device id takes the match's", {savedWebcam("a", std::nullopt, " integrated camera ")}, detected,
       {"a=v0"}},
      {"a device id is kept when the match came by label", {savedWebcam("a", "old-id", "Integrated Camera")}, detected,
       {"a=old-id"}},
      {"the later of two equal labels matches", {savedWebcam("a", std::nullopt, "USB")}, detected, {"a=v3"}},
      {"the name stands in for a missing label", {savedWebcam("a", std::nullopt, std::nullopt, "Camera 2")}, detected,
       {"a=v1"}},
      {"no match is left out", {savedWebcam("a", "nope", "Nothing")}, detected, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deviceIds(LocalCameras::filterSavedLocalCameras(c.saved, c.detected)), c.shown);
  }
  const CameraItem tied = LocalCameras::filterSavedLocalCameras({savedWebcam("a", std::nullopt, "USB")}, detected)[0];
  EXPECT_EQ(tied.hostDeviceId, std::nullopt);
  EXPECT_EQ(tied.certSha256, std::nullopt);
  EXPECT_EQ(tied.localIndex, 3);
}

TEST(LocalCameras, ARecordOfAnotherHostIsRemoteWhateverItsLabel) {
  CameraItem theirs = savedWebcam("t", "x", "Integrated Camera");
  theirs.hostDeviceId = "pc-2";
  const QList<CameraItem> detected = LocalCameras::detectedFrom({{"v0", "Integrated Camera"}});
  EXPECT_TRUE(LocalCameras::matchesDetectedLocal(theirs, detected));
  EXPECT_TRUE(LocalCameras::isRemote(theirs, "pc-1"));
  theirs.hostDeviceId = "pc-1";
  EXPECT_FALSE(LocalCameras::isRemote(theirs, "pc-1"));
  theirs.hostDeviceId.reset();
  EXPECT_FALSE(LocalCameras::isRemote(theirs, "pc-1"));
}

TEST(LocalCameras, HashedIdsAreTheMd5InUuidGroups) {
  EXPECT_EQ(LocalCameras::hashCameraId(""), "");
  EXPECT_EQ(LocalCameras::hashCameraId("abc"), "90015098-3cd2-4fb0-d696-3f7d28e17f72");
  EXPECT_EQ(LocalCameras::hashCameraId("local_/dev/video0"), LocalCameras::hashCameraId("local_/dev/video0"));
  CameraItem ip;
  ip.id = "abc";
  ip.type = "ip";
  EXPECT_EQ(LocalCameras::normalizeCameraId(ip), "abc");
  ip.type = "local";
  EXPECT_EQ(LocalCameras::normalizeCameraId(ip), "90015098-3cd2-4fb0-d696-3f7d28e17f72");
}

TEST(CamerasGrid, ColumnsFollowTheWidthAndTheDesign) {
  const std::vector<std::pair<int, std::array<int, 5>>> cases = {
      // tidal, daylight, frost, velocity (+1), horizon (-1)
      {600, {1, 1, 1, 2, 1}},
      {601, {2, 2, 2, 3, 1}},
      {900, {2, 2, 2, 3, 1}},
      {901, {3, 3, 3, 4, 2}},
  };
  const std::array<int, 5> deltas = {0, 0, 0, 1, -1};
  for (const auto& [width, columns] : cases)
    for (size_t d = 0; d < deltas.size(); ++d)
      EXPECT_EQ(CamerasScreenState::gridColumns(width, deltas[d]), columns[d]) << width << " design " << d;
  EXPECT_EQ(CamerasScreenState::gridColumns(100, -5), 1);
  EXPECT_EQ(CamerasScreenState::gridColumns(5000, 20), 12);
}

TEST(EnlargedView, TheBoxIsClampedToTheScreenAndNeverBelowItsMinimum) {
  struct Case {
    QSizeF stored;
    QSize screen;
    QSize box;
  };
  const std::vector<Case> cases = {
      {{800, 600}, {1920, 1080}, {800, 600}},
      {{1920, 1080}, {1280, 800}, {1216, 680}},   // 95 % and 85 %
      {{100, 100}, {1920, 1080}, {320, 240}},     // a drag below the minimum
      {{800, 600}, {200, 100}, {320, 240}},       // crossed bounds: the minimum wins
  };
  for (const Case& c : cases) EXPECT_EQ(EnlargedCameraView::clampBox(c.stored, c.screen), c.box) << c.screen.width();
  EXPECT_EQ(EnlargedCameraView::infoText("IP", std::nullopt), QString("IP: \u2014"));
  EXPECT_EQ(EnlargedCameraView::infoText("IP", ""), QString("IP: \u2014"));
  EXPECT_EQ(EnlargedCameraView::infoText("IP", "10.0.0.5"), "IP: 10.0.0.5");
}

class DashboardCameraList : public TestWorld {};

TEST_F(DashboardCameraList, ReadsOnlyIdNameAndAliveAndFailsOnTheWrongShape) {
  signIn("u1");
  struct Case {
    const char* name;
    QJsonObject envelope;
    std::optional<QStringList> read;  // none: the call fails
  };
  const auto data = [](QJsonObject d) { return QJsonObject{{"success", true}, {"data", d}}; };
  const std::vector<Case> cases = {
      {"no data", QJsonObject{{"success", true}}, QStringList{}},
      {"Pascal list",
       data({{"Cameras", QJsonArray{QJsonObject{{"Id", "x"}, {"Name", "N"}, {"isAlive", "true"}},
                                    QJsonObject{{"IsAlive", true}}}}}),
       QStringList{"x|N|0", "||1"}},
      {"ids in order", data({{"cameras", QJsonArray{QJsonObject{{"id", "low"}, {"CameraId", 7}}}}}), QStringList{"7||0"}},
      {"not a list", data({{"cameras", QJsonObject{}}}), std::nullopt},
      {"an element that is not an object", data({{"cameras", QJsonArray{1}}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/cameras", FakeReply::json(c.envelope));
    bool failed = false;
    QStringList got;
    runTask([](bool& f, QStringList& out) -> QCoro::Task<> {
      try {
        for (const cameras_data::CameraItem& i : co_await cameras_data::CamerasService::list("u1"))
          out << i.id + "|" + i.name + "|" + (i.isAlive ? "1" : "0");
      } catch (...) {
        f = true;
      }
    }(failed, got));
    EXPECT_EQ(failed, !c.read.has_value());
    if (c.read) {
      EXPECT_EQ(got, *c.read);
    }
  }
}

class ReferenceFaces : public TestWorld {
protected:
  static QString pngBase64() {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
  }
  static PictureItem withPicture(const QString& base64) {
    PictureItem p;
    p.imageBase64 = base64;
    return p;
  }
};

TEST_F(ReferenceFaces, EachWatchedLabelGetsItsPictureOrAStandIn) {
  using Thumb = ReferenceFacesPanel::Thumb;
  const ReferenceFacesPanel::Previews previews{{"Ann", withPicture(pngBase64())},
                                               {"Dee", withPicture("data:image/png;base64," + pngBase64())},
                                               {"Bob", withPicture("bm90IGEgcGljdHVyZQ==")},
                                               {"Cy", std::nullopt},
                                               {"Eve", withPicture(QString())}};
  const struct {
    const char* label;
    Thumb thumb;
  } cases[] = {{"Ann", Thumb::picture}, {"Dee", Thumb::picture}, {"Bob", Thumb::unreadable},
               {"Cy", Thumb::noPicture}, {"Eve", Thumb::noPicture}, {"Zed", Thumb::face}};
  for (const auto& c : cases) EXPECT_EQ(int(ReferenceFacesPanel::thumbFor(c.label, previews)), int(c.thumb)) << c.label;
  EXPECT_EQ(ReferenceFacesPanel::build({}, previews), nullptr) << "no watched labels, no panel";

  // On the enlarged view of a webcam, only while recognition is on.
  int asked = 0;
  const auto open = [&](bool on) {
    EnlargedCameraOptions o;
    o.camera = CameraItem::fromMap(QJsonObject{{"id", "w1"}, {"name", "Desk"}, {"type", "local"}, {"localDeviceId", "red"}});
    o.faceRecognitionOn = on;
    o.referenceFaces = [&](const QString& key) -> QWidget* {
      ++asked;
      EXPECT_EQ(key, "red");
      return ReferenceFacesPanel::build({"Ann", "A very long label that does not fit", "Zed"}, previews);
    };
    return std::make_unique<EnlargedCameraView>(o);
  };
  auto off = open(false);
  EXPECT_EQ(off->findChild<QWidget*>("camera-reference-faces"), nullptr);
  EXPECT_EQ(asked, 0);
  auto on = open(true);
  auto* panel = on->findChild<QWidget*>("camera-reference-faces");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->findChild<QLabel*>("camera-reference-faces-title")->text(), AppLocalizationScope::instance().current().text(tx::camerasReferenceFaces));
  QStringList rows;
  for (QWidget* row : panel->findChildren<QWidget*>())
    if (row->objectName().startsWith("camera-reference-face:")) rows << row->objectName().mid(22);
  EXPECT_EQ(rows, (QStringList{"Ann", "A very long label that does not fit", "Zed"}));
  auto* longRow = panel->findChild<QWidget*>("camera-reference-face:A very long label that does not fit");
  EXPECT_LE(longRow->maximumWidth(), 120);
  EXPECT_TRUE(longRow->findChild<QLabel*>("camera-reference-face-name")->text().endsWith(QChar(0x2026)));
}
