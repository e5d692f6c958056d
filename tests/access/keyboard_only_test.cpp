// The program with the keyboard alone (Tab, arrows, Enter, Space, Escape):
// sign in, switch a socket, open Messages and a conversation, write and send,
// open a socket's schedule and come back, open and close the drawer. Every
// step shows where the keyboard is, in the light and dark looks and in
// Arabic; the shots land in $HALVIX_SHOT_DIR/access.

#include "access_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/theme/app_theme.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "host_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {
class KeyboardOnlyTest : public AccessWorld {
protected:
  static QString describe(QWidget* w) {
    return w ? QStringLiteral("%1#%2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                                 focusedName())
             : QStringLiteral("nothing (active window: %1)")
                   .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QStringLiteral("none"));
  }
  // The step as it looks in each look, with the keyboard's place drawn;
  // `parts` are the page's that the step is there to show.
  void shots(const QString& step, const QStringList& parts) {
    ASSERT_TRUE(focusShown()) << qPrintable(step) << ": " << qPrintable(describe(focused()));
    // The demo's names of a socket and of a file sent in the conversation.
    const Shows shows{.parts = parts, .ownTexts = {"Speaker", "setup.sh"}};
    looks.takeOf(QStringLiteral("access"), QStringLiteral("keyboard_") + step, app.get(), shows, [&](bool rtl) {
      // The new look blends in over the app's clock, which only the test moves. Each step restyles the whole
      // app, so a sanitized build on a busy machine needs the usual limit for it, not a short one.
      HalvixThemeHost& theme = HalvixThemeHost::instance();
      EXPECT_TRUE(waitFor([&] { return !theme.isAnimating(); })) << qPrintable(step);
      settle(100);
      ASSERT_TRUE(theme.colors());
      EXPECT_EQ(theme.colors()->bg, theme.theme().colors->bg) << qPrintable(step) << ": the look is in place";
      EXPECT_EQ(theme.effectiveBrightness(), AppTheme::mode() == HalvixThemeMode::dark ? HalvixBrightness::dark : HalvixBrightness::light)
          << qPrintable(step);
      EXPECT_TRUE(focusShown()) << qPrintable(step) << (rtl ? " in Arabic: " : ": ") << qPrintable(describe(focused()));
    });
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    settle(300);
  }
  // Arrow keys until the reader names the focused part `prefix`...
  bool arrowTo(const QString& prefix, Qt::Key arrow = Qt::Key_Down, int limit = 60) {
    for (int i = 0; i < limit; ++i) {
      if (focusedName().startsWith(prefix)) return true;
      key(arrow);
    }
    return focusedName().startsWith(prefix);
  }
  LookShots looks{clock};
  bool onTab(int index) const { return shell() && shell()->index() == index && !nav()->isAnimating(); }
  QAbstractItemView* listOf(const char* name) const {
    return page() ? page()->findChild<QAbstractItemView*>(QString::fromLatin1(name)) : nullptr;
  }
  // To a bottom-bar destination and in.
  void goToTab(const char* route, int index) {
    ASSERT_TRUE(tabTo(named(QStringLiteral("bottom-nav:") + QString::fromLatin1(route))))
        << "reached " << qPrintable(describe(focused()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(focused())->role(), QAccessible::PageTab);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return onTab(index); }));
    settle(500);
  }

  // Sign in: the keyboard starts in the e-mail field.
  void signInWithKeys(bool withShots) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(within("login-identifier")(focused())) << qPrintable(describe(focused()));
    type(demo.printed("account"));
    if (withShots) {
      ASSERT_NO_FATAL_FAILURE(shots("sign_in", {"login-title", "login-panel", "login-identifier", "login-submit"}));
    }
    ASSERT_TRUE(tabTo(within("login-password"), 6)) << qPrintable(describe(focused()));
    type(demo.printed("password"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard" && onTab(0); }));
    settle(800);
  }
};

