// Saved Wi-Fi networks and the pending device registration in secure storage.

#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/pending_device_registration_store.h"
#include "core/shared/services/saved_networks_service.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Op = FakeSecureStore::Op;

// Runs the saved networks service and the pending registration store against a fake secure store
// and a fake clock. Tests write through the stores or seed raw text, then check both what the
// stores return and what the secure store holds. Injected read, write and remove faults show that
// errors end as empty or false results, not exceptions. runTask wraps a result in an optional, so
// a lookup gives two: the outer says the task finished, the inner whether something was found.
class DeviceStoresTest : public TestWorld {
protected:

  QList<SavedNetwork> networks() { return runTask(SavedNetworksService::list()).value_or(QList<SavedNetwork>{}); }
  QStringList names() {
    QStringList out;
    for (const SavedNetwork& n : networks()) out << n.ssid;
    return out;
  }
  // Reads the raw stored text, past the service, so the tests see keys and time formats as saved.
  QJsonArray storedNetworks() const {
    return QJsonDocument::fromJson(store->contents().value(SavedNetworksService::storageKey).toUtf8()).array();
  }
};

TEST_F(DeviceStoresTest, SavingAKnownNameUpdatesItInPlace) {
  // Taken before the clock moves, to tell the first save's time from the third's.
  const QDateTime first = clock.nowUtc();
  ASSERT_TRUE(runTask(SavedNetworksService::save("Home", "one")));
  clock.advance(Millis(60'000));
  ASSERT_TRUE(runTask(SavedNetworksService::save(" Office ", "two")));
  EXPECT_EQ(names(), (QStringList{"Office", "Home"}));  // newest first, stored trimmed

  clock.advance(Millis(60'000));
  ASSERT_TRUE(runTask(SavedNetworksService::save("  Home ", "three")));
  const QList<SavedNetwork> list = networks();
  ASSERT_EQ(list.size(), 2);
  // Home keeps its second place and first addedAt while its password changes.
  EXPECT_EQ(list[1].ssid, "Home");
  EXPECT_EQ(list[1].password, "three");
  EXPECT_EQ(list[1].addedAt, first);
  // QDateTime equality compares instants, so the time zone kind needs a check of its own.
  EXPECT_EQ(list[1].addedAt.timeSpec(), Qt::UTC);

  // Names differ in case: two networks.
  ASSERT_TRUE(runTask(SavedNetworksService::save("home", "four")));
  EXPECT_EQ(names(), (QStringList{"home", "Office", "Home"}));
  // Lookups trim the name but heed its case.
  EXPECT_EQ(runTask(SavedNetworksService::get(" Home"))->value().password, "three");
  EXPECT_FALSE(runTask(SavedNetworksService::get("HOME"))->has_value());
  EXPECT_FALSE(runTask(SavedNetworksService::get("  "))->has_value());

  ASSERT_TRUE(runTask(SavedNetworksService::remove(" Office")));
  EXPECT_EQ(names(), (QStringList{"home", "Home"}));
  // The stored form: one array, keys as named, UTC times.
  EXPECT_EQ(storedNetworks().at(1).toObject().value("addedAt").toString(), "2026-01-15T09:00:00.000Z");
}

TEST_F(DeviceStoresTest, StoredListIsReadLeniently) {
  // The blank name and the entry that is no object are dropped, so two of four entries remain.
  store->seed(SavedNetworksService::storageKey,
              R"([{"ssid": "  ", "password": "x"}, "junk",
                  {"ssid": " Cabin ", "password": 1234, "addedAt": "yesterday",
                   "lastUsedAt": "2026-01-10T08:00:00+02:00"},
                  {"ssid": "Barn", "addedAt": "2026-01-01T00:00:00Z"}])");
  const QList<SavedNetwork> list = networks();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].ssid, " Cabin ");  // stored as read
  EXPECT_EQ(list[0].password, "1234");
  // A time that cannot be read becomes the present one.
  EXPECT_EQ(list[0].addedAt, clock.nowUtc());
  // 08:00 at two hours ahead of UTC is 06:00 UTC.
  EXPECT_EQ(list[0].lastUsedAt, QDateTime(QDate(2026, 1, 10), QTime(6, 0), Qt::UTC));
  EXPECT_EQ(list[1].password, "");
  EXPECT_FALSE(list[1].lastUsedAt.has_value());

  // Saving keeps what it does not change, lastUsedAt included.
  ASSERT_TRUE(runTask(SavedNetworksService::save("Cabin", "new")));
  // The name saved as "Cabin" matched the stored " Cabin " and replaced it in the trimmed form,
  // still at index 0.
  const QJsonObject cabin = storedNetworks().at(0).toObject();
  EXPECT_EQ(cabin.value("ssid").toString(), "Cabin");
  EXPECT_EQ(cabin.value("lastUsedAt").toString(), "2026-01-10T06:00:00.000Z");
  EXPECT_FALSE(storedNetworks().at(1).toObject().contains("lastUsedAt"));

  for (const char* malformed : {"not json", R"({"ssid": "a"})", ""}) {
    store->seed(SavedNetworksService::storageKey, malformed);
    EXPECT_TRUE(networks().isEmpty()) << malformed;
  }
  // The next save overwrites a malformed value.
  ASSERT_TRUE(runTask(SavedNetworksService::save("Fresh", "pw")));
  EXPECT_EQ(names(), QStringList{"Fresh"});
}

TEST_F(DeviceStoresTest, AFailingStoreLosesNothingAndThrowsNothing) {
  store->seed(SavedNetworksService::storageKey, R"([{"ssid": "Home", "password": "pw"}])");
  const QString before = store->contents().value(SavedNetworksService::storageKey);
  store->failOn(Op::read);
  EXPECT_TRUE(networks().isEmpty());
  EXPECT_FALSE(runTask(SavedNetworksService::get("Home"))->has_value());
  // Writing after a failed read would replace networks it never saw.
  EXPECT_EQ(runTask(SavedNetworksService::save("Other", "x")), std::optional<bool>(false));
  // optional(false) means the task finished and refused; an empty optional would mean it never
  // finished.
  EXPECT_EQ(runTask(SavedNetworksService::remove("Home")), std::optional<bool>(false));
  EXPECT_EQ(store->callCount(Op::write), 0);
  EXPECT_EQ(store->contents().value(SavedNetworksService::storageKey), before);

  // Read faults go first: with them left on, save would give up before it reached the write.
  store->clearFaults();
  store->failOn(Op::write);
  EXPECT_EQ(runTask(SavedNetworksService::save("Other", "x")), std::optional<bool>(false));
  EXPECT_EQ(names(), QStringList{"Home"});
}

// startedAt comes from the test's clock; claimFor measures the record's age from it.
PendingDeviceRegistration registration(const QDateTime& startedAt, QString userId = "u1") {
  return PendingDeviceRegistration{std::move(userId), "power_strip", "dev-1", "tok-1", startedAt};
}

TEST_F(DeviceStoresTest, PendingRegistrationIsClaimedWithinADay) {
  const QDateTime started = clock.nowUtc();
  ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(registration(started))));
  EXPECT_EQ(runTask(PendingDeviceRegistrationStore::read())->value(), registration(started));

  // claimed says whether claimFor returns the record, kept whether the store still holds it
  // afterwards. The rows share one stored record, and a claim does not remove it. The expired row
  // does, so it has to stay last.
  struct Case {
    const char* what;
    Millis age;
    QString deviceType;
    QString userId;
    bool claimed;
    bool kept;
  } cases[] = {
      {"same user and type", 0ms, "power_strip", "u1", true, true},
      {"another user", 1h, "power_strip", "u2", false, true},
      {"another device type", 1h, "hub", "u1", false, true},
      {"type differs in case", 1h, "Power_Strip", "u1", false, true},
      {"23 h 59 min old", 23h + 59min, "power_strip", "u1", true, true},
      {"exactly a day old", 24h, "power_strip", "u2", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each age is counted from started, so the rows do not add up.
    clock.setNowUtc(started.addMSecs(c.age.count()));
    const auto claimed = runTask(PendingDeviceRegistrationStore::claimFor(c.deviceType, c.userId));
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->has_value(), c.claimed);
    // At 24 h the record goes although u2, not its owner, asks: expiry does not depend on the
    // user.
    EXPECT_EQ(store->contents().contains(PendingDeviceRegistrationStore::storageKey), c.kept);
  }
}

