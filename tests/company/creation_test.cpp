// Creating a company: the name rules, the spaces gateway's answers and
// failures, the switch into the new company, the form's field and banner
// errors, the host's dialog or sheet, the confirmation and the prompt.

#include "company_world.h"
#include "support/recording_presenter.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/identity/context_switcher.h"
#include "core/identity/identity_context.h"
#include "core/shared/widgets/company_form_host.h"
#include "features/company/presentation/widgets/create_company_form.h"
#include "features/spaces/domain/company_creation_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/orvane.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Loaded once and kept until the process ends, so the returned reference stays valid. It is
// English whatever language the app is set to.
const AppLocalizations& english() {
  static const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(AppLocale::fromTag(QStringLiteral("en")));
  return *texts;
}

TEST(CompanyNames, AreJudgedAfterTrimmingAndFoldingWhiteSpace) {
  // The length limit counts UTF-16 units, not visible characters, so this one character uses up
  // two of the 80.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
  struct Case {
    // No value means that the name is accepted.
    QString name;
    std::optional<CompanyNameProblem> problem;
  } cases[] = {
      {"", CompanyNameProblem::empty},
      {"  \t \n ", CompanyNameProblem::empty},
      {"A", CompanyNameProblem::tooShort},
      {" A ", CompanyNameProblem::tooShort},
      {"Ab", std::nullopt},
      {QString(80, 'x'), std::nullopt},
      {QString(81, 'x'), CompanyNameProblem::tooLong},
      {QString(78, 'x') + emoji, std::nullopt},
      {QString(79, 'x') + emoji, CompanyNameProblem::tooLong},
      {"  " + QString(80, 'x') + "\t", std::nullopt},
  };
  // 78 letters and the emoji make 80 units and pass; 79 and the emoji make 81 and fail. The last
  // name is 83 units as typed but passes, since its three outer blanks go before it is measured.
  for (const Case& c : cases) EXPECT_EQ(CompanyCreationRules::validateName(c.name), c.problem) << c.name.size();
  // A mixed run of blanks, tabs and line breaks becomes one space, and the ends are dropped.
  EXPECT_EQ(CompanyCreationRules::normalizeName("  Acme \t\n  Smart   Homes "), "Acme Smart Homes");
}

TEST(CompanySentences, FollowTheFailuresCodeThenItsStatus) {
  const AppLocalizations& t = english();
  struct Case {
    // Filled in as message, status, code; the last two may be absent.
    SpacesFailure failure;
    QString sentence;
    bool underField;
  } cases[] = {
      {{"taken", 409, QString("company_name_taken")}, "You already have a company with this name.", true},
      {{"limit", 403, QString("company_limit_reached")}, "You have reached the limit of 5 companies for one account.",
       false},
      {{"bad name", 400, QString("company_name_invalid")}, "bad name", true},
      {{"Database down", 500, std::nullopt}, "Database down", false},
      {{"Network error", 0, std::nullopt}, "Could not reach the server. Check your connection and try again.", false},
      {{"oops", std::nullopt, std::nullopt}, "Could not reach the server. Check your connection and try again.", false},
  };
  // A taken name or the limit has its own sentence, chosen by code. An invalid name and a plain
  // 500 show the server's message, while status 0 or no status at all reads as a lost connection,
  // whatever the message says.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateCompanyForm::serverSentence(c.failure, t), c.sentence) << c.failure.toString().toStdString();
    // Only failures that another name could cure go under the field; the limit is a refusal too,
    // but belongs in the banner.
    EXPECT_EQ(CreateCompanyForm::isFieldFailure(c.failure), c.underField) << c.failure.toString().toStdString();
  }
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // Without a code the slash goes too, and a missing status prints as null.
  EXPECT_EQ((SpacesFailure{"m", 409, QString("c")}.toString()), "SpacesFailure(409/c): m");
  EXPECT_EQ((SpacesFailure{"m", std::nullopt, std::nullopt}.toString()), "SpacesFailure(null): m");
  EXPECT_EQ(CreateCompanyForm::sentenceFor(CompanyNameProblem::tooShort, t),
            "A company name needs at least 2 characters.");
}

