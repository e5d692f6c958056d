// The console's screen-source picker over the call manager's real desktop
// sources on a virtual X11 screen (Xvfb with openbox): a window of the
// test's own shows as a tile with its name and colour, is renamed and
// repainted in place and goes when it closes; picking the screen answers
// its id. Skips where Xvfb or openbox is missing.

#include "call_screens_world.h"

#include "features/calls/presentation/widgets/screen_source_picker.h"
#include "platform/screen_capture/desktop_capture_sources.h"
#include "realtime/background_task.h"

// Last: Xlib's macros would rename what follows.
#include "support/xvfb_session.h"

namespace {

class ScreenSourceX11Test : public CallScreensWorld {
protected:
  void SetUp() override {
    CallScreensWorld::SetUp();
    if (!XvfbSession::available()) GTEST_SKIP() << "no Xvfb or openbox here";
    ASSERT_TRUE(screen.start());
    ASSERT_EQ(DesktopCaptureSources::backend(), "x11");
  }
  void TearDown() override {
    window.reset();
    CallScreensWorld::TearDown();
  }
  // Real time passes: the desktop is polled every 2 s.
  static bool waitReal(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }
  // The share of a tile's pixels that are close to `colour`.
  double shareOf(const QString& tile, QRgb colour) const {
    QWidget* w = find(tile);
    if (!w) return 0;
    const QImage shot = w->grab().toImage();
    int near = 0;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) {
        const QRgb p = shot.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
            std::abs(qBlue(p) - qBlue(colour)) < 40)
          ++near;
      }
    return double(near) / ((shot.width() / 2) * (shot.height() / 2));
  }
  QString nameOf(const QString& tile) const {
    auto* button = find<QAbstractButton>(tile);
    return button ? button->accessibleName() : QString();
  }

  XvfbSession screen;
};

TEST_F(ScreenSourceX11Test, TheRealWindowsOfTheDesktopShowAndChangeLive) {
  const Window w = screen.openWindow("Quarterly figures", 0x00c81e1e);
  const QString tile = QStringLiteral("screen-source-window:%1").arg(quint64(w));
  videoCall();
  openConsole();
  // The console's own way in: its port over the call manager.
  BackgroundTask<std::optional<QString>> picked(
      console->controller().ports().pickScreenSource(std::nullopt, QStringLiteral("Choose what to share")));
  ASSERT_TRUE(waitReal([&] { return shown(tile) && shareOf(tile, qRgb(0xc8, 0x1e, 0x1e)) > 0.1; }, 10000))
      << "listed " << shown(tile) << ", in its colour " << (shown(tile) ? shareOf(tile, qRgb(0xc8, 0x1e, 0x1e)) : 0.0);
  EXPECT_EQ(nameOf(tile), "Quarterly figures");
  EXPECT_TRUE(shown("screen-source-screen:0"));
  EXPECT_EQ(nameOf("screen-source-screen:0"), "Screen 1");
  EXPECT_TRUE(shown("screen-source-windows"));

  QWidget* before = find(tile);
  screen.rename(w, QStringLiteral("Quarterly figures <b>final</b>"));
  screen.repaint(w, 0x001ec81e);
  EXPECT_TRUE(waitReal([&] { return nameOf(tile) == "Quarterly figures <b>final</b>"; }, 6000)) << nameOf(tile).toStdString();
  EXPECT_TRUE(waitReal([&] { return shareOf(tile, qRgb(0x1e, 0xc8, 0x1e)) > 0.1; }, 6000));
  EXPECT_EQ(find(tile), before) << "the same tile, changed in place";

  screen.close(w);
  EXPECT_TRUE(waitReal([&] { return !find(tile); }, 6000));
  click(find("screen-source-screen:0"));
  ASSERT_TRUE(picked.wait());
  EXPECT_EQ(picked.value(), std::optional<std::optional<QString>>(QStringLiteral("screen:0")));
}

}  // namespace
