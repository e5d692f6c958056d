// The companies tab against the console's fake backend: the list's query,
// an open that is all or nothing, the plan catalogue's failure, saves that
// read again, overlapping opens, the configuration card's derived changes,
// and a walk through the tab with pictures in each look.

#include "support_console_world.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "features/support_console/presentation/controller/support_staff_controller.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "features/support_console/presentation/controller/support_companies_controller.h"
#include "features/support_console/presentation/screens/support_companies_screen.h"
#include "features/support_console/presentation/widgets/support_company_config_card.h"
#include "features/support_console/presentation/widgets/support_tenant_list.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/my_app.h"
#include "support/look_shots.h"
#include "support/run_task.h"
#include "support/recording_presenter.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

// Status and effectiveness are separate on purpose: a member can be active and still not
// effective, which is the case the roster warns about.
QJsonObject companiesMember(const QString& id, const QString& status, bool effective) {
  return QJsonObject{{"userId", id}, {"name", id.toUpper()}, {"status", status}, {"isEffective", effective}};
}

// Three tenants with different jobs: root-a has billing, members, roles and grants, root-b is a
// bare organisation, and root-p is personal. So the default list has two entries and the list of
// every kind three.
class SupportCompaniesTest : public SupportConsoleWorld {
protected:
  void SetUp() override {
    SupportConsoleWorld::SetUp();
    fake->addStaff("staff-1", "Admin", "Robin Vale", "robin@halvix.test");
    SupportConsoleFake::Tenant a;
    a.id = "root-a";
    a.name = "Acme Freight";
    a.ownerName = "Ada Quill";
    a.spaceCount = 2;
    // The plan in force and the legacy plan differ and the drift flag is set, which is what makes
    // the drift banner appear in the screen test.
    a.commercials = QJsonObject{{"source", "converted"}, {"planKey", "business"}, {"seats", 5}, {"seatsUsed", 4},
                                {"governsEnforcement", true}, {"hasCommercialDrift", true}, {"legacyPlanKey", "starter"}};
    // Both are active but u2 is not effective, so the count of ineffective active members is 1.
    a.members = {companiesMember("u1", "active", true), companiesMember("u2", "active", false)};
    a.roles = {QJsonObject{{"roleId", "r1"}, {"name", "Owner"}, {"isBuiltIn", true}, {"memberCount", 1}}};
    a.totalGrants = 3;
    a.denyGrants = 1;
    fake->addTenant(a);
    SupportConsoleFake::Tenant b;
    b.id = "root-b";
    b.name = "Birch Dental";
    fake->addTenant(b);
    SupportConsoleFake::Tenant p;
    p.id = "root-p";
    p.kind = "personal";
    p.name = "Rowan Ellis";
    fake->addTenant(p);
    // The two lists overlap in "business", so a merged catalogue has to drop the duplicate.
    fake->planTiers = {"starter", "business"};
    fake->subscriptionPlanKeys = {"business", "enterprise"};
  }
  QList<RecordedRequest> listReads() const { return backend.requestsTo("/support/spaces/tenants"); }

  SupportCompaniesController controller;
};

TEST_F(SupportCompaniesTest, TheListSendsKindAlwaysAndAQueryOnlyWhenThereIsOne) {
  ASSERT_TRUE(finish(controller.load()));
  QUrlQuery q = listReads().last().query;
  EXPECT_EQ(q.queryItemValue("kind"), "org");
  EXPECT_EQ(q.queryItemValue("limit"), "100");
  EXPECT_FALSE(q.hasQueryItem("q"));
  EXPECT_EQ(controller.tenants().size(), 2);

  ASSERT_TRUE(finish(controller.setKind("")));
  q = listReads().last().query;
  EXPECT_TRUE(q.hasQueryItem("kind")) << "every kind is an empty kind, still sent";
  EXPECT_EQ(q.queryItemValue("kind"), "");
  EXPECT_EQ(controller.tenants().size(), 3);

  // Counted beforehand so the next checks can tell a search that read nothing from one that read
  // the same list again.
  const qsizetype reads = listReads().size();
  ASSERT_TRUE(finish(controller.search("   ")));
  EXPECT_EQ(listReads().size(), reads) << "blanks are the empty query";
  ASSERT_TRUE(finish(controller.search(" birch ")));
  EXPECT_EQ(listReads().last().query.queryItemValue("q"), "birch");
  // Equal to the earlier search once that one was trimmed, so it causes no second read: the two
  // searches together add one.
  ASSERT_TRUE(finish(controller.search("birch")));
  EXPECT_EQ(listReads().size(), reads + 1);
  EXPECT_EQ(controller.tenants().size(), 1);

  // A failed re-read keeps the last good list.
  backend.enqueue("GET", "/support/spaces/tenants", FakeReply::json(QJsonObject{{"message", "down"}}, 503));
  // Clearing the query is a real change and does read, but gets the 503. The one tenant that
  // remains is from the birch search, so list and query no longer match while the error is shown.
  ASSERT_TRUE(finish(controller.search("")));
  EXPECT_TRUE(controller.error());
  EXPECT_EQ(controller.tenants().size(), 1);
  EXPECT_TRUE(controller.loaded());
}

