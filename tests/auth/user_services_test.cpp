// The user, settings, spaces and company services, the identity scopes, and
// that every per-account cache is gone after any change of active account.

#include "auth_test_support.h"

#include "core/identity/context_switcher.h"
#include "core/identity/identity_context.h"
#include "core/shared/models/user_location.h"
#include "core/shared/models/user_settings.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/settings_service.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/services/spaces_service.h"
#include "core/shared/services/user_service.h"
#include "platform/platform_name.h"
#include "support/numbers_without_integer.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <vector>

namespace {

// Wraps data the way the services expect a successful answer. The tests vary what lies inside: a
// list may come under "spaces", "orgs", "value" or "data", and the services must find it under
// those names.
FakeReply envelope(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Tests on this fixture start with u1 signed in, so "the active account" means u1 until a test
// signs in someone else or switches.
class UserServicesTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
  }
  // Seven entries, of which the spaces test expects three back: p1, o1 and o2. o1 is its own
  // tenant root and o2 names none, so both count as roots. o3 drops out because its root is o1, o4
  // because the text "False" makes it inactive, t1 because of its kind, and 7 because it is no
  // object. The keys vary in case, and o2 has "_id", to check that reading too.
  QJsonArray spaces() const {
    return QJsonArray{QJsonObject{{"id", "p1"}, {"kind", "Personal"}, {"name", "Home"}},
                      QJsonObject{{"Id", "o1"}, {"Kind", "org"}, {"Name", "Acme"}, {"TenantRootId", "o1"}},
                      QJsonObject{{"_id", "o2"}, {"kind", "org"}, {"name", "  "}},
                      QJsonObject{{"id", "o3"}, {"kind", "org"}, {"tenantRootId", "o1"}},
                      QJsonObject{{"id", "o4"}, {"kind", "org"}, {"IsActive", "False"}},
                      QJsonObject{{"id", "t1"}, {"kind", "team"}},
                      7};
  }
};

