// The saved accounts: lenient reading, merging, never writing over a list
// that cannot be read, serialised switches, pruning, and tokens rotated by a
// refresh that ended after a switch.

#include "auth_test_support.h"

#include "core/shared/services/auth/saved_account.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "shell/startup/service_wiring.h"
#include "support/numbers_without_integer.h"

#include <utility>
#include <vector>

namespace {

// Runs account changes against a fake secure store on a clock the tests drive, then compares the
// stored list, the active key, the live session and the auth telemetry. A test seeds the store as
// JSON text, optionally adds faults or delays, and either runs a change to its end or starts
// several and drives the clock until they finish. Results are read back through the account store
// or straight from the fake's contents. While list reads are set to fail, only the raw contents
// can show what is stored.
class AccountStoreTest : public TestWorld {
protected:
  // Goes past AccountStore to the fake's own contents, so the text can be compared even while
  // reads fail or the JSON does not parse.
  QString storedList() const { return store->contents().value(AccountStore::savedAccountsKey); }
  // A task that gave no value and a list with no entries both come out empty here; tests that must
  // tell them apart compare storedList() as well.
  QList<SavedAccount> accounts() { return runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{}); }
  // Puts the whole list in place without going through AccountStore, so it raises no account.added
  // event and is not among the writes a test counts afterwards.
  void seed(const QList<SavedAccount>& list) { store->seed(AccountStore::savedAccountsKey, accountsJson(list)); }
};

TEST_F(AccountStoreTest, ReadsLenientlyAndNeverWritesOverAnUnreadableList) {
  struct Case {
    const char* label;
    std::optional<QString> stored;  // nullopt: the read fails
    QStringList readIds;
    // True when a later add must be stored; false when the stored text must stay exactly as it
    // was.
    bool changeLands;
  };
  // In the first case the 1 and the empty id drop out, so the ids read are [a], and after the add
  // they are [a, new]. The second and third start from no ids and end with [new].
  const std::vector<Case> cases = {
      {"a number and an empty id are skipped", QString(R"([1,{"userId":""},{"userId":"a","role":7}])"), {"a"}, true},
      {"valid JSON that is not a list reads empty and is replaced", QString(R"({"userId":"a"})"), {}, true},
      {"a bare scalar reads empty and is replaced", QString("42"), {}, true},
      {"malformed JSON is left alone", QString(R"([{"userId":"a")"), {}, false},
      {"a failing read is left alone", std::nullopt, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs its own start: three of them expect exactly one account.added event, which
    // events left from an earlier case would upset.
    restartApp(false);
    if (c.stored) store->seed(AccountStore::savedAccountsKey, *c.stored);
    else {
      // An entry has to lie under the failing read; with nothing stored, an unchanged text would
      // say little about whether the list was overwritten.
      store->seed(AccountStore::savedAccountsKey, accountsJson({savedAccount("kept")}));
      store->failOn(FakeSecureStore::Op::read, QString(AccountStore::savedAccountsKey));
    }
    // Taken as raw text and before any call, so a rewrite that only reorders or drops fields would
    // show too.
    const QString before = storedList();
    QStringList ids;
    for (const auto& a : accounts()) ids.append(a.userId);
    EXPECT_EQ(ids, c.readIds);

    // The call runs to its end even when the change is dropped, so this says nothing about
    // storage; the events and the stored text below do.
    ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(savedAccount("new"))));
    if (c.changeLands) {
      QStringList after;
      for (const auto& a : accounts()) after.append(a.userId);
      EXPECT_EQ(after, c.readIds + QStringList{"new"});
      EXPECT_EQ(authEvents("account.added").size(), 1);
      // Only the first case keeps an entry of its own, the one whose role was the number 7.
      if (!c.readIds.isEmpty()) {
        EXPECT_EQ(accounts().first().role, "7") << "a numeric role reads as its text";
      }
    } else {
      EXPECT_EQ(storedList(), before) << "an unreadable list is never written over";
      EXPECT_TRUE(authEvents("account.added").isEmpty());
      // The "?" stands in when the task gives no value, so a task that never answered cannot pass
      // as one that pruned nothing.
      EXPECT_EQ(runTask(AccountStore::pruneUnrestorable()).value_or(QStringList{"?"}), QStringList{});
      EXPECT_EQ(runTask(AccountStore::removeAccount("kept")), std::optional<bool>(false)) << "the caller hears it";
      EXPECT_EQ(storedList(), before);
    }
    store->clearFaults();
  }
}