TEST_F(SupportCompaniesTest, AnOpenIsAllOrNothingAndThePlansMayFailAlone) {
  // The queued reply serves one request; the next open of the same tenant gets the fake's ordinary
  // answer and succeeds.
  backend.enqueue("GET", "/support/spaces/tenants/root-a/roles", FakeReply::json(QJsonObject{{"message", "no"}}, 500));
  ASSERT_TRUE(finish(controller.open("root-a")));
  EXPECT_TRUE(controller.detailError());
  EXPECT_FALSE(controller.detail());
  EXPECT_TRUE(controller.members().isEmpty()) << "the roster that did arrive is not kept";
  EXPECT_FALSE(controller.grants());
  // The catalogue is asked for after the tenant's own reads have succeeded, so a failed open does
  // not reach it.
  EXPECT_TRUE(backend.requestsTo("/support/companies/plans").isEmpty());

  backend.enqueue("GET", "/support/companies/plans", FakeReply::json(QJsonObject{{"message", "no"}}, 500));
  ASSERT_TRUE(finish(controller.open("root-a")));
  // A catalogue failure is not a detail error: the tenant is shown and the plans are merely empty,
  // which the configuration card meets with a free text field.
  EXPECT_FALSE(controller.detailError());
  ASSERT_TRUE(controller.detail());
  EXPECT_EQ(controller.detail()->tenant.name, "Acme Freight");
  EXPECT_EQ(controller.members().size(), 2);
  EXPECT_EQ(controller.ineffectiveActiveMembers(), 1);
  EXPECT_TRUE(controller.plans().all().isEmpty());

  ASSERT_TRUE(finish(controller.open("root-a")));
  // Tiers come first, then the subscription keys not yet listed: starter and business, then
  // enterprise, with business once.
  EXPECT_EQ(controller.plans().all(), QStringList({"starter", "business", "enterprise"}));

  // Ids are one encoded segment, and an unusable one is never sent.
  ASSERT_TRUE(finish(controller.open("a/b")));
  // The slash is sent as %2F, so it cannot split the id into two path levels and reach a different
  // route.
  EXPECT_FALSE(backend.requestsTo("/support/spaces/tenants/a%2Fb").isEmpty());
  backend.clearLog();
  // Percent-encoding leaves dots as they are, and ".." as a segment would mean the parent path.
  // The open therefore fails locally, with an error and without a request.
  ASSERT_TRUE(finish(controller.open("..")));
  EXPECT_TRUE(controller.detailError());
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SupportCompaniesTest, ASaveSendsItsBodyInOrderAndReadsAgain) {
  ASSERT_TRUE(finish(controller.load()));
  ASSERT_TRUE(finish(controller.open("root-a")));
  backend.clearLog();
  SupportCompanyConfigChange change;
  change.reason = "renewal";
  change.planKey = "enterprise";
  // Zero is a value of its own here, not "unset": an empty optional would leave the seats out of
  // the body.
  change.seats = 0;
  change.isActive = false;
  change.name = "Acme Freight Ltd";
  // Everything comes in as a parameter, because a coroutine keeps its parameters in its frame
  // while a lambda's captures live in the lambda object. The id is a local for the same reason: it
  // lives in the frame across the await.
  auto save = [](SupportCompaniesController* c, SupportCompanyConfigChange ch) -> QCoro::Task<> {
    const QString id = "root-a";
    (void)co_await c->saveCompanyConfig(id, ch);
  };
  ASSERT_TRUE(finish(save(&controller, change)));
  const QList<RecordedRequest> sent = backend.requests();
  ASSERT_GE(sent.size(), 3);
  EXPECT_EQ(sent.at(0).path, "/support/companies/root-a");
  // Compared as text, so the order of the keys is checked too. It is fixed by the code that writes
  // the body, not by the order in which the fields were set above.
  EXPECT_EQ(sent.at(0).body,
            R"({"reason":"renewal","name":"Acme Freight Ltd","isActive":false,"seats":0,"planKey":"enterprise"})");
  EXPECT_EQ(sent.at(1).path, "/support/spaces/tenants") << "the list is read again";
  EXPECT_FALSE(backend.requestsTo("/support/spaces/tenants/root-a").isEmpty()) << "and the tenant re-opened";
  ASSERT_TRUE(controller.detail());
  EXPECT_EQ(controller.detail()->tenant.name, "Acme Freight Ltd");
  EXPECT_EQ(controller.detail()->commercials.seats, 0);

  // Refused: nothing is read again.
  fake->tenantWriteRoles.clear();
  // The log is emptied after the successful save, so the single request counted below is the
  // refused save itself, with no list or tenant read behind it.
  backend.clearLog();
  ASSERT_TRUE(finish(save(&controller, change)));
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->status(), 403);
  EXPECT_EQ(backend.requests().size(), 1);
}

