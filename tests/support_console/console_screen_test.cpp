// The console in the running app, found by object name: its identity
// states, the signed-in line and tabs, the AI tab's consent banner in each
// state, and pictures of the shared views and sheets in each look.

#include "support_console_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/shared/navigation/navigator.h"
#include "features/support_console/presentation/screens/support_console_screen.h"
#include "features/support_console/presentation/widgets/support_access_sheets.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "shell/navigation/my_app.h"
#include "support/look_shots.h"
#include "support/recording_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Runs the whole app against the base fixture's fake backend and test clock. A test queues replies
// or adds grants, calls open(), waits for a state or an object name to show up, then reads widgets
// through find(). Time moves through waitFor() and settle(), so a delayed reply stays pending
// until a test drives the clock towards it.
class SupportConsoleScreenTest : public SupportConsoleWorld {
protected:
  // The base comes first. The presenter gets its panels before it is installed, so it is complete
  // by the time a sheet can ask for it.
  void SetUp() override {
    SupportConsoleWorld::SetUp();
    HalvixMotion::setReduced(true);
    presenter.panels = &HalvixOverlayPresenter::inWindow();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  // The app goes first, while the presenter, the clock and the backend it may still use exist. The
  // installed pointer refers to a member of this fixture, so it is cleared before the fixture is
  // destroyed.
  void TearDown() override {
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    HalvixMotion::setReduced(false);
    SupportConsoleWorld::TearDown();
  }

  // The console is pushed only once the dashboard is the current route. A failed ASSERT here
  // returns from open() alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1100);
    app->show();
    ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
    app->navigator()->pushNamed("/dashboard/support-console");
    ASSERT_TRUE(waitFor([&] { return screen() != nullptr; }));
  }
  SupportConsoleScreen* screen() const { return find<SupportConsoleScreen>("support-console-screen"); }
  // Searches every widget in the process, not just those under the app, and skips hidden ones. A
  // null result therefore means "not on show", which is how the tests check that something is
  // absent. A widget with the right name but another type than T is passed over too.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }
  // Gives up after kDriveLimitMs and returns false. Callers pass a larger step when they wait out
  // a timeout or an expiry, which takes fewer rounds than the default 20 ms.
  bool waitFor(const std::function<bool()>& done, Millis step = Millis(20)) {
    return driveUntil(clock, done, kDriveLimitMs, step);
  }
  // The condition is never true, so this always runs to its short limit and the result is dropped.
  // It gives pending work time to finish when there is no single state to wait for.
  void settle() { (void)driveUntil(clock, [] { return false; }, 60, Millis(20)); }
  // A missing banner and a banner without a title both give an empty string, so comparing with a
  // real title also checks that the banner is on show.
  QString bannerTitle(const QString& name) const {
    QWidget* w = find(name);
    auto* label = w ? w->findChild<QLabel*>("halvix-banner-title") : nullptr;
    return label ? label->text() : QString();
  }
  // Waits for the signed-in state before selecting a tab. Index 3 is the last of the four tabs.
  void openAiTab() {
    ASSERT_TRUE(waitFor([&] { return screen()->shownState() == "signedIn"; }));
    screen()->selectTab(3);
    settle();
    ASSERT_TRUE(find("support-ai-screen"));
  }
  // The expiry is counted from the test clock, so it runs out as the test drives time. Leaving
  // noConsent empty differs from false: the grant then does not say whether the customer was
  // asked.
  SupportConsoleFake::Grant grantFor(const QString& target, int secondsLeft, std::optional<bool> noConsent = {}) {
    SupportConsoleFake::Grant g;
    g.targetUserId = target;
    g.expires = clock.nowUtc().addSecs(secondsLeft);
    g.noConsent = noConsent;
    return g;
  }

  RecordingPresenter presenter;
  std::unique_ptr<MyApp> app;
};