TEST_F(DeviceStoresTest, PendingRegistrationEdges) {
  // Started in the future (a clock set back): never claimed, kept.
  ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(registration(clock.nowUtc().addSecs(60)))));
  EXPECT_FALSE(runTask(PendingDeviceRegistrationStore::claimFor("power_strip", "u1"))->has_value());
  EXPECT_TRUE(store->contents().contains(PendingDeviceRegistrationStore::storageKey));

  // Incomplete records are not stored and do not replace a stored one.
  for (auto blank : std::initializer_list<std::function<void(PendingDeviceRegistration&)>>{
           [](auto& r) { r.deviceToken.clear(); }, [](auto& r) { r.deviceId.clear(); },
           [](auto& r) { r.userId.clear(); }, [](auto& r) { r.deviceType.clear(); }}) {
    // u9 differs from the stored u1, so an overwrite by an incomplete record would show in the
    // user id.
    PendingDeviceRegistration r = registration(clock.nowUtc(), "u9");
    blank(r);
    ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(r)));
    EXPECT_EQ(runTask(PendingDeviceRegistrationStore::read())->value().userId, "u1");
  }

  // The stored form, and values that do not read as a registration.
  const QDateTime now = clock.nowUtc();
  ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(registration(now))));
  EXPECT_EQ(store->contents().value(PendingDeviceRegistrationStore::storageKey),
            R"({"userId":"u1","deviceType":"power_strip","deviceId":"dev-1","deviceToken":"tok-1",)"
            R"("startedAt":"2026-01-15T09:00:00.000Z"})");
  for (const char* malformed : {"{", "[]", R"({"userId":"u1","deviceType":"t","deviceId":"d","deviceToken":"k"})",
                                R"({"userId":"u1","deviceType":"t","deviceId":"d","deviceToken":"","startedAt":"2026-01-15T09:00:00Z"})",
                                R"({"userId":"u1","deviceType":"t","deviceId":"d","deviceToken":"k","startedAt":"soon"})"}) {
    // A missing, blank or unreadable required value makes the whole record unreadable.
    store->seed(PendingDeviceRegistrationStore::storageKey, malformed);
    EXPECT_FALSE(runTask(PendingDeviceRegistrationStore::read())->has_value()) << malformed;
  }
  store->seed(PendingDeviceRegistrationStore::storageKey,
              R"({"userId":7,"deviceType":"t","deviceId":"d","deviceToken":"k","startedAt":"2026-01-15T10:00:00+01:00"})");
  // A number is taken as text, and 10:00 at one hour ahead of UTC is the same instant as now,
  // 09:00 UTC.
  const auto lenient = runTask(PendingDeviceRegistrationStore::read())->value();
  EXPECT_EQ(lenient.userId, "7");
  EXPECT_EQ(lenient.startedAt, now);

  ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::clear()));
  EXPECT_FALSE(store->contents().contains(PendingDeviceRegistrationStore::storageKey));
}

