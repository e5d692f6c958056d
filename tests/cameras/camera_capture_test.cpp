// The capture page on the test provider: two cameras of distinct colours,
// one that is listed but does not open, one plugged in later. The camera
// choice, Retry after each failure, one open stream at most, a close while
// a camera opens, the still's size and colour, and `pick` as a page and as
// a full-screen dialog.

#include "cameras_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/settings.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <cstdlib>

namespace {

struct CaptureRig {
  QList<TestWebcam> listed;
  std::shared_ptr<TestCaptureProvider> provider;
  int opened = 0;
  int stopped = 0;
  QStringList asked;
  std::optional<Completer<bool>> hold;

  // A track let go without its stop still holds its camera.
  int openNow() const { return opened - stopped; }
};

QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> openOnRig(std::shared_ptr<CaptureRig> r, QString id) {
  r->asked << id;
  if (r->hold) {
    const Completer<bool> wait = *r->hold;
    co_await wait.future();
  }
  // The provider of the moment, so one plugged in later is known.
  auto provider = std::make_shared<TestCaptureProvider>(r->listed);
  std::unique_ptr<WebRtcCaptureTrack> track =
      provider->openCamera(id, CameraCaptureScreen::streamSize, CameraCaptureScreen::streamFps);
  if (track) {
    ++r->opened;
    QObject::connect(track.get(), &WebRtcCaptureTrack::stoppedChanged, [r] { ++r->stopped; });
  }
  co_return track;
}

}  // namespace

class CameraCapture : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    rig = std::make_shared<CaptureRig>();
    rig->listed = {{"cam-red", "Red cam", 0xffe02020u}, {"cam-blue", "", 0xff2040e0u}, {"cam-broken", "Broken", std::nullopt}};
  }
  void TearDown() override {
    screen.reset();
    navigator.reset();
    CamerasWorld::TearDown();
  }
  CameraCapturePorts ports() {
    std::shared_ptr<CaptureRig> r = rig;
    CameraCapturePorts p;
    p.listCameras = [r] {
      QList<CaptureDevice> out;
      for (const TestWebcam& w : r->listed) out.append({w.id, w.label});
      return out;
    };
    // The rig goes into the coroutine's own frame: the page (and this
    // function with it) may be gone when the opening resumes.
    p.openCamera = [r](QString id) { return openOnRig(r, std::move(id)); };
    return p;
  }
  CameraCaptureScreen& open() {
    screen = std::make_unique<CameraCaptureScreen>(ports());
    screen->resize(800, 640);
    screen->show();
    waitIdle();
    return *screen;
  }
  void waitIdle() { ASSERT_TRUE(driveUntil(clock, [&] { return !screen->loading(); })); }
  bool waitForColour(QRgb wanted) {
    return QTest::qWaitFor(
        [&] {
          const std::optional<QByteArray> png = screen->captureStill();
          if (!png) return false;
          const QImage image = QImage::fromData(*png);
          const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
          return std::abs(qRed(centre) - qRed(wanted)) < 40 && std::abs(qGreen(centre) - qGreen(wanted)) < 40 &&
                 std::abs(qBlue(centre) - qBlue(wanted)) < 40;
        },
        15000);
  }
  QStringList choices() const {
    QStringList out;
    for (int i = 0; i < screen->deviceChoice()->count(); ++i) out << screen->deviceChoice()->itemText(i);
    return out;
  }
  void pressRetry() {
    auto* retry = screen->findChild<HalvixButton*>("camera-capture-retry");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    waitIdle();
  }

  std::shared_ptr<CaptureRig> rig;
  std::unique_ptr<CameraCaptureScreen> screen;
  std::unique_ptr<Navigator> navigator;
};

