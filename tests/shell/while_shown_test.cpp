// A page's live work in the real application frame: it stops whenever the
// page cannot be seen (another page over it, another tab, the window
// minimised, the app locked) and starts again when it can, and what is
// not seen is not shown to the accessibility tree either.

#include "shell_test_support.h"

#include "core/runtime/async.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/navigation/while_shown.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "shell/navigation/my_app.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// A page whose work writes down each start and stop.
class ProbePage final : public QWidget {
public:
  // The callback from `WhileShown::attach` appends to the log instead of setting a flag. The tests
  // compare the whole list, so a doubled "run" or a stray "pause" fails just as a missing one
  // does.
  ProbePage() {
    auto* column = new QVBoxLayout(this);
    button = new QPushButton(QStringLiteral("probe button"), this);
    column->addWidget(button);
    WhileShown::attach(this, [this](bool shown) { log.append(shown ? QStringLiteral("run") : QStringLiteral("pause")); });
  }
  QPushButton* button = nullptr;
  QStringList log;
};

// Runs the whole `MyApp` on the fake clock, so a page is covered and uncovered by the real
// navigator, dashboard, window state and lock. Each test begins on "/login" with both dashboard
// tabs replaced by probes.
class WhileShownTest : public TestWorld {
public:
  void SetUp() override {
    TestWorld::SetUp();
    app = std::make_unique<MyApp>();
    app->resize(900, 700);
    app->show();
    // Signed out: the start ends on the sign-in page.
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/login" && !nav()->isAnimating(); }));
    // The builders capture the fixture, so each tab built for a test is also appended to `probes`.
    // They are set while the app is still on "/login", before a test opens the dashboard.
    for (const char* tab : {"/dashboard", "/dashboard/devices"})
      DashboardShell::setTabBuilder(tab, [this](DashboardShell&) -> QWidget* { return probe(); });
  }
  void TearDown() override {
    // The lock is held by a singleton, not by the window, so a case that stopped while locked must
    // not leave it set.
    AppLock::instance().locked().setValue(false);
    app.reset();
    TestWorld::TearDown();
  }

  Navigator* nav() const { return app->navigator(); }
  // The page is handed out as a raw pointer for the route or tab that shows it. The fixture keeps
  // just a `QPointer`, which turns null when the page is deleted.
  ProbePage* probe() {
    auto* page = new ProbePage;
    probes.append(page);
    return page;
  }
  // The push is left running in the background because its task carries the route's result, while
  // the test has to go on with the route still open. `settle` then waits until the page has
  // arrived.
  void push(std::function<QWidget*()> page, Route::Kind kind = Route::Kind::page) {
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("/probe"), {}},
                                         [page](Route&) { return page(); }, kind);
    fireAndForget(discard(nav()->pushRoute(std::move(route))), QStringLiteral("test.push"));
    settle();
  }
  // First the route animation must end, then four rounds of 20 ms (80 ms of fake time) let short
  // timers and posted events run. The assertion returns from this helper alone, not from the
  // calling test.
  void settle() {
    ASSERT_TRUE(driveUntil(clock, [&] { return !nav()->isAnimating(); }));
    for (int i = 0; i < 4; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  // Drops the route's result, since `fireAndForget` is given tasks without a value here.
  static QCoro::Task<> discard(QCoro::Task<QVariant> task) { co_await std::move(task); }
  // A widget without an accessible interface counts as unseen, the same as one whose state is
  // invisible.
  static bool readerSees(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face && !face->state().invisible;
  }

  std::unique_ptr<MyApp> app;
  QList<QPointer<ProbePage>> probes;
};

TEST_F(WhileShownTest, WorkStopsWhileThePageCannotBeSeenAndStartsWhenItCan) {
  struct Case {
    const char* name;
    // The three steps take the fixture as an argument, so the table can be built from plain
    // functions and run in the same order for each way of covering a page.
    std::function<void(WhileShownTest&)> open;
    std::function<void(WhileShownTest&)> cover;
    std::function<void(WhileShownTest&)> uncover;
    // Covered inside the window (a minimised window is the desktop's to tell about).
    bool coveredInWindow = true;
  };
  const auto openPage = [](WhileShownTest& t) { t.push([&t] { return t.probe(); }); };
  const auto openTab = [](WhileShownTest& t) {
    t.nav()->pushNamed("/dashboard/devices");
    t.settle();
  };
  // The home tab, made when first shown, is a probe of its own.
  const auto shell = [](WhileShownTest& t) { return qobject_cast<DashboardShell*>(t.nav()->currentRoute()->page()); };
  const Case cases[] = {
      {"another page over it", openPage, [](WhileShownTest& t) { t.push([] { return new QLabel("over"); }); },
       [](WhileShownTest& t) {
         t.nav()->pop();
         t.settle();
       }},
      {"another tab", openTab,
       [shell](WhileShownTest& t) {
         shell(t)->selectRoute("/dashboard");
         t.settle();
       },
       [shell](WhileShownTest& t) {
         shell(t)->selectRoute("/dashboard/devices");
         t.settle();
       }},
      {"the window minimised", openPage,
       [](WhileShownTest& t) {
         t.app->showMinimized();
         t.settle();
       },
       [](WhileShownTest& t) {
         t.app->showNormal();
         t.settle();
       },
       false},
      {"the app locked", openPage,
       [](WhileShownTest& t) {
         AppLock::instance().locked().setValue(true);
         t.settle();
       },
       [](WhileShownTest& t) {
         AppLock::instance().locked().setValue(false);
         t.settle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(*this);
    ASSERT_FALSE(probes.isEmpty());
    // Taken before `cover` runs: selecting the home tab builds another probe, and from then on
    // `probes.last()` would be that one instead of the covered page.
    QPointer<ProbePage> page = probes.last();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->log, QStringList({"run"}));
    EXPECT_TRUE(readerSees(page->button));
    c.cover(*this);
    // The list is cumulative: for "another tab", opening gives "run", selecting "/dashboard" adds
    // "pause", and going back adds the second "run".
    EXPECT_EQ(page->log, QStringList({"run", "pause"}));
    if (c.coveredInWindow) {
      EXPECT_FALSE(readerSees(page->button)) << "a covered page is not shown to a reader";
    }
    c.uncover(*this);
    EXPECT_EQ(page->log, QStringList({"run", "pause", "run"}));
    EXPECT_TRUE(readerSees(page->button));
    // Back to the sign-in page, so the next case opens its page from the same starting point and
    // not on top of this one.
    nav()->popUntil(Navigator::withName("/login"));
    settle();
  }
}

TEST_F(WhileShownTest, ADialogOverThePageLeavesItsWorkRunningAndAPoppedPageIsGone) {
  push([this] { return probe(); });
  QPointer<ProbePage> page = probes.last();
  fireAndForget(discard(nav()->showDialog([](Route&) { return new QLabel("a question"); })), QStringLiteral("test.dialog"));
  settle();
  EXPECT_EQ(page->log, QStringList({"run"})) << "the page still shows around the dialog";
  // The first pop closes the dialog and the second removes the page itself.
  nav()->pop();
  settle();
  nav()->pop();
  settle();
  // `processEvents` may leave deferred deletions waiting when no event loop is running, so they
  // are sent explicitly before the `QPointer` is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page) << "a popped page is destroyed";
}

}  // namespace
