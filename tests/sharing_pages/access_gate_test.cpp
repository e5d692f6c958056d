// The access audit's administrator gate and the access pages' first
// states: the one role rule, the first ledger query only for an open
// administrator's page, a gate forced open still refused by the backend,
// and the effect pill.

#include "sharing_pages_world.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/app_localization_scope.h"
#include "core/identity/admin_roles.h"
#include "features/sharing/presentation/controller/access_audit_controller.h"
#include "features/sharing/presentation/controller/access_requests_controller.h"
#include "features/sharing/presentation/screens/access_audit_screen.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/app_localizations.h"
#include "support/fake_secure_store.h"
#include "support/look_shots.h"

#include <QJsonObject>

namespace {

// Checks the gate at two levels: on a bare controller, where requests to the ledger are counted,
// and on the real screen, where the refusal is read as text.
class AccessGateTest : public SharingPagesWorld {
protected:
  // Counts since the last clearLog, so a test has to clear the log first if earlier requests
  // should not count.
  int ledgerQueries() const { return static_cast<int>(backend.requestsTo("/access/audit").size()); }
  // Resolves the role on a fresh page and lets its first query finish.
  std::optional<bool> gateFor(int& queries) {
    backend.clearLog();
    // The controller lives for this call alone, so no role or query from an earlier case can leak
    // into the next.
    AccessAuditController page;
    taskResult(page.resolveRole());
    (void)waitFor([&] { return !page.querying(); });
    // Lets whatever is still pending run before the count, so a query sent late would be seen too.
    settle();
    queries = ledgerQueries();
    return page.isAdmin();
  }
};

TEST_F(AccessGateTest, OnlyTheTwoAdministratorRolesAsWrittenOpenTheLedgerAndOnlyTheyQueryIt) {
  // The fake takes this user for an administrator in every case below. A closed gate is therefore
  // the page's own decision and not a refusal from the backend.
  fake.addAdmin("owner");
  struct Case {
    const char* name;
    std::optional<QString> role;
    bool admin;
  };
  // The role must match exactly: a difference in letter case or a space at either end closes the
  // gate.
  const Case cases[] = {
      {"super", QStringLiteral("Super-Administrator"), true},
      {"basic", QStringLiteral("Basic-Administrator"), true},
      {"other letter case", QStringLiteral("super-administrator"), false},
      {"with spaces", QStringLiteral(" Basic-Administrator "), false},
      {"another role", QStringLiteral("User"), false},
      {"empty", QString(), false},
      {"missing", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AdminRoles::isAdministrator(c.role), c.admin);
    signInAs("owner", c.role);
    // Starts at -1, so a count that was never filled in can't pass for the expected 0.
    int queries = -1;
    // The expected value is a decided true or false. A gate left undecided would fail even in the
    // cases that are not administrators.
    EXPECT_EQ(gateFor(queries), std::optional<bool>(c.admin));
    EXPECT_EQ(queries, c.admin ? 1 : 0);
  }
}

TEST_F(AccessGateTest, AFailedSessionReadIsNoAdministratorAndAPageClosedFirstQueriesNothing) {
  fake.addAdmin("owner");
  signInAs("owner", QStringLiteral("Super-Administrator"));
  // Restarting after the sign-in makes the next page read the session from the store, where the
  // fault is waiting. The stored role is an administrator's, so a closed gate comes from the
  // failed read alone.
  restartApp();
  store->failOn(FakeSecureStore::Op::readAll);
  int queries = -1;
  EXPECT_EQ(gateFor(queries), std::optional<bool>(false));
  EXPECT_EQ(queries, 0);

  // The fault is lifted and the app restarted again, so the second part begins with a readable
  // administrator session.
  store->clearFaults();
  restartApp();
  // The delay holds the read open long enough for the page to be destroyed in the middle of it.
  store->setLatency(FakeSecureStore::Op::readAll, Millis(400));
  backend.clearLog();
  {
    auto page = std::make_unique<AccessAuditController>();
    // Started without waiting for it, unlike taskResult, because the page has to go while this
    // task is suspended.
    auto started = startVoid(page->resolveRole());
    page.reset();  // the page closes while the session is being read
    // The task must still finish after its controller is gone. The limit of 3000 ms leaves ample
    // room for the 400 ms read.
    ASSERT_TRUE(driveUntil(clock, [&] { return started.done(); }, 3000));
  }
  settle();
  EXPECT_EQ(ledgerQueries(), 0);
}

TEST_F(AccessGateTest, AGateForcedOpenForAnotherRoleShowsTheBackendsRefusalAndNoEntry) {
  // The ledger holds an entry, so an empty list further down means refused and not merely that
  // there was nothing to show.
  fake.addAuditEntry(QJsonObject{{"subject", "owner"}, {"action", "view"}, {"resourceId", "d1"}, {"effect", "Allow"}});
  signInAs("owner", QStringLiteral("User"));  // not an administrator to the backend either
  ASSERT_NO_FATAL_FAILURE(launch());
  AccessAuditScreen screen(false);
  screen.resize(700, 900);
  screen.show();
  EXPECT_NE(find("audit-role-loading", &screen), nullptr) << "a spinner until the role is read";
  // Opens the page's gate by hand, past the role check, which leaves the backend as the one thing
  // that can refuse.
  screen.controller()->setAdministratorShown(true);
  taskResult(screen.controller()->runAudit());
  settle();
  // Exactly one request shows that the query really went out.
  EXPECT_EQ(ledgerQueries(), 1);
  EXPECT_EQ(screen.controller()->ledgerNote(), AccessAuditController::LedgerNote::notPermitted);
  EXPECT_TRUE(screen.controller()->entries().isEmpty());
  EXPECT_EQ(text("audit-note", &screen), "The access audit ledger is restricted to administrators.");
  EXPECT_EQ(find("audit-effect", &screen), nullptr);

  int simulations = 0;
  backend.clearLog();
  taskResult(screen.controller()->simulate());
  simulations = static_cast<int>(posts("/access/simulate").size());
  // Sending the simulation or holding it back are both accepted. What counts is that no result
  // appears.
  EXPECT_LE(simulations, 1);
  EXPECT_FALSE(screen.controller()->simResult()) << "a refused simulation shows no result";
}

TEST_F(AccessGateTest, TheEffectPillAndTheFirstStates) {
  QWidget context;
  const HalvixColors c = hv(&context);
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  struct Case {
    const char* effect;
    const char* label;
    QColor color;
  };
  // The effect is matched without regard to letter case, so Allow and ALLOW give the same pill. An
  // empty or unknown word falls back to N/A in the muted colour and is not taken for a denial.
  const Case cases[] = {{"Allow", "ALLOW", QColor(0xFF30A46C)}, {"ALLOW", "ALLOW", QColor(0xFF30A46C)},
                        {"deny", "DENY", c.alert},             {"", "N/A", c.textMuted},
                        {"NotApplicable", "N/A", c.textMuted}, {"maybe", "N/A", c.textMuted}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.effect);
    std::unique_ptr<QWidget> pill(AccessParts::effectPill(t, k.effect, &context));
    auto* label = qobject_cast<QLabel*>(pill.get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), k.label);
    // The colour is read from a property on the pill, so the check needs no rendering or style
    // parsing.
    EXPECT_EQ(pill->property("effectColor").value<QColor>(), k.color);
  }

  // No role has been resolved on this controller, so these are the values a page shows before
  // anything is read.
  AccessAuditController audit;
  EXPECT_FALSE(audit.isAdmin());
  EXPECT_EQ(audit.simAction, "control");
  EXPECT_FALSE(audit.querying());
  EXPECT_FALSE(audit.queried());
  AccessRequestsController requests;
  EXPECT_EQ(requests.tab(), "inbox");
  // The requests page counts as loading from its construction, so its first frame doesn't pass for
  // an empty inbox.
  EXPECT_TRUE(requests.loading());
  EXPECT_FALSE(requests.busy());
}

