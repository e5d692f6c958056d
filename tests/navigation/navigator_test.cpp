// The page stack: awaited results, refused pops, fades, the route name the
// app tracks, dialogs over pages and the application layers over both.

#include "nav_test_support.h"

#include "support/fake_secure_store.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_layer.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/keyboard_dismisser.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/app_error_screen.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <stdexcept>
#include <string>

namespace {

// Drives a bare Navigator, without the layers MyApp puts around it, whose routes come from the
// app's real route table. Time stands on a fake clock, so a test moves it to the exact millisecond
// a fade should end.
class NavigatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixed names are tried first, then the names the table generates. A null result leaves
    // the name to the unknown-route factory below, which is how "/nowhere" ends up on
    // "/dashboard".
    nav.setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      if (auto t = AppRouteTable::generate(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    nav.setUnknownRouteFactory([](const RouteSettings& s) { return AppRoutes::build(AppRouteTable::unknown(s)); });
    // Without this observer current() would not follow the stack: the name it returns is written
    // by the observer, not by the navigator.
    nav.addObserver(std::make_unique<LoggingNavigatorObserver>());
    nav.resize(800, 600);
    nav.show();
    AppRoutes::setScreenBuilder(QStringLiteral("Splash"), {});
  }

  // A page route whose page may refuse to be popped.
  std::unique_ptr<Route> guardedRoute(const QString& name, std::shared_ptr<bool> allow) {
    // The flag is shared rather than copied, so a test can flip it after the route is on the stack
    // and the next pop request sees the new answer.
    auto route = std::make_unique<Route>(RouteSettings{name, {}}, [](Route&) { return new QWidget; });
    route->setWillPop([allow]() -> QCoro::Task<bool> { co_return *allow; });
    return route;
  }

  // Reads the observer's static name, while nav.currentName() asks the stack itself. Tests compare
  // both to catch an observer that was not told of a change.
  QString current() const { return LoggingNavigatorObserver::currentRouteName(); }
  // value() gives null for an index outside the list, so a missing route yields nullptr here
  // instead of tripping the list's own range check.
  QWidget* pageOf(int index) const { return nav.routes().value(index) ? nav.routes()[index]->page() : nullptr; }

  // Declared before nav because members are destroyed in reverse order: the navigator goes while
  // the clock it was tested with still exists.
  ScopedFakeClock clock;
  Navigator nav;
};

TEST_F(NavigatorTest, AnAwaitedPushGivesThePoppedResult) {
  nav.pushNamed("/");
  // push() returns a task that finishes when the route leaves, so awaiting it here would hold up
  // the very pop that ends it. PendingResult waits in the background instead.
  PendingResult login(nav.push("/login"));
  EXPECT_FALSE(login.done());
  ASSERT_TRUE(nav.pop(QVariant("signed-in")));
  settle(clock);
  ASSERT_TRUE(login.done());
  EXPECT_EQ(login.value(), QVariant("signed-in"));

  // A route removed without a result completes with none.
  PendingResult replaced(nav.push("/signup"));
  // Takes both "/" and "/signup" off the stack, which is why one route is left below and the
  // pusher of "/signup" gets its answer without a pop.
  nav.pushNamedAndRemoveAll("/login");
  settle(clock);
  // done() has to be asserted before the value is looked at: a result still pending also reads as
  // an invalid QVariant, so the next check alone would pass too early.
  ASSERT_TRUE(replaced.done());
  EXPECT_FALSE(replaced.value().isValid());
  ASSERT_EQ(nav.routes().size(), 1);
  EXPECT_EQ(nav.currentName(), "/login");
}

TEST_F(NavigatorTest, APageMayRefuseToBePopped) {
  nav.pushNamed("/");
  EXPECT_FALSE(nav.canPop());
  EXPECT_FALSE(nav.pop()) << "the first route never leaves by a pop";

  auto allow = std::make_shared<bool>(false);
  PendingResult edit(nav.pushRoute(guardedRoute("/edit", allow)));
  // runTaskValue gives false for a task that never finishes as well, but it also records a failure
  // then, so a hang cannot pass for a refusal.
  auto refused = runTaskValue(nav.maybePop(QVariant("x")));
  EXPECT_FALSE(refused);
  EXPECT_EQ(nav.currentName(), "/edit");
  EXPECT_EQ(current(), "/edit");
  // The "x" offered with the refused pop must not reach the pusher; its task stays open and later
  // receives "saved" from the pop that is allowed.
  EXPECT_FALSE(edit.done());

  *allow = true;
  EXPECT_TRUE(runTaskValue(nav.maybePop(QVariant("saved"))));
  settle(clock);
  EXPECT_EQ(nav.currentName(), "/");
  ASSERT_TRUE(edit.done());
  EXPECT_EQ(edit.value(), QVariant("saved"));
  EXPECT_FALSE(runTaskValue(nav.maybePop())) << "nothing to pop below the first route";
}

TEST_F(NavigatorTest, CurrentRouteNameFollowsPushPopAndReplace) {
  EXPECT_EQ(current(), "");
  nav.pushNamed("/");
  EXPECT_EQ(current(), "/");
  PendingResult settings(nav.push("/settings"));
  nav.pushNamed("/dashboard/wallet/usd");
  EXPECT_EQ(current(), "/dashboard/wallet/usd");
  nav.pop();
  EXPECT_EQ(current(), "/settings") << "a pop names the route that shows again";
  // The stack is "/", "/settings" here. The third argument is the result for the route being
  // replaced, so "left" completes the settings task and not the billing one.
  PendingResult billing(nav.pushReplacement("/billing", {}, QVariant("left")));
  EXPECT_EQ(current(), "/billing");
  // Lands on "/" and not on "/settings", which shows that the replacement took the place of that
  // route instead of lying over it.
  nav.pop();
  EXPECT_EQ(current(), "/");
  nav.pushNamed("/nowhere");
  EXPECT_EQ(current(), "/dashboard") << "an unknown name opens the dashboard home";
  settle(clock);
  EXPECT_EQ(settings.value(), QVariant("left")) << "the replaced route's pusher gets the result";

  // Popping a route with nothing below it leaves no name.
  LoggingNavigatorObserver observer;
  Route lone(RouteSettings{"/lone", {}}, nullptr);
  observer.didPop(lone, nullptr);
  EXPECT_EQ(current(), "");
}

TEST_F(NavigatorTest, TabRoutesFadeUnlessACallIsRestored) {
  struct Case {
    const char* label;
    QVariant arguments;
    // Lengths of the fade in and the fade out in milliseconds; 0 means the page must switch at
    // once, with no animation at all.
    int inMs, outMs;
  };
  const std::vector<Case> cases = {
      {"plain tab", QVariant(), 220, 160},
      {"other arguments", QVariant(QVariantMap{{"callRestore", false}}), 220, 160},
      {"call restore", QVariant(QVariantMap{{"callRestore", true}}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Brings the stack back to one route before each case, so that the page below is at index 0
    // and the tab at index 1 every time.
    nav.pushNamedAndRemoveAll("/login");
    settle(clock);
    QWidget* below = pageOf(0);
    ASSERT_TRUE(below);

    // toMap() on the empty QVariant of the plain case gives an empty map, so that case pushes the
    // route with no arguments.
    nav.pushNamed("/dashboard/messages", c.arguments.toMap());
    EXPECT_EQ(nav.isAnimating(), c.inMs > 0);
    if (c.inMs > 0) {
      // Pins the end of the fade from both sides: at 219 ms it must still run, and one more
      // millisecond makes 220 and must finish it. The fade out below is checked the same way at
      // 159 and 160.
      clock.advance(Millis(c.inMs - 1));
      EXPECT_TRUE(nav.isAnimating());
      EXPECT_TRUE(below->isVisibleTo(&nav)) << "the page below shows through the fade";
      clock.advance(Millis(1));
    }
    EXPECT_FALSE(nav.isAnimating());
    EXPECT_FALSE(below->isVisibleTo(&nav)) << "covered once the tab is in";
    auto* shell = dynamic_cast<PlaceholderScreen*>(pageOf(1));
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->screenName(), "DashboardShell");
    EXPECT_EQ(shell->input(), QVariant("/dashboard/messages"));

    nav.pop();
    // Checked before the clock moves: the page below has to be back as soon as the pop starts, or
    // the tab would fade out over nothing.
    EXPECT_TRUE(below->isVisibleTo(&nav));
    EXPECT_EQ(nav.isAnimating(), c.outMs > 0);
    if (c.outMs > 0) {
      clock.advance(Millis(c.outMs - 1));
      EXPECT_TRUE(nav.isAnimating());
      clock.advance(Millis(1));
    }
    EXPECT_FALSE(nav.isAnimating());
  }
}

// Pages popped while a dialog fades out go with it: none of them stays on
// screen once the fade is over (a page left there answers no key and has no
// way back).
TEST_F(NavigatorTest, PagesPoppedWhileADialogFadesOutDoNotStayOnScreen) {
  const auto page = [](const QString& name) {
    return std::make_unique<Route>(RouteSettings{name, {}}, [](Route&) { return new QWidget; });
  };
  nav.pushNamed("/login");
  settle(clock);
  QWidget* list = pageOf(0);
  PendingResult thread_(nav.pushRoute(page("/thread")));
  PendingResult info_(nav.pushRoute(page("/thread/info")));
  settle(clock);
  QWidget* thread = pageOf(1);
  QWidget* info = pageOf(2);
  // Popped pages may be deleted during the test, which would leave the raw pointers dangling. The
  // QPointers turn null instead, and a deleted page then counts as off the screen in the last two
  // checks.
  QPointer<QWidget> threadAlive(thread), infoAlive(info);
  PendingResult confirm(nav.showDialog([](Route&) { return new QWidget; }, "/confirm"));
  settle(clock);

  // The dialog's answer closes it, and the two pages under it go at once.
  nav.pop(true);
  // Guards the point of the test: the next two pops must fall inside the dialog's fade. Had it
  // already ended, they would be ordinary pops and prove nothing.
  ASSERT_TRUE(nav.isAnimating());
  nav.pop();
  nav.pop();
  EXPECT_EQ(nav.currentName(), "/login");
  // Well past the 160 ms a fade out takes in the other tests, so whatever is still visible
  // afterwards is there to stay.
  clock.advance(Millis(400));
  settle(clock);
  EXPECT_FALSE(nav.isAnimating());
  EXPECT_TRUE(list->isVisibleTo(&nav));
  EXPECT_FALSE(threadAlive && threadAlive->isVisibleTo(&nav)) << "the thread's page stayed on screen";
  EXPECT_FALSE(infoAlive && infoAlive->isVisibleTo(&nav)) << "the info page stayed on screen";
}

TEST_F(NavigatorTest, ADialogIsAnAwaitedRouteOverThePage) {
  nav.pushNamed("/login");
  auto dialogPage = [](Route&) {
    auto* w = new QWidget;
    w->setObjectName("test-dialog");
    // Centred in the 800 by 600 window, this box covers x 250 to 549 and y 200 to 399. The point
    // (400, 300) therefore hits the dialog and (5, 5) hits the barrier around it.
    w->setFixedSize(300, 200);
    return w;
  };
  PendingResult confirm(nav.showDialog(dialogPage, "confirm"));
  clock.advance(Millis(220));
  QWidget* login = pageOf(0);
  EXPECT_TRUE(login->isVisibleTo(&nav)) << "a dialog leaves the page visible";
  EXPECT_EQ(nav.childAt(400, 300)->objectName(), "test-dialog");
  EXPECT_EQ(nav.childAt(5, 5)->objectName(), "route-host") << "the dialog's barrier lies over the page";
  nav.pop(QVariant(42));
  settle(clock);
  EXPECT_EQ(confirm.value(), QVariant(42));

  // The barrier dismisses with no result, unless told not to.
  PendingResult dismissed(nav.showDialog(dialogPage));
  clock.advance(Millis(220));
  QTest::mouseClick(nav.childAt(5, 5), Qt::LeftButton, {}, QPoint(5, 5));
  // The click only starts the dismissal; the pusher's task may need turns of the event loop before
  // it completes, so the test waits for it instead of reading it straight away.
  settleUntil(clock, [&] { return dismissed.done(); });
  EXPECT_TRUE(dismissed.done());
  EXPECT_FALSE(dismissed.value().isValid());
  // Lets the dismissed dialog finish its fade out, so that the lookups at (5, 5) and (400, 590)
  // below meet the sheet's widgets and not those of the dialog that is leaving.
  clock.advance(Millis(160));

  // The final false keeps the barrier from dismissing the sheet, so the same click that closed the
  // dialog must leave this route and its task alone.
  PendingResult kept(nav.showSheet(dialogPage, "sheet", false));
  clock.advance(Millis(220));
  QTest::mouseClick(nav.childAt(5, 5), Qt::LeftButton, {}, QPoint(5, 5));
  settle(clock);
  EXPECT_FALSE(kept.done());
  EXPECT_EQ(nav.currentName(), "sheet");
  // A box 200 high at the bottom of a 600 high window covers y 400 to 599, so 590 hits it. Centred
  // like the dialog it would end at 399 and miss.
  EXPECT_EQ(nav.childAt(400, 590)->objectName(), "test-dialog") << "a sheet sits at the bottom";
}

TEST_F(NavigatorTest, PopUntilStopsAtTheNamedRoute) {
  nav.pushNamed("/");
  nav.pushNamed("/settings");
  nav.pushNamed("/wallet");
  nav.pushNamed("/billing");
  // Pops "/billing" and "/wallet", then stops with the matching route still on the stack.
  nav.popUntil(Navigator::withName("/settings"));
  EXPECT_EQ(nav.currentName(), "/settings");
  EXPECT_EQ(current(), "/settings");
  // This predicate matches no route, so the pops run down until the rule that protects the first
  // route stops them.
  nav.popUntil(Navigator::none());
  EXPECT_EQ(nav.currentName(), "/") << "the first route stays";
}

// A page whose screen is not built yet still leaves the way every page
// does: by its bar's back arrow, or by Escape from where the keys go.
TEST_F(NavigatorTest, APlaceholderPageGoesBackByItsBarAndByEscape) {
  struct Case {
    const char* route;
    bool escape;
  };
  const Case cases[] = {{"/notification", false}, {"/notification", true}, {"/dashboard/configuration", true}};
  // Keyboard focus needs an active window: without one QApplication::focusWidget() can be null and
  // the key clicks below would have no target.
  nav.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
  nav.pushNamed("/settings");
  settle(clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + (c.escape ? " by Escape" : " by the back arrow"));
    nav.pushNamed(QString::fromLatin1(c.route));
    settle(clock);
    ASSERT_EQ(nav.currentName(), c.route);
    // Index 1 holds for each case because "/settings" stays at 0 and every round ends by returning
    // to it.
    auto* page = dynamic_cast<PlaceholderScreen*>(pageOf(1));
    ASSERT_TRUE(page);
    auto* back = page->findChild<QWidget*>("halvix-app-bar-back");
    ASSERT_TRUE(back) << "a back arrow in the page's bar";
    if (c.escape) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_TRUE(focused && (focused == page || page->isAncestorOf(focused))) << "the keys go to the page";
      QTest::keyClick(focused, Qt::Key_Escape);
    } else {
      QTest::mouseClick(back, Qt::LeftButton);
    }
    ASSERT_TRUE(settleUntil(clock, [&] { return nav.currentName() == "/settings"; }));
  }
}

