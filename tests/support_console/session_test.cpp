// The console session against the fake backend: the identity, the grant
// list and its selections, overlapping reads, revoke, the drawer's staff
// check per account, and nothing of the console kept for offline use.

#include "support_console_world.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_offline_copies.h"

namespace {

// Runs whole sessions against a fake that holds grants per account, and checks what the session
// makes of them. A test seeds grants, loads the session, which reads the identity before the
// grants, and then compares lists, selections and consent. Changes made in the fake reach the
// session at its next read, while expiry follows the shared test clock without one. The staff
// check at the end is static and keeps its answer across sessions, so those tests switch accounts
// by signing in.
class SupportSessionTest : public SupportConsoleWorld {
protected:
  // Without an end time the grant stays open-ended. The fake gives the id when the grant is added,
  // so tests recognise grants by their target.
  SupportConsoleFake::Grant userGrant(const QString& target, std::optional<QDateTime> expires = std::nullopt,
                                      const QString& scope = "full") {
    SupportConsoleFake::Grant g;
    g.targetUserId = target;
    g.expires = expires;
    g.scope = scope;
    return g;
  }
  // Lists whom the grants are for, not their ids: the target user, or the tenant for a company
  // grant.
  QStringList ids(const QList<SupportGrant>& grants) {
    QStringList out;
    for (const SupportGrant& g : grants) out.append(g.targetUserId.isEmpty() ? g.tenantRootId : g.targetUserId);
    return out;
  }
};

TEST_F(SupportSessionTest, GrantsEndingAtTheReadAreDroppedAndASoleGrantIsSelected) {
  const QDateTime now = clock.nowUtc();
  // Ends exactly at the current clock time, which already counts as expired when the list is read.
  fake->addGrant("staff-1", userGrant("ends-now", now));
  fake->addGrant("staff-1", userGrant("open-ended"));
  // The fake lists what it holds; the session judges expiry by its own clock.
  fake->addGrant("staff-1", userGrant("later", minutesFrom(now, 30)));
  SupportConsoleSession session;
  // Before the first load a tier that needs consent gets unknown, not none, because nothing has
  // been read yet; t0 does not wait for the list.
  EXPECT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::unknown);
  EXPECT_EQ(session.consentFor(SupportTier::t0).state, SupportConsentState::notRequired);
  ASSERT_TRUE(finish(session.load()));
  EXPECT_EQ(ids(session.grants()), (QStringList{"open-ended", "later"}));
  EXPECT_FALSE(session.selectedGrantId()) << "two user grants: nobody is picked for the staff member";
  EXPECT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::none);

  // Revoked behind the session's back, so it learns of it from the refresh. That leaves one user
  // grant, which is then selected without a call to select it.
  fake->grant(session.grants().first().id)->state = SupportConsoleFake::Grant::State::revoked;
  ASSERT_TRUE(finish(session.refreshGrants()));
  ASSERT_EQ(session.selectedGrant().has_value(), true);
  EXPECT_EQ(session.selectedGrant()->targetUserId, "later");
  EXPECT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::active);

  // Once its end passes the grant counts as gone before any read.
  clock.advance(std::chrono::minutes(30));
  // The grant ended 30 minutes after `now` and the clock has moved by that much. No refresh is
  // made in between, so consent is judged at the moment of asking.
  EXPECT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::none);
}

TEST_F(SupportSessionTest, ASelectionThatStillResolvesStaysAndCompanyGrantsAreKeptApart) {
  SupportConsoleFake::Grant company;
  company.tenantRootId = "acme";
  company.delegatedPermissions = {"read.restricted"};
  fake->addGrant("staff-1", company);
  fake->addGrant("staff-1", userGrant("c1"));
  SupportConsoleSession session;
  ASSERT_TRUE(finish(session.load()));
  EXPECT_EQ(ids(session.userGrants()), QStringList{"c1"});
  EXPECT_EQ(ids(session.companyGrants()), QStringList{"acme"});
  // Two grants are listed, yet both selections are filled: a sole grant is counted among user
  // grants and among company grants separately.
  ASSERT_TRUE(session.selectedGrant());
  ASSERT_TRUE(session.selectedCompanyGrant());
  EXPECT_EQ(session.companyConsentFor("read.restricted").state, SupportConsentState::active);
  EXPECT_EQ(session.companyConsentFor("telephony.view").state, SupportConsentState::authorityNotDelegated);
  const QString chosen = *session.selectedGrantId();
  // With a second user grant the sole-grant rule no longer applies. The selection stays because
  // its id is still in the list, not because it is picked afresh.
  fake->addGrant("staff-1", userGrant("c2"));
  ASSERT_TRUE(finish(session.refreshGrants()));
  EXPECT_EQ(session.selectedGrantId(), std::optional<QString>(chosen));
  // An id of a user grant is no company selection.
  session.selectCompanyGrant(chosen);
  // The earlier company selection is cleared rather than kept when the id does not belong to a
  // company grant.
  EXPECT_FALSE(session.selectedCompanyGrant());
  EXPECT_EQ(session.companyConsentFor("read.restricted").state, SupportConsentState::none);
}

