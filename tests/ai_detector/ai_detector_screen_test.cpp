// The AI detector page as the user sees it: the label rows with their
// thumbnails and drafts, the training form, and the runner tab over the
// real runner service with stand-in interpreters; and its pictures in the
// light, dark and Arabic looks.

#include "support/look_shots.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/locale_controller.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/services/cameras/runner_subscription_token.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "features/ai_models/presentation/screens/ai_detector_screen.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>

namespace {

// Opens the whole page over seeded replies and a stored draft, then finds its widgets by object
// name and checks what they show. open() does the common part: it waits for the loads, expands the
// door row, and returns only once the images are decoded and the rows are in place. The runner
// tests start a real child process from a script named in the environment, so they wait in real
// time where the loads are driven by the test clock. Because the runner service and the locale
// controller are shared instances, a test that changes the language sets it back.
const QString kAccess = QStringLiteral("access-5c1e9b2d");

// Hands out a fixed, recognisable token, so a test can search a process's arguments for it.
class FixedRunnerToken final : public RunnerSubscriptionToken {
public:
  QCoro::Task<QString> ensureToken() override {
    const QString token = QStringLiteral("sub-9d3a7e11");
    co_return token;
  }
};

// Makes a real PNG, since the page decodes what it is given. The default size matches the 64 by 48
// recorded for the pictures and the draft below.
QByteArray pngOf(QColor color, QSize size = {64, 48}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

FakeReply screenOk(const QJsonValue& data = QJsonValue()) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

class AiDetectorScreenWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1", kAccess);
    // Put in place before a test opens the page, so the runner never asks another source for its
    // token.
    AppRoot::current().setPort<RunnerSubscriptionToken>(std::make_unique<FixedRunnerToken>());
    const QString inlinePng = "data:image/png;base64," + QString::fromLatin1(pngOf(QColor(40, 120, 200)).toBase64());
    backend.on("GET", "/media/door.png", FakeReply::raw(200, pngOf(QColor(200, 160, 60)), "image/png"));
    // One picture of each kind: an inline image, an image behind an address, and one whose text
    // does not decode and which therefore has no image.
    const QJsonArray pictures{
        QJsonObject{{"id", "p1"}, {"label", "door"}, {"type", "object"}, {"imageBase64", inlinePng},
                    {"boundingBox", QJsonObject{{"points", QJsonArray{QJsonObject{{"x", 8}, {"y", 6}}, QJsonObject{{"x", 40}, {"y", 8}},
                                                                      QJsonObject{{"x", 30}, {"y", 40}}}},
                                                {"shape", "polygon"}, {"color", "#E53935"}}},
                    {"imageWidth", 64}, {"imageHeight", 48}},
        QJsonObject{{"id", "p2"}, {"label", "door"}, {"type", "object"}, {"imageUrl", backend.url("/media/door.png").toString()},
                    {"boundingBox", QJsonObject{{"points", QJsonArray{QJsonObject{{"x", 10}, {"y", 10}}, QJsonObject{{"x", 40}, {"y", 30}}}},
                                                {"shape", "box"}}},
                    {"imageWidth", 64}, {"imageHeight", 48}},
        QJsonObject{{"id", "p3"}, {"label", "door"}, {"type", "object"}, {"imageBase64", "%%%"}}};
    backend.on("GET", "/pictures/labelsAndTypes",
               screenOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "door"}, {"type", "object"}},
                                                         QJsonObject{{"label", "Ann"}, {"type", "face"}}}}}));
    // The list is captured by value because the reply is made long after SetUp has returned. Every
    // label but door gets an empty list.
    backend.on("GET", "/pictures/byLabelAndType", [pictures](const RecordedRequest& r) {
      const bool door = r.query.queryItemValue("label") == u"door";
      return screenOk(QJsonObject{{"pictures", door ? pictures : QJsonArray{}}});
    });
    backend.on("GET", "/ai-models/catalog",
               screenOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "yolo"}, {"model", "Door finder"}, {"modelVersion", "2"},
                                                                     {"description", "Finds doors"}, {"fileName", "door.pt"},
                                                                     {"fileSizeBytes", 2097152}, {"parameterCount", 3200000}}}}}));
    const QString draftImage = QString::fromLatin1(pngOf(QColor(90, 180, 90)).toBase64());
    // Stored before the page exists, because drafts are read when its controller starts.
    ASSERT_TRUE(Preferences::instance().setString(
        kPendingDraftsKey, R"([{"label":"door","type":"object","image":")" + draftImage +
                               R"(","points":[{"x":5,"y":5},{"x":50,"y":40}],"drawWidth":64,"drawHeight":48,"shape":"box","colorHex":"#00FF00","opacity":0.3}])"));
  }
  void TearDown() override {
    // The page goes first, as its message port writes into this fixture. The variable belongs to
    // the whole process and would otherwise choose the interpreter for the next test as well.
    screen.reset();
    qunsetenv("HALVIX_PYTHON_PATH");
  }
  // Only messages are answered; the ports for photos, the editor and the dialogs are left unset. A
  // test that sets off one of those actions has to fill them in first.
  AiDetectorPorts quietPorts() {
    AiDetectorPorts p;
    p.showMessage = [this](const QString& text) { shown << text; };
    return p;
  }
  void open() {
    screen = std::make_unique<AiDetectorScreen>(quietPorts());
    screen->resize(900, 760);
    screen->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return !screen->controller()->loadingLabels() && !screen->controller()->loadingModels(); }));
    // Pictures are loaded when a row is expanded, so without this step there would be no
    // thumbnails to wait for.
    ASSERT_TRUE(runTask(screen->controller()->toggleExpand({"door", "object"})));
    // The fetched picture redraws the page when it lands: wait for it, so that
    // no redraw comes after the last one here.
    ASSERT_TRUE(driveUntil(clock, [&] { return screen->imagesDecoded() >= 3; }));
    // Lets a redraw that the last image asked for run before the explicit one.
    QTest::qWait(50);
    screen->renderNow();
    // New rows show on a later turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !named<QWidget>("ai-detector-row:").isEmpty(); }, 10000));
  }
  // Matches by prefix because the names end in the row's key or the picture's id. Widgets that are
  // hidden, or that sit in a hidden parent, are left out, so the result depends on the tab that is
  // shown.
  template <typename T>
  QList<T*> named(const QString& prefix) {
    QList<T*> out;
    for (T* w : screen->findChildren<T*>())
      if (w->objectName().startsWith(prefix) && w->isVisibleTo(screen.get())) out << w;
    return out;
  }
  // The folder comes from the environment of the test run, which has to set it for the runner
  // tests.
  QString script(const char* name) const { return qEnvironmentVariable("HALVIX_DETECTOR_SCRIPTS") + "/" + name; }
  // One instance serves the whole process, so its logs do not belong to a single page.
  LocalAiRunnerService& runner() { return LocalAiRunnerService::instance(); }

  std::unique_ptr<AiDetectorScreen> screen;
  QStringList shown;
};