TEST_F(KeyboardOnlyTest, SignInSwitchASocketAndVisitItsSchedule) {
  ASSERT_NO_FATAL_FAILURE(signInWithKeys(true));

  // Devices, and a socket switched with Space.
  ASSERT_NO_FATAL_FAILURE(goToTab("/dashboard/devices", 1));
  ASSERT_TRUE(waitFor([&] {
    auto* parts = dynamic_cast<HalvixAccessibleParts*>(listOf("devices-list"));
    return parts && parts->partCount() > 0;
  }));
  ASSERT_TRUE(tabTo(named("devices-list"))) << qPrintable(describe(focused()));
  ASSERT_TRUE(arrowTo("Office desk, Monitor, ")) << qPrintable(focusedName());
  const QString before = focusedName();
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return focusedName().startsWith("Office desk, Monitor, ") && focusedName() != before; }))
      << qPrintable(focusedName());
  ASSERT_NO_FATAL_FAILURE(shots("socket", {"devices-screen", "devices-list", "devices-add"}));

  // A socket's schedule, and back to the same part.
  ASSERT_TRUE(arrowTo("Timer / Schedule: Office desk, Monitor", Qt::Key_Up)) << qPrintable(focusedName());
  const QString devicesRoute = nav()->currentName();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return nav()->currentName() != devicesRoute && !nav()->isAnimating(); }));
  settle(500);
  ASSERT_TRUE(focused() && page()->isAncestorOf(focused())) << "the pushed page has the keyboard: "
                                                            << qPrintable(describe(focused()));
  ASSERT_NO_FATAL_FAILURE(shots("schedule", {"device-actions-screen", "schedule-tabs", "schedule-simple-form", "schedule-onetime"}));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return nav()->currentName() == devicesRoute && !nav()->isAnimating(); }));
  settle(300);
  EXPECT_EQ(focusedName(), "Timer / Schedule: Office desk, Monitor") << "the keyboard is back where it was";
}

TEST_F(KeyboardOnlyTest, SignInWriteAMessageAndOpenTheDrawer) {
  ASSERT_NO_FATAL_FAILURE(signInWithKeys(false));

  // Messages, a conversation opened with Enter.
  ASSERT_NO_FATAL_FAILURE(goToTab("/dashboard/messages", 3));
  ASSERT_TRUE(waitFor([&] { return listOf("messages-inbox-list") && listOf("messages-inbox-list")->model()->rowCount() > 0; }));
  ASSERT_TRUE(tabTo(named("messages-inbox-list"))) << qPrintable(describe(focused()));
  ASSERT_TRUE(arrowTo("Sam Example, ")) << qPrintable(focusedName());
  ASSERT_NO_FATAL_FAILURE(shots("inbox", {"messages-sidebar", "messages-sidebar-search", "messages-inbox-list"}));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return listOf("thread-message-list") != nullptr && !nav()->isAnimating(); }));
  settle(800);

  // Write and send; the composer keeps the keyboard.
  if (!within("composer-input")(focused())) {
    ASSERT_TRUE(tabTo(within("composer-input"), 40)) << qPrintable(describe(focused()));
  }
  type("Hello from the keyboard");
  ASSERT_NO_FATAL_FAILURE(shots("thread", {"chat-thread-header", "thread-message-list", "composer", "composer-input"}));
  key(Qt::Key_Return);
  // Sent: the field is empty again and keeps the keyboard for the next one.
  ASSERT_TRUE(waitFor([&] {
    auto* field = qobject_cast<QPlainTextEdit*>(focused());
    return field && field->toPlainText().isEmpty();
  })) << qPrintable(describe(focused()));
  EXPECT_TRUE(within("composer-input")(focused())) << qPrintable(describe(focused()));
  // The list is reached too, from its newest message.
  ASSERT_TRUE(tabTo(named("thread-message-list"), 40, true)) << qPrintable(describe(focused()));
  QAbstractItemView* thread = listOf("thread-message-list");
  EXPECT_EQ(thread->currentIndex().row(), thread->model()->rowCount() - 1) << "the newest row, not the oldest";
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return listOf("thread-message-list") == nullptr || !listOf("thread-message-list")->isVisible(); }));
  settle(300);

  // Home (the wide messages page has its Home button in place of the bottom
  // bar), whose drawer keeps Tab inside while open; Escape gives the keyboard back.
  ASSERT_TRUE(tabTo(named("messages-home"))) << qPrintable(describe(focused()));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return onTab(0); }));
  settle(500);
  ASSERT_TRUE(tabTo(named("app-bar-menu"))) << qPrintable(describe(focused()));
  QWidget* menu = focused();
  key(Qt::Key_Return);
  QWidget* tab = shell()->tabScreen(shell()->index());
  auto* frame = qobject_cast<DashboardScaffold*>(tab) ? qobject_cast<DashboardScaffold*>(tab) : tab->findChild<DashboardScaffold*>();
  ASSERT_TRUE(frame);
  auto* drawer = qobject_cast<DashboardDrawer*>(frame->drawer());
  ASSERT_TRUE(drawer && drawer->isVisible());
  // It enters at the top and stays there while its entries come (they are
  // made again as the account's details arrive), never on sign-out, where
  // Return would sign out.
  QWidget* logout = drawer->findChild<QWidget*>("drawer:/dashboard/logout");
  QSet<QWidget*> held;
  for (int i = 0; i < 20; ++i) {
    if (focused()) held.insert(focused());
    settle(50);
  }
  EXPECT_FALSE(held.contains(logout));
  ASSERT_TRUE(drawer->isAncestorOf(focused())) << qPrintable(describe(focused()));
  EXPECT_LT(focused()->mapTo(drawer, QPoint()).y(), drawer->height() / 4) << qPrintable(describe(focused()));
  for (int i = 0; i < 40; ++i) {
    key(Qt::Key_Tab);
    ASSERT_TRUE(drawer->isAncestorOf(focused())) << "Tab left the drawer for " << qPrintable(describe(focused()));
  }
  ASSERT_NO_FATAL_FAILURE(shots("drawer", {"dashboard-drawer", "drawer-account-header", "drawer-scroll"}));
  key(Qt::Key_Escape);
  EXPECT_EQ(frame->drawer(), nullptr);
  EXPECT_EQ(focused(), menu);
}

