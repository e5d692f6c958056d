// The company page: spinner, header, sample-data notice, tabs, the
// overview's figures and plan card, and pictures of its looks.

#include "company_world.h"
#include "support/look_shots.h"
#include "support/recording_presenter.h"

#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_locale.h"
#include "core/identity/context_switcher.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/company_form_host.h"
#include "core/widgets/company/space_message_view.h"
#include "features/company/presentation/screens/company_screen.h"
#include "features/company/presentation/widgets/company_data_source_banner.h"
#include "features/company/presentation/widgets/company_overview_tab.h"
#include "features/company/presentation/widgets/create_company_form.h"
#include "l10n/keys/orvane.h"

#include <QLabel>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include <gtest/gtest.h>

namespace {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The tag is fixed to "en", so the sentences compared below don't depend on the locale in use.
const AppLocalizations& englishTexts() {
  static const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(AppLocale::fromTag(QStringLiteral("en")));
  return *texts;
}

// A missing label gives an empty string, so a comparison with real text fails instead of
// dereferencing null. Visibility plays no part: a hidden label still gives its text, which is why
// the tests pair this with shown().
QString labelText(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

// One plan object is changed step by step, so each check also rests on the fields set before it.
// Moving a block changes what the later ones test.
TEST(CompanyPlanCard, TitlePriceUsageAndCaps) {
  const AppLocalizations& t = englishTexts();
  CompanyPlan plan;
  plan.package.tier = "business";
  // The package's tier names the plan. Once it is cleared, the title falls back to the bare word
  // "Plan", and then to the plan's own tier as soon as that is set.
  EXPECT_EQ(CompanyOverviewTab::planTitle(plan, t), "Business");
  plan.package.tier.clear();
  EXPECT_EQ(CompanyOverviewTab::planTitle(plan, t), "Plan");
  plan.tier = "enterprise";
  EXPECT_EQ(CompanyOverviewTab::planTitle(plan, t), "Enterprise");

  // Zero and negative prices both read "Custom". Other amounts keep only the decimals they need:
  // 99 has none, and 12.5 is not padded to 12.50.
  struct Price {
    double price;
    QString text;
  } prices[] = {{0, "Custom"}, {-1, "Custom"}, {99, "£99/mo"}, {12.5, "£12.5/mo"}, {99.5, "£99.5/mo"}};
  for (const Price& p : prices) {
    plan.package.priceMonthlyGBP = p.price;
    EXPECT_EQ(CompanyOverviewTab::priceText(plan, t), p.text) << p.price;
  }
  plan.usage = CompanyUsage{4200, 10000};
  EXPECT_EQ(CompanyOverviewTab::usageText(plan, t), "Usage · 4200 of 10000");
  // Without a limit the text drops the count as well: the 4200 used does not appear.
  plan.usage = CompanyUsage{4200, std::nullopt};
  EXPECT_EQ(CompanyOverviewTab::usageText(plan, t), "Usage (unlimited)");
  // Neither cap has been set at this point, so both read as unlimited. This check has to come
  // before the two assignments below.
  EXPECT_EQ(CompanyOverviewTab::capsText(plan, t), "Up to unlimited members · unlimited servers.");
  plan.package.maxMembers = 25;
  plan.package.maxServers = 5;
  EXPECT_EQ(CompanyOverviewTab::capsText(plan, t), "Up to 25 members · 5 servers.");
  // An empty name has no first letter to raise and must come back empty.
  EXPECT_EQ(CompanyScreen::titleCase(""), "");
  EXPECT_EQ(CompanyScreen::titleCase("company"), "Company");
}

class CompanyScreenTest : public CompanyWorld {
protected:
  // The condition is never true, so the clock is driven for the whole 150 and driveUntil reports
  // failure, which is why its result is dropped. Use it to let the widgets catch up, not to wait
  // for a particular event.
  void settle() { (void)driveUntil(clock, [] { return false; }, 150); }
  // The caller owns the screen, and it is destroyed with the returned pointer. Tests set up their
  // replies before calling this, so that the page's first load meets them.
  std::unique_ptr<CompanyScreen> open() {
    auto screen = std::make_unique<CompanyScreen>();
    screen->resize(1280, 720);
    screen->show();
    return screen;
  }
  // Watches the controller's flag, not the widgets, so most tests call settle() afterwards before
  // looking at the page. It returns false when the time limit is reached, hence the ASSERT_TRUE
  // around its calls.
  bool loaded(CompanyScreen& s) {
    return driveUntil(clock, [&] { return !s.controller()->loading(); });
  }
  // A null widget counts as not shown, so a negative check passes both for a part that is hidden
  // and for one that was never built. Visibility is asked relative to the window, so a hidden
  // parent in between also counts.
  static bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }
};

TEST_F(CompanyScreenTest, OnlyTheSpinnerShowsWhileLoading) {
  fake->addCompany("c1", "Acme", "u1");
  // This read gets no answer at all, so the page is still loading when settle() ends. Loading can
  // then stop only because the clock moves on.
  backend.on("GET", "/api/agent/api/me", FakeReply::never());
  auto screen = open();
  settle();
  EXPECT_TRUE(shown(screen->findChild<QWidget*>("company-loading")));
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("company-header")));
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("company-tabs")));
  // Steps of 500 ms bring the clock to the end of the wait in fewer rounds than the default step.
  // The header must then show although the read never answered.
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->controller()->loading(); }, kDriveLimitMs, Millis(500)));
  settle();
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("company-loading")));
  EXPECT_TRUE(shown(screen->findChild<QWidget*>("company-header")));
}