// A page that rebuilds the control holding the keys (a row of choices after
// a pick) keeps them: Escape still leaves it.
TEST_F(NavigatorTest, KeysStayWithThePageWhenTheFocusedControlGoes) {
  nav.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
  nav.pushNamed("/settings");
  nav.pushNamed("/notification");
  settle(clock);
  QWidget* page = pageOf(1);
  ASSERT_TRUE(page);
  auto* control = new QPushButton(QStringLiteral("choice"), page);
  control->show();
  control->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), control);
  // Deleting the focused widget would leave the keyboard with nobody. After settling, the focus
  // must be on the page, inside it or on one of its ancestors, so that Escape still has a way to
  // be handled.
  delete control;
  settle(clock);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused && (focused == page || focused->isAncestorOf(page) || page->isAncestorOf(focused)));
  QTest::keyClick(focused, Qt::Key_Escape);
  ASSERT_TRUE(settleUntil(clock, [&] { return nav.currentName() == "/settings"; }));
}

// Both parameters are taken by value so that they live in the coroutine's frame while it is
// suspended; references to a caller's locals would dangle once the caller returns. The null check
// covers the start alone, and nothing touches nav after the await.
QCoro::Task<> pushAndForget(QPointer<Navigator> nav, std::unique_ptr<Route> route) {
  if (!nav) co_return;
  const QVariant result = co_await nav->pushRoute(std::move(route));
  (void)result;
}