TEST_F(DeviceStoresTest, PendingRegistrationFailuresAreSwallowed) {
  // Two days old, past the one-day limit, so a readable record would be removed by claimFor.
  ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(registration(clock.nowUtc().addDays(-2)))));
  // Forgets the write made by remember, so the counts below cover claimFor alone.
  store->clearCalls();
  store->failOn(Op::read);
  // Even a registration long expired is left alone when it cannot be read.
  EXPECT_FALSE(runTask(PendingDeviceRegistrationStore::claimFor("power_strip", "u1"))->has_value());
  EXPECT_EQ(store->callCount(Op::write), 0);
  EXPECT_EQ(store->callCount(Op::remove), 0);
  EXPECT_TRUE(store->contents().contains(PendingDeviceRegistrationStore::storageKey));

  store->clearFaults();
  store->failOn(Op::write);
  store->failOn(Op::remove);
  // Both calls finish although nothing is written or removed. The two-day-old record is still
  // there, and claimFor gives nothing even though it cannot remove it.
  EXPECT_TRUE(runTask(PendingDeviceRegistrationStore::remember(registration(clock.nowUtc()))));
  EXPECT_TRUE(runTask(PendingDeviceRegistrationStore::clear()));
  EXPECT_FALSE(runTask(PendingDeviceRegistrationStore::claimFor("power_strip", "u1"))->has_value());
}

TEST_F(DeviceStoresTest, SignOutWipesThePendingRegistration) {
  signIn("u1");
  ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(registration(clock.nowUtc()))));
  // Clearing the sign-in data takes the pending registration with it.
  ASSERT_TRUE(runTask(AuthStorage::clear()));
  EXPECT_FALSE(store->contents().contains(PendingDeviceRegistrationStore::storageKey));
  EXPECT_FALSE(runTask(PendingDeviceRegistrationStore::read())->has_value());
}

}  // namespace