TEST_F(AiDetectorScreenWorld, ARowShowsItsDraftsAndThumbnailsDecodedOnce) {
  open();
  // Both labels have a row, but only door is expanded, so the pictures and the draft counted below
  // are all its own.
  EXPECT_EQ(named<QWidget>("ai-detector-row:").size(), 2);
  EXPECT_EQ(named<QWidget>("ai-detector-draft:").size(), 1);
  EXPECT_EQ(named<QWidget>("ai-detector-picture:").size(), 3);
  EXPECT_TRUE(named<HalvixButton>("ai-detector-upload-all").first()->isVisible());
  // The address image goes without the session's token.
  EXPECT_FALSE(backend.requestsTo("/media/door.png").first().hasHeader("Authorization"));
  const int decoded = screen->imagesDecoded();
  EXPECT_EQ(decoded, 3);  // inline picture, fetched picture, draft
  // Two more redraws must not raise the count: decoded images are kept and used again.
  screen->renderNow();
  screen->renderNow();
  EXPECT_EQ(screen->imagesDecoded(), decoded);
  // The picture without an image has no edit.
  for (QWidget* box : named<QWidget>("ai-detector-picture:p3"))
    EXPECT_FALSE(box->findChild<HalvixButton*>("ai-detector-picture-edit")->isEnabled());
  EXPECT_EQ(named<QLabel>("ai-detector-no-pictures").size(), 0);
}