// As the program starts: the sign-in page comes while its window is still
// hidden (the window shows on the first frame), and the window manager may
// activate the window later still. The e-mail field has the keyboard then.
// A user who leaves for another window and comes back finds the keyboard
// where it was, not on the window.
TEST_F(KeyboardOnlyTest, TheSignInFieldHasTheKeyboardWhenTheWindowIsActivatedLate) {
  QWidget elsewhere;
  elsewhere.setObjectName(QStringLiteral("another-window"));
  elsewhere.resize(200, 100);
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  HostWindow window;
  ASSERT_TRUE(window.Open(QStringLiteral("halvix"), QPoint(10, 10), QSize(1000, 800)));
  app = std::make_unique<MyApp>();
  window.EmbedContent(app.get());
  // The window holds the program as its child: the program goes first.
  const auto release = qScopeGuard([&] { app.reset(); });
  ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/login" && !nav()->isAnimating(); }));
  settle(1500);
  window.ShowNormal();
  settle(300);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  settle(300);
  EXPECT_TRUE(within("login-identifier")(focused())) << qPrintable(describe(focused()));
  type(demo.printed("account"));
  EXPECT_EQ(page()->findChild<HalvixTextField*>("login-identifier")->text(), demo.printed("account"));

  ASSERT_TRUE(tabTo(within("login-password"), 6)) << qPrintable(describe(focused()));
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  settle(300);
  EXPECT_TRUE(within("login-password")(focused())) << qPrintable(describe(focused()));
}