// With no company, the page offers to create one and shows no sample
// company that would read as the user's own; a real company shows no notice.
TEST_F(CompanyScreenTest, NoCompanyShowsTheOfferAloneAndARealCompanyNoNotice) {
  {
    auto screen = open();  // no company service for this user
    ASSERT_TRUE(loaded(*screen));
    // On a busy machine the page's parts can come a few frames apart.
    ASSERT_TRUE(driveUntil(clock, [&] { return shown(screen->findChild<QWidget*>("create-company-prompt-title")); }));
    settle();
    for (const char* part : {"company-header", "company-preview-banner", "company-tabs", "company-tab-view"})
      EXPECT_FALSE(shown(screen->findChild<QWidget*>(part))) << part;
    // The sample company's name may still sit in hidden labels, so only labels a user would see
    // are checked.
    for (QLabel* label : screen->findChildren<QLabel*>()) {
      if (!shown(label)) continue;
      EXPECT_FALSE(label->text().contains("Acme Smart Homes")) << "no sample company under the offer";
    }
  }
  // The first screen is gone with the block above, so just one page is alive when the company is
  // added and the second page loads.
  fake->addCompany("c1", "Acme", "u1");
  auto screen = open();
  ASSERT_TRUE(loaded(*screen));
  settle();
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("company-preview-banner")));
  EXPECT_EQ(labelText(screen.get(), "company-header-title"), "Acme");
  // No plan is passed to addCompany: the team plan is what the fake gives a new company.
  EXPECT_EQ(labelText(screen.get(), "company-header-subtitle"), "Company · Team plan");
}

// The user's spaces may answer after the company's own reads: once they say
// the user has no company, the sample company gives way to the offer.
TEST_F(CompanyScreenTest, SpacesThatAnswerLastStillLeaveTheOfferAlone) {
  // The reply handler and its coroutine hold copies of this completer. Completing the test's own
  // copy further down is what releases the held answer.
  Completer<FakeReply> spaces;
  backend.on("GET", "/spaces", [spaces](const RecordedRequest&) {
    return FakeReply::deferred([spaces]() -> QCoro::Task<FakeReply> {
      FakeReply reply = co_await spaces.future();
      co_return reply;
    });
  });
  auto screen = open();
  // Loading must end while the spaces request is still open: the page doesn't wait for that list.
  ASSERT_TRUE(loaded(*screen));
  settle();
  // Gives the height of a part within the screen, or -1 when no visible widget has that name.
  // Several widgets may share a name, and the last visible one counts. Mapping to the screen makes
  // parts with different parents comparable.
  const auto top = [&](const char* name) {
    QWidget* w = nullptr;
    for (QWidget* each : screen->findChildren<QWidget*>(QString::fromLatin1(name)))
      if (shown(each)) w = each;
    return w ? w->mapTo(screen.get(), QPoint()).y() : -1;
  };
  // Needed before the comparison below: a missing header would give -1 and pass as being above the
  // banner. A missing banner fails there by itself, since -1 is not greater than a header at 0 or
  // more.
  ASSERT_GE(top("company-header"), 0);
  EXPECT_LT(top("company-header"), top("company-preview-banner")) << "nothing known yet: the notice under the name";
  // The only space in the answer is a personal one, which is how the page learns that the user has
  // no company.
  spaces.complete(FakeReply::json(QJsonObject{
      {"success", true},
      {"data", QJsonArray{QJsonObject{{"id", "p-u1"}, {"kind", "personal"}, {"name", "Personal"}}}}}));
  ASSERT_TRUE(driveUntil(clock, [&] { return top("create-company-prompt-title") >= 0; }));
  settle();
  EXPECT_EQ(top("company-header"), -1);
  EXPECT_EQ(top("company-preview-banner"), -1);
}

