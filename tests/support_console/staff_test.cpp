// The staff tab against the console's fake backend: the roster's query for
// each filter, the three actions on the wire, the server refusing what the
// console would not offer, the counters' two kinds of failure, overlapping
// searches, and the tab's reason dialog and failure snack bar.

#include "support_console_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "features/support_console/presentation/controller/support_staff_controller.h"
#include "features/support_console/presentation/screens/support_staff_screen.h"
#include "features/support_console/presentation/widgets/support_staff_roster.h"
#include "features/support_console/presentation/screens/support_console_screen.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/my_app.h"
#include "support/look_shots.h"
#include "support/recording_presenter.h"
#include "core/runtime/async.h"
#include "l10n/keys/support.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

namespace {

// Drives the staff tab's controller, and further down the whole tab in a running app, against a
// fake backend that records requests and holds the roster. The viewer is staff-1, whom the base
// fixture signs in as an Agent and who is added again here as an Admin. The roster starts with
// tech-1, whom an Admin may change, and then admin-2, who is at the viewer's own level and lacks
// two-factor; the tests rely on that order. An action changes the member in the fake, and a reload
// brings the change back to the controller, so a test loads first.
class SupportStaffTest : public SupportConsoleWorld {
protected:
  void SetUp() override {
    SupportConsoleWorld::SetUp();
    fake->addStaff("staff-1", "Admin", "Robin Vale", "robin@halvix.test");
    SupportConsoleFake::RosterMember tech;
    tech.id = "tech-1";
    tech.firstName = "Cy";
    tech.lastName = "Okafor";
    tech.role = "Technician";
    tech.title = "Field technician";
    fake->addRosterMember(tech);
    SupportConsoleFake::RosterMember peer;
    peer.id = "admin-2";
    peer.firstName = "Bo";
    peer.role = "Admin";
    peer.twoFactorEnrolled = false;
    fake->addRosterMember(peer);
  }
  // The presenter instance and the reduced-motion flag outlive a test, and the screen fixture sets
  // both. The presenter it installs is one of its own members, so the pointer has to be cleared
  // before the fixture is destroyed.
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    HalvixMotion::setReduced(false);
    SupportConsoleWorld::TearDown();
  }

  QList<RecordedRequest> rosterReads() const { return backend.requestsTo("/support/staff"); }
  QUrlQuery lastRosterQuery() const { return rosterReads().last().query; }

  SupportStaffController controller;
};

TEST_F(SupportStaffTest, EachFilterSendsOnlyWhatIsSet) {
  ASSERT_TRUE(finish(controller.load()));
  EXPECT_TRUE(lastRosterQuery().isEmpty());
  EXPECT_EQ(controller.members().size(), 2);

  ASSERT_TRUE(finish(controller.setSearch(" cy")));
  EXPECT_EQ(lastRosterQuery().queryItemValue("search"), "cy");
  const qsizetype reads = rosterReads().size();
  ASSERT_TRUE(finish(controller.setSearch("cy ")));
  EXPECT_EQ(rosterReads().size(), reads) << "a trailing space is the same search";

  ASSERT_TRUE(finish(controller.setSearch("")));
  ASSERT_TRUE(finish(controller.setRole(QString("Technician"))));
  EXPECT_EQ(lastRosterQuery().queryItemValue("role"), "Technician");
  EXPECT_EQ(controller.members().size(), 1);
  ASSERT_TRUE(finish(controller.setRole(std::nullopt)));
  EXPECT_FALSE(lastRosterQuery().hasQueryItem("role"));

  // Only admin-2 is not enrolled, so one row is left. Switching the filter off leaves the key out
  // of the query instead of sending "false".
  ASSERT_TRUE(finish(controller.setTwoFactorMissingOnly(true)));
  EXPECT_EQ(lastRosterQuery().queryItemValue("twoFactorMissing"), "true");
  EXPECT_EQ(controller.members().size(), 1);
  ASSERT_TRUE(finish(controller.setTwoFactorMissingOnly(false)));
  EXPECT_FALSE(lastRosterQuery().hasQueryItem("twoFactorMissing"));
}