TEST(SavedAccountJson, ANumberReadsAsItsTextAndOnlyAWholeOneAsAnInteger) {
  // The expected text is what QString::number gives for the double itself, so these values must
  // not pass through an integer on the way.
  for (const auto& n : numbersWithoutInteger())
    EXPECT_EQ(SavedAccount::fromJson(QJsonObject{{"role", n.value}}).role, QString::number(n.value)) << n.name;
  // The second value is -2^63, the lowest a 64-bit integer holds: it must print every digit, where
  // QString::number on the double would give -9.22337e+18. 2.5 is not whole and keeps its
  // fraction.
  const std::vector<std::pair<double, QString>> cases = {
      {7, "7"}, {-9223372036854775808.0, "-9223372036854775808"}, {2.5, "2.5"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(SavedAccount::fromJson(QJsonObject{{"role", value}}).role, text);
}

TEST_F(AccountStoreTest, AFailedWriteIsNoAddedAccount) {
  store->failOn(FakeSecureStore::Op::write, QString(AccountStore::savedAccountsKey));
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(savedAccount("new"))));
  // Only writes fail here, so this read shows the true state of the store.
  EXPECT_TRUE(accounts().isEmpty());
  EXPECT_TRUE(authEvents("account.added").isEmpty()) << "nothing was saved, so nothing was added";
  store->clearFaults();
}

TEST_F(AccountStoreTest, MergesOnlyGivenFieldsAndAppendsNewAccountsLast) {
  SavedAccount a = savedAccount("a");
  a.email = "a@example.com";
  a.displayName = "Ann";
  seed({a, savedAccount("b")});
  // Only the id and the token are set; every other text field keeps its empty default and must
  // count as not given.
  SavedAccount update;
  update.userId = "a";
  update.token = "access-a2";  // email and name left empty
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(update)));
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(savedAccount("c"))));
  // The id is already stored by now, so this changes the token in place: the list stays at three
  // entries and no second event is raised.
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(savedAccount("c", "access-c2"))));
  const auto list = accounts();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].email, "a@example.com") << "an empty field never erases a stored value";
  EXPECT_EQ(list[0].displayName, "Ann");
  EXPECT_EQ(list[0].token, "access-a2");
  EXPECT_EQ(list[2].userId, "c");
  EXPECT_EQ(list[2].token, "access-c2");
  // Of the three calls only the first one for c brought a new id, hence one event.
  const auto added = authEvents("account.added");
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added[0].value("userId"), "c");

  // Unlike a merge, a field named in the changes replaces even when it is empty, while one left
  // out, such as displayName, is kept.
  const SavedAccount copy = a.copyWith(SavedAccount::Changes{.email = QString(), .token = QString("t")});
  EXPECT_EQ(copy.userId, "a");
  EXPECT_EQ(copy.email, "") << "a given empty value replaces";
  EXPECT_EQ(copy.token, "t");
  EXPECT_EQ(copy.displayName, "Ann");
}

// Twenty changes at once over a store whose reads are slow and sometimes
// fail: those whose read failed are dropped, the others all land, and no
// write ever carries a list without the entry that was there first.
TEST_F(AccountStoreTest, TwentyConcurrentChangesOverAFlakyStoreLoseNothingStored) {
  seed({savedAccount("first")});
  // With reads and writes that take time, changes that did not wait for each other would read the
  // same old list and overwrite one another's entries.
  store->setLatency(FakeSecureStore::Op::read, Millis(7), QString(AccountStore::savedAccountsKey));
  store->setLatency(FakeSecureStore::Op::write, Millis(3), QString(AccountStore::savedAccountsKey));
  FakeSecureStore::Fault failing;
  failing.outcome = FakeSecureStore::Outcome::fail;
  // The first five reads fail, which are those of u0 to u4 when changes run in the order they were
  // asked for.
  failing.times = 5;
  store->inject(FakeSecureStore::Op::read, failing, QString(AccountStore::savedAccountsKey));
  std::vector<Started<bool>> changes;
  // All twenty are started before the clock is driven, so they are pending together.
  for (int i = 0; i < 20; ++i) changes.push_back(startVoid(AccountStore::addOrUpdateAccount(savedAccount(QString("u%1").arg(i)))));
  ASSERT_TRUE(driveUntil(clock, [&] {
    return std::all_of(changes.begin(), changes.end(), [](const Started<bool>& s) { return s.done(); });
  }));
  store->clearFaults();
  const auto list = accounts();
  ASSERT_EQ(list.size(), 16) << "the entry stored first and the fifteen changes whose read succeeded";
  EXPECT_EQ(list.first().userId, "first");
  // Index 0 is the first entry, so u5 sits at 5 - 4 = 1 and u19 at 15, the last of the sixteen.
  for (int i = 5; i < 20; ++i) EXPECT_EQ(list[i - 4].userId, QString("u%1").arg(i)) << "in the order asked";
  int writes = 0;
  // Each write is checked, not just the final list, because a write that lost the first entry
  // could be hidden by a later one.
  for (const auto& call : store->calls()) {
    if (call.op != FakeSecureStore::Op::write || call.key != AccountStore::savedAccountsKey) continue;
    ++writes;
    EXPECT_TRUE(call.value.contains(R"("userId":"first")")) << call.value.toStdString();
  }
  EXPECT_EQ(writes, 15);
}

