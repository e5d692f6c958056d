// The detector pages offscreen: the cameras screen's AI runners tab, a card
// opening the model's page, the form driven by clicks and typing, the
// execution drop-down with a full hub, the run's output panel and the two
// information dialogs.

#include "detector_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/cameras/presentation/screens/ai_model_detail_screen.h"
#include "features/cameras/presentation/screens/ai_runners_view.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "l10n/keys/cameras.h"
#include "shell/navigation/app_route_table.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTabBar>

#include <algorithm>

namespace {

class DetectorScreensTest : public DetectorWorld {
protected:
  void SetUp() override {
    DetectorWorld::SetUp();
    CamerasScreen::registerRoutes();
    snacks.panels = &HalvixOverlayPresenter::inWindow();
    nav = new Navigator(window.get());
    nav->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    nav->resize(window->size());
    window->show();
    backend.on("GET", "/entitlements/me",
               okList({QJsonObject{{"productId", "p1"}, {"subscription", QJsonObject{{"isActive", true}}}}}));
    backend.on("GET", "/ai-models/by-product", okList({modelJson("m1", "Faces"), modelJson("m2", "Plates", "ocr")}));
    backend.on("GET", "/cameras", listReply({camera("c1", "Porch"), camera("c2", "Gate"),
                                             webcam("w1", "Desk", "red", "Test camera (red)", "pc-1")}));
    backend.on("GET", "/pictures/labelsAndTypes",
               okReply({{"items", QJsonArray{QJsonObject{{"label", "Anna"}, {"type", "face"}}}}}));
    backend.on("GET", "/Hub/getByUserId",
               okList({QJsonObject{{"deviceId", "h1"}, {"deviceName", "Attic"}}}));
    QJsonArray full;
    for (int i = 0; i < 5; ++i) full.append(assignmentJson(QStringLiteral("o%1").arg(i), "other", "hub:h1"));
    store.insert("c2", full);
  }
  void TearDown() override {
    AppRoutes::setScreenBuilder("CamerasScreen", {});
    DashboardShell::setTabBuilder("/dashboard/cameras", {});
    DetectorWorld::TearDown();
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return window->findChild<T*>(name);
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  AiModelDetailScreen* openDetailFromTab() {
    nav->pushNamed("/cameras");
    CamerasScreen* screen = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (screen = nav->findChild<CamerasScreen*>()) != nullptr; }, 5000));
    if (!screen) return nullptr;
    auto* tabs = find<QTabBar>("cameras-tabs");
    EXPECT_TRUE(tabs);
    if (!tabs) return nullptr;
    // Porch's stream cannot be opened here: the live view marks it.
    EXPECT_TRUE(driveUntil(clock, [&] { return screen->state().unavailableCameraIds().contains("c1"); }));
    tabs->setCurrentIndex(1);
    QWidget* card = nullptr;
    EXPECT_TRUE(driveUntil(clock, [&] { return (card = find("ai-model-card-m1")) && card->isVisible(); }));
    EXPECT_FALSE(find("ai-model-card-m2")) << "a model for neither faces nor video";
    if (!card) return nullptr;
    click(card);
    AiModelDetailScreen* page = nullptr;
    EXPECT_TRUE(driveUntil(clock, [&] {
      page = nav->findChild<AiModelDetailScreen*>();
      return page && !page->state().loadingCameras() && !page->state().loadingConnections();
    }));
    if (page) {
      EXPECT_EQ(&page->state().unavailableCameraIds(), &screen->state().unavailableCameraIds())
          << "the screen's own set reaches the page";
    }
    for (int i = 0; i < 20; ++i) QTest::qWait(5);
    return page;
  }
  Navigator* nav = nullptr;
};

}  // namespace

TEST_F(DetectorScreensTest, TheTabShowsItsEmptyTextWithoutModels) {
  backend.on("GET", "/entitlements/me", okList({}));
  nav->pushNamed("/cameras");
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->findChild<CamerasScreen*>() != nullptr; }, 5000));
  find<QTabBar>("cameras-tabs")->setCurrentIndex(1);
  QLabel* empty = nullptr;
  ASSERT_TRUE(driveUntil(clock, [&] { return (empty = find<QLabel>("ai-runners-empty")) && empty->isVisible(); }));
  EXPECT_EQ(empty->text(), texts().text(tx::camerasNoAiModels));
}