TEST_F(SupportStaffTest, ActionsOnTheWireAndTheirReload) {
  ASSERT_TRUE(finish(controller.load()));
  ASSERT_TRUE(finish(controller.setSuspended("  left a laptop unlocked ", true, "tech-1")));
  // finish() returning true says only that the task ended. A failure is kept in thrown, so success
  // needs this second check.
  EXPECT_FALSE(thrown);
  EXPECT_EQ(backend.requestsTo("/support/staff/tech-1/suspend").last().body,
            R"({"suspend":true,"reason":"left a laptop unlocked","killSessions":true})");
  ASSERT_TRUE(controller.members().first().isSuspended()) << "the reload shows the change";
  EXPECT_EQ(controller.members().first().suspendedReason, "left a laptop unlocked");

  ASSERT_TRUE(finish(controller.setSuspended("cleared", false, "tech-1")));
  // killSessions follows the suspend flag: true when suspending, false when lifting it. The body
  // is compared as text, so the order of the keys counts too.
  EXPECT_EQ(backend.requestsTo("/support/staff/tech-1/suspend").last().body,
            R"({"suspend":false,"reason":"cleared","killSessions":false})");
  EXPECT_FALSE(controller.members().first().isSuspended());

  ASSERT_TRUE(finish(controller.killSessions("tech-1", " lost phone ")));
  const RecordedRequest end = backend.requestsTo("/support/staff/tech-1/sessions").last();
  EXPECT_EQ(end.method, "DELETE");
  EXPECT_EQ(end.query.queryItemValue("reason", QUrl::FullyDecoded), "lost phone");

  ASSERT_TRUE(finish(controller.setOnCall("tech-1", true)));
  EXPECT_EQ(backend.requestsTo("/support/staff/tech-1/on-call").last().query.queryItemValue("onCall"), "true");
  EXPECT_TRUE(controller.members().first().onCall);

  // An id is one path segment, whatever it holds.
  ASSERT_TRUE(finish(controller.setOnCall("a/b?c", false)));
  ASSERT_TRUE(thrown);
  // Unescaped, the slash would split the id into two segments and the question mark would start
  // the query. As %2F and %3F the id stays whole and the path still ends in on-call.
  EXPECT_FALSE(backend.requestsTo("/support/staff/a%2Fb%3Fc/on-call").isEmpty());
}

TEST_F(SupportStaffTest, TheServerRefusesAMemberTheConsoleShowsReadOnly) {
  ASSERT_TRUE(finish(controller.load()));
  ASSERT_EQ(controller.members().at(1).id, "admin-2");
  EXPECT_TRUE(controller.members().at(0).canModify);
  EXPECT_FALSE(controller.members().at(1).canModify) << "same level as the viewer";
  const qsizetype reads = rosterReads().size();
  ASSERT_TRUE(finish(controller.setSuspended("because", true, "admin-2")));
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->status(), 403);
  EXPECT_EQ(rosterReads().size(), reads) << "a refused change reads nothing again";
  EXPECT_EQ(fake->rosterMember("admin-2")->status, "Active");
}

TEST_F(SupportStaffTest, AnOlderSearchAnsweredLastChangesNothing) {
  ASSERT_TRUE(finish(controller.load()));
  const QJsonObject stale{{"success", true},
                          {"data", QJsonArray{QJsonObject{{"id", "ghost"}, {"firstName", "Old answer"}}}}};
  // The queued reply answers the next matching request, which is the search for "c", and holds it
  // for 400 ms. The search for "cy" gets the fake's own answer without that delay, so the replies
  // arrive in the reverse order of the calls.
  backend.enqueue("GET", "/support/staff", FakeReply::json(stale).after(Millis(400)));
  auto first = controller.setSearch("c");
  auto second = controller.setSearch("cy");
  // Finishing the newer search first lets the late ghost row arrive when tech-1 is already in
  // place; it must be dropped, and loading must still end.
  ASSERT_TRUE(finish(std::move(second)));
  ASSERT_TRUE(finish(std::move(first)));
  ASSERT_EQ(controller.members().size(), 1);
  EXPECT_EQ(controller.members().first().id, "tech-1");
  EXPECT_FALSE(controller.loading());
}

TEST_F(SupportStaffTest, CountersRefusedOrFailedLeaveTheRoster) {
  fake->addStaff("staff-1", "Technician");
  ASSERT_TRUE(finish(controller.load()));
  // A Technician may not read the counters. load() keeps that 403 apart in statsFailure() and
  // still fills the roster.
  ASSERT_TRUE(controller.statsFailure());
  EXPECT_EQ(controller.statsFailure()->status(), 403);
  ASSERT_EQ(controller.members().size(), 2) << "the roster shows without the counters";
  EXPECT_FALSE(controller.members().at(0).canModify) << "a Technician cannot change a Technician";

  fake->addStaff("staff-1", "Admin");
  ASSERT_TRUE(finish(controller.load()));
  ASSERT_TRUE(controller.stats());
  // The total is tech-1 and admin-2; the viewer staff-1 is not in the roster and is not counted.
  // The one without two-factor is admin-2.
  EXPECT_EQ(controller.stats()->total, 2);
  EXPECT_EQ(controller.stats()->twoFactorMissing, 1);
}