TEST_F(CameraCapture, TheChoiceShowsEveryCameraAndAnEmptyLabelAsCamera) {
  open();
  EXPECT_EQ(screen->selectedDeviceId(), "cam-red");
  EXPECT_EQ(choices(), (QStringList{"Red cam", texts().text(tx::settingsDeviceTypeCamera), "Broken"}));
  EXPECT_TRUE(screen->deviceChoice()->isVisible());
  EXPECT_TRUE(waitForColour(qRgb(0xe0, 0x20, 0x20)));
  // The entry already selected changes nothing.
  const int asked = static_cast<int>(rig->asked.size());
  ASSERT_TRUE(runTask(screen->switchDevice("cam-red")));
  EXPECT_EQ(rig->asked.size(), asked);
  // A choice in the drop-down switches, one stream at a time.
  emit screen->deviceChoice()->activated(1);
  waitIdle();
  EXPECT_EQ(screen->selectedDeviceId(), "cam-blue");
  EXPECT_TRUE(waitForColour(qRgb(0x20, 0x40, 0xe0)));
  EXPECT_EQ(rig->openNow(), 1);
  EXPECT_EQ(screen->pipelinesMade(), 1);
  screen.reset();

  rig->listed = {rig->listed.first()};
  open();
  EXPECT_FALSE(screen->deviceChoice()->isVisible());
}

TEST_F(CameraCapture, EachFailureShowsItsTextAndRetryOpensTheRightCamera) {
  // No camera, then one plugged in.
  const QList<TestWebcam> all = rig->listed;
  rig->listed.clear();
  open();
  EXPECT_EQ(screen->error(), texts().text(tx::camerasCaptureNoCamera));
  rig->listed = {all.at(1)};
  pressRetry();
  EXPECT_FALSE(screen->error());
  EXPECT_EQ(screen->selectedDeviceId(), "cam-blue");
  EXPECT_TRUE(screen->streamReady());
  screen.reset();

  // A failed switch restores the camera before it; Retry opens that one.
  rig->listed = all;
  open();
  ASSERT_TRUE(runTask(screen->switchDevice("cam-broken")));
  EXPECT_EQ(screen->error(), texts().text(tx::camerasCaptureSwitchFailed));
  EXPECT_EQ(screen->selectedDeviceId(), "cam-red");
  EXPECT_EQ(rig->openNow(), 0);
  pressRetry();
  EXPECT_EQ(rig->asked.last(), "cam-red");
  EXPECT_TRUE(screen->streamReady());
  EXPECT_EQ(screen->pipelinesMade(), 1);
  screen.reset();

  // A failed opening keeps the chosen camera, even once it is unlisted.
  rig->listed = {all.at(2), all.at(0)};
  open();
  EXPECT_EQ(screen->error(), texts().text(tx::camerasCaptureOpenFailed));
  rig->listed = {all.at(0)};
  pressRetry();
  EXPECT_EQ(rig->asked.last(), "cam-broken");
  EXPECT_EQ(screen->error(), texts().text(tx::camerasCaptureOpenFailed));
}

TEST_F(CameraCapture, TheStillIsThePreviewAreaAtItsLogicalSize) {
  open();
  ASSERT_TRUE(waitForColour(qRgb(0xe0, 0x20, 0x20)));
  const QSize area = screen->preview()->size();
  EXPECT_NEAR(double(area.width()) / area.height(), 16.0 / 9.0, 0.02);
  const std::optional<QByteArray> png = screen->captureStill();
  ASSERT_TRUE(png);
  const QImage image = QImage::fromData(*png, "PNG");
  EXPECT_EQ(image.size(), area);
  // Whatever the screen's scale, the still is of the logical size.
  EXPECT_EQ(screen->preview()->grab().size(), area * screen->devicePixelRatioF());
  // Before any frame the still is of the waiting text.
  screen.reset();
  rig->hold = Completer<bool>();
  screen = std::make_unique<CameraCaptureScreen>(ports());
  screen->resize(800, 640);
  screen->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->preview()->waiting());
  rig->hold->complete(true);
  rig->hold.reset();
}