// A pushed page takes the keyboard on its first control; leaving it by
// Escape or Back (Alt+Left) gives the keyboard back to where it was.
TEST_F(NavigatorTest, APushedPageTakesTheKeyboardAndGivesItBackWhenLeft) {
  nav.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
  const auto pageOfButtons = [](const QString& prefix) {
    // Returns a builder that runs after this function has returned, so the prefix is captured by
    // value. The prefix keeps the buttons of the two pages apart by object name.
    return [prefix](Route&) -> QWidget* {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      for (const char* n : {"first", "second"}) {
        auto* b = new QPushButton(QString::fromLatin1(n));
        b->setObjectName(prefix + QString::fromLatin1(n));
        column->addWidget(b);
      }
      return page;
    };
  };
  struct Case {
    const char* how;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Alt+Left", Qt::Key_Left, Qt::AltModifier}};
  const auto push = [&](const char* name, const QString& prefix) {
    auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(name), {}}, pageOfButtons(prefix));
    fireAndForget(pushAndForget(QPointer<Navigator>(&nav), std::move(route)), QStringLiteral("test.push"));
  };
  push("/below", "below-");
  settle(clock);
  // The second button is chosen on purpose: a page takes the keyboard on its first control by
  // default, so finding the focus on the second proves it was restored and not simply set anew.
  QWidget* below = pageOf(0)->findChild<QWidget*>("below-second");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    below->setFocus(Qt::TabFocusReason);
    push("/above", "above-");
    ASSERT_TRUE(settleUntil(clock, [&] {
      QWidget* f = QApplication::focusWidget();
      return f && f->objectName() == "above-first";
    })) << "on the page's first control";
    QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
    // The name changes as soon as the route is popped, while the fade may still be running, so the
    // wait also covers the animation before the focus is checked.
    ASSERT_TRUE(settleUntil(clock, [&] { return nav.currentName() == "/below" && !nav.isAnimating(); }));
    EXPECT_EQ(QApplication::focusWidget(), below) << "back where it was";
  }
  QTest::keyClick(below, Qt::Key_Escape);
  settle(clock);
  EXPECT_EQ(nav.currentName(), "/below") << "the first page stays";
}