TEST_F(SupportSessionTest, AFailedReadKeepsTheListAndAnOlderReadLandingLastChangesNothing) {
  fake->addGrant("staff-1", userGrant("c1"));
  SupportConsoleSession session;
  ASSERT_TRUE(finish(session.load()));
  ASSERT_EQ(ids(session.grants()), QStringList{"c1"});
  // The failed read must leave both list and selection alone; an empty list here would take away
  // consent because of a server error.
  backend.enqueue("GET", "/support/access/active", FakeReply::json(QJsonObject{{"success", false}}, 500));
  ASSERT_TRUE(finish(session.refreshGrants()));
  EXPECT_EQ(ids(session.grants()), QStringList{"c1"});
  EXPECT_TRUE(session.selectedGrant());

  // The first read answers late with the old list; the second one, sent
  // after it, answers at once with the new one.
  const QJsonObject old{{"success", true},
                        {"data", QJsonArray{QJsonObject{{"id", "old"}, {"targetUserId", "stale"}}}}};
  const QJsonObject fresh{{"success", true},
                          {"data", QJsonArray{QJsonObject{{"id", "new"}, {"targetUserId", "current"}}}}};
  // Replies are used in the order they are queued, so the first read gets the slow old list and
  // the second the quick new one.
  backend.enqueue("GET", "/support/access/active", FakeReply::json(old).after(Millis(3000)));
  backend.enqueue("GET", "/support/access/active", FakeReply::json(fresh));
  auto both = [](SupportConsoleSession* s, FakeBackend* b) -> QCoro::Task<> {
    // The task starts running when it is called, before it is awaited, so its request goes out
    // first. It is the third read of this path, after the load and the failed refresh, which is
    // what the 3 below waits for.
    auto first = s->refreshGrants();
    (void)b->waitForRequest("/support/access/active", Millis(5000), 3);
    co_await s->refreshGrants();
    // Waits until the old answer has landed too. Ending after the second read would miss the case,
    // since the stale list would not yet have had its chance to overwrite the new one.
    co_await std::move(first);
  };
  ASSERT_TRUE(finish(both(&session, &backend), Millis(100)));
  EXPECT_EQ(ids(session.grants()), QStringList{"current"});
}

TEST_F(SupportSessionTest, VerifySelectsTheGrantAndRevokeClearsIt) {
  fake->nextCodes = {"777777"};
  fake->addGrant("staff-1", userGrant("c1"));
  // Two grants keep the selection empty after loading, so a later selection can only come from the
  // verification.
  fake->addGrant("staff-1", userGrant("c2"));
  SupportConsoleSession session;
  ASSERT_TRUE(finish(session.load()));
  SupportAccessRequestResult sent;
  auto ask = [](const SupportConsoleGateway& g, SupportAccessRequestResult* out) -> QCoro::Task<> {
    *out = co_await g.requestAccess(std::nullopt, "full", "c3");
  };
  ASSERT_TRUE(finish(ask(session.gateway(), &sent)));
  // The failure is passed to the caller and caught by the world, so finishing is still true and
  // `thrown` holds the refusal.
  ASSERT_TRUE(finish(session.verifyAccess("000000", sent.grantId)));
  ASSERT_TRUE(thrown) << "a wrong code is the caller's to show";
  EXPECT_FALSE(session.selectedGrantId()) << "nothing changes on a refused code";
  ASSERT_TRUE(finish(session.verifyAccess("777777", sent.grantId)));
  EXPECT_FALSE(thrown);
  ASSERT_TRUE(session.selectedGrant());
  // The new grant is selected although three user grants are now listed, so verifying picks by id
  // and not by the sole-grant rule.
  EXPECT_EQ(session.selectedGrant()->targetUserId, "c3");

  ASSERT_TRUE(finish(session.revokeAccess(sent.grantId)));
  EXPECT_FALSE(session.selectedGrantId()) << "two grants remain: none is picked";
  EXPECT_EQ(ids(session.grants()), (QStringList{"c1", "c2"}));
}