TEST_F(SupportConsoleScreenTest, AStaffMemberSeesWhoIsSignedInAndTheTabs) {
  // The one-second delay keeps the identity check open long enough for the loading state to be
  // seen right after open(). The reply has no email, and the signed-in line then shows "Agent" on
  // both sides of the dot.
  backend.enqueue("GET", "/support/me",
                  FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"role", "Agent"}}}})
                      .after(Millis(1000)));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(screen()->shownState(), "loading");
  EXPECT_TRUE(find("support-console-loading"));
  ASSERT_TRUE(waitFor([&] { return screen()->shownState() == "signedIn"; }));
  EXPECT_EQ(find<QLabel>("support-console-signed-in-as")->property("fullText").toString(), "Signed in as Agent · Agent");
  auto* tabs = find<QTabBar>("support-console-tabs");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(2), "Phone lines");
  EXPECT_TRUE(find("support-companies-screen"));
}

TEST_F(SupportConsoleScreenTest, AnAccountWithoutARoleIsTurnedAwayWithoutRetry) {
  // The account changes before the app is created, so the first identity check is already the
  // customer's.
  signIn("customer-1", "customer-1");
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(waitFor([&] { return screen()->shownState() == "notStaff"; }));
  EXPECT_TRUE(find("support-console-not-staff"));
  EXPECT_FALSE(find("support-console-retry"));
}

TEST_F(SupportConsoleScreenTest, AFailedIdentityCheckOffersARetryThatKeepsItsMessage) {
  backend.enqueue("GET", "/support/me", FakeReply::never());
  ASSERT_NO_FATAL_FAILURE(open());
  // No reply ever comes, so only the passing of time can end the check; hence the 500 ms step.
  ASSERT_TRUE(waitFor([&] { return screen()->shownState() == "identityFailed"; }, Millis(500)));
  EXPECT_TRUE(find("support-console-identity-failed"));
  // Queued after the first check has failed, so the retry is what receives it. The two-second
  // delay leaves room to look at the screen while the retry is still running. The spaces around
  // the email must not reach the signed-in line.
  backend.enqueue("GET", "/support/me",
                  FakeReply::json(QJsonObject{{"success", true},
                                              {"data", QJsonObject{{"role", "Agent"}, {"email", " robin@halvix.test "}}}})
                      .after(Millis(2000)));
  find<HalvixButton>("support-console-retry")->activate();
  settle();
  EXPECT_EQ(screen()->shownState(), "identityFailed") << "no loading state while the retry runs";
  ASSERT_TRUE(waitFor([&] { return screen()->shownState() == "signedIn"; }));
  EXPECT_EQ(find<QLabel>("support-console-signed-in-as")->property("fullText").toString(),
            "Signed in as robin@halvix.test · Agent");
}

TEST_F(SupportConsoleScreenTest, TheAiTabShowsTheConsentItRestsOn) {
  // Nobody has agreed: ask the customer, for AI models.
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(openAiTab());
  ASSERT_TRUE(waitFor([&] { return find("support-consent-none") != nullptr; }));
  find<HalvixButton>("support-consent-request")->activate();
  ASSERT_TRUE(waitFor([&] { return find("support-request-sheet") != nullptr; }));
  EXPECT_EQ(find<SupportAccessRequestSheet>("support-request-sheet")->scope(), "ai-models");
  find<HalvixButton>("support-request-cancel")->activate();
  settle();

  // Active, with a few minutes left and opened without asking.
  fake->addGrant("staff-1", grantFor("cust-1", 4 * 60 + 59, true));
  // The grant was added on the fake server only; the tab learns of it when the session reads the
  // list again.
  screen()->session()->refreshGrants();
  ASSERT_TRUE(waitFor([&] { return find("support-consent-summary") != nullptr; }));
  EXPECT_EQ(bannerTitle("support-consent-active"), "Access active for cust-1");
  auto* minutes = find<HalvixChip>("support-consent-minutes");
  ASSERT_TRUE(minutes);
  // Whole minutes are counted down: 299 seconds give 4. The extra 59 seconds also leave slack, as
  // the text stays the same until fewer than 240 seconds remain, so the time spent waiting above
  // does not change it.
  EXPECT_EQ(minutes->accessibleState().name, "4 minutes left");
  EXPECT_EQ(minutes->property("tone").toString(), "warning");
  EXPECT_EQ(bannerTitle("support-consent-no-consent"), "Opened WITHOUT asking the customer");
  // When its time is up the tab reads again and the grant is gone.
  ASSERT_TRUE(waitFor([&] { return find("support-consent-none") != nullptr; }, Millis(1000)));

  // Half an hour is well above the warning range, so the chip is neutral. This grant leaves
  // noConsent out, which the tab must show as not reported rather than as agreed.
  fake->addGrant("staff-1", grantFor("cust-2", 30 * 60));
  screen()->session()->refreshGrants();
  ASSERT_TRUE(waitFor([&] { return find("support-consent-minutes") != nullptr; }));
  EXPECT_EQ(find<HalvixChip>("support-consent-minutes")->property("tone").toString(), "neutral");
  EXPECT_TRUE(find("support-consent-not-reported"));
  find<HalvixChip>("support-consent-revoke")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return find("support-consent-none") != nullptr; }));
}

