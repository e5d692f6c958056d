// Injection through XTest into a real window of the X server that the test
// runs under (xvfb-run gives every run a display of its own).

#include "linux/xtest_input_backend.h"
#include "remote_input/remote_input_injector.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <cmath>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace remote_input_injector;

namespace {

struct Answer : MethodResult {
  void success(const QVariant&) override {}
  void error(const QString&, const QString&, const QVariant&) override {}
  void notImplemented() override {}
};

class XTestInjectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (qEnvironmentVariable("DISPLAY").isEmpty()) GTEST_SKIP() << "needs the X display of xvfb-run (run through ctest)";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PointerMotionMask | KeyPressMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask;
    window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    do XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
  }
  void TearDown() override {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  void inject(XTestInputBackend& backend, QVariantMap event) {
    event.insert("type", "remoteControl");
    HandleRemoteControlCall(backend, MethodCall{"inject", event}, std::make_unique<Answer>());
  }

  // Events of the window until `done` says enough or two seconds passed.
  template <typename Done>
  void collect(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MotionNotify) moves.append({event.xmotion.x, event.xmotion.y});
        if (event.type == ButtonPress) buttons.append(int(event.xbutton.button));
        if (event.type == KeyPress) {
          char buffer[16] = {};
          KeySym keysym = 0;
          const int n = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
          typed += QString::fromLatin1(buffer, n);
        }
      }
      if (done()) return;
      QThread::msleep(10);
    }
  }

  Display* display = nullptr;
  Window window = 0;
  int width = 0;
  int height = 0;
  QList<QPoint> moves;
  QList<int> buttons;
  QString typed;
};

TEST_F(XTestInjectionTest, PointerMovesAndTypedTextReachTheWindow) {
  XTestInputBackend backend;
  ASSERT_TRUE(backend.isAvailable());
  EXPECT_EQ(backend.screenSize(), QSize(width, height));

  inject(backend, {{"k", "pointerMove"}, {"x", 0.25}, {"y", 0.75}});
  const QPoint expected(int(std::lround(0.25 * (width - 1))), int(std::lround(0.75 * (height - 1))));
  collect([&] { return !moves.isEmpty() && moves.last() == expected; });
  ASSERT_FALSE(moves.isEmpty());
  EXPECT_LE(std::abs(moves.last().x() - expected.x()), 1);
  EXPECT_LE(std::abs(moves.last().y() - expected.y()), 1);

  inject(backend, {{"k", "pointerDown"}, {"x", 0.5}, {"y", 0.5}, {"b", "right"}});
  inject(backend, {{"k", "pointerUp"}, {"x", 0.5}, {"y", 0.5}, {"b", "right"}});
  inject(backend, {{"k", "pointerScroll"}, {"dy", 50.0}});
  collect([&] { return buttons.size() >= 2; });
  EXPECT_EQ(buttons, (QList<int>{3, 5}));  // right button, then one notch toward the user

  inject(backend, {{"k", "text"}, {"t", "Hi there!"}});
  inject(backend, {{"k", "keyDown"}, {"kc", int('z')}});
  inject(backend, {{"k", "keyUp"}, {"kc", int('z')}});
  collect([&] { return typed.size() >= 10; });
  EXPECT_EQ(typed, "Hi there!z");
}

TEST(XTestBackend, IsUnavailableWithoutADisplay) {
  XTestInputBackend backend(":4711");
  EXPECT_FALSE(backend.isAvailable());
  EXPECT_EQ(backend.keyForCharacter('a'), 0);
  backend.send(InjectedInput::mouse(kMouseLeftDown));  // harmless
}

}  // namespace