// Ctrl with a number goes to the bottom bar's places from any page, and Ctrl+K
// (or Ctrl+F) to the page's search; the search and the thread's attach
// button are on the Tab way both ways; the attachment sheet keeps the
// keyboard until it closes; after a send by its button the keyboard is back
// in the composer.
TEST_F(KeyboardOnlyTest, ShortcutsSearchAttachAndSendWithTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(signInWithKeys(false));
  // A shortcut needs the window active and the keyboard in the page, as a
  // user finds them once the dashboard shows; a loaded machine gets there late.
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == app.get() && focused() && page()->isAncestorOf(focused()); }))
      << qPrintable(describe(focused()));
  key(Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return onTab(1); })) << "Ctrl+2 from " << qPrintable(describe(focused()));
  key(Qt::Key_3, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return onTab(3); })) << "Ctrl+3: messages, the bar's third place";
  ASSERT_TRUE(waitFor([&] { return listOf("messages-inbox-list") && listOf("messages-inbox-list")->model()->rowCount() > 0; }));
  settle(300);
  key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(within("messages-sidebar-search")(focused())) << "Ctrl+K: " << qPrintable(describe(focused()));
  ASSERT_TRUE(tabTo(named("messages-inbox-list"))) << qPrintable(describe(focused()));
  for (bool backwards : {false, true})
    EXPECT_TRUE(tabTo(within("messages-sidebar-search"), 60, backwards)) << (backwards ? "Shift+Tab" : "Tab") << " reaches the search";

  // A pushed page goes back to the tabs.
  nav()->pushNamed(QStringLiteral("/dashboard/settings"));
  ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard/settings" && !nav()->isAnimating(); }));
  settle(500);
  key(Qt::Key_1, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard" && onTab(0); })) << "Ctrl+1 from a pushed page";
  settle(300);

  // A conversation: the attach button both ways, its sheet, the send button.
  key(Qt::Key_3, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return onTab(3); }));
  settle(300);
  ASSERT_TRUE(tabTo(named("messages-inbox-list"))) << qPrintable(describe(focused()));
  ASSERT_TRUE(arrowTo("Sam Example, ")) << qPrintable(focusedName());
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return listOf("thread-message-list") != nullptr && !nav()->isAnimating(); }));
  settle(800);
  if (!within("composer-input")(focused())) {
    ASSERT_TRUE(tabTo(within("composer-input"), 40)) << qPrintable(describe(focused()));
  }
  for (bool backwards : {false, true}) {
    ASSERT_TRUE(tabTo(named("composer-attach"), 40, backwards)) << (backwards ? "Shift+Tab" : "Tab") << " reaches attach";
    ASSERT_TRUE(tabTo(within("composer-input"), 40, !backwards));
  }
  ASSERT_TRUE(tabTo(named("composer-attach"), 40));
  QWidget* attach = focused();
  key(Qt::Key_Space);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(waitFor([&] {
    sheet = app->findChild<QWidget*>(QStringLiteral("thread-attach-sources"));
    return sheet && sheet->isVisible() && !nav()->isAnimating();
  }));
  settle(300);
  ASSERT_TRUE(focused() && sheet->window() == focused()->window());
  for (int i = 0; i < 12; ++i) {
    key(Qt::Key_Tab, i % 3 == 2 ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* panel = sheet->parentWidget();
    while (panel && panel->objectName() != QStringLiteral("halvix-bottom-sheet")) panel = panel->parentWidget();
    ASSERT_TRUE(panel && panel->isAncestorOf(focused())) << "Tab left the sheet for " << qPrintable(describe(focused()));
  }
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !app->findChild<QWidget*>(QStringLiteral("thread-attach-sources")) && !nav()->isAnimating(); }));
  settle(300);
  EXPECT_EQ(focused(), attach) << "the keyboard is back on attach: " << qPrintable(describe(focused()));

  ASSERT_TRUE(tabTo(within("composer-input"), 40));
  type("Sent with the button");
  ASSERT_TRUE(tabTo(named("composer-send"), 10)) << qPrintable(describe(focused()));
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] {
    auto* field = qobject_cast<QPlainTextEdit*>(focused());
    return field && field->toPlainText().isEmpty();
  })) << qPrintable(describe(focused()));
  EXPECT_TRUE(within("composer-input")(focused()));
}

