// The home screen's state: the load and its generations, the family
// requests, the per-user cache, account switches, failures and the readers
// of backend records.

#include "dashboard_fixture.h"

#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/storage/preferences.h"
#include "features/dashboard/presentation/controller/dashboard_records.h"
#include "platform/platform_name.h"
#include "support/numbers_without_integer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSignalSpy>

#include <stdexcept>

namespace {

class DashboardLoad : public DashboardFixture {};

// Guards against a slow answer overwriting a newer one, for instance when the user refreshes twice
// on a poor connection.
TEST_F(DashboardLoad, AnOlderLoadAnsweringLastChangesNothing) {
  // Queued answers are handed out in the order of the requests: the first load gets OLD after four
  // seconds, the second gets NEW at once.
  backend.enqueue("GET", "/extension/getByUserId",
                  ok(QJsonObject{{"extensions", QJsonArray{strip("OLD", true, {})}}}).after(Millis(4000)));
  backend.enqueue("GET", "/extension/getByUserId", ok(QJsonObject{{"extensions", QJsonArray{strip("NEW", true, {})}}}));
  make();
  auto first = startVoid(state->load());
  // Without this wait the second load could ask first and take the slow answer, and the test would
  // prove nothing.
  ASSERT_TRUE(backend.waitForRequest("/extension/getByUserId", Millis(10000)));
  ASSERT_TRUE(runTask(state->load(), Millis(30000)));
  EXPECT_EQ(deviceIds(), QStringList{"NEW"});
  clock.advance(Millis(4000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done(); }, 20000));
  EXPECT_EQ(deviceIds(), QStringList{"NEW"});
  // Both loads are counted, and the late end of the first neither lowers the number nor leaves the
  // loading flag set.
  EXPECT_EQ(state->loadGeneration(), 2);
  EXPECT_FALSE(state->loading());
}

TEST_F(DashboardLoad, AllThirtyEightFamilyRequestsGoOutAndOneFailingKindCostsOnlyItself) {
  // One device per sensor kind, with the resource in its id so that no two kinds share a key.
  for (const DashboardDeviceKind& kind : DashboardFamilies::kinds(DashboardFamilies::Family::sensors)) {
    const QJsonObject record{{"id", kind.resource + "-1"}, {"isAlive", true}};
    backend.on("GET", listPath(kind), ok(QJsonObject{{kind.listKey, QJsonArray{record}}}));
  }
  // Has to follow the loop, since the later registration wins if the loop has already served this
  // path.
  backend.on("GET", "/Dimmer/getByUserId", failing());
  backend.on("GET", "/GasDetector/getByUserId",
             ok(QJsonObject{{"gasDetectors", QJsonArray{QJsonObject{{"Id", 7}, {"gasDetectorName", "Hall"},
                                                                    {"lastGasLevel", 12}}}}}));
  backend.on("GET", "/Curtain/getByUserId",
             ok(QJsonObject{{"curtains", QJsonArray{QJsonObject{{"id", "c1"}, {"CurtainName", "Lounge"}}}}}));
  make();
  load();
  const QStringList paths = familyPaths();
  ASSERT_EQ(paths.size(), 38);
  for (const QString& path : paths) EXPECT_EQ(backend.requestsTo(path).size(), 1) << path.toStdString();
  // Each sensor kind but the failing Dimmer adds its one record, which makes 25.
  EXPECT_EQ(state->sensors().size(), 25);
  EXPECT_FALSE(state->sensors().contains("Dimmer-1"));
  EXPECT_TRUE(state->sensors().contains("WallSwitch-1"));
  // The numeric Id 7 is keyed as the text "7", and lastGasLevel reaches the reading as gasLevel.
  ASSERT_TRUE(state->detectors().contains("7"));
  EXPECT_EQ(state->detectors().at("7").name, "Hall");
  EXPECT_EQ(state->detectors().at("7").reading.value("gasLevel").toInt(), 12);
  EXPECT_EQ(state->covers().at("c1").name, "Lounge");
  EXPECT_EQ(state->covers().at("c1").kind, "curtain");
}