// The tab in a window, with dialogs laid over it.
class SupportStaffScreenTest : public SupportStaffTest {
protected:
  void SetUp() override {
    SupportStaffTest::SetUp();
    HalvixMotion::setReduced(true);
    // Panels go to the in-window presenter, so the reason dialog is a real widget that find() can
    // reach, while snack bars are recorded in shown for the test to read.
    presenter.panels = &HalvixOverlayPresenter::inWindow();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The app goes first, while the fake backend and the presenter it talks to still exist. screen
    // points into it and must not be used from here on.
    app.reset();
    SupportStaffTest::TearDown();
  }
  // The console in the running app, on its staff tab.
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1000);
    app->show();
    ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
    app->navigator()->pushNamed("/dashboard/support-console");
    ASSERT_TRUE(waitFor([&] {
      auto* console = find<SupportConsoleScreen>("support-console-screen");
      return console && console->shownState() == "signedIn";
    }));
    find<SupportConsoleScreen>("support-console-screen")->selectTab(1);
    // The roster and its counters arrive separately, so a visible roster is not enough: the tab is
    // ready once loading has ended and either the counters or their failure is there. Tests that
    // count reads afterwards depend on this.
    ASSERT_TRUE(waitFor([&] {
      screen = find<SupportStaffScreen>("support-staff-screen");
      return screen && screen->shownState() == "roster" && !screen->controller()->loading() &&
             screen->controller()->stats().has_value() + screen->controller()->statsFailure().has_value() > 0;
    }));
    settle();
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, kDriveLimitMs, Millis(20)); }
  // The condition is never met, so the drive runs to its limit of 60 and lets pending work and
  // timers play out.
  void settle() { (void)driveUntil(clock, [] { return false; }, 60, Millis(20)); }
  // Searches the widgets of the whole application, so dialogs outside the tab are found too.
  // Hidden ones and those of another type are passed over, and null means that none is on show.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }
  // The row's buttons are areas of the roster view, not widgets, so the click goes to the viewport
  // at the middle of the action's rectangle. An empty rectangle means that the row does not offer
  // the action.
  void press(SupportStaffRosterView::Action action, int row) {
    auto* view = screen->roster();
    const QRect box = view->actionRect(row, action);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
  }

  RecordingPresenter presenter;
  std::unique_ptr<MyApp> app;
  SupportStaffScreen* screen = nullptr;
};

TEST_F(SupportStaffScreenTest, TheReasonDialogNeedsAReasonAndSendsItTrimmed) {
  open();
  EXPECT_TRUE(screen->roster()->rowTexts(1).contains(AppLocalizations::of(screen).text(tx::supportConsoleStaffReadOnlyRow)));
  EXPECT_TRUE(screen->roster()->actionRect(1, SupportStaffRosterView::Action::suspend).isEmpty())
      << "a member the viewer may not change has no buttons";
  press(SupportStaffRosterView::Action::suspend, 0);
  ASSERT_TRUE(waitFor([&] { return find("support-reason-field") != nullptr; }));
  EXPECT_TRUE(find("support-reason-warning")) << "suspending warns";
  auto* confirm = find<HalvixButton>("support-reason-confirm");
  ASSERT_TRUE(confirm);
  EXPECT_FALSE(confirm->isEnabled());
  auto* edit = find("support-reason-field")->findChild<QLineEdit*>();
  edit->setText("   ");
  EXPECT_FALSE(confirm->isEnabled()) << "a blank reason cannot be confirmed";
  edit->setText(" shared a code ");
  EXPECT_TRUE(confirm->isEnabled());
  QTest::mouseClick(confirm, Qt::LeftButton);
  // The backend's member changes first and the controller's row only after the reload, hence two
  // separate waits.
  ASSERT_TRUE(waitFor([&] { return fake->rosterMember("tech-1")->status == "Suspended"; }));
  EXPECT_EQ(backend.requestsTo("/support/staff/tech-1/suspend").last().body,
            R"({"suspend":true,"reason":"shared a code","killSessions":true})");
  ASSERT_TRUE(waitFor([&] { return screen->controller()->members().first().isSuspended(); }));
}