// The bottom bar opens a page on an emptied stack: its back arrow and Escape lead home.
TEST_F(NavigatorTest, APlaceholderPageAloneOnTheStackGoesHome) {
  nav.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "by Escape" : "by the back arrow");
    // Leaves the page as the single route, so there is nothing to pop back to. The arrow and
    // Escape must open "/dashboard" instead, where in the earlier test they returned to
    // "/settings".
    nav.pushNamedAndRemoveAll(QStringLiteral("/dashboard/configuration"));
    settle(clock);
    ASSERT_EQ(nav.currentName(), "/dashboard/configuration");
    ASSERT_FALSE(nav.canPop());
    auto* page = dynamic_cast<PlaceholderScreen*>(pageOf(0));
    ASSERT_TRUE(page);
    auto* back = page->findChild<QWidget*>("halvix-app-bar-back");
    ASSERT_TRUE(back);
    if (escape) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_TRUE(focused && (focused == page || page->isAncestorOf(focused)));
      QTest::keyClick(focused, Qt::Key_Escape);
    } else {
      QTest::mouseClick(back, Qt::LeftButton);
    }
    ASSERT_TRUE(settleUntil(clock, [&] { return nav.currentName() == "/dashboard"; }));
  }
}

// The root with its layers: a signed-out start lands on "/login".
class AppLayersTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The preferences and the secure store are process-wide instances and have to be in place
    // before MyApp is built, so that its start reads the temporary file and the fake store.
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("prefs.json")));
    FakeSecureStore::install();
    app = std::make_unique<MyApp>();
    app->resize(800, 600);
    app->show();
    ASSERT_TRUE(settleUntil(clock, [&] { return app->navigator()->currentName() == "/login"; }));
  }
  void TearDown() override {
    // The app goes first, while the stores it was started with are still installed; clearing them
    // earlier would leave it running, and closing down, without them.
    app.reset();
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
  }

  ScopedFakeClock clock;
  QTemporaryDir dir;
  std::unique_ptr<MyApp> app;
};