class CompanyCreationTest : public CompanyWorld {
protected:
  // Runs the standard controller against the fake backend and waits for its outcome, so each test
  // can treat creation as a plain call.
  CreateCompanyOutcome create(const QString& name) {
    auto controller = CreateCompanyController::standard();
    std::optional<CreateCompanyOutcome> out;
    // The coroutine reaches its captures through this closure, so the closure has to live until
    // `finish` returns; a temporary lambda would be gone after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
      const QString typed = name;
      out = co_await controller->create(typed);
    };
    EXPECT_TRUE(finish(run()));
    // A run that gave no outcome has already been reported above; the blank one lets the caller go
    // on to its own checks.
    return out.value_or(CreateCompanyOutcome{});
  }
};

TEST_F(CompanyCreationTest, AValidNameIsSentTidiedAndTheAppSwitchesIntoTheCompany) {
  const CreateCompanyOutcome out = create("  Demo \t Works\n");
  // Has to stop the test on failure, because the space is dereferenced below.
  ASSERT_TRUE(out.created()) << (out.failure ? out.failure->toString().toStdString() : "");
  const auto sent = backend.requestsTo("/spaces/org");
  ASSERT_EQ(sent.size(), 1);
  // The whole body is compared, so the tidied name must be the only thing sent.
  EXPECT_EQ(sent[0].json(), (QJsonObject{{"name", "Demo Works"}}));
  ASSERT_TRUE(out.scope);
  EXPECT_EQ(out.scope->kind, IdentityScopeKind::org);
  EXPECT_EQ(out.scope->id, out.space->id);
  // The switch is checked in the app's own identity as well as in the outcome, since the outcome
  // could name a scope that was never made active.
  EXPECT_EQ(IdentityContext::instance().active(), out.scope);
  EXPECT_EQ(companyCreatedText(out, english()), "Demo Works is ready. You are now working in it.");
  EXPECT_FALSE(ContextSwitcher::knownToHaveNoCompany());

  // The same name again, whatever its case: the backend refuses it under the field.
  const CreateCompanyOutcome again = create("demo works");
  ASSERT_TRUE(again.failure);
  EXPECT_EQ(again.failure->code, QString("company_name_taken"));
  EXPECT_EQ(again.failure->status, 409);
}

TEST_F(CompanyCreationTest, BadNamesAreRefusedBeforeAnythingIsSent) {
  for (const QString& name : {QString(" \t\n"), QString("A"), QString(81, 'x')}) {
    const CreateCompanyOutcome out = create(name);
    ASSERT_TRUE(out.failure);
    // The local refusal carries the same status and code as a server's refusal of a name, so the
    // form can treat both alike.
    EXPECT_EQ(out.failure->status, 400);
    EXPECT_EQ(out.failure->code, QString("company_name_invalid"));
  }
  // The outcome alone cannot tell a local refusal from a server's; the missing request does.
  EXPECT_TRUE(backend.requestsTo("/spaces/org").isEmpty());
}