TEST_F(SupportCompaniesTest, TheNewerOpenWins) {
  // Holds back the first tenant's answer for 400 ms, so the open started second finishes first and
  // the older answer arrives when it is already out of date.
  backend.enqueue("GET", "/support/spaces/tenants/root-a", FakeReply::json(QJsonObject{
      {"success", true}, {"data", QJsonObject{{"tenant", QJsonObject{{"tenantRootId", "root-a"}, {"name", "A"}}}}}})
      .after(Millis(400)));
  auto first = controller.open("root-a");
  auto second = controller.open("root-b");
  ASSERT_TRUE(finish(std::move(second)));
  // The older open is run to its end before anything is checked; otherwise its late answer could
  // still overwrite the state after the test had looked.
  ASSERT_TRUE(finish(std::move(first)));
  EXPECT_EQ(controller.selectedId(), "root-b");
  ASSERT_TRUE(controller.detail());
  EXPECT_EQ(controller.detail()->tenant.tenantRootId, "root-b");

  // Going back while an open runs leaves the list shown.
  backend.enqueue("GET", "/support/spaces/tenants/root-a/grants", FakeReply::json(QJsonObject{}).after(Millis(400)));
  // One delayed read is enough to keep the open running while close() clears the selection. The
  // answers that arrive later must not select the company again.
  auto late = controller.open("root-a");
  controller.close();
  ASSERT_TRUE(finish(std::move(late)));
  EXPECT_FALSE(controller.selectedId());
  EXPECT_FALSE(controller.detail());
}

TEST_F(SupportCompaniesTest, NoTenantOrTeamReadIsKeptOnDisk) {
  SupportConsoleFake::RosterMember tech;
  tech.id = "tech-1";
  tech.role = "Technician";
  fake->addRosterMember(tech);
  ASSERT_TRUE(finish(controller.load()));
  ASSERT_TRUE(finish(controller.open("root-a")));
  SupportStaffController staff;
  ASSERT_TRUE(finish(staff.load()));
  ASSERT_TRUE(staff.stats());
  // An ordinary read is kept, so the copies are there to look at.
  backend.on("GET", "/profile/probe", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{}}}));
  ASSERT_TRUE(finish([]() -> QCoro::Task<> { (void)co_await ApiClient::request("/profile/probe"); }()));
  // The key is made from the user and the full URL, query included, so a lookup must repeat
  // exactly what the controller sent.
  const auto copyOf = [&](const QString& path, const ApiQuery& query) {
    const QString key = ApiOfflineCopies::keyFor("staff-1", ApiClient::buildUrl(path, query));
    std::optional<ApiResponse> copy;
    (void)driveUntil(clock, [&] {
      // Polled, because a copy may be written after the answer was delivered. A read that did not
      // finish counts as no copy yet, and false means that none turned up within the limit.
      copy = runTask(ApiOfflineCopies::read(key)).value_or(std::nullopt);
      return copy.has_value();
    }, 500);
    return copy.has_value();
  };
  // The control: it shows that the key and the store work, without which the negative checks below
  // would prove nothing.
  EXPECT_TRUE(copyOf("/profile/probe", {}));
  // The same kind and limit that load() sends by default; with another query the key would miss
  // and the check would pass for the wrong reason.
  const ApiQuery list{{"kind", QString("org")}, {"limit", QString("100")}};
  EXPECT_FALSE(copyOf("/support/spaces/tenants", list));
  for (const char* path : {"/support/spaces/tenants/root-a", "/support/spaces/tenants/root-a/members",
                           "/support/companies/plans", "/support/staff", "/support/staff/stats"})
    EXPECT_FALSE(copyOf(path, {})) << path;
}