TEST_F(AppLayersTest, LayersWrapTheNavigatorOnceInTheirOrder) {
  QStringList chain;
  // Walks outward from the navigator's parent and stops before the app itself, so the list reads
  // from the innermost layer to the outermost. Comparing the whole list also catches a layer that
  // is missing or appears twice.
  for (auto* w = app->navigator()->parentWidget(); w && w != app.get(); w = w->parentWidget()) chain.append(w->objectName());
  EXPECT_EQ(chain, (QStringList{"page-assist", "ai-glow-overlay", "snack-bar-band", "ai-call-screening-host",
                                "remote-control-overlay", "global-call-overlay", "floating-call-pip", "app-lock-gate",
                                "keyboard-dismisser"}));
}

TEST_F(AppLayersTest, LayersLieAboveDialogsAndTakeInputOnlyWhereTheyShow) {
  Navigator* nav = app->navigator();
  PendingResult dialog(nav->showDialog([](Route&) {
    auto* w = new QWidget;
    w->setObjectName("test-dialog");
    w->setFixedSize(300, 200);
    return w;
  }));
  clock.advance(Millis(220));
  const QPoint centre(400, 300), corner(5, 5);
  EXPECT_EQ(app->childAt(centre)->objectName(), "test-dialog");

  QWidget* callOverlay = AppLayer::named("global-call-overlay")->overlay();
  auto* card = new QWidget(callOverlay);
  card->setObjectName("incoming-call-card");
  // Spans x 350 to 449 and y 250 to 349: it covers the centre point, lies within the dialog's area
  // and stays clear of the corner, so one card tests both what it takes and what it lets through.
  card->setGeometry(350, 250, 100, 100);
  card->show();
  EXPECT_EQ(app->childAt(centre)->objectName(), "incoming-call-card") << "the call card lies over the dialog";
  EXPECT_EQ(app->childAt(corner)->objectName(), "route-host") << "elsewhere the dialog's barrier still takes the press";

  auto* lock = new QWidget(AppLayer::named("app-lock-gate")->overlay());
  lock->setObjectName("lock-screen");
  // Fills the whole window, so it covers the call card as well; which of the two answers at the
  // centre depends purely on the order of the layers.
  lock->setGeometry(0, 0, 800, 600);
  lock->show();
  EXPECT_EQ(app->childAt(centre)->objectName(), "lock-screen") << "outer layers lie over inner ones";
  delete lock;
  delete card;
  EXPECT_EQ(app->childAt(centre)->objectName(), "test-dialog") << "an emptied layer lets everything through";
}