TEST_F(CompanyScreenTest, APersonalViewHidesVoipAndItsTabShowsTheOverview) {
  backend.on("GET", "/api/agent/api/me",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"tenant", QJsonObject{{"type", "personal"}}}}}}));
  auto screen = open();
  ASSERT_TRUE(loaded(*screen));
  EXPECT_FALSE(screen->showVoip());
  auto* tabs = screen->findChild<HalvixSegmented*>("company-tabs");
  ASSERT_TRUE(tabs);
  // The segment stays in the control with almost no width instead of being removed, so the other
  // tabs keep their indexes.
  EXPECT_LT(tabs->segmentRect(3).width(), 1);
  // Choosing the hidden tab by index must not leave an empty page: the overview, tab 0, is shown
  // in its place.
  screen->selectTab(3);
  settle();
  EXPECT_TRUE(shown(screen->findChild<QWidget*>("company-tab-0")));
  EXPECT_TRUE(screen->findChild<CompanyOverviewTab*>());
  // The overview's rows choose the other tabs, built or not.
  screen->selectTab(0);
  settle();
  // Activates the row through its accessibility action, so no mouse position is needed. The row
  // must select tab 2 and have its page built if it wasn't yet.
  screen->findChild<HalvixSettingsRow*>("company-manage-servers")->accessibleActivate();
  settle();
  EXPECT_EQ(screen->selectedTab(), 2);
  EXPECT_TRUE(shown(screen->findChild<QWidget*>("company-tab-2")));
}

TEST_F(CompanyScreenTest, TheFiguresCountEveryMemberAndServer) {
  fake->addCompany("c1", "Acme", "u1");
  fake->addMember("c1", "new@example.com", {"viewer"}, "invited");
  fake->addMember("c1", "gone@example.com", {"viewer"}, "removed");
  auto screen = open();
  ASSERT_TRUE(loaded(*screen));
  settle();
  // Each card names its figure label "company-stat-value", so the card is found first and the
  // label inside it. A missing card or label gives an empty string and fails the comparison.
  auto value = [&](const char* card) {
    auto* c = screen->findChild<QWidget*>(card);
    auto* v = c ? c->findChild<QLabel*>("company-stat-value") : nullptr;
    return v ? v->text() : QString();
  };
  EXPECT_EQ(value("company-stat-members"), "2");
  // The test adds no servers: the two counted here come with the company from the fake, and one of
  // them is active.
  EXPECT_EQ(value("company-stat-servers"), "2");
  EXPECT_EQ(value("company-stat-active-servers"), "1");
  EXPECT_EQ(value("company-stat-fleet-capacity"), "12");
  EXPECT_EQ(labelText(screen.get(), "company-plan-title"), "Team");
  EXPECT_EQ(labelText(screen.get(), "company-plan-caps"), "Up to 10 members · 3 servers.");
}

// Fills in the company form it is handed and submits it, as a person would;
// snack bars are recorded.
class FormFillingPresenter : public RecordingPresenter {
public:
  // Must be set before the prompt's button is pressed, since present() types it into the form.
  QString name;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    // An invalid QVariant means the form is still open: the loop below polls every 10 ms until the
    // form's callback stores a valid one. The panel is declared after this variable, so it is
    // destroyed first and its callback can't write to a variable that is gone.
    QVariant result;
    std::unique_ptr<QWidget> panel(request.build([&result](const QVariant& v) { result = v; }));
    panel->show();
    QTest::keyClicks(panel->findChild<HalvixTextField*>("create-company-name")->editor(), name);
    panel->findChild<HalvixButton*>("create-company-submit")->activate();
    while (!result.isValid()) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return result;
  }
};