// The configuration card alone: what its fields would send.
class SupportConfigCardTest : public SupportConsoleWorld {
protected:
  // A card whose saved state is the name Acme, active, plan business and 5 seats. The reason is
  // filled in already, so whether it can be saved depends on the changes alone.
  std::unique_ptr<SupportCompanyConfigCard> card(SupportCompanyPlans plans = {}) {
    SupportTenantCommercials c;
    c.source = "converted";
    c.planKey = "business";
    c.seats = 5;
    c.governsEnforcement = true;
    // The callback stands in for the controller and notes each change. It holds the fixture's
    // pointer and reads `governs` at the moment of saving, so a test can set the flag after the
    // card is made, as long as it does so before save().
    auto made = std::make_unique<SupportCompanyConfigCard>(
        "Acme", true, c, plans, [this](SupportCompanyConfigChange change) -> QCoro::Task<SupportCompanyConfigResult> {
          sent.append(change);
          SupportCompanyConfigResult r;
          r.governs = governs;
          co_return r;
        });
    made->setReasonText("why");
    return made;
  }
  QList<SupportCompanyConfigChange> sent;
  bool governs = true;
};

TEST_F(SupportConfigCardTest, SeatsTextDecidesTheButton) {
  // Against the 5 seats already saved, "5" is valid but no change, so the button stays off. An
  // empty field is invalid and does not mean unlimited, while "0" does. " 12 " is trimmed to 12.
  const struct {
    const char* text;
    bool invalid;
    std::optional<qint64> change;
  } cases[] = {
      {"-1", true, std::nullopt}, {"1.5", true, std::nullopt}, {"abc", true, std::nullopt}, {"", true, std::nullopt},
      {" 12 ", false, 12},        {"0", false, 0},             {"5", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto made = card();
    made->setSeatsText(c.text);
    EXPECT_EQ(made->seatsInvalid(), c.invalid) << c.text;
    EXPECT_EQ(made->seatsChange(), c.change) << c.text;
    EXPECT_EQ(made->canSave(), !c.invalid && c.change.has_value()) << c.text;
  }
}

TEST_F(SupportConfigCardTest, OnlyRealChangesAreSentAndAReasonIsNeeded) {
  auto made = card();
  EXPECT_FALSE(made->canSave()) << "a reason alone is no change";
  made->setNameText("  Acme ");
  EXPECT_FALSE(made->nameChange()) << "the same name with blanks around it";
  made->setNameText("");
  EXPECT_FALSE(made->nameChange()) << "an emptied name is not a change";
  // Changes are measured against the saved state, so switching off and on again leaves nothing to
  // send.
  made->setActive(false);
  made->setActive(true);
  EXPECT_FALSE(made->dirty());
  made->setNameText(" Acme Two ");
  // The name is a real change now, and the blank reason is what still blocks the save.
  made->setReasonText("  ");
  EXPECT_FALSE(made->canSave());
  made->setReasonText(" rename ");
  ASSERT_TRUE(made->canSave());
  made->save();
  // The change is noted when the callback runs and the notice comes after its result, so both are
  // awaited.
  ASSERT_TRUE(driveUntil(clock, [&] { return !sent.isEmpty() && made->notice(); }, kDriveLimitMs));
  EXPECT_EQ(sent.first().reason, "rename");
  EXPECT_EQ(sent.first().name, "Acme Two");
  // Fields that were not touched stay unset instead of carrying the current value, so a rename
  // cannot overwrite seats or plan.
  EXPECT_FALSE(sent.first().seats);
  EXPECT_FALSE(sent.first().planKey);
  EXPECT_FALSE(sent.first().isActive);

  // Free text when there is no catalogue, trimmed; a plan outside the catalogue is not sent.
  auto typed = card();
  typed->setPlanText(" enterprise ");
  EXPECT_EQ(typed->planChange(), "enterprise");
  // The current plan, business, is missing from this catalogue of one. It must not be replaced by
  // the first entry just because the card is shown.
  auto listed = card(SupportCompanyPlans{{"starter"}, {}});
  EXPECT_FALSE(listed->planChange()) << "the current plan stays until an entry is chosen";
  listed->choosePlan("starter");
  EXPECT_EQ(listed->planChange(), "starter");

  governs = false;
  auto unenforced = card();
  unenforced->setSeatsText("0");
  unenforced->save();
  ASSERT_TRUE(driveUntil(clock, [&] { return unenforced->notice().has_value(); }, kDriveLimitMs));
  EXPECT_EQ(sent.last().seats, 0) << "0 means unlimited and is sent";
  // The first card was saved while the figures were enforced and this one while they were not, and
  // the notice has to tell the two apart.
  EXPECT_NE(*unenforced->notice(), *made->notice());
}

// The tab in a window, walked from the list into a company and back.
class SupportCompaniesScreenTest : public SupportCompaniesTest {
protected:
  // Reduced motion and the overlay presenter are global, so they are set here before the app
  // exists and put back in TearDown().
  void SetUp() override {
    SupportCompaniesTest::SetUp();
    HalvixMotion::setReduced(true);
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The app goes first, while the presenter and the fake backend its widgets may use are still
    // there; the base fixture is taken down last.
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    HalvixMotion::setReduced(false);
    SupportCompaniesTest::TearDown();
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, kDriveLimitMs, Millis(20)); }
  // The condition never holds, so this runs for its full limit and lets pending layouts and
  // deferred work finish.
  void settle() { (void)driveUntil(clock, [] { return false; }, 60, Millis(20)); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Goes through the widgets of all windows and skips hidden ones, so a null result means "not
    // shown" and not "does not exist". A visible widget with the right name but another type is
    // skipped as well.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }
  void type(const QString& field, const QString& text) {
    QWidget* w = find(field);
    // In a helper, ASSERT leaves just the helper: a missing field marks the test as failed, but
    // the test carries on.
    ASSERT_TRUE(w) << field.toStdString();
    w->findChild<QLineEdit*>()->setText(text);
  }

  // The console in the running app, on its companies tab.
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1600);
    app->show();
    ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
    app->navigator()->pushNamed("/dashboard/support-console");
    ASSERT_TRUE(waitFor([&] {
      // The wait also fills `screen`. The state "tenants" shows that the list was loaded, so rows
      // can be read straight after open().
      screen = find<SupportCompaniesScreen>("support-companies-screen");
      return screen && screen->shownListState() == "tenants";
    }));
    settle();
  }

  RecordingPresenter presenter;
  std::unique_ptr<MyApp> app;
  SupportCompaniesScreen* screen = nullptr;
};