TEST_F(AppLayersTest, ATapOutsideTheFocusedFieldTakesItsFocus) {
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  Navigator* nav = app->navigator();
  QLineEdit* field = nullptr;
  // The builder hands the field out through a captured reference, so the pointer stays null until
  // the page is built. The assertion after settling checks that this has happened.
  auto route = std::make_unique<Route>(RouteSettings{"/form", {}}, [&field](Route&) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    field = new QLineEdit(page);
    layout->addWidget(field);
    layout->addStretch();
    return page;
  });
  PendingResult form(nav->pushRoute(std::move(route)));
  settle(clock);
  ASSERT_TRUE(field);
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(field->hasFocus()) << "a press inside the field keeps the edit going";
  // The stretch in the layout keeps the field at the top, so a point 500 pixels down the page lies
  // on empty ground below it.
  QTest::mouseClick(field->parentWidget(), Qt::LeftButton, {}, QPoint(400, 500));
  EXPECT_FALSE(field->hasFocus());

  field->setFocus();
  nav->pushNamed("/settings");
  // Checked without settling first: the push itself has to take the focus, not a later turn of the
  // event loop.
  EXPECT_FALSE(field->hasFocus()) << "every push closes the keyboard";
}

// A sheet or dialog pushed over a field takes the keys from it, so Escape
// reaches the sheet wherever it was opened from, and the field has them back
// once the sheet is gone.
TEST_F(AppLayersTest, ASheetOverAFieldTakesTheKeysSoEscapeClosesIt) {
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  Navigator* nav = app->navigator();
  QLineEdit* field = nullptr;
  PendingResult form(nav->pushRoute(std::make_unique<Route>(RouteSettings{"/form", {}}, [&field](Route&) {
    auto* page = new QWidget;
    field = new QLineEdit(page);
    return page;
  })));
  settle(clock);
  ASSERT_TRUE(field);
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "a dialog" : "a sheet");
    // Gives the field the keys anew in each round, so that the sheet and the dialog both start
    // from the same state and both have something to hand back.
    field->setFocus();
    const auto content = [](Route&) {
      auto* w = new QWidget;
      w->setFixedSize(300, 200);
      return w;
    };
    PendingResult shown(dialog ? nav->showDialog(content) : nav->showSheet(content, "test-sheet"));
    settle(clock);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused) << "the keys go somewhere";
    EXPECT_FALSE(focused == field) << "not to the field behind";
    QTest::keyClick(focused, Qt::Key_Escape);
    ASSERT_TRUE(settleUntil(clock, [&] { return shown.done(); }));
    EXPECT_EQ(nav->currentName(), "/form");
    EXPECT_TRUE(field->hasFocus()) << "the field has the keys back";
  }
}