TEST_F(AccountStoreTest, TwoSwitchesAtOnceLeaveKeyAndSessionNamingOneAccount) {
  seed({savedAccount("a"), savedAccount("b"), savedAccount("c")});
  signIn("a", "access-a", "refresh-a");
  store->setLatency(FakeSecureStore::Op::read, Millis(4));
  store->setLatency(FakeSecureStore::Op::write, Millis(6));
  auto toB = start(AccountStore::setActive("b"));
  // Asked for while the switch to b is still pending, so it must wait its turn and, being last,
  // decides the final account.
  auto toC = start(AccountStore::setActive("c"));
  ASSERT_TRUE(driveUntil(clock, [&] { return toB.done() && toC.done(); }));
  EXPECT_TRUE(toB.value());
  EXPECT_TRUE(toC.value());
  store->clearFaults();
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "c");
  EXPECT_EQ(session().userId.value_or(""), "c");
  EXPECT_EQ(session().token.value_or(""), "access-c");
  EXPECT_EQ(AccountStore::activeChanged().value(), "c");
  const auto switched = authEvents("account.switched");
  ASSERT_EQ(switched.size(), 2);
  // Had both switches looked at the session when they were asked for, this would name a.
  EXPECT_EQ(switched[1].value("fromUserId"), "b") << "the second switch starts from where the first ended";
}

TEST_F(AccountStoreTest, SwitchingSnapshotsTheAccountLeftAndIgnoresUnknownIds) {
  // The saved tokens differ from the live ones of the sign-in below, so a switch that took no
  // snapshot would leave old-a in the list.
  seed({savedAccount("a", "old-a", "old-refresh-a"), savedAccount("b")});
  signIn("a", "live-a", "live-refresh-a");
  store->seed(AccountStore::activeAccountKey, "a");
  // The epoch must stay put when the id is unknown and rise on a real switch.
  const quint64 epoch = AuthStorage::epoch();
  EXPECT_EQ(runTask(AccountStore::setActive("nobody")), std::optional<bool>(false));
  EXPECT_EQ(AuthStorage::epoch(), epoch);
  EXPECT_EQ(session().userId.value_or(""), "a");
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "a");

  EXPECT_EQ(runTask(AccountStore::setActive("b")), std::optional<bool>(true));
  EXPECT_GT(AuthStorage::epoch(), epoch);
  const auto list = accounts();
  EXPECT_EQ(list[0].token, "live-a") << "the account left keeps its latest tokens";
  EXPECT_EQ(list[0].refreshToken, "live-refresh-a");
  EXPECT_EQ(session().token.value_or(""), "access-b");
}

TEST_F(AccountStoreTest, PruningKeepsTheSignedInUserAndRemovesOtherUnrestorableAccounts) {
  // Blank refresh tokens cannot restore a session.
  seed({savedAccount("live", "t", " "), savedAccount("x", "t", " "), savedAccount("ok"), savedAccount("y", "t", " ")});
  // This account is as unrestorable as x and y; being signed in is the only thing that keeps it in
  // the list.
  signIn("live", "access-live", "");
  // The key names x and not the signed-in user, so the pruning has a key to remove.
  store->seed(AccountStore::activeAccountKey, "x");
  const auto removed = runTask(AccountStore::pruneUnrestorable()).value_or(QStringList{});
  EXPECT_EQ(removed, (QStringList{"x", "y"}));
  QStringList ids;
  for (const auto& a : accounts()) ids.append(a.userId);
  EXPECT_EQ(ids, (QStringList{"live", "ok"}));
  EXPECT_FALSE(store->contents().contains(AccountStore::activeAccountKey)) << "it named a removed account";
  const auto revoked = authEvents("session.revoked");
  ASSERT_EQ(revoked.size(), 2);
  EXPECT_EQ(revoked[0].value("reason"), "unrestorable_pruned");

  // The pruning removed the key, so it is set again before checking that the removal of ok leaves
  // it alone.
  store->seed(AccountStore::activeAccountKey, "live");
  EXPECT_EQ(runTask(AccountStore::removeAccount("ok")), std::optional<bool>(true));
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "live") << "removing another account keeps the key";
}