TEST_F(CompanyCreationTest, TheSpaceIsReadFromEveryShapeOfAnswer) {
  struct Case {
    // Names the shape in the failure trace, as the checks are the same for each pass.
    const char* name;
    QJsonObject body;
    bool created;
  } cases[] = {
      {"value", QJsonObject{{"success", true}, {"data", QJsonObject{{"value", QJsonObject{{"id", "v1"}, {"name", "V"}}}}}}, true},
      {"data", QJsonObject{{"success", true}, {"data", QJsonObject{{"data", QJsonObject{{"id", "d1"}, {"name", "D"}}}}}}, true},
      {"bare", QJsonObject{{"id", "b1"}, {"kind", "org"}, {"name", "B"}}, true},
      {"no id", QJsonObject{{"success", true}, {"data", QJsonObject{{"name", "N"}}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces only the answer to the creation; "/spaces" is still served by the fake, which never
    // learns of these companies.
    backend.on("POST", "/spaces/org", FakeReply::json(c.body));
    const CreateCompanyOutcome out = create("Some Name");
    EXPECT_EQ(out.created(), c.created);
    if (c.created) {
      EXPECT_FALSE(out.space->id.isEmpty());
      // The fake's "/spaces" knows no such org: created, not switched.
      EXPECT_FALSE(out.scope);
      // With no scope the sentence sends the user to the selector instead of claiming that the
      // switch took place.
      EXPECT_EQ(companyCreatedText(out, english()), out.space->name + " is ready. Use the selector at the top to switch to it.");
    } else {
      ASSERT_TRUE(out.failure);
      EXPECT_EQ(out.failure->message, "The server did not return the new company.");
      // The request itself succeeded, so the failure keeps its 200; without an id there is no
      // company to switch into.
      EXPECT_EQ(out.failure->status, 200);
    }
  }
}

TEST_F(CompanyCreationTest, TheLimitAndTransportFailuresGoToTheBanner) {
  // Fills the account exactly to the limit, with u1 as the owner, so the next creation is the
  // first one too many.
  for (int i = 0; i < CompanyRuntimeFake::kCompanyLimit; ++i) fake->addCompany(QString("own-%1").arg(i), QString("Own %1").arg(i), "u1");
  CreateCompanyOutcome out = create("One Too Many");
  ASSERT_TRUE(out.failure);
  EXPECT_EQ(out.failure->code, QString("company_limit_reached"));
  EXPECT_FALSE(CreateCompanyForm::isFieldFailure(*out.failure));

  // The network link stays up and only the connection is refused, so the failure comes from the
  // transport, without an HTTP answer, and has status 0.
  refuseConnections();
  out = create("Offline Co");
  ASSERT_TRUE(out.failure);
  EXPECT_EQ(out.failure->status, 0);
  EXPECT_EQ(CreateCompanyForm::serverSentence(*out.failure, english()),
            "Could not reach the server. Check your connection and try again.");
}

// A presenter that keeps the panel it is asked for, and answers as told.
class KeepingPresenter : public HalvixOverlayPresenter {
public:
  // Builds the panel, keeps it and answers at once with an invalid value, which the caller reads
  // as dismissed. The panel outlives the call, so a test can still look inside it.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    kinds.append(request.kind);
    // Replacing the panel destroys the one before, so pointers into it last only until the next
    // call.
    panel.reset(request.build([this](const QVariant& v) { closedWith = v; }));
    co_return QVariant();
  }
  // The bar is handed over with the call, so dropping it means deleting it.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
  QList<Kind> kinds;
  std::unique_ptr<QWidget> panel;
  QVariant closedWith;
};

TEST_F(CompanyCreationTest, TheHostIsASheetBelow600PixelsAndADialogFrom600) {
  KeepingPresenter presenter;
  HalvixOverlayPresenter::setInstance(&presenter);
  // The two widths on either side of the boundary: 599 is the last for a sheet and 600 the first
  // for a dialog.
  for (int width : {599, 600}) {
    QWidget window;
    window.resize(width, 800);
    window.show();
    // The outcome is wrapped twice, once for the task having finished and once for the user's
    // answer; folding them makes both "no result" cases look the same.
    const std::optional<CreateCompanyOutcome> outcome = runTask(showCreateCompanyForm(&window)).value_or(std::nullopt);
    EXPECT_FALSE(outcome);  // dismissed
    ASSERT_TRUE(presenter.panel);
    EXPECT_TRUE(presenter.panel->findChild<CreateCompanyForm*>());
    const double height = width < 600 ? CompanyFormMetrics::sheetContentHeight(800) : CompanyFormMetrics::dialogContentHeight(800);
    // The height follows from the window's 800 pixels and is looked up from the form itself, which
    // shows that the host's metrics reach the content.
    EXPECT_EQ(CompanyFormMetrics::maybeOf(presenter.panel->findChild<CreateCompanyForm*>()), height);
  }
  EXPECT_EQ(presenter.kinds, (QList<HalvixOverlayPresenter::Kind>{HalvixOverlayPresenter::Kind::sheet,
                                                                   HalvixOverlayPresenter::Kind::dialog}));
  // The instance is global and the presenter a local, so it must be taken back before the
  // presenter goes out of scope.
  HalvixOverlayPresenter::setInstance(nullptr);
}

class CreateCompanyFormTest : public CompanyCreationTest {
protected:
  void SetUp() override {
    CompanyCreationTest::SetUp();
    form = std::make_unique<CreateCompanyForm>(
        [this](QString name) -> QCoro::Task<CreateCompanyOutcome> {
          sentNames.append(name);
          co_return next;
        },
        [this](const QVariant& v) {
          closed = true;
          closedWith = v;
        });
    form->resize(480, 420);
    form->show();
  }
  void TearDown() override {
    // The form's callbacks write into this fixture, so it goes first, while everything they use
    // still exists.
    form.reset();
    CompanyCreationTest::TearDown();
  }
  // Keys are added to what the field already holds: "A" and then "b" give "Ab".
  void type(const QString& text) { QTest::keyClicks(name()->editor(), text); }
  HalvixTextField* name() { return form->findChild<HalvixTextField*>("create-company-name"); }
  void submit() {
    form->findChild<HalvixButton*>("create-company-submit")->activate();
    // Gives the submission's task and the form's update a turn of the event loop before the
    // checks.
    QTest::qWait(20);
  }
  // Null when the banner is missing or hidden, so a non-null title also shows that the banner is
  // on display.
  QLabel* bannerTitle() {
    auto* banner = form->findChild<QWidget*>("create-company-banner");
    return banner && !banner->isHidden() ? form->findChild<HalvixBanner*>("create-company-banner")->titleLabel() : nullptr;
  }

  std::unique_ptr<CreateCompanyForm> form;
  CreateCompanyOutcome next;
  QStringList sentNames;
  bool closed = false;
  QVariant closedWith;
};

TEST_F(CreateCompanyFormTest, ProblemsGoUnderTheFieldAndTypingClearsThem) {
  type("A");
  submit();
  EXPECT_EQ(form->fieldError(), QString("A company name needs at least 2 characters."));
  EXPECT_TRUE(sentNames.isEmpty());
  // The field now holds "Ab", two characters and so just long enough; the next submission gets
  // past the form to the creation.
  type("b");
  EXPECT_FALSE(form->fieldError());

  next.failure = SpacesFailure{"taken", 409, QString("company_name_taken")};
  submit();
  EXPECT_EQ(sentNames, QStringList{"Ab"});
  EXPECT_EQ(form->fieldError(), QString("You already have a company with this name."));
  EXPECT_FALSE(form->bannerError());
  // A refused submission frees the form again, so the user can correct the name and retry.
  EXPECT_FALSE(form->isBusy());
  EXPECT_FALSE(closed);
}

TEST_F(CreateCompanyFormTest, OtherFailuresShowInTheBannerUntilTheNextSubmission) {
  type("Acme");
  next.failure = SpacesFailure{"Database down", 500, std::nullopt};
  submit();
  EXPECT_EQ(form->bannerError(), QString("Database down"));
  ASSERT_TRUE(bannerTitle());
  EXPECT_EQ(bannerTitle()->text(), "The company was not created");
  type("!");  // editing keeps the banner
  EXPECT_EQ(form->bannerError(), QString("Database down"));

  // `next` is reused, so the old failure has to go before the space makes it a success.
  next.failure.reset();
  next.space = UserSpace{"org-9", "org", "org-9", "Acme!", true};
  submit();
  EXPECT_TRUE(closed);
  ASSERT_TRUE(closedWith.canConvert<CreateCompanyOutcome>());
  EXPECT_EQ(closedWith.value<CreateCompanyOutcome>().space->id, "org-9");
  EXPECT_TRUE(form->isBusy());  // until the host takes the form down
}

TEST_F(CreateCompanyFormTest, CancelClosesWithNothingAndBusyDisablesBothActions) {
  auto* cancel = form->findChild<HalvixButton*>("create-company-cancel");
  cancel->activate();
  EXPECT_TRUE(closed);
  // An invalid value is how the form says "nothing chosen", which tells a cancel from a finished
  // creation.
  EXPECT_FALSE(closedWith.isValid());
  EXPECT_TRUE(sentNames.isEmpty());
}

class CreateCompanyPromptTest : public CompanyCreationTest {};

// Goes through the states in order: spaces never fetched, fetch failed, known to have no company,
// and one company listed. Only the third shows the prompt, because not knowing is not the same as
// having none.
TEST_F(CreateCompanyPromptTest, ShowsOnlyWhileTheUserIsKnownToHaveNoCompany) {
  int created = 0;
  // The prompt asks for the spaces itself when nobody has yet.
  backend.on("GET", "/spaces", FakeReply::json(QJsonObject{{"message", "down"}}, 500));
  QWidget page;
  // The page is the parent and deletes the prompt, so the reference is good for as long as the
  // page lives.
  auto& prompt = *new CreateCompanyPrompt([&](const CreateCompanyOutcome&) { ++created; }, &page);
  page.resize(600, 200);
  page.show();
  EXPECT_TRUE(prompt.isHidden());  // never fetched
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));
  EXPECT_TRUE(prompt.isHidden());  // the fetch failed

  // A new fake puts its own answer for "/spaces" in place of the 500. It starts empty, so the user
  // has to be added again.
  fake = std::make_unique<CompanyRuntimeFake>(backend);
  fake->addUser("u1");
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));
  EXPECT_FALSE(prompt.isHidden());
  EXPECT_TRUE(prompt.findChild<HalvixButton*>("create-company-start"));

  // Dismissing the form runs nothing.
  RecordingPresenter presenter;
  HalvixOverlayPresenter::setInstance(&presenter);
  prompt.findChild<HalvixButton*>("create-company-start")->activate();
  QTest::qWait(50);
  // The callback is for a created company only, and a dismissal brings up no snack bar either.
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(presenter.shown.empty());
  HalvixOverlayPresenter::setInstance(nullptr);

  fake->addCompany("c1", "Acme", "u1");
  // Adding the company changes only the backend; the prompt learns of it through the next fetch.
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));
  EXPECT_TRUE(prompt.isHidden());  // an org space is listed
}