TEST_F(DetectorScreensTest, TheDetailPageIsDrivenByClicksAndTyping) {
  AiModelDetailScreen* page = openDetailFromTab();
  ASSERT_TRUE(page);
  auto* title = find<QLabel>("ai-model-detail-title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Faces");

  auto* porch = find("ai-model-camera-c1");
  ASSERT_TRUE(porch);
  EXPECT_FALSE(porch->isEnabled()) << "its stream failed on the cameras screen";
  QStringList porchTexts;
  for (QLabel* l : porch->findChildren<QLabel*>()) porchTexts << l->text();
  EXPECT_TRUE(porchTexts.contains(texts().text(tx::camerasNotAvailableStreamFailed))) << porchTexts.join("|").toStdString();
  click(porch->findChild<HalvixCheckbox*>("ai-model-camera-check"));
  EXPECT_TRUE(page->state().selectedCameraIds().isEmpty());

  auto* desk = find("ai-model-camera-w1");
  ASSERT_TRUE(desk);
  click(desk->findChild<HalvixCheckbox*>("ai-model-camera-check"));
  EXPECT_EQ(page->state().selectedCameraIds(), QSet<QString>{"w1"});
  // A change redraws only what it touches: the rows stay, the chip shows its choice.
  const QPointer<QWidget> deskRow = find("ai-model-camera-w1");
  click(find("ai-model-label-face::Anna"));
  EXPECT_TRUE(page->state().selectedLabelKeys().contains("face::Anna"));
  click(find("ai-model-channel-email"));
  EXPECT_TRUE(page->state().notifyEmail());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(deskRow, find("ai-model-camera-w1")) << "the camera rows were not made again";
  auto* anna = find<HalvixChip>("ai-model-label-face::Anna");
  ASSERT_TRUE(anna);
  EXPECT_TRUE(anna->isSelected());
  ASSERT_TRUE(deskRow);
  EXPECT_TRUE(deskRow->findChild<HalvixCheckbox*>("ai-model-camera-check")->value());

  auto* cooldown = find<HalvixTextField>("ai-model-cooldown");
  ASSERT_TRUE(cooldown);
  auto* edit = qobject_cast<QLineEdit*>(cooldown->editor());
  ASSERT_TRUE(edit);
  edit->selectAll();
  QTest::keyClicks(edit, "45");
  EXPECT_EQ(page->state().cooldownText(), "45");

  auto* mode = find<QComboBox>("ai-model-execution-mode");
  ASSERT_TRUE(mode);
  ASSERT_EQ(mode->count(), 3);
  auto* items = qobject_cast<QStandardItemModel*>(mode->model());
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->item(2)->isEnabled()) << "the hub carries 5";
  for (int i = 0; i < items->rowCount(); ++i)
    EXPECT_EQ(items->item(i)->foreground().color() == hv(mode).textMuted, !items->item(i)->isEnabled())
        << "a row that cannot be chosen looks it in the open list: " << i;
  EXPECT_EQ(mode->itemText(2), texts().text(tx::camerasHubLimitReached, "Attic", "5"));

  click(find("ai-model-save"));
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.lastText() == texts().text(tx::camerasAssignmentsUpdated); }));
  QJsonObject body;
  for (const RecordedRequest& r : backend.requests())
    if (r.method == "POST" && r.path == "/api/cameras/" + LocalCameras::hashCameraId("w1") + "/ai-models") body = r.json();
  EXPECT_EQ(body.value("notificationCooldownSeconds"), 60);
  EXPECT_EQ(body.value("notificationChannels").toObject().value("email"), true);

  EXPECT_FALSE(find<QPlainTextEdit>("ai-model-run-output")) << "the output panel comes with a run's output";

  click(find("ai-model-schedule"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("ai-model-schedule-text") != nullptr; }, 3000));
  EXPECT_EQ(find<QLabel>("ai-model-schedule-text")->text(), texts().text(tx::camerasScheduleComingSoon));
  click(find("ai-model-info-close"));
  ASSERT_TRUE(driveUntil(clock, [&] { return find<QLabel>("ai-model-schedule-text") == nullptr; }));
  click(find("ai-model-service"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("ai-model-service-text") != nullptr; }, 3000));
  EXPECT_EQ(find<QLabel>("ai-model-service-text")->text(), texts().text(tx::camerasServiceComingSoon));
  const QList<HalvixButton*> buttons = window->findChildren<HalvixButton*>();
  EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                          [](HalvixButton* b) {
                            return b->isVisible() && b->parentWidget() &&
                                   b->parentWidget()->objectName() == "ai-model-info-dialog";
                          }),
            1)
      << "one Close button";
}