TEST_F(DashboardLoad, FamilyDevicesKeepTheirKindsOrderWhicheverKindAnswersFirst) {
  // The first kind of each family answers last: its devices still come first,
  // so a reload never swaps the tiles around.
  const auto record = [](const QString& id) { return QJsonObject{{"id", id}, {"isAlive", true}}; };
  // The first pass delays the curtains and the flame detector by 3000 ms, the second delays the
  // garage door and the smoke detector instead. The same order in both shows that it comes from
  // the kinds and not from the arrival.
  for (int load = 0; load < 2; ++load) {
    const Millis late(load == 0 ? 3000 : 0), early(load == 0 ? 0 : 3000);
    backend.enqueue("GET", "/Curtain/getByUserId",
                    ok(QJsonObject{{"curtains", QJsonArray{record("curtain-1"), record("curtain-2")}}}).after(late));
    backend.enqueue("GET", "/GarageDoor/getByUserId",
                    ok(QJsonObject{{"garageDoors", QJsonArray{record("garage-1")}}}).after(early));
    backend.enqueue("GET", "/FlameDetector/getByUserId",
                    ok(QJsonObject{{"flameDetectors", QJsonArray{record("flame-1")}}}).after(late));
    backend.enqueue("GET", "/SmokeDetector/getByUserId",
                    ok(QJsonObject{{"smokeDetectors", QJsonArray{record("smoke-1")}}}).after(early));
    // Built in the first pass only, so the second load runs over tiles that are already there, as
    // a refresh does.
    if (!state) make();
    auto run = startVoid(state->load());
    // The request log is not cleared between the passes, so the second one waits for the second
    // request. Both delays must be running before the clock moves.
    ASSERT_TRUE(backend.waitForRequest("/GarageDoor/getByUserId", Millis(10000), load + 1));
    ASSERT_TRUE(backend.waitForRequest("/SmokeDetector/getByUserId", Millis(10000), load + 1));
    clock.advance(Millis(3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.done(); }, 20000));
    EXPECT_EQ(state->covers().keys(), (QList<QString>{"curtain-1", "curtain-2", "garage-1"})) << "load " << load;
    EXPECT_EQ(state->detectors().keys(), (QList<QString>{"flame-1", "smoke-1"})) << "load " << load;
  }
}

TEST_F(DashboardLoad, ACorruptCacheIsSkippedAndTheLoadStillReachesTheNetwork) {
  // One entry of the wrong shapes, with a sound part among them.
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(
                          DashboardCacheEntry::key("u1"),
                          QJsonObject{{"extensions", "not a list"},
                                      {"temps", QJsonArray{1, 2}},
                                      {"irDevices", QJsonArray{QJsonObject{{"id", "ir1"}, {"label", "TV"}}, 5}},
                                      {"userName", 42}}))
                  .value_or(false));
  serveDevices({strip("P1", true, {socket("1", true)})});
  make();
  load();
  EXPECT_EQ(deviceIds(), QStringList{"P1"});
  ASSERT_EQ(state->irDevices().size(), 0);  // the IR list answered empty after the restore
  EXPECT_FALSE(state->error());

  // A stored text that is not JSON at all counts as no entry.
  const QString full = runTask(AppDataCache::instance().fullKey(DashboardCacheEntry::key("u1"))).value();
  ASSERT_TRUE(Preferences::instance().setString(full, "{not json"));
  // A cleared log makes the count of one below belong to this load, and a fresh state makes sure
  // that P1 is not left over from the previous one.
  backend.clearLog();
  make();
  load();
  EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), 1);
  EXPECT_EQ(deviceIds(), QStringList{"P1"});
}

TEST_F(DashboardLoad, TheCacheShowsTheLastHomeBeforeTheNetworkAnswers) {
  serveDevices({strip("P1", true, {socket("1", true)})});
  backend.on("GET", "/IR/devices", ok(QJsonArray{QJsonObject{{"Id", "ir1"}, {"Label", "TV"}, {"brand", "Sony"}}}));
  make();
  load();
  // The cache entry may be written after load() has returned, so it is polled for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cacheOf("u1").has_value(); }, 5000));

  // The clock is not advanced in this test, so this answer does not arrive and the device list on
  // screen can have come from the cache alone.
  backend.on("GET", "/extension/getByUserId", ok(QJsonObject{{"extensions", QJsonArray{}}}).after(Millis(60000)));
  make();
  auto running = startVoid(state->load());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->extensions().isEmpty(); }, 10000));
  EXPECT_EQ(deviceIds(), QStringList{"P1"});
  EXPECT_EQ(state->irDevices().value(0).label, "TV");
  EXPECT_TRUE(state->hasContent());
  // The load is still waiting for its device list, which confirms that P1 was shown before the
  // network answered.
  EXPECT_FALSE(running.done());
}