// A sheet or dialog holding text that wraps is as tall as that text needs at
// the width it is given, with no blank band the text was laid out for at
// some narrower width.
TEST_F(AppLayersTest, WrappedTextInASheetOrDialogTakesTheLinesItNeedsAtItsWidth) {
  Navigator* nav = app->navigator();
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "a dialog" : "a sheet");
    // Declared inside the loop so it starts as null in each round; a dialog whose content was
    // never built then fails the assertion instead of passing on the sheet's old label.
    QLabel* label = nullptr;
    const auto content = [&label](Route&) {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      // With no margins the label alone decides how tall the page must be, so any surplus height
      // given to the page would show up in the label's own height.
      column->setContentsMargins(0, 0, 0, 0);
      label = new QLabel(QStringLiteral("A line of words long enough to wrap at a narrow width but not at a wide one."));
      label->setWordWrap(true);
      column->addWidget(label);
      return page;
    };
    PendingResult shown(dialog ? nav->showDialog(content) : nav->showSheet(content, "test-sheet"));
    settle(clock);
    ASSERT_TRUE(label);
    // heightForWidth gives the height of the wrapped text at the width the label really got. A
    // layout measured at a narrower width counts more lines and leaves the label taller than this.
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    nav->pop();
    settle(clock);
  }
}

TEST(FrameCallbacksTest, RunAfterTheNextFrameWhileTheirContextLives) {
  auto& frames = FrameCallbacks::instance();
  QWidget root;
  root.resize(200, 200);
  frames.setFrameSource(&root);
  int ran = 0;
  auto* gone = new QObject;
  frames.addPostFrameCallback(nullptr, [&] { ++ran; });
  // Adds 10 and not 1 so the total tells which callbacks ran: 1 means the first alone, 11 would
  // mean the one with the deleted context ran too.
  frames.addPostFrameCallback(gone, [&] { ran += 10; });
  delete gone;
  EXPECT_EQ(ran, 0) << "never at once";
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1) << "a hidden window runs them on the next turn; a gone context skips its own";

  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  frames.addPostFrameCallback(&root, [&] { ++ran; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 2; }));
  // The callbacks object is shared by the whole process while root is a local, so the source is
  // cleared before root goes out of scope.
  frames.setFrameSource(nullptr);
}

TEST(FrameCallbacksTest, FollowTheRootIntoTheWindowItIsPutInAndWaitForItsFirstFrame) {
  // The program makes its root in a widget of its own, then puts that widget
  // into its window and shows it.
  auto& frames = FrameCallbacks::instance();
  QWidget window;
  // Declared after window, which later becomes its parent, so it is destroyed first and detaches
  // itself. In the other order window would try to delete an object that lives on the stack.
  QWidget view;
  auto* root = new QWidget(&view);
  frames.setFrameSource(root);
  int afterFirst = 0;
  frames.addAfterFirstFrame([&] { ++afterFirst; });
  QCoreApplication::processEvents();
  // The event loop has turned once and still nothing ran. That sets this call apart from
  // addPostFrameCallback, which for a hidden window fires on the next turn.
  EXPECT_EQ(afterFirst, 0) << "nothing is drawn yet";

  window.resize(200, 200);
  // Moves root from the window view formed by itself into the new one without another call to
  // setFrameSource, so the callbacks have to find out about the change on their own.
  view.setParent(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return afterFirst == 1; })) << "runs once the window has drawn";

  int ran = 0;
  frames.addPostFrameCallback(nullptr, [&] { ++ran; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 1; })) << "a frame of the window the root now lives in counts";
  frames.addAfterFirstFrame([&] { ++afterFirst; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return afterFirst == 2; })) << "after the first frame, on the next one";
  frames.setFrameSource(nullptr);
}

}  // namespace

TEST_F(AppLayersTest, TheRootGivesTheMessengerAndTheErrorPageTheirHomes) {
  ASSERT_NE(MessageService::messenger(), nullptr);
  EXPECT_EQ(MessageService::messenger()->window(), app->window());
  auto& errorNav = AppErrorNavigation::global();
  ASSERT_TRUE(errorNav.exists());
  EXPECT_FALSE(errorNav.canPop()) << "the first route never leaves by a pop";
  errorNav.resetToDashboard();
  ASSERT_TRUE(settleUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }));

  // Ends the app within the test to see what it leaves in the static homes. TearDown resets the
  // pointer again, which does nothing on an empty unique_ptr.
  app.reset();
  EXPECT_EQ(MessageService::messenger(), nullptr) << "a closed root leaves nothing behind";
  EXPECT_FALSE(AppErrorNavigation::global().exists());
}