// The bar's close and back glyphs take the theme's text colour: drawn black
// they could not be seen on a dark page.
TEST_F(CameraCapture, TheBarsButtonIsDrawnInTheThemesTextColour) {
  AppThemeRoot themes;
  themes.start();
  for (const HalvixThemeMode mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    SCOPED_TRACE(mode == HalvixThemeMode::dark ? "dark" : "light");
    runTask(AppTheme::setMode(mode));
    clock.advance(Millis(1000));  // past the theme's cross-fade
    QCoreApplication::processEvents();
    open();
    auto* back = screen->findChild<QToolButton*>("camera-capture-back");
    ASSERT_NE(back, nullptr);
    const QImage glyph = back->icon().pixmap(back->iconSize()).toImage();
    const QColor wanted = hv(screen.get()).text;
    ASSERT_EQ(wanted.lightness() > 128, mode == HalvixThemeMode::dark) << "the theme in effect";
    int inked = 0;
    int offColour = 0;
    for (int y = 0; y < glyph.height(); ++y)
      for (int x = 0; x < glyph.width(); ++x) {
        const QColor px = glyph.pixelColor(x, y);
        if (px.alpha() < 250) continue;
        ++inked;
        if (std::abs(px.lightness() - wanted.lightness()) >= 40) ++offColour;
      }
    EXPECT_GT(inked, 0) << "the glyph is drawn";
    EXPECT_EQ(offColour, 0) << "of " << inked << " inked pixels";
  }
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

TEST_F(CameraCapture, ClosingWhileACameraOpensLeavesNoneOpen) {
  rig->hold = Completer<bool>();
  screen = std::make_unique<CameraCaptureScreen>(ports());
  screen->show();
  QCoreApplication::processEvents();
  ASSERT_EQ(rig->asked, QStringList{"cam-red"});
  screen.reset();
  rig->hold->complete(true);
  QCoreApplication::processEvents();
  ASSERT_EQ(rig->opened, 1);
  EXPECT_EQ(rig->openNow(), 0);
}

TEST_F(CameraCapture, PickAnswersTheBytesOrNothing) {
  navigator = std::make_unique<Navigator>();
  navigator->resize(900, 700);
  navigator->show();
  auto home = [](Navigator* n) -> QCoro::Task<> {
    const RouteSettings settings{QStringLiteral("/home"), QVariant()};
    auto route = std::make_unique<Route>(settings, [](Route&) { return new QWidget; });
    (void)co_await n->pushRoute(std::move(route));
  }(navigator.get());
  struct Case {
    const char* name;
    bool fullScreen;
    const char* press;  // a button of the page, or nothing for the navigator's back
    bool bytes;
  };
  const Case cases[] = {
      {"page, Capture", false, "camera-capture-capture", true},
      {"dialog, Capture", true, "camera-capture-capture", true},
      {"page, Cancel", false, "camera-capture-cancel", false},
      {"dialog, Cancel", true, "camera-capture-cancel", false},
      {"page, the bar's back", false, "camera-capture-back", false},
      {"dialog, back", true, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    auto picking = [](Navigator* n, bool full, CameraCapturePorts p,
                      std::shared_ptr<std::optional<std::optional<QByteArray>>> out) -> QCoro::Task<> {
      *out = co_await CameraCaptureScreen::pick(*n, full, p);
    }(navigator.get(), c.fullScreen, ports(), answer);
    ASSERT_EQ(navigator->routes().size(), 2);
    auto* page = qobject_cast<CameraCaptureScreen*>(navigator->currentRoute()->page());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(driveUntil(clock, [&] { return page->streamReady(); }));
    if (c.press) {
      QWidget* button = page->findChild<QWidget*>(QString::fromLatin1(c.press));
      ASSERT_NE(button, nullptr);
      if (auto* tool = qobject_cast<QToolButton*>(button)) {
        tool->click();
      } else {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      }
    } else {
      auto back = [](Navigator* n) -> QCoro::Task<> { co_await n->maybePop(); }(navigator.get());
    }
    ASSERT_TRUE(driveUntil(clock, [&] { return answer->has_value(); }));
    EXPECT_EQ(answer->value().has_value(), c.bytes);
    if (c.bytes) {
      EXPECT_FALSE(QImage::fromData(*answer->value(), "PNG").isNull());
    }
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_TRUE(driveUntil(clock, [&] { return rig->openNow() == 0; }));
  }
}
