// Pictures of the detector pages in the light, dark and Arabic looks:
// shots/camera_detectors/.

#include "detector_world.h"

#include "l10n/keys/cameras.h"
#include "l10n/keys/detector.h"
#include "support/look_shots.h"

#include "features/cameras/presentation/screens/ai_model_detail_screen.h"
#include "features/cameras/presentation/screens/ai_runners_view.h"

#include "core/i18n/locale_controller.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPainter>

namespace {

class DetectorShots : public DetectorWorld {
protected:
  void SetUp() override {
    DetectorWorld::SetUp();
    snacks.panels = &HalvixOverlayPresenter::inWindow();
    backend.on("GET", "/entitlements/me",
               okList({QJsonObject{{"productId", "p1"}, {"subscription", QJsonObject{{"isActive", true}}}}}));
    QJsonObject faces = modelJson("m1", "Front door faces", "face", "1.2");
    faces.insert("note", "Trained on the family's pictures");
    backend.on("GET", "/ai-models/by-product",
               okList({faces, modelJson("m2", "Porch video watch", "video", ""), modelJson("m3", "Plates", "ocr")}));
    backend.on("GET", "/cameras", listReply({camera("c1", "Garden"), camera("c2", "Front door", "iot"),
                                             webcam("w1", "Desk webcam", "red", "Red", "pc-1")}));
    backend.on("GET", "/pictures/labelsAndTypes",
               okReply({{"items", QJsonArray{QJsonObject{{"label", "Anna"}, {"type", "face"}},
                                             QJsonObject{{"label", "Bob"}, {"type", "face"}},
                                             QJsonObject{{"label", "package"}, {"type", "object"}}}}}));
    backend.on("GET", "/connections/list",
               okList({QJsonObject{{"connectionId", "k1"}, {"user", QJsonObject{{"userId", "u2"}, {"firstName", "Eileen"}}}},
                       QJsonObject{{"connectionId", "k2"}, {"user", QJsonObject{{"userId", "u3"}, {"firstName", "Omar"}}}}}));
    backend.on("GET", "/Hub/getByUserId", okList({QJsonObject{{"deviceId", "h1"}, {"deviceName", "Attic hub"}},
                                                  QJsonObject{{"deviceId", "h2"}, {"deviceName", "Garage hub"}}}));
    QJsonArray full;
    for (int i = 0; i < 5; ++i) full.append(assignmentJson(QStringLiteral("o%1").arg(i), "other", "hub:h1"));
    QJsonObject mine = assignmentJson("a1", "m1", "hub:h2");
    mine.insert("labels", QJsonArray{QJsonObject{{"label", "Anna"}, {"type", "face"}, {"labelId", "face::Anna"}}});
    mine.insert("notificationRecipients", QJsonArray{"u2"});
    full.append(mine);
    store.insert("c1", full);
    details.insert("c1", {QJsonObject{{"id", "a1"},
                                      {"camera", QJsonObject{{"id", "c1"}, {"streamUrl", "rtsp://192.168.1.40/live"}, {"userId", "u1"}}},
                                      {"model", QJsonObject{{"id", "m1"}}},
                                      {"labels", QJsonArray{}}}});
  }
  QWidget* loadedPage() {
    auto* page = new AiModelDetailScreen(model("m1", "Front door faces", "1.2"), unavailable, detailPorts());
    page->resize(900, 1300);
    (void)driveUntil(clock, [&] { return !page->state().loadingCameras() && !page->state().loadingConnections(); });
    QTest::qWait(100);
    return page;
  }
};

}  // namespace

TEST_F(DetectorShots, Shots) {
  // A label's type is written as the detector names it.
  const Shows labels{.parts = {"ai-model-detail-back", "ai-model-detail-title", "ai-model-info", "ai-model-assignment",
                               "ai-model-run"},
                     .ownTexts = {"face", "object"}};
  LookShots shots(clock);
  shots.take("camera_detectors", "model_list", [&] {
    auto* view = new AiRunnersView(unavailable, detailPorts());
    (void)driveUntil(clock, [&] { return !view->state().loading(); });
    return view;
  }, QSize(900, 500),
             {.parts = {"ai-runners-list", "ai-model-card-m1", "ai-model-card-m2"}});

  shots.take("camera_detectors", "detail", [&] { return loadedPage(); }, QSize(900, 1300),
             labels);

  // The execution mode's list is a window of its own: it is drawn below its
  // drop-down on the page's picture, the full hub greyed out.
  shots.take("camera_detectors", "mode_dropdown", [&] {
    std::unique_ptr<QWidget> page(loadedPage());
    // Only the Arabic look names a language.
    page->setLayoutDirection(LocaleController::instance().locale() ? Qt::RightToLeft : Qt::LeftToRight);
    page->show();
    auto* mode = page->findChild<QComboBox*>("ai-model-execution-mode");
    EXPECT_NE(mode, nullptr);
    if (!mode) return static_cast<QWidget*>(new QLabel);
    EXPECT_EQ(mode->itemText(2), texts().text(tx::camerasHubLimitReached, "Attic hub", "5"));
    mode->showPopup();
    QTest::qWait(200);
    QWidget* list = mode->view()->window();
    EXPECT_TRUE(list->isVisible());
    QPixmap picture = page->grab();
    {
      QPainter painter(&picture);
      painter.drawPixmap(mode->mapTo(page.get(), QPoint(0, mode->height())), list->grab());
    }
    mode->hidePopup();
    auto* shown = new QLabel;
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shown->setPixmap(picture);
    return static_cast<QWidget*>(shown);
  }, QSize(900, 1300));

  shots.take("camera_detectors", "run", [&] {
    auto* page = static_cast<AiModelDetailScreen*>(loadedPage());
    script = ScriptedRun{{"camera 1: model loaded\n", "camera 1: 1 face (Anna)\n"},
                         texts().text(tx::detectorRunnerExited, QStringLiteral("Faces"), qint64(3)), false};
    (void)runTask(page->state().runDetectorNow(), Millis(10000));
    return static_cast<QWidget*>(page);
  }, QSize(900, 1500),
             labels);

  backend.on("GET", "/entitlements/me", okList({}));
  shots.take("camera_detectors", "empty", [&] {
    auto* view = new AiRunnersView(unavailable, detailPorts());
    (void)driveUntil(clock, [&] { return !view->state().loading(); });
    return view;
  }, QSize(900, 400),
             {.parts = {"ai-runners-empty"}});
}