namespace {

TEST_F(NavigatorTest, AScreenWhoseBuilderThrowsShowsTheErrorScreen) {
  AppRoutes::setScreenBuilder(QStringLiteral("SettingsScreen"), [](const RouteTarget&, Route&) -> QWidget* {
    throw std::runtime_error("settings failed to lay out");
  });
  nav.pushNamed("/");
  nav.pushNamed("/settings");
  settle(clock);
  // Builders are registered statically and would outlast this test. Clearing comes after the page
  // was built but before the first ASSERT, since a failed ASSERT returns early and would leave the
  // throwing builder to later tests.
  AppRoutes::setScreenBuilder(QStringLiteral("SettingsScreen"), {});

  ASSERT_EQ(nav.routes().size(), 2) << "the route is on the stack, with the error screen as its page";
  EXPECT_EQ(nav.currentName(), "/settings");
  auto* screen = qobject_cast<AppErrorScreen*>(pageOf(1));
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->findChild<QLabel*>("app-error-title")->text(), "Something went wrong");
}

// The window closing at the program's end takes its navigator with it, and no
// turn of the event loop follows: every pusher still waiting on a route must
// finish then and there, and none may open a page on the navigator as it goes.
TEST(NavigatorTeardownTest, PushersStillWaitingFinishAsTheNavigatorGoes) {
  const auto plainPage = [](const QString& name, Route::Kind kind = Route::Kind::page) {
    return std::make_unique<Route>(RouteSettings{name, {}}, [](Route&) { return new QWidget; }, kind);
  };
  // Held by a unique_ptr so the test can choose the moment of destruction and still look at the
  // results afterwards.
  auto nav = std::make_unique<Navigator>();
  nav->setRouteFactory([plainPage](const RouteSettings& s) { return plainPage(s.name); });
  nav->resize(400, 300);
  nav->pushNamed("/");
  auto detail = plainPage("/detail");
  PendingResult detailResult(nav->pushRoute(std::move(detail)));

  // The detail page asks a question and, once answered, looks whether it is
  // still there and opens another page.
  struct Seen {
    // The starting values are the opposite of what the test expects, so a coroutine that never
    // resumes, or stops halfway, cannot pass by leaving them untouched.
    bool resumed = false;
    bool pageThere = true;
    QVariant reopened = QVariant(1);
  };
  auto seen = std::make_shared<Seen>();
  QPointer<Navigator> navigator(nav.get());
  QPointer<QWidget> asking(nav->routes().back()->page());
  auto question = plainPage("/question", Route::Kind::dialog);
  fireAndForget(
      [](QPointer<Navigator> n, QPointer<QWidget> page, std::unique_ptr<Route> dialog,
         std::shared_ptr<Seen> seen) -> QCoro::Task<> {
        (void)co_await n->pushRoute(std::move(dialog));
        seen->resumed = true;
        seen->pageThere = !page.isNull();
        // Returning here would leave reopened at QVariant(1), which is valid and fails the last
        // check. The test thus needs the pusher to resume while the navigator pointer is still
        // set, and its push to complete with no result.
        if (!n) co_return;
        const QString more = QStringLiteral("/more");
        seen->reopened = co_await n->push(more);
      }(navigator, asking, std::move(question), seen),
      QStringLiteral("test.ask"));
  // Counts "/", "/detail" and "/question", which confirms that the coroutine ran as far as its
  // first await and that two pushers are waiting when the navigator goes.
  ASSERT_EQ(nav->routes().size(), 3);

  // Nothing between this and the checks turns the event loop, so a result delivered by a queued
  // event would come too late.
  nav.reset();
  ASSERT_TRUE(detailResult.done()) << "finished without waiting for the event loop";
  EXPECT_FALSE(detailResult.value().isValid());
  ASSERT_TRUE(seen->resumed);
  EXPECT_FALSE(seen->pageThere) << "the pages go before their pushers resume";
  EXPECT_FALSE(seen->reopened.isValid()) << "a navigator that is going opens nothing more";
}

}  // namespace
