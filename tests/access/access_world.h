#pragma once

// The whole program offscreen against the demo backend, used as a person
// without a mouse or with a screen reader would: keys go to the widget that
// has the keyboard, the accessibility tree is read through Qt's interface,
// and announcements are caught as assistive technology would get them.

#include "support/access_tree.h"
#include "support/demo_backend_process.h"
#include "support/look_shots.h"
#include "support/test_world.h"

#include "core/design_system/halvix_focus.h"
#include "core/design_system/widgets/halvix_button.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_shell.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <memory>

class AccessWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
    ASSERT_TRUE(demo.start());
  }
  void TearDown() override {
    app.reset();
    TestWorld::TearDown();
  }

  // The program started signed out, on its sign-in screen.
  void open(QSize size = {1000, 800}) {
    app = std::make_unique<MyApp>();
    app->resize(size);
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/login" && !nav()->isAnimating(); }));
    settle();
  }
  Navigator* nav() const { return app->navigator(); }
  QWidget* page() const { return nav()->currentRoute() ? nav()->currentRoute()->page() : nullptr; }
  DashboardShell* shell() const {
    QWidget* p = page();
    if (!p) return nullptr;
    if (auto* s = qobject_cast<DashboardShell*>(p)) return s;
    return p->findChild<DashboardShell*>();
  }
  static QWidget* focused() { return QApplication::focusWidget(); }

  bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    return driveUntil(clock, done, ms, Millis(20));
  }
  void settle(int ms = 250) { (void)driveUntil(clock, [] { return false; }, ms, Millis(20)); }

  // One key to whatever has the keyboard, then a moment of real time with
  // the app's clock moving: the demo's answers and live events land between
  // keys as they do for a person. Walked with the clock alone, a sanitized
  // build's walk to the bottom bar never reached it.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = focused() ? focused() : app.get();
    QTest::keyClick(target, k, mods);
    settle(120);
  }
  void type(const QString& text) {
    ASSERT_TRUE(focused());
    QTest::keyClicks(focused(), text);
    settle(60);
  }
  // Presses Tab (Shift+Tab backwards) until `reached` holds for the control
  // that has the keyboard; false when it does not within `limit` presses.
  bool tabTo(const std::function<bool(QWidget*)>& reached, int limit = 90, bool backwards = false) {
    for (int i = 0; i < limit; ++i) {
      key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
      if (focused() && reached(focused())) return true;
    }
    return false;
  }
  static std::function<bool(QWidget*)> named(const QString& name) {
    return [name](QWidget* w) { return w->objectName() == name; };
  }
  static std::function<bool(QWidget*)> within(const QString& name) {
    return [name](QWidget* w) {
      for (QWidget* p = w; p; p = p->parentWidget())
        if (p->objectName() == name) return true;
      return false;
    };
  }
  // What a reader names the focused object: a part of a widget when the
  // widget has a focused part, else the widget itself.
  static QString focusedName() {
    QWidget* w = focused();
    if (!w) return {};
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface) return {};
    if (QAccessibleInterface* part = iface->focusChild()) return part->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
  }
  // The keyboard's position is drawn: the shared ring, or a control's own.
  static bool focusShown() {
    QWidget* w = focused();
    if (!w) return false;
    if (HalvixFocusRing* ring = HalvixFocusRing::current(); ring && ring->target() == w) return true;
    if (auto* button = qobject_cast<HalvixButton*>(w)) return button->hasFocusHighlight();
    // Fields, painted parts and the design's controls draw their own.
    return dynamic_cast<HalvixAccessibleParts*>(w) || dynamic_cast<HalvixAccessibleControl*>(w) ||
           w->inherits("QLineEdit");
  }
  // True for what belongs to what is on screen now: the top route's host,
  // or a layer of the window outside the navigator.
  std::function<bool(const QWidget*)> onScreen() const {
    QWidget* top = page() ? page()->parentWidget() : nullptr;
    Navigator* n = nav();
    return [top, n](const QWidget* w) {
      if (w == n || !n->isAncestorOf(w)) return true;
      return top && (w == top || top->isAncestorOf(w));
    };
  }

  DemoBackend demo;
  std::unique_ptr<MyApp> app;
};