TEST_F(UserServicesTest, TheProfileIsFetchedOncePerUser) {
  // The reply echoes the id that was asked for, so one route serves both u1 and u2.
  backend.on("GET", "/User/get", [](const RecordedRequest& r) {
    const QString id = r.query.queryItemValue("userId");
    return envelope(QJsonObject{{"Id", id}, {"FirstName", 12}, {"accountName", " ann "}, {"email", "a@example.com"}});
  });
  const auto first = runTask(UserService::getById("u1"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, "u1");
  // The backend sent the number 12, which is read as text. A name that is absent stays empty
  // rather than becoming "".
  EXPECT_EQ(first->firstName, std::optional<QString>("12"));
  EXPECT_FALSE(first->lastName);
  // The account name is trimmed from " ann " and wins over the e-mail address.
  EXPECT_EQ(first->atHandleOrEmail(), "@ann");
  runTask(UserService::getById("u1"));
  EXPECT_EQ(backend.requestsTo("/User/get").size(), 1);
  runTask(UserService::getById("u2"));
  runTask(UserService::getById("u1"));
  // Counted through: u1 is fetched (1), u1 again comes from the cache, u2 is fetched and takes the
  // only entry (2), so u1 has to be fetched again (3).
  EXPECT_EQ(backend.requestsTo("/User/get").size(), 3) << "one entry: another user replaces it";
}

TEST_F(UserServicesTest, SettingsReadTheirSwitchesLenientlyAndSendTheirOwnKeys) {
  // Each value tries another spelling of a switch: " ON " passes after trimming and ignoring case,
  // 1 and "yes" pass, and a word that is not known, such as "maybe", reads as off.
  backend.on("GET", "/Setting/get", envelope(QJsonObject{{"id", "s1"},
                                                         {"AllowPushNotification", "true"},
                                                         {"ShowVoiceButton", "yes"},
                                                         {"AllowChatNotification", 1},
                                                         {"trackUserLocation", " ON "},
                                                         {"ShowCompanyOnDashboard", "maybe"},
                                                         {"allowSearch", "1"}}));
  const auto s = runTask(SettingsService::get("u1")).value_or(UserSettings{});
  EXPECT_EQ(s.id, "s1");
  EXPECT_FALSE(s.allowPushNotification) << "only a JSON true allows push";
  EXPECT_TRUE(s.showVoiceButton);
  EXPECT_TRUE(s.allowChatNotification);
  EXPECT_TRUE(s.trackUserLocation);
  EXPECT_FALSE(s.showCompanyOnDashboard);
  EXPECT_EQ(runTask(SettingsService::getAllowSearch("u1")), std::optional<bool>(true));

  // A success whose data is null still counts as done for the setters below.
  backend.on("PUT", "/Setting/*", envelope(QJsonValue()));
  EXPECT_EQ(runTask(SettingsService::setTrackUserLocation("u1", true)), std::optional<bool>(true));
  // The returned true says that the write succeeded. It is not the new value, which is false here.
  EXPECT_EQ(runTask(SettingsService::setAllowPush("u1", false)), std::optional<bool>(true));
  const auto puts = backend.requestsTo("/Setting/update-track-user-location-option");
  ASSERT_EQ(puts.size(), 1);
  // The body's key follows the endpoint: this one takes a lower-case first letter, the push
  // endpoint below a capital. Making the two alike would change what is sent.
  EXPECT_EQ(puts[0].json(), (QJsonObject{{"trackUserLocation", true}}));
  EXPECT_EQ(puts[0].query.queryItemValue("userId"), "u1");
  EXPECT_EQ(backend.requestsTo("/Setting/update-push-notification-option")[0].json(),
            (QJsonObject{{"AllowPushNotification", false}}));

  backend.on("PUT", "/Setting/update-save-log-option", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_THROW(runTask(SettingsService::setSaveLog("u1", true)), ApiException);
}

// What one reader changes every other reader sees at once; what the server
// refuses goes back for all of them.
TEST_F(UserServicesTest, TheSettingsStoreTellsEveryReaderAndPutsARefusedSwitchBack) {
  SettingsStore& store = SettingsStore::current();
  // The running count is what the test checks: 1 after the first load, 2 after the voice switch, 4
  // after the refused chat switch.
  QSignalSpy told(&store, &SettingsStore::changed);
  EXPECT_FALSE(store.settings());
  EXPECT_FALSE(store.value(UserSetting::showVoiceButton)) << "off while unknown";
  backend.on("GET", "/Setting/get", envelope(QJsonObject{{"ShowVoiceButton", true}, {"AllowChatNotification", true}}));
  ASSERT_TRUE(runTask(store.load("u1")));
  EXPECT_EQ(told.size(), 1);
  EXPECT_TRUE(store.value(UserSetting::showVoiceButton));
  runTask(store.load("u1"));
  EXPECT_EQ(told.size(), 1) << "the same values read again tell nobody";

  // The answer is held back for 200 ms of the fake clock, which leaves room to look at the store
  // between the request and the reply.
  backend.on("PUT", "/Setting/update-voice-button-option", envelope(true).after(Millis(200)));
  // Started rather than run to its end, since the checks below need the call still in flight.
  auto off = start(store.set("u1", UserSetting::showVoiceButton, false));
  ASSERT_TRUE(backend.waitForRequest("/Setting/update-voice-button-option", Millis(5000)));
  EXPECT_FALSE(store.value(UserSetting::showVoiceButton)) << "shown before the server answers";
  EXPECT_EQ(told.size(), 2);
  clock.advance(Millis(200));
  ASSERT_TRUE(driveUntil(clock, [&] { return off.done(); }));
  EXPECT_FALSE(store.value(UserSetting::showVoiceButton));
  EXPECT_EQ(backend.requestsTo("/Setting/update-voice-button-option")[0].json(), (QJsonObject{{"ShowVoiceButton", false}}));

  backend.on("PUT", "/Setting/update-chat-notification-option", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_THROW(runTask(store.set("u1", UserSetting::allowChatNotification, false)), ApiException);
  EXPECT_TRUE(store.value(UserSetting::allowChatNotification)) << "the server kept it on";
  // The refused switch tells twice, once when it is shown as off and once when it goes back on.
  // The voice switch that the server accepted added nothing after its first signal.
  EXPECT_EQ(told.size(), 4);

  // An answer that comes after the account changed lands nowhere.
  backend.on("GET", "/Setting/get", envelope(QJsonObject{{"ShowVoiceButton", true}}).after(Millis(300)));
  auto late = start(SettingsStore::current().load("u1"));
  // The 3 counts requests to this path since the test began: two loads came before, so the third
  // is the late one. Signing in sooner would not test an answer that is already on its way.
  ASSERT_TRUE(backend.waitForRequest("/Setting/get", Millis(5000), 3));
  signIn("u2");
  clock.advance(Millis(300));
  ASSERT_TRUE(driveUntil(clock, [&] { return late.done(); }));
  EXPECT_FALSE(SettingsStore::current().settings());
}

TEST_F(UserServicesTest, SpacesGiveTheActiveTenantRootsAndScopesFollowThem) {
  backend.on("GET", "/spaces", envelope(QJsonObject{{"spaces", spaces()}}));
  auto& context = IdentityContext::instance();
  QSignalSpy notified(&context, &ChangeNotifier::changed);
  // False also covers "not asked yet": before the first refresh nothing is known about companies.
  EXPECT_FALSE(ContextSwitcher::knownToHaveNoCompany());
  const auto result = runTask(ContextSwitcher::refresh()).value_or(SpacesResult{});
  ASSERT_TRUE(result.ok);
  QStringList ids;
  for (const auto& sp : result.spaces) ids.append(sp.id);
  EXPECT_EQ(ids, (QStringList{"p1", "o1", "o2"}));
  // The order matters: the owner scope comes first and, with nothing chosen before, becomes the
  // active one. o2's blank name is replaced by "Company".
  const QList<IdentityScope> expected{{IdentityScopeKind::owner, "p1", "Home"},
                                      {IdentityScopeKind::org, "o1", "Acme"},
                                      {IdentityScopeKind::org, "o2", "Company"}};
  EXPECT_EQ(context.available(), expected);
  EXPECT_EQ(context.active(), expected[0]);
  EXPECT_FALSE(ContextSwitcher::knownToHaveNoCompany());

  // A renamed company that was active stays active with its new name.
  ContextSwitcher::switchTo({IdentityScopeKind::hub, "o1", "whatever"});
  EXPECT_EQ(context.active(), expected[1]) << "switchTo matches by id only";
  QJsonArray renamed = spaces();
  // Index 1 is o1 in the list from spaces(), so moving the entries there would rename another
  // space.
  renamed[1] = QJsonObject{{"id", "o1"}, {"kind", "org"}, {"name", "Acme Ltd"}};
  backend.on("GET", "/spaces", envelope(QJsonObject{{"value", renamed}}));
  runTask(ContextSwitcher::refresh());
  // The active scope is found again by its id and takes the new name, so a rename does not throw
  // the user back to the owner scope.
  EXPECT_EQ(context.active(), (IdentityScope{IdentityScopeKind::org, "o1", "Acme Ltd"}));

  const int before = int(notified.count());
  ContextSwitcher::switchTo({IdentityScopeKind::org, "nowhere", "x"});
  EXPECT_EQ(int(notified.count()), before) << "an unknown id changes nothing";

  // A failed request keeps the owner scope from the session's user.
  backend.on("GET", "/spaces", FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500));
  const auto failed = runTask(ContextSwitcher::refresh()).value_or(SpacesResult{});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "nope");
  // The companies from the earlier refresh are gone, and the owner scope now carries the user's id
  // u1 in place of the space id p1.
  EXPECT_EQ(context.available(), (QList<IdentityScope>{{IdentityScopeKind::owner, "u1", "Personal"}}));
  // A failed request proves nothing about companies. Only a successful answer without one, as in
  // the next step, makes this true.
  EXPECT_FALSE(ContextSwitcher::knownToHaveNoCompany());

  backend.on("GET", "/spaces", envelope(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "p"}, {"kind", "personal"}}}}}));
  runTask(ContextSwitcher::refresh());
  EXPECT_TRUE(ContextSwitcher::knownToHaveNoCompany());

  // With neither an owner nor companies there is nothing to fall back on, so no scope is active.
  context.registerScopes(std::nullopt, {});
  EXPECT_FALSE(context.active());
}