TEST_F(CompanyScreenTest, CreatingFromThePromptSwitchesAndReloadsTheLivePage) {
  FormFillingPresenter presenter;
  presenter.name = "Demo Works";
  // From here on, whatever the page presents goes to this object, which fills in the form instead
  // of waiting for a person.
  HalvixOverlayPresenter::setInstance(&presenter);
  auto screen = open();
  ASSERT_TRUE(loaded(*screen));
  ASSERT_TRUE(driveUntil(clock, [&] { return shown(screen->findChild<QWidget*>("create-company-start")); }));
  EXPECT_EQ(screen->controller()->source(), CompanyDataSource::preview);

  screen->findChild<HalvixButton*>("create-company-start")->activate();
  // Both conditions are needed: the source may turn live while a reload is still running, and
  // loading is also false before the reload has begun.
  ASSERT_TRUE(driveUntil(clock, [&] {
    return screen->controller()->source() == CompanyDataSource::live && !screen->controller()->loading();
  }));
  settle();
  // The whole list is compared, so a second message would fail the test as well.
  EXPECT_EQ(presenter.texts(), QStringList{"Demo Works is ready. You are now working in it."});
  EXPECT_EQ(labelText(screen.get(), "company-header-title"), "Demo Works");
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("create-company-start")));
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("company-preview-banner")));
  // The presenter lives on this test's stack, so the shared pointer to it is cleared before the
  // object goes.
  HalvixOverlayPresenter::setInstance(nullptr);
}

TEST_F(CompanyScreenTest, ACompanyThePageReadOffersNoCompanyToCreateWhateverTheSpacesSaid) {
  // The spaces list no company, the company read finds one.
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));
  ASSERT_TRUE(ContextSwitcher::knownToHaveNoCompany());
  backend.on("GET", "/api/agent/api/me", FakeReply::json(QJsonObject{
      {"success", true},
      {"data", QJsonObject{{"tenant", QJsonObject{{"displayName", "Acme Smart Homes"}}}, {"tier", "enterprise"},
                           {"roles", QJsonArray{"owner"}}}}}));
  auto screen = open();
  ASSERT_TRUE(loaded(*screen));
  settle();
  // When the two sources disagree, the company read wins: its name is in the header and neither
  // part of the offer shows.
  EXPECT_EQ(labelText(screen.get(), "company-header-title"), "Acme Smart Homes");
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("create-company-prompt-title")));
  EXPECT_FALSE(shown(screen->findChild<QWidget*>("create-company-start")));
}