TEST_F(SupportConsoleScreenTest, AnUnreadGrantListIsUnknownWithARetry) {
  // A failed read must not look like an empty list: the tab shows "unknown" here, not the "none"
  // banner that asks for access.
  backend.on("GET", "/support/access/active", FakeReply::json(QJsonObject{{"success", false}}, 500));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(openAiTab());
  ASSERT_TRUE(waitFor([&] { return find("support-consent-unknown") != nullptr; }));
  // A new fake takes over the same backend so that the grant list can be read again. The staff
  // member has to be added to it anew, along with the grant the retry should find.
  fake = std::make_unique<SupportConsoleFake>(backend);
  fake->addStaff("staff-1", "Agent");
  fake->addGrant("staff-1", grantFor("cust-3", 3600));
  find<HalvixButton>("support-consent-retry")->activate();
  ASSERT_TRUE(waitFor([&] { return find("support-consent-summary") != nullptr; }));
}

TEST_F(SupportConsoleScreenTest, TheDrawerOffersTheConsoleByTheCurrentAccountsRole) {
  // Opens the drawer on each call and reads its routes, so a wait on offered() keeps reopening it.
  // If several scaffolds are visible the last one found is used. An empty list also stands for no
  // visible scaffold or no drawer.
  const auto drawerRoutes = [&] {
    DashboardScaffold* scaffold = nullptr;
    for (auto* s : app->findChildren<DashboardScaffold*>())
      if (s->isVisible()) scaffold = s;
    if (!scaffold) return QStringList();
    scaffold->openDrawer();
    auto* drawer = qobject_cast<DashboardDrawer*>(scaffold->drawer());
    return drawer ? drawer->shownRoutes() : QStringList();
  };
  const auto offered = [&] { return drawerRoutes().contains("/dashboard/support-console"); };
  app = std::make_unique<MyApp>();
  app->resize(900, 1100);
  app->show();
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
  ASSERT_TRUE(waitFor(offered));

  signIn("customer-1", "customer-1");
  ASSERT_TRUE(waitFor([&] { return !offered(); }, Millis(100)));
  // Checked once more after things settle, so that a short gap while the accounts change does not
  // pass for the customer's result.
  settle();
  EXPECT_FALSE(offered()) << "the customer's own answer decides";

  // Back as staff: the first check gets no answer, the next page's drawer asks again.
  backend.enqueue("GET", "/support/me", FakeReply::never());
  signIn("staff-1", "staff-1");
  // The third request is the one that gets no answer: the first was made for staff-1, the second
  // for customer-1, the third for staff-1 again.
  ASSERT_TRUE(waitFor([&] { return backend.requestsTo("/support/me").size() >= 3; }));
  (void)driveUntil(clock, [] { return false; }, 400, Millis(1000));
  EXPECT_FALSE(offered());
  EXPECT_FALSE(SupportConsoleSession::cachedFlag());
  // A new page brings a new drawer. The unanswered reply has been used up by now, so this check
  // gets the fake's normal answer and the entry returns.
  app->navigator()->pushNamed("/dashboard/support-console");
  ASSERT_TRUE(waitFor(offered));
}