TEST_F(AiDetectorScreenWorld, AnotherLanguageRedrawsThePageInPlace) {
  open();
  // Leaves the first tab before the language changes, so that the index check below can tell a
  // kept tab from a page that started over.
  screen->tabs()->setCurrentIndex(1);
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale("ar"))));
  QTest::qWait(20);
  EXPECT_EQ(screen->tabs()->tabText(0), "الصور");
  EXPECT_EQ(screen->findChild<HalvixButton*>("ai-detector-start-training")->label(), "بدء التدريب");
  EXPECT_EQ(screen->tabs()->currentIndex(), 1);
  // The rows are counted only when visible, so their tab has to be shown first.
  screen->tabs()->setCurrentIndex(0);
  QTest::qWait(20);
  EXPECT_EQ(named<QWidget>("ai-detector-row:").size(), 2);
  // Goes back to no chosen language, because the controller is shared and other tests compare
  // English texts.
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(std::nullopt)));
}

TEST_F(AiDetectorScreenWorld, TheEditorAnswersADraftOrRefusesAnEmptyRegion) {
  PictureEditorRequest request;
  request.bytes = pngOf(Qt::gray, {200, 100});
  // These lie in a 100 by 50 space while the image is 200 by 100, so each coordinate doubles.
  request.points = {{10, 10}, {50, 20}};
  request.imageSize = QSizeF(100, 50);
  request.shape = "box";
  request.color = QColor(0x11, 0x22, 0x33);
  request.label = "door";
  request.type = "object";
  PictureEditorScreen editor(request);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.ready(); }, 5000));
  // Points move from the given space into the image's own.
  EXPECT_EQ(editor.points(), (QList<Point>{{20, 20}, {100, 40}}));
  QVariantMap answer;
  QObject::connect(&editor, &PictureEditorScreen::finished, &editor, [&](QVariantMap a) { answer = a; });
  editor.saveDraft();
  const QVariantMap pending = answer.value("pending").toMap();
  EXPECT_EQ(pending.value("colorHex").toString(), "#112233");
  // The draft records the image's own width, the space its points are now in, and not the 100 that
  // was passed in.
  EXPECT_EQ(pending.value("drawWidth").toDouble(), 200);
  EXPECT_FALSE(pending.contains("editingId"));

  request.points = {};
  PictureEditorScreen empty(request);
  bool closed = false;
  QObject::connect(&empty, &PictureEditorScreen::finished, &empty, [&](QVariantMap) { closed = true; });
  // The save runs to its end without the finished signal, so the editor stays open and the user
  // can still draw a region.
  ASSERT_TRUE(runTask(empty.save()));
  EXPECT_FALSE(closed);
}

TEST_F(AiDetectorScreenWorld, TheRunnerTabShowsTheNewestLinesAndItsEnd) {
  // Set before the run button is pressed, since it decides which program the runner starts.
  qputenv("HALVIX_PYTHON_PATH", script("chatty_interpreter.sh").toLocal8Bit());
  open();
  screen->tabs()->setCurrentIndex(2);
  auto* log = screen->findChild<QPlainTextEdit*>("ai-detector-runner-log");
  auto* status = screen->findChild<QLabel*>("ai-detector-runner-status");
  EXPECT_EQ(log->toPlainText(), "No logs yet.");
  screen->findChild<HalvixButton*>("ai-detector-run")->activate();
  // The script's exit code must reach the status text. The wait is long because a real process has
  // to start, print and end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == "Status: Failed (exit 3)"; }, 20000)) << status->text().toStdString();
  QTest::qWait(50);
  const QStringList lines = log->toPlainText().split('\n');
  EXPECT_EQ(lines.size(), 500);
  EXPECT_TRUE(log->toPlainText().contains("line 600"));
  EXPECT_FALSE(log->toPlainText().contains("line 1\n"));
  // The view follows the output down to its end.
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  screen->findChild<HalvixButton*>("ai-detector-clear-logs")->activate();
  QTest::qWait(10);
  EXPECT_EQ(log->toPlainText(), "No logs yet.");
}