TEST_F(CompanyScreenTest, Shots) {
  LookShots shots(clock);
  backend.on("GET", "/api/agent/api/me", FakeReply::json(QJsonObject{{"message", "none"}}, 404));
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));  // the user's spaces list no company
  shots.take("company", "overview_preview", [&] {
    auto* s = new CompanyScreen();
    (void)driveUntil(clock, [&] { return !s->controller()->loading(); });
    return s;
  }, QSize(1280, 720),
             {.parts = {"app-bar-title", "create-company-prompt-panel"}});
  // Answers the route that gave 404 for the picture above, so the next screen loads a live
  // company.
  backend.on("GET", "/api/agent/api/me", [this](const RecordedRequest& r) {
    (void)r;
    return FakeReply::json(QJsonObject{{"success", true},
                                       {"data", QJsonObject{{"tenant", QJsonObject{{"displayName", "Demo Works"}}},
                                                            {"tier", "team"}, {"roles", QJsonArray{"owner"}}}}});
  });
  // Added only after the first picture, which needs spaces without a company. The refresh that
  // follows makes the known spaces include it before the second screen is built.
  fake->addCompany("c1", "Demo Works", "u1");
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));
  shots.take("company", "overview_live", [&] {
    auto* s = new CompanyScreen();
    (void)driveUntil(clock, [&] { return !s->controller()->loading(); });
    return s;
  }, QSize(1280, 720),
             {.parts = {"app-bar-title", "company-header", "company-tabs", "company-tab-0"}});

  // Returns a builder for a form that has already been submitted and refused. The submit handler
  // sends no request and answers at once with the given failure, so both kinds of error can be
  // pictured in a dialog and in a sheet.
  auto formWith = [](const std::optional<SpacesFailure>& failure) {
    return [failure]() -> QWidget* {
      auto* form = new CreateCompanyForm(
          [failure](QString) -> QCoro::Task<CreateCompanyOutcome> {
            CreateCompanyOutcome out;
            out.failure = failure;
            co_return out;
          },
          [](const QVariant&) {});
      QTest::keyClicks(form->findChild<HalvixTextField*>("create-company-name")->editor(), "Acme Ltd");
      form->findChild<HalvixButton*>("create-company-submit")->activate();
      // Gives the event loop a moment to bring the outcome into the form before the picture is
      // taken.
      QTest::qWait(20);
      return form;
    };
  };
  // The two failures differ in where they show: one with the code "company_name_taken" is pictured
  // as an error at the field, while one with status 0 and no code is pictured as a banner.
  const SpacesFailure taken{"taken", 409, QString("company_name_taken")};
  const SpacesFailure offline{"Network error", 0, std::nullopt};
  shots.take("company", "form_dialog_field_error", [&] {
    // The form is built first because the title's text is looked up through it.
    QWidget* content = formWith(taken)();
    return buildCompanyFormDialog(AppLocalizations::of(content).text(tx::orvaneCreateCompanyFormTitle), content, QSize(1280, 720));
  }, QSize(560, 420),
             {.parts = {"company-form-title", "create-company-explainer", "create-company-name", "create-company-cancel", "create-company-submit"}});
  shots.take("company", "form_sheet_banner_error", [&] {
    QWidget* content = formWith(offline)();
    return HalvixBottomSheet::buildPanel(content, AppLocalizations::of(content).text(tx::orvaneCreateCompanyFormTitle), true, 720);
  }, QSize(480, 560),
             {.parts = {"halvix-overlay-title", "create-company-name", "create-company-banner-slot", "create-company-submit"}});
  shots.take("company", "form_dialog_banner_error", [&] {
    QWidget* content = formWith(offline)();
    return buildCompanyFormDialog(AppLocalizations::of(content).text(tx::orvaneCreateCompanyFormTitle), content, QSize(1280, 720));
  }, QSize(560, 460),
             {.parts = {"company-form-title", "create-company-name", "create-company-banner-slot", "create-company-submit"}});
  shots.take("company", "form_sheet_field_error", [&] {
    QWidget* content = formWith(taken)();
    return HalvixBottomSheet::buildPanel(content, AppLocalizations::of(content).text(tx::orvaneCreateCompanyFormTitle), true, 720);
  }, QSize(480, 560),
             {.parts = {"halvix-overlay-title", "create-company-explainer", "create-company-name", "create-company-submit"}});
  shots.end();
}

}  // namespace

namespace {

TEST(SpaceMessage, ShowsOnlyWhatItIsGiven) {
  // A detail made only of spaces is trimmed to nothing, and with no actions and no retry handler
  // neither widget is created.
  SpaceMessageView bare(SpaceMessageViewOptions{"Nothing here", "Come back later", "bell", "  ", {}, {}});
  EXPECT_EQ(bare.titleText(), "Nothing here");
  EXPECT_EQ(bare.messageText(), "Come back later");
  EXPECT_TRUE(bare.detailText().isEmpty());
  EXPECT_FALSE(bare.findChild<QWidget*>("space-message-actions"));
  EXPECT_FALSE(bare.findChild<QWidget*>("space-message-retry"));

  int retried = 0;
  // The same view with everything given: the detail loses its outer spaces and one press calls the
  // handler exactly once.
  SpaceMessageView full(SpaceMessageViewOptions{"Failed", "Could not load", "cloud_off", "  code 503 ",
                                                {new QLabel("extra")}, [&] { ++retried; }});
  EXPECT_EQ(full.detailText(), "code 503");
  EXPECT_TRUE(full.findChild<QWidget*>("space-message-actions"));
  full.findChild<HalvixButton*>("space-message-retry")->activate();
  EXPECT_EQ(retried, 1);
}

}  // namespace