TEST_F(SupportConsoleScreenTest, TheSharedViewsOfferTheOneActionThatHelps) {
  const auto noop = [] {};
  // One row per kind of error: the banner it must show, the single button it may offer (null for
  // none), and whether a detail line appears. A 403 is told apart by its code, and a bare 403
  // offers nothing. The row made by text() carries no failure, so it has no detail.
  struct Case {
    SupportShownError error;
    const char* banner;
    const char* action;
    bool detail;
  } cases[] = {
      {SupportShownError::of(SupportConsoleFailure("x", 403, QString("step_up_required"))), "support-failure-step-up",
       "support-failure-confirm", true},
      {SupportShownError::of(SupportConsoleFailure("x", 403, QString("support_grant_required"))), "support-failure-grant",
       "support-failure-request", true},
      {SupportShownError::of(SupportConsoleFailure("Forbidden", 403)), "support-failure-forbidden", nullptr, true},
      {SupportShownError::of(SupportConsoleFailure("Request failed", 500)), "support-failure-offline",
       "support-failure-retry", true},
      {SupportShownError::text(), "support-failure-offline", "support-failure-retry", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    // All three callbacks are supplied, so the error alone decides which button appears.
    SupportFailureView view(c.error, SupportFailureActions{noop, noop, noop});
    EXPECT_TRUE(view.findChild<QWidget*>(c.banner));
    const auto buttons = view.findChildren<HalvixButton*>();
    ASSERT_EQ(buttons.size(), c.action ? 1 : 0);
    if (c.action) {
      EXPECT_EQ(buttons.first()->objectName(), c.action);
    }
    auto* detail = view.findChild<QLabel*>("support-failure-detail");
    EXPECT_EQ(detail != nullptr, c.detail);
    if (detail) {
      EXPECT_EQ(detail->text(), c.error.failure->toString());
    }
  }
  SupportFailureView bare(SupportShownError::of(SupportConsoleFailure("Network error", 0)));
  EXPECT_TRUE(bare.findChildren<HalvixButton*>().isEmpty()) << "no callback, no action";
  SupportTierBanner unknown(SupportTier::t2, {SupportConsentState::unknown, std::nullopt});
  EXPECT_TRUE(unknown.findChildren<HalvixButton*>().isEmpty());

  // Minutes are rounded down but never below 1: 299 seconds show 4, while 30 and 0 both show 1.
  // The tone changes at five minutes: 300 seconds are still neutral, 299 already a warning.
  struct Left {
    int seconds;
    const char* text;
    const char* tone;
  } lefts[] = {{4 * 60 + 59, "4 minutes left", "warning"}, {30, "1 minute left", "warning"},
               {5 * 60, "5 minutes left", "neutral"}, {0, "1 minute left", "warning"}};
  for (const Left& l : lefts) {
    SCOPED_TRACE(l.seconds);
    SupportGrant g;
    g.id = "g";
    g.targetUserId = "cust";
    g.sessionExpiresUtc = clock.nowUtc().addSecs(l.seconds);
    SupportConsentSummary summary(g);
    auto* chip = summary.findChild<HalvixChip*>("support-consent-minutes");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleState().name, l.text);
    EXPECT_EQ(chip->property("tone").toString(), l.tone);
    // The summary was built without a revoke callback, so it offers no revoke chip.
    EXPECT_FALSE(summary.findChild<HalvixChip*>("support-consent-revoke"));
  }
}