// A conversation with Tab from the composer round to it again: the header's
// actions, the pinned message, the list and what its rows hold on screen,
// then the composer (its field first) and what the app shows over the page
// (a notice); Shift+Tab goes the same way back.
TEST_F(KeyboardOnlyTest, TabGoesDownTheThreadAsItShowsAndShiftTabGoesBack) {
  ASSERT_NO_FATAL_FAILURE(signInWithKeys(false));
  // The shortcut needs the window active and the keyboard in the page, which a slow machine reaches late.
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == app.get() && focused() && page()->isAncestorOf(focused()); }))
      << qPrintable(describe(focused()));
  key(Qt::Key_3, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return onTab(3); }));
  ASSERT_TRUE(waitFor([&] { return listOf("messages-inbox-list") && listOf("messages-inbox-list")->model()->rowCount() > 0; }));
  settle(300);
  ASSERT_TRUE(tabTo(named("messages-inbox-list"))) << qPrintable(describe(focused()));
  ASSERT_TRUE(arrowTo("Sam Example, ")) << qPrintable(focusedName());
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return listOf("thread-message-list") != nullptr && !nav()->isAnimating(); }));
  settle(800);
  if (!within("composer-input")(focused())) {
    ASSERT_TRUE(tabTo(within("composer-input"), 40)) << qPrintable(describe(focused()));
  }
  type("Draft");
  QWidget* input = focused();
  QWidget* thread = page();
  QAbstractItemView* list = listOf("thread-message-list");

  // One turn each way, as the names of what had the keyboard.
  const auto turn = [&](bool backwards) {
    QList<QWidget*> stops;
    for (int i = 0; i < 80; ++i) {
      key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
      if (focused() == input) return stops;
      stops << focused();
    }
    ADD_FAILURE() << (backwards ? "Shift+Tab" : "Tab") << " does not come round to the composer";
    return stops;
  };
  const auto describeAll = [&](const QList<QWidget*>& stops) {
    QStringList out;
    for (QWidget* w : stops) out << (w ? w->objectName() : QStringLiteral("nothing"));
    return out.join(QStringLiteral(", "));
  };
  QList<QWidget*> ahead = turn(false);
  QList<QWidget*> back = turn(true);
  const QString seen = describeAll(ahead);

  // Nothing of a page underneath, and only the thread and the notice band.
  for (QWidget* w : ahead) {
    ASSERT_TRUE(w);
    EXPECT_TRUE(thread->isAncestorOf(w) || within(QStringLiteral("snack-bar"))(w)) << qPrintable(describe(w));
  }
  // A notice may come or go meanwhile: the thread's own stops are compared.
  const auto own = [&](QList<QWidget*> stops) {
    stops.removeIf([&](QWidget* w) { return !w || !thread->isAncestorOf(w); });
    return stops;
  };
  QList<QWidget*> returned = own(back);
  std::reverse(returned.begin(), returned.end());
  EXPECT_EQ(own(ahead), returned) << "Tab: " << qPrintable(seen) << "\nShift+Tab: " << qPrintable(describeAll(back));

  // From the field: the composer's other controls, then the notice, the
  // header, the list and what its rows hold, and the field again.
  const auto index = [&](const char* name) {
    for (qsizetype i = 0; i < ahead.size(); ++i)
      if (ahead[i]->objectName() == QLatin1String(name)) return i;
    return qsizetype(-1);
  };
  for (const char* name : {"composer-attach", "composer-send", "chat-thread-back", "chat-thread-menu", "thread-message-list"})
    ASSERT_GE(index(name), 0) << name << " is not on the way: " << qPrintable(seen);
  EXPECT_LT(index("composer-attach"), index("composer-send")) << qPrintable(seen);
  EXPECT_LT(index("composer-send"), index("chat-thread-back")) << qPrintable(seen);
  EXPECT_LT(index("chat-thread-back"), index("chat-thread-menu")) << qPrintable(seen);
  EXPECT_LT(index("chat-thread-menu"), index("thread-message-list")) << qPrintable(seen);
  for (qsizetype i = 0; i < ahead.size(); ++i) {
    if (within(QStringLiteral("snack-bar"))(ahead[i])) {
      EXPECT_GT(i, index("composer-send")) << "a notice follows the composer: " << qPrintable(seen);
      EXPECT_LT(i, index("chat-thread-back")) << "a notice follows the composer: " << qPrintable(seen);
    }
    // A row's play or download button comes with its row, after the list.
    if (ahead[i] != list && list->isAncestorOf(ahead[i])) {
      EXPECT_GT(i, index("thread-message-list")) << qPrintable(ahead[i]->objectName()) << ": " << qPrintable(seen);
    }
  }
}

}  // namespace