TEST_F(DetectorScreensTest, TheOutputPanelAppendsChunksAsTheyCome) {
  AiModelDetailPorts ports = detailPorts();
  script = ScriptedRun{{"line one\n", "line ", "two"}, QString("boom"), false};
  AiModelDetailScreen page(model(), unavailable, ports);
  page.resize(900, 1200);
  ASSERT_TRUE(driveUntil(clock, [&] { return !page.state().loadingCameras() && !page.state().loadingConnections(); }));
  for (int i = 0; i < 20; ++i) QTest::qWait(5);
  page.state().setCameraTicked("c1", true);
  page.state().toggleLabel({"Anna", "face"});
  details.insert("c1", {QJsonObject{{"id", "d1"},
                                    {"camera", QJsonObject{{"id", "c1"}, {"streamUrl", "rtsp://secret-token@x"}, {"userId", "u1"}}},
                                    {"model", QJsonObject{{"id", "m1"}}},
                                    {"labels", QJsonArray{}}}});
  ASSERT_TRUE(runTask(page.state().runDetectorNow(), Millis(10000)));
  auto* output = page.findChild<QPlainTextEdit*>("ai-model-run-output");
  ASSERT_TRUE(output);
  // Read-only, fixed font at 12 pt, white on black.
  EXPECT_TRUE(output->isReadOnly());
  EXPECT_EQ(output->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_EQ(output->font().pointSize(), 12);
  EXPECT_EQ(output->toPlainText(), "line one\nline two\n" + texts().text(tx::camerasErrorDetail, "boom"));
  EXPECT_FALSE(output->toPlainText().contains("secret-token")) << "the page never writes a source";
  auto* error = page.findChild<QLabel*>("ai-model-run-error");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisibleTo(&page));
}

// Every answer's rows and chips are shown in the turn it lands in, so the
// frame after it has them all (and the page is laid out once for them, not
// once for each as it is shown on a later turn).
TEST_F(DetectorScreensTest, EachAnswerShowsItsRowsAndChipsInTheTurnItLands) {
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch"), camera("c2", "Gate"), camera("c3", "Yard")}));
  backend.on("GET", "/pictures/labelsAndTypes",
             okReply({{"items", QJsonArray{QJsonObject{{"label", "Anna"}, {"type", "face"}},
                                           QJsonObject{{"label", "Ben"}, {"type", "face"}}}}}));
  backend.on("GET", "/connections/list",
             okList({QJsonObject{{"connectionId", "k1"},
                                 {"user", QJsonObject{{"userId", "u7"}, {"firstName", "Cleo"}}}}}));
  AiModelDetailScreen page(model(), unavailable, detailPorts());
  page.resize(900, 1200);
  page.show();
  QStringList hidden;
  int looked = 0;
  QObject::connect(&page.state(), &AiModelDetailState::changed, &page, [&] {
    if (page.state().loadingCameras()) return;
    ++looked;
    for (QWidget* w : page.findChildren<QWidget*>()) {
      const QString name = w->objectName();
      const bool part = name.startsWith(u"ai-model-camera-") || name.startsWith(u"ai-model-label-") ||
                        name.startsWith(u"ai-model-person-");
      if (part && !w->isVisible() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) hidden << name;
    }
  });
  ASSERT_TRUE(driveUntil(clock, [&] {
    const AiModelDetailState& s = page.state();
    return !s.loadingCameras() && !s.loadingConnections() && s.labels().size() == 2 && s.allCameras().size() == 3;
  }));
  for (int i = 0; i < 20; ++i) QTest::qWait(5);
  EXPECT_GT(looked, 0);
  hidden.removeDuplicates();
  EXPECT_TRUE(hidden.isEmpty()) << "made but shown only on a later turn: " << hidden.join(", ").toStdString();
  for (const QString name : {"ai-model-camera-c3", "ai-model-label-face::Ben", "ai-model-person-u7"}) {
    QWidget* w = page.findChild<QWidget*>(name);
    ASSERT_TRUE(w) << name.toStdString();
    EXPECT_TRUE(w->isVisible()) << name.toStdString();
  }
}