// Pictures of the shared views, the failure views, both sheets in their
// second stage and the not-staff page, light, dark and Arabic.
TEST_F(SupportConsoleScreenTest, Shots) {
  LookShots shots(clock);
  // The layout hands the children over to the page, so whoever takes the page owns them all. The
  // stretch at the end keeps the views at the top at their own height.
  const auto column = [](std::initializer_list<QWidget*> children) {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    for (QWidget* c : children) l->addWidget(c);
    l->addStretch(1);
    return page;
  };
  const auto noop = [] {};
  // The page is built inside the callback, so the grant's expiry is counted from the clock at that
  // moment and the chip reads "4 minutes left" in its warning tone. The four banners cover no
  // consent, active, unknown and not required.
  shots.take("support_console", "tier_banners", [&] {
    SupportGrant g;
    g.id = "g";
    g.targetUserId = "cust-1";
    g.sessionExpiresUtc = clock.nowUtc().addSecs(4 * 60);
    g.noConsent = true;
    return column({new SupportTierBanner(SupportTier::t2, {SupportConsentState::none, std::nullopt}, {noop, noop, noop}),
                   new SupportTierBanner(SupportTier::t2, {SupportConsentState::active, g}, {noop, noop, noop}),
                   new SupportTierBanner(SupportTier::t3, {SupportConsentState::unknown, std::nullopt}, {noop, noop, noop}),
                   new SupportTierBanner(SupportTier::internal, SupportConsent::notRequired())});
  }, QSize(640, 1500), {.parts = {"support-tier-label", "support-consent-request", "support-consent-minutes", "support-consent-revoke",
                                  "support-consent-retry", "support-consent-not-required"}});
  shots.take("support_console", "failure_views", [&] {
    const SupportConsoleFailure stepUp("step_up_required", 403, QString("step_up_required"));
    const SupportConsoleFailure grant("no", 403, QString("support_grant_required"));
    const SupportConsoleFailure forbidden("Forbidden", 403);
    const SupportConsoleFailure offline("Network error", 0);
    const SupportFailureActions all{noop, noop, noop};
    return column({new SupportFailureView(SupportShownError::of(stepUp), all),
                   new SupportFailureView(SupportShownError::of(grant), all),
                   new SupportFailureView(SupportShownError::of(forbidden), all),
                   new SupportFailureView(SupportShownError::of(offline), all)});
    // Staff read each failure's text form as it is.
  }, QSize(640, 1100), {.parts = {"support-failure-step-up", "support-failure-confirm", "support-failure-grant",
                                  "support-failure-request", "support-failure-offline", "support-failure-retry"},
                        .ownTexts = {"SupportConsoleFailure(403/step_up_required): step_up_required"}});
  // The sheets are made in English and keep it through the looks.
  runTask(LocaleController::instance().setLocale(std::nullopt));

  // Both sheets are shown over this one host. The unique_ptr deletes it even when a failed ASSERT
  // leaves the test early.
  auto* host = new QWidget;
  std::unique_ptr<QWidget> owner(host);
  host->resize(640, 900);
  host->show();
  auto* session = new SupportConsoleSession(HttpSupportConsoleGateway::shared(), host);
  ASSERT_TRUE(finish(session->load()));
  auto request = SupportAccessRequestSheet::show(host, session);
  settle();
  find<HalvixTextField>("support-request-target")->setText("cust-7");
  find<HalvixButton>("support-request-send")->activate();
  // The code field appearing marks the second stage, after the request has been sent; the picture
  // is taken only then.
  ASSERT_TRUE(waitFor([&] { return find("support-request-code") != nullptr; }));
  shots.takeOf("support_console", "request_sheet_sent", host,
               {.parts = {"halvix-overlay-title", "support-request-body", "support-request-sent", "support-request-code",
                          "support-request-cancel", "support-request-verify"},
                .madeInEnglish = true});
  // The first sheet is closed and settled before the second opens, since both are drawn over the
  // same host and share the overlay title's name.
  find<HalvixButton>("support-request-cancel")->activate();
  settle();
  signIn("lead-1", "lead-1");
  // The first session was loaded as staff-1, so the new account gets a session of its own, loaded
  // before its sheet opens.
  auto* lead = new SupportConsoleSession(HttpSupportConsoleGateway::shared(), host);
  ASSERT_TRUE(finish(lead->load()));
  auto stepUp = SupportStepUpSheet::show(host, lead);
  settle();
  find<HalvixButton>("support-stepup-send")->activate();
  ASSERT_TRUE(waitFor([&] { return find("support-stepup-code") != nullptr; }));
  shots.takeOf("support_console", "stepup_sheet_sent", host,
               {.parts = {"halvix-overlay-title", "support-stepup-body", "support-stepup-sent", "support-stepup-code",
                          "support-stepup-window", "support-stepup-cancel", "support-stepup-confirm"},
                .madeInEnglish = true});
  find<HalvixButton>("support-stepup-cancel")->activate();
  settle();
  // The host goes before the app opens, because find() looks through every widget in the process
  // and not only the app's.
  owner.reset();

  signIn("customer-1", "customer-1");
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(waitFor([&] { return screen()->shownState() == "notStaff"; }));
  shots.takeOf("support_console", "not_staff", app.get(),
               {.parts = {"app-bar-title", "support-console-not-staff"}, .madeInEnglish = true});
}

}  // namespace