TEST_F(AiDetectorScreenWorld, ARunningRunnerKeepsItsTokensOffItsCommandLineAndStops) {
  qputenv("HALVIX_PYTHON_PATH", script("sleepy_interpreter.sh").toLocal8Bit());
  open();
  auto* run = screen->findChild<HalvixButton*>("ai-detector-run");
  auto* stop = screen->findChild<HalvixButton*>("ai-detector-stop");
  auto* status = screen->findChild<QLabel*>("ai-detector-runner-status");
  EXPECT_FALSE(stop->isEnabled());
  run->activate();
  QString pid;
  // The script prints its process id as a log line, and cutting the first four characters leaves
  // the number. Having it also proves that the process is up before its arguments are read.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const QString& line : runner().logs().value())
      if (line.startsWith("pid ")) pid = line.mid(4);
    return !pid.isEmpty();
  }, 20000));
  EXPECT_FALSE(run->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
  // Linux lists a running process's arguments here, where other local processes can often read
  // them too. Neither the session's token nor the runner's may appear among them.
  QFile cmdline("/proc/" + pid + "/cmdline");
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  const QByteArray argv = cmdline.readAll();
  EXPECT_FALSE(argv.contains(kAccess.toUtf8()));
  EXPECT_FALSE(argv.contains("sub-9d3a7e11"));
  stop->activate();
  // A stop that was asked for ends as "Stopped", not as a failure, and the two buttons swap back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == "Status: Stopped"; }, 20000)) << status->text().toStdString();
  EXPECT_TRUE(run->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
}

TEST_F(AiDetectorScreenWorld, Shots) {
  LookShots looks(clock);
  const char* names[] = {"pictures", "training", "runner"};
  // Listed in tab order, as are the names, because both are indexed by the tab number in the loop
  // below.
  const Shows shows[] = {
      {.parts = {"ai-detector-tabs", "ai-detector-header-card", "ai-detector-row:door|||object", "ai-detector-row:Ann|||face"}},
      {.parts = {"ai-detector-model", "ai-detector-label-chips", "ai-detector-start-training", "ai-detector-model-details"}},
      {.parts = {"ai-detector-runner-status", "ai-detector-run", "ai-detector-stop", "ai-detector-runner-panel"}},
  };
  for (int tab = 0; tab < 3; ++tab) {
    looks.take("ai_detector", names[tab], [&]() -> QWidget* {
      // Each picture starts from a newly built page, so nothing from the look before is carried
      // over.
      screen.reset();
      open();
      screen->tabs()->setCurrentIndex(tab);
      QTest::qWait(30);
      screen->renderNow();
      // Gives up ownership of the page, which leaves the fixture's pointer empty for the next
      // call.
      return screen.release();
    }, QSize(900, 820), shows[tab]);
  }
}

}  // namespace

TEST_F(AiDetectorScreenWorld, ARowBodyFadesInWhenItsStateChangesAndOnlyThen) {
  // A fade far longer than opening the page takes, however slow the build.
  AiDetectorScreen::setFadeMs(60000);
  // Looked up anew on each call, since a redraw builds the rows again and a kept pointer could
  // refer to a deleted widget. It gives null while the new rows are not there yet.
  const auto body = [&]() -> QWidget* {
    for (QWidget* w : named<QWidget>("ai-detector-row:"))
      if (w->objectName().contains("door")) return w->findChild<QWidget*>("ai-detector-row-body");
    return nullptr;
  };
  open();
  ASSERT_TRUE(body());
  EXPECT_TRUE(body()->graphicsEffect()) << "opened: the body fades in";
  // A redraw during the fade goes on with it; one after it paints plainly.
  screen->renderNow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return body(); }, 10000));
  EXPECT_TRUE(body()->graphicsEffect()) << "a redraw during the fade";
  // With the fade cut to 200 ms and 250 ms waited, it counts as over, so the next redraw has no
  // reason to put an effect on the body.
  AiDetectorScreen::setFadeMs(200);
  QTest::qWait(250);
  screen->renderNow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return body(); }, 10000));
  EXPECT_FALSE(body()->graphicsEffect()) << "a redraw in the same state does not fade";
  // The setting is static and outlasts this page, so the 60 second fade must not be what later
  // tests get.
  AiDetectorScreen::setFadeMs(200);
}