TEST_F(DashboardLoad, ASwitchToAnotherAccountLeavesNothingOfTheFirstOnScreenOrInItsCache) {
  serveDevices({strip("A1", true, {socket("1", true)})});
  backend.on("GET", "/Temperature/getByUserId",
             ok(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "tA"}, {"lastTemperatureC", 21.5}}}}}));
  make();
  // Attached before the first load, so it sees the change to u1 as well as the one to u2: two
  // signals in all.
  QSignalSpy users(state.get(), &DashboardScreenState::userChanged);
  load();
  ASSERT_EQ(deviceIds(), QStringList{"A1"});

  // B's device list fails and nothing of B is cached.
  signIn("u2", "access-2", "refresh-2");
  // With both requests failing, nothing from the network covers up what is left of A. Any A1 or tA
  // still present would be a leak between the accounts.
  backend.on("GET", "/extension/getByUserId", failing());
  backend.on("GET", "/Temperature/getByUserId", failing());
  load();
  EXPECT_EQ(state->userId(), "u2");
  EXPECT_TRUE(state->extensions().isEmpty());
  EXPECT_TRUE(state->temps().isEmpty());
  EXPECT_EQ(users.size(), 2);
  EXPECT_EQ(users.last().at(0).toString(), "u2");
  // An entry for B need not exist, but if there is one it must not hold A's devices.
  const auto cacheB = cacheOf("u2");
  if (cacheB) {
    EXPECT_TRUE(cacheB->value("extensions").toArray().isEmpty());
    EXPECT_TRUE(cacheB->value("temps").toObject().isEmpty());
  }
  // This is the text for a page without content, which again shows that A's devices no longer
  // count as content.
  EXPECT_EQ(state->error(), "Couldn't load your dashboard. Please try again.");
}

TEST_F(DashboardLoad, DeviceListFailureWithDevicesOnScreenKeepsThePage) {
  serveDevices({strip("P1", true, {})});
  make();
  load();
  // The same failure sets the error in the account switch above. Here P1 is still on the page, and
  // that alone keeps the error away.
  backend.on("GET", "/extension/getByUserId", failing());
  load();
  EXPECT_EQ(deviceIds(), QStringList{"P1"});
  EXPECT_FALSE(state->error());
  EXPECT_TRUE(shown.isEmpty());  // the load went on with the devices shown
}

// What the recovery answers, how many load generations should follow from a single load() call,
// and the error left on the page.
struct RecoveryCase {
  RecoveryOutcome outcome;
  int loads;
  std::optional<QString> error;
};

class DashboardRecovery : public DashboardFixture, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(DashboardRecovery, A401IsHandedToTheSessionRecovery) {
  // The client's own refresh works, yet the list stays refused (the first
  // try and its retry); a load after a recovery is answered.
  backend.on("POST", "/token/refresh", refreshAnswer("access-2", "refresh-2"));
  // Two queued refusals use up the first try and its retry, after which the fixture's empty list
  // answers the load that follows the recovery. In the other cases the refusal is permanent, so an
  // unwanted extra load would fail as well.
  if (GetParam().loads > 1) {
    backend.enqueue("GET", "/extension/getByUserId", failing(401));
    backend.enqueue("GET", "/extension/getByUserId", failing(401));
  } else {
    backend.on("GET", "/extension/getByUserId", failing(401));
  }
  make();
  recovery = GetParam().outcome;
  load();
  EXPECT_EQ(recoveries, 1);
  // The test calls load() once; the second generation is started by the state itself after a
  // recovered session, so it has to be waited for.
  if (GetParam().loads > 1) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->loadGeneration() == 2 && state->hasLoaded(); }, 20000));
  } else {
    EXPECT_EQ(state->loadGeneration(), 1);
  }
  // Checked again because the reload must not ask for another recovery, which could go round in a
  // loop.
  EXPECT_EQ(recoveries, 1);
  EXPECT_EQ(state->error(), GetParam().error);
}

// Only the transient outcome leaves an error: a recovered session loads again, and a routed one
// shows no text on this page.
INSTANTIATE_TEST_SUITE_P(Outcomes, DashboardRecovery,
                         ::testing::Values(RecoveryCase{RecoveryOutcome::recovered, 2, std::nullopt},
                                           RecoveryCase{RecoveryOutcome::routed, 1, std::nullopt},
                                           RecoveryCase{RecoveryOutcome::transient, 1,
                                                        QString("Couldn't load your dashboard. Please try again.")}));