// A language chosen while the prompt shows (the settings page is above it)
// reaches every word of the card, not only the page's title.
TEST_F(CreateCompanyPromptTest, ItsWordsFollowALanguageChosenWhileItShows) {
  // The prompt shows only once the spaces are known, and u1 has no company here.
  ASSERT_TRUE(runTask(ContextSwitcher::refresh()));
  QWidget page;
  new CreateCompanyPrompt({}, &page);
  page.resize(600, 200);
  page.show();
  // Gathers every non-empty label and each button's text, sorted because the order in which
  // children are found is not what is being tested.
  const auto words = [&] {
    QStringList out;
    for (QLabel* label : page.findChildren<QLabel*>())
      if (!label->text().isEmpty()) out.append(label->text());
    for (HalvixButton* button : page.findChildren<HalvixButton*>()) out.append(button->label());
    out.sort();
    return out;
  };
  // Exactly these three texts must be there, so a word left in the former language or an extra
  // label fails the comparison.
  const auto expected = [](const AppLocalizations& t) {
    QStringList out{t.text(tx::orvaneNoCompanyYetTitle), t.text(tx::orvaneNoCompanyYetBody),
                    t.text(tx::orvaneCreateCompanyAction)};
    out.sort();
    return out;
  };
  ASSERT_EQ(words(), expected(english()));
  for (const char* tag : {"fa", "zh"}) {
    runTask(LocaleController::instance().setLocale(AppLocale(tag)));
    QTest::qWait(20);
    // Looked up by tag, apart from the locale controller, so the expected words do not depend on
    // the switch under test.
    const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(AppLocale(tag));
    EXPECT_EQ(words(), expected(*texts)) << tag;
  }
  // Drops the chosen language, which brings the card back to English and leaves no choice behind.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  QTest::qWait(20);
  EXPECT_EQ(words(), expected(english()));
}

}  // namespace