TEST_F(AccessGateTest, Shots) {
  fake.addAdmin("owner");
  signInAs("owner", QStringLiteral("Super-Administrator"));
  const QDateTime now = clock.nowUtc();
  const char* effects[] = {"Allow", "Deny", "NotApplicable", "Allow"};
  // Entries go back one hour at a time from the test clock, 1 to 4 hours ago, and the subjects
  // alternate: owner, guest, owner, guest.
  for (int i = 0; i < 4; ++i)
    fake.addAuditEntry(QJsonObject{{"subject", i % 2 ? "guest" : "owner"},
                                   {"action", "view"},
                                   {"resourceType", "device"},
                                   {"resourceId", "d1"},
                                   {"effect", effects[i]},
                                   {"reason", "Owner or shared"},
                                   {"atUtc", now.addSecs(-3600 * (i + 1)).toString(Qt::ISODate)}});
  ASSERT_NO_FATAL_FAILURE(launch());
  LookShots looks(clock);
  looks.take("sharing_pages", "audit_pills", [&] {
    // The picture is taken once the first ledger query is over, or the pills would be missing from
    // it.
    auto* page = new AccessAuditScreen(true);
    (void)driveUntil(clock, [&] { return page->controller()->queried(); }, 3000);
    return page;
    // Tall enough for the ledger's entries and their pills.
  }, QSize(700, 1440), {.parts = {"audit-simulator", "audit-sim-chip-view", "audit-simulate", "audit-query", "audit-entries"}});
}

}  // namespace