// The failure is given as a function that throws, so the classifier gets a real exception_ptr with
// the concrete type kept.
struct FailureCase {
  std::function<void()> raise;
  DashboardFailureKind kind;
  QString withContent;
  QString withoutContent;
};

TEST(DashboardFailureTexts, EachFailureGetsItsFixedText) {
  const QString noConnection = "No connection — dashboard could not be refreshed.";
  const QString couldNotRefresh = "Could not refresh the dashboard. Please try again.";
  const QString noDevices = "No connection — we couldn't load your devices.";
  const QString couldNotLoad = "Couldn't load your dashboard. Please try again.";
  // Status 0 counts as a connection failure, and so do certain words in the message whatever the
  // type or status: a 500 saying "Network is down" is a connection failure, a 500 saying "boom" is
  // not. The thrown int checks that something outside std::exception still gets a text.
  const std::vector<FailureCase> cases = {
      {[] { throw SessionExpiredException("expired"); }, DashboardFailureKind::sessionExpired, couldNotRefresh,
       couldNotLoad},
      {[] { throw ApiException(401, "no"); }, DashboardFailureKind::unauthorized, couldNotRefresh, couldNotLoad},
      {[] { throw ApiException(0, "refused"); }, DashboardFailureKind::connection, noConnection, noDevices},
      {[] { throw std::runtime_error("SocketException: reset"); }, DashboardFailureKind::connection, noConnection,
       noDevices},
      {[] { throw std::runtime_error("request Timeout"); }, DashboardFailureKind::connection, noConnection, noDevices},
      {[] { throw ApiException(500, "Network is down"); }, DashboardFailureKind::connection, noConnection, noDevices},
      {[] { throw ApiException(500, "boom"); }, DashboardFailureKind::other, couldNotRefresh, couldNotLoad},
      {[] { throw 7; }, DashboardFailureKind::other, couldNotRefresh, couldNotLoad},
  };
  for (const FailureCase& c : cases) {
    std::exception_ptr error;
    try {
      c.raise();
    } catch (...) {
      error = std::current_exception();
    }
    const DashboardFailureKind kind = classifyDashboardFailure(error);
    EXPECT_EQ(kind, c.kind) << dashboardFailureDetail(error).toStdString();
    EXPECT_EQ(dashboardFailureText(kind, true), c.withContent);
    EXPECT_EQ(dashboardFailureText(kind, false), c.withoutContent);
  }
}

TEST(DashboardRecords, TimestampsFollowTheFirstKeyPresent) {
  struct Case {
    QJsonObject record;
    std::optional<qint64> ms;
  };
  // A number is read as seconds or milliseconds by its size. 1700000000 is multiplied by 1000;
  // 1000000000000 still counts as seconds and becomes 1000000000000000, while 1700000000000 is
  // above that bound and stays as it is. 1000000000 and below give no time, nor does a fraction.
  // In the first row the null lastUpdate is present, so it decides and the good updatedAt is not
  // tried.
  const std::vector<Case> cases = {
      {{{"lastUpdate", QJsonValue::Null}, {"updatedAt", "2026-01-15T09:00:00Z"}}, std::nullopt},
      {{{"lastSeen", 1700000000}}, 1700000000000LL},
      {{{"lastSeen", 1000000000000.0}}, 1000000000000000LL},
      {{{"lastSeen", 1700000000000.0}}, 1700000000000LL},
      {{{"lastSeen", 1000000000}}, std::nullopt},
      {{{"lastSeen", 999999999}}, std::nullopt},
      {{{"lastSeen", 1700000000.5}}, std::nullopt},
      {{{"LastUpdateUtc", "2026-01-15T10:00:00+01:00"}}, QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch()},
      {{{"lastUpdateUtc", "yesterday"}}, std::nullopt},
      {{{"lastUpdateUtc", ""}}, std::nullopt},
      {{{"other", 1700000000}}, std::nullopt},
  };
  for (const auto& n : numbersWithoutInteger()) {
    const QJsonObject record{{"lastSeen", n.value}};
    EXPECT_EQ(DashboardRecords::parseTimestamp(record), std::nullopt) << n.name;
  }
  for (const Case& c : cases) {
    const auto t = DashboardRecords::parseTimestamp(c.record);
    // Compared as optionals, so a missing time cannot pass for time zero.
    EXPECT_EQ(t ? std::optional<qint64>(t->toMSecsSinceEpoch()) : std::nullopt, c.ms)
        << QJsonDocument(c.record).toJson(QJsonDocument::Compact).toStdString();
    if (t) {
      // Holds for input with an offset too: 10:00+01:00 comes back as 09:00 UTC.
      EXPECT_EQ(t->timeSpec(), Qt::UTC);
    }
  }
}