TEST_F(UserServicesTest, CompaniesLoadOncePerUserAndKeepTheirListOnFailure) {
  // Three entries go in and two come out, because the one without an id is dropped. Seats are read
  // from text ("12" gives 12) and lose their fraction (3.7 gives 3).
  backend.on("GET", "/orgs", envelope(QJsonObject{{"orgs", QJsonArray{QJsonObject{{"name", "No id"}},
                                                                      QJsonObject{{"id", "c1"}, {"seats", "12"}},
                                                                      QJsonObject{{"Id", "c2"}, {"Name", "Mine"},
                                                                                  {"OwnerUserId", "u1"}, {"Seats", 3.7},
                                                                                  {"SelfHosted", "TRUE"}}}}}));
  runTask(CompanyAccess::ensureLoaded());
  runTask(CompanyAccess::ensureLoaded());
  EXPECT_EQ(backend.requestsTo("/orgs").size(), 1);
  const auto& list = CompanyAccess::companies();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].name, "Company");
  EXPECT_EQ(list[0].seats, 12);
  EXPECT_EQ(list[1].seats, 3);
  EXPECT_TRUE(list[1].selfHosted);
  EXPECT_TRUE(CompanyAccess::hasCompany().value());
  // A company owned by the given user comes before list order, so u1 gets c2. A user who owns none
  // gets the first in the list, c1.
  EXPECT_EQ(CompanyAccess::primary(QString("u1"))->id, "c2");
  EXPECT_EQ(CompanyAccess::primary(QString("someone"))->id, "c1");

  backend.on("GET", "/orgs", FakeReply::json(QJsonObject{{"success", false}}, 401));
  // The result tells whether the user has a company, not whether the request worked. It is true
  // here because the 401 left the old list in place, and that 401 must not open the sign-in page
  // either.
  EXPECT_EQ(runTask(CompanyAccess::refresh()), std::optional<bool>(true));
  EXPECT_EQ(CompanyAccess::companies().size(), 2);
  EXPECT_EQ(signInRoutes, 0);
  // An empty list in a successful answer is a real answer, unlike the failure above, and replaces
  // the two companies.
  backend.on("GET", "/orgs", envelope(QJsonObject{{"value", QJsonArray{}}}));
  EXPECT_EQ(runTask(CompanyAccess::refresh()), std::optional<bool>(false));
  EXPECT_FALSE(CompanyAccess::hasCompany().value());
}