TEST_F(SupportSessionTest, OnlyAForbiddenIdentityMeansNotStaff) {
  SupportConsoleSession session;
  // Not yet asked is not a refusal, so a fresh session does not claim the account is not staff.
  EXPECT_FALSE(session.isNotStaff());
  backend.enqueue("GET", "/support/me", FakeReply::never());
  ASSERT_TRUE(finish(session.load(), Millis(500)));
  // Ready means the load has ended, not that it succeeded; the failure is read separately.
  EXPECT_TRUE(session.ready());
  ASSERT_TRUE(session.identityFailure());
  EXPECT_EQ(session.identityFailure()->status(), std::optional<int>(0));
  EXPECT_FALSE(session.isNotStaff());
  EXPECT_FALSE(session.grantsLoaded()) << "no grants are read without an identity";

  // For a customer the fake refuses the identity itself, and that refusal is what marks the
  // account as not staff.
  signIn("customer-1", "customer-1");
  SupportConsoleSession other;
  ASSERT_TRUE(finish(other.load()));
  EXPECT_TRUE(other.isNotStaff());
}

TEST_F(SupportSessionTest, TheStaffCheckIsPerAccountAndForgetsAnUnansweredCheck) {
  EXPECT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(true));
  EXPECT_EQ(SupportConsoleSession::cachedFlag(), std::optional<bool>(true));
  // Counted after the first check, so an unchanged number shows that the second answer came from
  // the kept flag.
  const int asked = backend.requestsTo("/support/me").size();
  EXPECT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(true));
  EXPECT_EQ(backend.requestsTo("/support/me").size(), asked) << "asked once per account";

  signIn("customer-1", "customer-1");
  EXPECT_FALSE(SupportConsoleSession::cachedFlag()) << "a new account is asked again";
  EXPECT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(false));
  EXPECT_EQ(SupportConsoleSession::cachedFlag(), std::optional<bool>(false)) << "a refusal is an answer";

  signIn("staff-1", "staff-1");
  backend.enqueue("GET", "/support/me", FakeReply::never());
  // Starts as true so that the false expected below must have been written by the check.
  bool staff = true;
  auto check = [](bool* out) -> QCoro::Task<> { *out = co_await SupportConsoleSession::isSupportStaffAccount(); };
  ASSERT_TRUE(finish(check(&staff), Millis(500)));
  EXPECT_FALSE(staff);
  EXPECT_FALSE(SupportConsoleSession::cachedFlag()) << "no answer is not kept";
  // Since the unanswered check left no flag, this call asks the backend again and gets the real
  // answer.
  EXPECT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(true));
}

TEST_F(SupportSessionTest, NothingOfTheConsoleIsKeptForOfflineUse) {
  fake->addGrant("staff-1", userGrant("c1"));
  {
    // A first session reads everything successfully, so there would be something to keep. It is
    // gone before the restart, so nothing can survive in its memory.
    SupportConsoleSession session;
    ASSERT_TRUE(finish(session.load()));
    ASSERT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::active);
  }
  for (const char* path : {"/support/me", "/support/access/active"}) backend.on("GET", path, FakeReply::never());
  restartApp();
  SupportConsoleSession session;
  ASSERT_TRUE(finish(session.load(), Millis(500)));
  ASSERT_TRUE(session.identityFailure());
  EXPECT_EQ(session.identityFailure()->status(), std::optional<int>(0));
  EXPECT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::unknown);
  ASSERT_TRUE(finish(session.refreshGrants(), Millis(500)));
  // With both paths silent, a list replayed from an offline copy would show as active here, since
  // the grant has no end time.
  EXPECT_EQ(session.consentFor(SupportTier::t2).state, SupportConsentState::unknown)
      << "an unread list is not replayed from disk";
  // An ordinary read is kept, so the copies are there to look at.
  backend.on("GET", "/profile/probe", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{}}}));
  ASSERT_TRUE(finish([]() -> QCoro::Task<> { (void)co_await ApiClient::request("/profile/probe"); }()));
  // Looks for the stored copy under the key made from account and URL. It polls because a copy may
  // be written after its request has ended, and a path without a copy is given the same wait
  // before it counts as absent.
  const auto copyOf = [&](const QString& path) {
    const QString key = ApiOfflineCopies::keyFor("staff-1", ApiClient::buildUrl(path, {}));
    std::optional<ApiResponse> copy;
    (void)driveUntil(clock, [&] {
      // runTask wraps the reader's own optional in another one; value_or folds a failed read and a
      // missing copy into the same empty result.
      copy = runTask(ApiOfflineCopies::read(key)).value_or(std::nullopt);
      return copy.has_value();
    }, 500);
    return copy.has_value();
  };
  // The control: without a copy found here, the two absences below would prove nothing, as storing
  // or the key could be at fault.
  EXPECT_TRUE(copyOf("/profile/probe"));
  for (const char* path : {"/support/me", "/support/access/active"}) EXPECT_FALSE(copyOf(path)) << path;
}

}  // namespace