TEST(DashboardRecords, OnlyTheBooleanTrueIsAlive) {
  // The keys are tried until one holds something: null moves on to the next key, false does not.
  // The number 1 and the text "true" are not accepted as true.
  const std::vector<std::pair<QJsonObject, bool>> cases = {
      {{{"isAlive", "true"}}, false},
      {{}, false},
      {{{"isActive", true}}, true},
      {{{"IsAlive", true}}, true},
      {{{"isAlive", false}, {"isActive", true}}, false},
      {{{"isAlive", QJsonValue::Null}, {"IsActive", true}}, true},
      {{{"isAlive", 1}}, false},
  };
  for (const auto& [record, alive] : cases)
    EXPECT_EQ(DashboardRecords::recordAlive(record), alive)
        << QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
}

TEST(DashboardRecords, ReadingsLoseTheirLastPrefix) {
  // The letter after the prefix is lowered, so lastTemperatureC becomes temperatureC, and
  // LastGasLevel works the same way. A bare "last" has nothing after the prefix and keeps its
  // name, and the null position is left out.
  const QJsonObject reading = DashboardRecords::lastReadingFromRecord(
      {{"lastTemperatureC", 20}, {"LastGasLevel", 3}, {"lastUpdateUtc", "x"}, {"id", "d"}, {"last", 1},
       {"position", QJsonValue::Null}});
  EXPECT_EQ(reading, (QJsonObject{{"temperatureC", 20}, {"gasLevel", 3}, {"updateUtc", "x"}, {"id", "d"}, {"last", 1}}));
}

TEST(DashboardRecords, CacheValuesAreReadLeniently) {
  // Cached values may be text: "21.5" becomes a number and "Yes" becomes true, unlike in
  // recordAlive. What cannot be read, such as "wet" or a number in place of a time, becomes no
  // value and does not spoil the other fields.
  const TempReading r = DashboardRecords::tempReadingFromMap(
      {{"temperatureC", "21.5"}, {"humidityPercent", "wet"}, {"lastUpdateUtc", 5}, {"isAlive", "Yes"}});
  EXPECT_EQ(r.temperatureC, 21.5);
  EXPECT_EQ(r.humidityPercent, std::nullopt);
  EXPECT_EQ(r.lastUpdateUtc, std::nullopt);
  EXPECT_EQ(r.isAlive, true);
  // An unclear answer stays unknown instead of turning into false.
  EXPECT_EQ(DashboardRecords::tempReadingFromMap({{"isAlive", "maybe"}}).isAlive, std::nullopt);
  const IrDevice ir = IrDevice::fromMap({{"Id", 9}, {"Brand", "LG"}});
  EXPECT_EQ(ir.id, "9");
  EXPECT_EQ(ir.label, "IR Device");
  // The round trip holds for the default label too, so a device restored from its own map equals
  // the one saved.
  EXPECT_EQ(IrDevice::fromMap(ir.toMap()), ir);
}

TEST_F(DashboardLoad, ThisComputersCameraHostStartsOnceWithAStoredIdentity) {
  make();
  load();
  // The host's start is not awaited by load(), hence the polling.
  ASSERT_TRUE(QTest::qWaitFor([] { return LocalCameraHostService::instance().isInitialized(); }, 5000));
  const QString id = Preferences::instance().getString("device_id").value_or(QString());
  EXPECT_TRUE(id.startsWith(QString::fromLatin1(PlatformName::word) + "_")) << id.toStdString();
  EXPECT_EQ(LocalCameraHostService::instance().deviceId(), id);
  load();
  // Real time passes here, so that a second start, which would also run on behind the load, has a
  // chance to show in the count.
  QTest::qWait(50);
  EXPECT_EQ(LocalCameraHostService::instance().startCount(), 1);
  EXPECT_EQ(Preferences::instance().getString("device_id"), id);
}

}  // namespace