// Removing or pruning over a list that could not be read or written: the
// entries are still stored, so the active key stays and nothing is announced.
TEST_F(AccountStoreTest, RemovalThatDidNotReachTheStoredListChangesAndAnnouncesNothing) {
  for (const auto op : {FakeSecureStore::Op::read, FakeSecureStore::Op::write}) {
    SCOPED_TRACE(op == FakeSecureStore::Op::read ? "failing read" : "failing write");
    restartApp(false);
    seed({savedAccount("live"), savedAccount("stale", "t", " ")});
    // The key names the very account that pruning would drop, so a key cleared too early would
    // show.
    store->seed(AccountStore::activeAccountKey, "stale");
    store->failOn(op, QString(AccountStore::savedAccountsKey));
    EXPECT_EQ(runTask(AccountStore::pruneUnrestorable()).value_or(QStringList{"?"}), QStringList{});
    EXPECT_EQ(runTask(AccountStore::removeAccount("stale")), std::optional<bool>(false)) << "the caller hears it";
    // Must come before accounts() below: while reads fail it would give an empty list instead of
    // the two entries.
    store->clearFaults();
    EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "stale");
    EXPECT_EQ(accounts().size(), 2);
    EXPECT_TRUE(authEvents("account.removed").isEmpty());
    EXPECT_TRUE(authEvents("session.revoked").isEmpty());
  }
}

// The record a start reads instead of the keyring follows the session and the
// list through every change, and an empty list that could not be written is
// still counted as saved.
TEST_F(AccountStoreTest, TheSavedAccountsRecordFollowsTheSessionAndTheList) {
  using Saved = SavedAccountsMarker::Saved;
  restartApp(false);
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::unknown) << "nothing recorded yet";
  signIn("a");
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::some);
  // Puts the session into the saved list, so clearing the session next still leaves one account to
  // count.
  runTask(AccountStore::captureActiveSession());
  runTask(AuthStorage::clear());
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::some) << "the saved account is still there";

  // A removal whose write fails leaves the entry stored, so the record may not fall to none until
  // the second try succeeds.
  store->failOn(FakeSecureStore::Op::write, QString(AccountStore::savedAccountsKey));
  EXPECT_EQ(runTask(AccountStore::removeAccount("a")), std::optional<bool>(false));
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::some);
  store->clearFaults();
  EXPECT_EQ(runTask(AccountStore::removeAccount("a")), std::optional<bool>(true));
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::none);

  // Nobody is signed in at this point, so the list alone brings the record back to some.
  runTask(AccountStore::addOrUpdateAccount(savedAccount("b", "t", "r")));
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::some);
  runTask(AccountStore::clearAll());
  EXPECT_EQ(SavedAccountsMarker::saved(), Saved::none);
}

// A refresh in flight when the account is switched: its rotated tokens go
// into the saved entry of the account it was made for, the live session
// stays the new account's.
TEST_F(AccountStoreTest, ARefreshEndingAfterASwitchWritesIntoItsOwnAccount) {
  ApiClient::setPorts(appApiClientPorts());
  seed({savedAccount("a", "access-a", "refresh-a"), savedAccount("b")});
  signIn("a", "access-a", "refresh-a", expiredAMinuteAgo());
  store->seed(AccountStore::activeAccountKey, "a");
  QJsonObject data{{"token", "access-a2"}, {"refreshToken", "refresh-a2"}, {"expireDate", inOneHour()}};
  // The delay holds the answer back on the fake clock, which leaves room to switch accounts while
  // the refresh is open.
  backend.on("POST", "/token/refresh", FakeReply::json(QJsonObject{{"success", true}, {"data", data}}).after(Millis(500)));
  auto refreshed = start(ApiClient::tryRefreshToken());
  // The request must have left before the switch; otherwise the refresh might not yet be under way
  // for a.
  ASSERT_TRUE(backend.waitForRequest("/token/refresh"));
  EXPECT_EQ(runTask(AccountStore::setActive("b")), std::optional<bool>(true));
  clock.advance(Millis(500));
  // Waits for the saved entry as well as for the refresh itself, since the end of one does not
  // prove that the other has been written.
  ASSERT_TRUE(driveUntil(clock, [&] {
    const auto list = accounts();
    return refreshed.done() && !list.isEmpty() && list[0].refreshToken == "refresh-a2";
  }));
  const auto list = accounts();
  EXPECT_EQ(list[0].token, "access-a2");
  // The rotated tokens must not land in the entry of the account that is active when the answer
  // arrives.
  EXPECT_EQ(list[1].token, "access-b");
  EXPECT_EQ(session().userId.value_or(""), "b");
  EXPECT_EQ(session().token.value_or(""), "access-b");
  EXPECT_EQ(session().refreshToken.value_or(""), "refresh-b");
}

}  // namespace