TEST_F(SupportStaffScreenTest, AFailedOnCallShowsItsSnackBarAndReadsNothing) {
  open();
  backend.enqueue("PUT", "/support/staff/tech-1/on-call",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "Rota is locked."}}, 409));
  const qsizetype reads = rosterReads().size();
  press(SupportStaffRosterView::Action::onCall, 0);
  ASSERT_TRUE(waitFor([&] { return !presenter.shown.empty(); }));
  EXPECT_EQ(presenter.lastText(), "Rota is locked.");
  // A reload could start after the snack bar, so time has to pass before the counts are compared;
  // without it an unwanted read could go unseen.
  settle();
  EXPECT_EQ(rosterReads().size(), reads);
}

TEST_F(SupportStaffScreenTest, OnlyARefusalBlamesThePermission) {
  // With no role allowed to read the counters, the backend refuses them and the tab shows the
  // unavailable note. The 500 queued further down is a fault instead, and the tab offers a retry.
  fake->staffReportRoles.clear();
  open();
  EXPECT_TRUE(find("support-staff-stats-unavailable"));
  EXPECT_FALSE(find("support-staff-stats-failure"));

  fake->staffReportRoles = {"Admin"};
  backend.enqueue("GET", "/support/staff/stats", FakeReply::json(QJsonObject{{"message", "Boom"}}, 500));
  fireAndForget(screen->controller()->load(), "test");
  ASSERT_TRUE(waitFor([&] { return find("support-staff-stats-failure") != nullptr; }));
  EXPECT_FALSE(find("support-staff-stats-unavailable"));
  EXPECT_EQ(screen->shownState(), "roster");
  auto* retry = find("support-staff-stats-failure")->findChild<HalvixButton*>();
  ASSERT_TRUE(retry);
  // The queued 500 was used up by the load, so the retry reaches the fake and gets its counters.
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return find("support-staff-stats") != nullptr; }));
}

TEST_F(SupportStaffScreenTest, TheKeyboardReachesARowsActions) {
  open();
  SupportStaffRosterView* view = screen->roster();
  view->setFocus();
  view->setCurrentIndex(view->model()->index(0, 0));
  EXPECT_EQ(view->focusedAction(), 0);
  // The focus starts on button 0 and three presses go 1, 2, 2, with no wrap back to the first.
  // Button 2 is the on-call switch, as the Return key shows.
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(view->focusedAction(), 2) << "it stops at the last button";
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return fake->rosterMember("tech-1")->onCall; }));
  // Row 1 is selected only after the reload is in, so that new rows cannot disturb the selection
  // being checked.
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading() && screen->controller()->members().first().onCall; }));
  view->setCurrentIndex(view->model()->index(1, 0));
  EXPECT_EQ(view->focusedAction(), -1) << "a read-only row has nothing to press";
}

TEST_F(SupportStaffScreenTest, ShotsOfTheTeamWithItsCountersAndASuspendedMember) {
  // The roster is changed in the fake before open(), so the first read already carries the
  // suspension and the third member.
  SupportConsoleFake::RosterMember& tech = *fake->rosterMember("tech-1");
  tech.status = "Suspended";
  tech.suspendedReason = "Shared a sign-in code over chat";
  tech.onCall = true;
  SupportConsoleFake::RosterMember agent;
  agent.id = "agent-3";
  agent.firstName = "Eli";
  agent.lastName = "Navarro";
  agent.title = "Support agent";
  agent.department = "Americas";
  fake->addRosterMember(agent);
  open();
  EXPECT_TRUE(find("support-staff-stat-suspended"));
  EXPECT_TRUE(find("support-staff-stat-2fa"));
  EXPECT_TRUE(screen->roster()->rowTexts(0).contains(AppLocalizations::of(screen).text(tx::supportConsoleStaffRestoreAction)));
  LookShots shots(clock);
  // The look blends in over the clock, which the pictures of a live window leave alone.
  const auto blendIn = [&](bool) {
    clock.advance(Millis(1000));
    settle();
  };
  shots.takeOf("support_console", "staff_tab", app.get(),
               {.parts = {"support-console-tabs", "support-staff-tier", "support-staff-stat-total", "support-staff-stat-suspended",
                          "support-staff-filter-all", "support-staff-search", "support-staff-roster"}},
               blendIn);
}

}  // namespace