TEST_F(SupportCompaniesScreenTest, ListDetailSaveNoticeAndBack) {
  open();
  EXPECT_TRUE(find("support-company-count"));
  EXPECT_EQ(screen->list()->rowTexts(0).first(), "Acme Freight");

  LookShots shots(clock);
  // The look blends in over the clock, which the pictures of a live window leave alone.
  const auto blendIn = [&](bool) {
    clock.advance(Millis(1000));
    settle();
  };
  shots.takeOf("support_console", "companies_list", app.get(),
               {.parts = {"support-console-signed-in-as", "support-console-tabs", "support-company-search", "support-company-kind-org",
                          "support-company-count", "support-company-list"}},
               blendIn);

  // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
  // the list itself.
  const QRect first = screen->list()->visualRect(screen->list()->model()->index(0, 0));
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_TRUE(waitFor([&] { return find("support-company-config") != nullptr; }));
  settle();
  EXPECT_TRUE(find("support-company-config-drift"));
  EXPECT_TRUE(find("support-company-ineffective"));
  EXPECT_TRUE(find("support-company-member-ineffective"));
  app->resize(900, 2300);  // down to the roster's banner
  settle();
  shots.takeOf("support_console", "company_detail_drift", app.get(),
               {.parts = {"support-company-back", "support-company-title", "support-company-state", "support-company-seats",
                          "support-company-config-drift", "support-company-config-save", "support-company-suspend",
                          "support-company-roster"},
                // The company names its own roles; the billing record its plan.
                .ownTexts = {"Owner", "starter"}},
               blendIn);
  shots.end();
  settle();  // the cards are made again in the language put back

  // A new name keeps the card's figures: the card stays and shows its notice.
  type("support-company-config-name", "Acme Freight Ltd");
  type("support-company-config-reason", "company renamed");
  // Looked up after the pictures, because the cards were rebuilt when the language was put back
  // and an earlier pointer would be dangling.
  auto* save = find<HalvixButton>("support-company-config-save");
  ASSERT_TRUE(save && save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return find("support-company-config-notice") != nullptr; }));
  // The notice can appear before the re-read is over. Waiting for the loaded name as well makes
  // the next check about the state after the re-read.
  ASSERT_TRUE(waitFor([&] {
    return !screen->controller()->detailLoading() && screen->controller()->detail() &&
           screen->controller()->detail()->tenant.name == "Acme Freight Ltd";
  }));
  settle();
  EXPECT_TRUE(find("support-company-config-notice")) << "the re-read keeps the card and its notice";
  EXPECT_EQ(find<QLabel>("support-company-title")->text(), "Acme Freight Ltd");
  EXPECT_EQ(find<QLabel>("support-company-title")->textFormat(), Qt::PlainText) << "a customer's wording is never markup";

  // New seats are new figures: a fresh card replaces the one that saved them.
  QPointer<QWidget> kept = find("support-company-config");
  type("support-company-config-seats", " 12 ");
  type("support-company-config-reason", "bought more seats");
  QTest::mouseClick(find<HalvixButton>("support-company-config-save"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return kept.isNull() && find("support-company-config") != nullptr; }));
  EXPECT_EQ(fake->tenant("root-a")->commercials.value("seats").toInt(), 12);
  EXPECT_FALSE(find("support-company-config-notice")) << "the new card starts without a notice";
  // The new card shows the saved figure, without the blanks that were typed.
  EXPECT_EQ(find("support-company-config-seats")->findChild<QLineEdit*>()->text(), "12");

  // The suspension needs its reason.
  auto* suspend = find<HalvixButton>("support-company-suspend");
  ASSERT_TRUE(suspend);
  // Blanks alone do not count as a reason, so the button stays off until there is real text.
  type("support-company-suspend-reason", "   ");
  EXPECT_FALSE(suspend->isEnabled());
  type("support-company-suspend-reason", " unpaid since March ");
  ASSERT_TRUE(suspend->isEnabled());
  QTest::mouseClick(suspend, Qt::LeftButton);
  // Waits for the re-read tenant and for the notice, since the write and the read that follows it
  // are separate requests.
  ASSERT_TRUE(waitFor([&] {
    return screen->controller()->detail() && !screen->controller()->detail()->tenant.isActive &&
           find("support-company-suspend-notice") != nullptr;
  }));
  // Compared as text: the state comes before the reason, and the reason has lost the blanks around
  // it.
  EXPECT_EQ(backend.requestsTo("/support/spaces/tenants/root-a/suspension").last().body,
            R"({"isActive":false,"reason":"unpaid since March"})");
  EXPECT_FALSE(find("support-company-suspend-warning")) << "the card now restores, and says what the suspension did";

  QTest::mouseClick(find("support-company-back"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return screen->shownView() == "list"; }));
  settle();
  // The list behind the detail was read again after the saves, so it already has the new name and
  // counts the suspended company.
  EXPECT_EQ(screen->list()->rowTexts(0).first(), "Acme Freight Ltd");
  EXPECT_TRUE(find("support-company-suspended-count"));
}

}  // namespace