// Every cache of the signed-in account goes on a switch, a sign-in and a
// sign-out alike: nothing of the previous account is left to read.
TEST_F(UserServicesTest, EveryChangeOfAccountForgetsEveryPerAccountCache) {
  backend.on("GET", "/User/get", envelope(QJsonObject{{"id", "u1"}}));
  backend.on("GET", "/orgs", envelope(QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "c1"}}}}}));
  backend.on("GET", "/spaces", envelope(QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "o1"}, {"kind", "org"}}}}}));
  backend.on("GET", "/Setting/get", envelope(QJsonObject{{"ShowVoiceButton", true}}));
  SavedAccount u2 = savedAccount("u2");
  u2.expireDate = inOneHour();
  // Both accounts are stored beforehand so that the switch to u2 below finds it among the saved
  // ones.
  store->seed(AccountStore::savedAccountsKey, accountsJson({savedAccount("u1"), u2}));
  // Fills the caches and asserts that they hold something, since finding them empty afterwards
  // would otherwise prove nothing. A new per-account cache belongs both here and in expectEmpty.
  const auto fill = [&] {
    runTask(UserService::getById("u1"));
    runTask(CompanyAccess::ensureLoaded());
    runTask(ContextSwitcher::refresh());
    runTask(SettingsStore::current().load("u1"));
    ASSERT_TRUE(UserService::cachedUserId());
    ASSERT_TRUE(SettingsStore::current().value(UserSetting::showVoiceButton));
    ASSERT_TRUE(CompanyAccess::hasCompany().value());
    ASSERT_TRUE(IdentityContext::instance().active());
    ASSERT_TRUE(ContextSwitcher::lastResult());
  };
  const auto expectEmpty = [&](const char* change) {
    // Adds the kind of change to a failure message, as the same checks run three times.
    SCOPED_TRACE(change);
    EXPECT_FALSE(UserService::cachedUserId());
    EXPECT_TRUE(CompanyAccess::companies().isEmpty());
    EXPECT_FALSE(CompanyAccess::hasCompany().value());
    EXPECT_FALSE(CompanyAccess::loadedUser());
    EXPECT_FALSE(IdentityContext::instance().active());
    EXPECT_TRUE(IdentityContext::instance().available().isEmpty());
    EXPECT_FALSE(ContextSwitcher::lastResult());
    EXPECT_FALSE(ContextSwitcher::knownToHaveNoCompany());
    EXPECT_FALSE(SettingsStore::current().settings());
  };
  fill();
  EXPECT_EQ(runTask(AccountStore::setActive("u2")), std::optional<bool>(true));
  expectEmpty("a switch");
  // The caches were just emptied, so they are filled again before the next kind of change.
  fill();
  signIn("u3");
  expectEmpty("a sign-in");
  fill();
  runTask(AuthStorage::clear());
  expectEmpty("a sign-out");

  // A profile that arrives after the account changed is not kept.
  signIn("u1");
  backend.on("GET", "/User/get", envelope(QJsonObject{{"id", "u1"}}).after(Millis(300)));
  auto late = start(UserService::getById("u1"));
  // The three fills made one profile request apiece, each after the cache had been emptied, so the
  // late one is the fourth.
  ASSERT_TRUE(backend.waitForRequest("/User/get", Millis(5000), 4));
  signIn("u2");
  clock.advance(Millis(300));
  ASSERT_TRUE(driveUntil(clock, [&] { return late.done(); }));
  EXPECT_FALSE(UserService::cachedUserId());
}

TEST(UserSettingsJson, AnIdIsTextOrAnIntegerNeverAStrayNumber) {
  // Numbers that have no exact integer form give an empty id, not a rounded one that could match
  // another record.
  for (const auto& n : numbersWithoutInteger())
    EXPECT_EQ(UserSettings::fromJson(QJsonObject{{"id", n.value}}).id, "") << n.name;
  EXPECT_EQ(UserSettings::fromJson(QJsonObject{{"id", 42}}).id, "42");
  // The lowest 64-bit integer, -2^63, is exact as a double, so it still counts as an integer and
  // keeps its digits.
  EXPECT_EQ(UserSettings::fromJson(QJsonObject{{"id", -9223372036854775808.0}}).id, "-9223372036854775808");
  EXPECT_EQ(UserSettings::fromJson(QJsonObject{{"id", "s1"}}).id, "s1");
}

TEST(UserLocationTest, ReadsNumbersAndTimesLeniently) {
  // Holds the time still, so that the "no report time" check below can compare for equality.
  ScopedFakeClock clock;
  const auto l = UserLocation::fromMap({{"Id", "l1"},
                                        {"latitude", "52.5"},
                                        {"Longitude", 13.4},
                                        {"accuracy", "x"},
                                        {"speed", "3.5"},
                                        {"reportedAt", "2026-01-10T08:30:00"},
                                        {"CreatedAtUtc", "2026-01-10T08:00:00Z"},
                                        {"platform", "Linux"}});
  EXPECT_EQ(l.id, "l1");
  EXPECT_DOUBLE_EQ(l.latitude, 52.5);
  EXPECT_DOUBLE_EQ(l.longitude, 13.4);
  // Text that is not a number leaves the optional empty instead of giving 0, which would read as
  // perfect accuracy.
  EXPECT_FALSE(l.accuracyMeters);
  EXPECT_EQ(l.speedMetersPerSecond, std::optional<double>(3.5));
  // The expected value is built from local time as well, so the test holds in whatever zone it
  // runs. In a zone two hours ahead of UTC, 08:30 becomes 06:30 UTC.
  EXPECT_EQ(l.reportedAtUtc, QDateTime(QDate(2026, 1, 10), QTime(8, 30)).toUTC()) << "no zone: local time, in UTC";
  // Checked separately because QDateTime compares moments: a local time for the same instant would
  // pass the line above.
  EXPECT_EQ(l.reportedAtUtc.timeSpec(), Qt::UTC);
  EXPECT_EQ(l.createdAtUtc, QDateTime(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC));
  EXPECT_EQ(l.platform, "linux");
  EXPECT_EQ(UserLocation::fromMap({}).reportedAtUtc, clock.nowUtc()) << "no report time: now";
  EXPECT_EQ(UserLocation::ofThisComputer(1, 2, clock.nowUtc()).platform, QString::fromLatin1(PlatformName::word));
}

}  // namespace
