// The sharing page's picture: the sixteen sources read into one device list
// with the strips' sockets, the people completed with those sockets, what
// the user owns and what is shared with them, a failing source and a
// source of the wrong kind, the cache shown before the network, and only
// the newest of two loads applying; then the plan's share figures.

#include "sharing/sharing_world.h"

#include "core/shared/services/app_data_cache.h"

#include <QJsonDocument>

namespace {

// Adds nothing to SharingWorld, which supplies the backend, the fake and the clock; it only gives
// these tests a suite of their own.
class SharingDataTest : public SharingWorld {};

TEST_F(SharingDataTest, TheSixteenSourcesMakeOnePictureAndTheCacheKeepsIt) {
  SharingController page;
  taskResult(page.loadData());
  ASSERT_FALSE(page.error()) << page.error()->toStdString();
  EXPECT_FALSE(page.loading());
  // The order counts, because the checks below use positions: the sockets follow the camera
  // instead of their strips, which puts s2 at 5 and s3 at 6.
  EXPECT_EQ(idsOf(page.devices()), (QStringList{"ext1", "ext2", "t1", "cam1", "s1", "s2", "s3", "ir1", "hub1", "sm1",
                                                "shared1", "cu1"}));
  // The second strip's sockets came from the sockets service; each socket is a device of its own.
  EXPECT_EQ(page.devices()[1].sockets, (QList<DeviceSocket>{{"s3", "Heater"}}));
  // A socket's name starts with its strip's name. After that comes its own name, as for Heater, or
  // its id, as here.
  EXPECT_EQ(page.devices()[5].deviceName, "Desk strip - s2");
  EXPECT_EQ(page.devices()[6].deviceName, "Hall strip - Heater");
  EXPECT_EQ(page.devices()[3].ownerUserId, "u1") << "a camera without an owner is the user's";
  EXPECT_EQ(page.devices()[3].cameraType, "ip");
  EXPECT_EQ(backend.requestsTo("/cameras").value(0).query.queryItemValue("userId"), "u1");
  // Two strips but one request: only the strip whose sockets were not in its own answer is asked
  // about.
  EXPECT_EQ(backend.requestsTo("/socket/getByExtensionId").size(), 1);

  ASSERT_EQ(page.people().size(), 1);
  EXPECT_EQ(page.people()[0].deviceIds, (QStringList{"ext1", "t1", "s1", "s2"})) << "a shared strip brings its sockets";
  // The saved list has to include the added sockets too, or the person would seem to have unsaved
  // changes right after loading.
  EXPECT_EQ(page.savedDeviceIds().value("p1"), page.people()[0].deviceIds);
  EXPECT_EQ(page.ownerNames().value("{U2}"), "mum@example.test");
  EXPECT_EQ(idsOf(page.sharedWithMe()), QStringList{"shared1"});
  // Owned and shared devices come out of the same list, so a device must not turn up on both
  // sides.
  EXPECT_FALSE(idsOf(page.ownedDevices()).contains("shared1"));
  EXPECT_EQ(page.connections().size(), 2);

  const DeviceGroupings g = DeviceGroupings::fromDevices(page.ownedDevices());
  ASSERT_EQ(g.hubs.size(), 1);
  EXPECT_EQ(idsOf(g.hubs[0].devices), QStringList{"ir1"});
  EXPECT_EQ(idsOf(g.irDevices), QStringList{"ir1"}) << "an infrared device under a hub is listed with the others too";
  EXPECT_EQ(idsOf(g.extensions), (QStringList{"ext1", "ext2"}));
  EXPECT_EQ(idsOf(g.safetyDetectors), QStringList{"sm1"});
  EXPECT_EQ(idsOf(g.covers), QStringList{"cu1"});

  // Polls for the entry, as a finished load does not promise that the cache is already written.
  // The 12 is the number of devices listed above.
  ASSERT_TRUE(drive([] {
    const auto entry = runTask(AppDataCache::instance().readJson("sharing:u1"));
    return entry && *entry && (*entry)->value("devices").toArray().size() == 12;
  }));
  const QJsonObject entry = *taskResult(AppDataCache::instance().readJson("sharing:u1"));
  EXPECT_FALSE(entry.value("people").toArray()[0].toObject().contains("access"));
  EXPECT_EQ(strings(entry.value("accessibleIds")), QStringList{"shared1"});
  // A missing key would read as Undefined, which is not equal to Null, so this shows that the key
  // is written even for a device that is no camera.
  EXPECT_EQ(entry.value("devices").toArray()[0].toObject().value("cameraType"), QJsonValue(QJsonValue::Null));
}

TEST_F(SharingDataTest, AFailingSourceEmptiesOnlyItsFamilyAndAWrongKindFailsTheLoad) {
  // An error status counts as a source that is down: the page reports nothing and only the hub is
  // gone. The infrared device under that hub stays.
  backend.on("GET", "/Hub/getByUserId", FakeSharingBackend::refused("down", 500));
  SharingController page;
  taskResult(page.loadData());
  EXPECT_FALSE(page.error());
  EXPECT_FALSE(idsOf(page.devices()).contains("hub1"));
  EXPECT_TRUE(idsOf(page.devices()).contains("ir1"));

  const std::vector<std::pair<const char*, QJsonObject>> wrong{
      {"/Extension/getByUserId", QJsonObject{{"extensions", QJsonObject{{"deviceId", "x"}}}}},
      {"/Temperature/getByUserId", QJsonObject{{"temperatures", QJsonArray{1, 2}}}},
      {"/Sharing/my-shares", QJsonObject{{"value", QJsonArray{"p1"}}}},
  };
  // These answers all report success, so it is the shape alone that fails the load: an object in
  // place of a list, numbers in place of devices, and a text in place of a person.
  for (const auto& [path, data] : wrong) {
    SCOPED_TRACE(path);
    // A new fake registers every path again, which clears the wrong answer of the round before.
    // Its handlers are in place before the assignment destroys the old fake they replace.
    fake = std::make_unique<FakeSharingBackend>(backend);
    // Has to follow the new fake, whose own handler for this path would otherwise answer.
    backend.on("GET", path, FakeSharingBackend::ok(data));
    SharingController broken;
    taskResult(broken.loadData());
    ASSERT_TRUE(broken.error());
    EXPECT_TRUE(broken.error()->contains("Unexpected response shape")) << broken.error()->toStdString();
    EXPECT_FALSE(broken.loading());
  }
}

TEST_F(SharingDataTest, TheCacheShowsBeforeAnyAnswerAndBrokenEntriesAreIgnored) {
  // The entry mixes good and bad on purpose. The 7 among the devices is dropped without losing
  // old1, and the socket's numeric id 5 is read as the text "5".
  const QJsonObject cached{
      {"devices", QJsonArray{QJsonObject{{"deviceId", "old1"}, {"deviceName", "Old strip"}, {"type", "extension"},
                                         {"controllerId", QJsonValue::Null}, {"sockets", QJsonArray{QJsonObject{{"id", 5}}}}},
                             7}},
      {"people", QJsonArray{QJsonObject{{"sharedUserId", "p9"}, {"deviceIds", QJsonArray{"old1"}}}}},
      {"ownerMap", QJsonObject{{"u7", "x@example.test"}}},
      {"accessibleIds", QJsonArray{"z1"}}};
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson("sharing:u1", cached)));
  // No request gets an answer from here on, so whatever the page shows can only come from the
  // cache.
  backend.setFilter([](const RecordedRequest&) -> std::optional<FakeReply> { return FakeReply::never(); });
  SharingController page;
  auto loading = startVoid(page.loadData());
  // loading() turns false once the cache is shown, while the task itself is still waiting for the
  // network.
  ASSERT_TRUE(drive([&] { return !page.loading(); }));
  EXPECT_FALSE(loading.done()) << "shown while the network still works";
  EXPECT_EQ(idsOf(page.devices()), QStringList{"old1"});
  EXPECT_EQ(page.devices()[0].sockets.value(0).id, "5");
  EXPECT_EQ(page.savedDeviceIds().value("p9"), QStringList{"old1"});
  EXPECT_TRUE(page.accessibleIds().contains("z1"));

  // Entries of the wrong kind leave the page as a fresh one.
  const std::vector<QJsonObject> broken{QJsonObject{{"devices", "many"}, {"people", 3}},
                                        QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "d"}}}}, {"ownerMap", QJsonArray{}}}};
  // In the second entry the devices are a proper list, but ownerMap is a list where an object
  // belongs. No device may show even then.
  for (const QJsonObject& entry : broken) {
    SCOPED_TRACE(QJsonDocument(entry).toJson().toStdString());
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson("sharing:u1", entry)));
    SharingController fresh;
    auto run = startVoid(fresh.loadData());
    (void)drive([] { return false; }, 200);
    // The drive above waits for something that never comes true, which gives the cache read time
    // to finish. Without it these checks could pass before the entry was looked at.
    EXPECT_TRUE(fresh.loading());
    EXPECT_TRUE(fresh.devices().isEmpty());
  }
  backend.setFilter({});
}

TEST_F(SharingDataTest, UserIdsMatchWithoutBracesBlanksOrCase) {
  // The first id differs from u1 by blanks, braces and case at once. The second has braces too but
  // names another user, so t2 counts as shared with the user, though this test never calls
  // shareWithMe() for it.
  fake->setFamily("/Temperature/getByUserId", "temperatures",
                  QJsonArray{QJsonObject{{"id", "t1"}, {"temperatureName", "Mine"}, {"userId", " {U1} "}},
                             QJsonObject{{"id", "t2"}, {"temperatureName", "Theirs"}, {"userId", "{u3}"}}});
  SharingController page;
  taskResult(page.loadData());
  EXPECT_TRUE(idsOf(page.ownedDevices()).contains("t1"));
  EXPECT_FALSE(idsOf(page.ownedDevices()).contains("t2"));
  EXPECT_TRUE(idsOf(page.sharedWithMe()).contains("t2"));
}

TEST_F(SharingDataTest, AnOlderLoadThatAnswersLastChangesNothing) {
  int served = 0;
  backend.on("GET", "/Sharing/my-shares", [&](const RecordedRequest&) {
    // The first request belongs to the older load and gets its answer 3 s late; the next one is
    // answered at once.
    const bool first = served++ == 0;
    const QJsonArray people{QJsonObject{{"sharedUserId", first ? "revoked" : "p1"}, {"deviceIds", QJsonArray{"t1"}}}};
    return first ? FakeSharingBackend::ok(people).after(Millis(3000)) : FakeSharingBackend::ok(people);
  });
  SharingController page;
  auto older = startVoid(page.loadData());
  // Without this wait the newer load might send its request first and receive the late answer,
  // which would swap the two roles.
  ASSERT_TRUE(backend.waitForRequest("/Sharing/my-shares"));
  taskResult(page.loadData());
  ASSERT_EQ(page.people().size(), 1);
  EXPECT_EQ(page.people()[0].sharedUserId, "p1");
  EXPECT_FALSE(page.loading());
  // The check only means something once the late answer has arrived, so the older load is run to
  // its end before looking again.
  ASSERT_TRUE(drive([&] { return older.done(); }));
  EXPECT_EQ(page.people()[0].sharedUserId, "p1");
  EXPECT_FALSE(page.loading());
}

TEST_F(SharingDataTest, SourcesWaitingForAConnectionDoNotTimeOutUnsent) {
  // Sixteen at once exceed the six connections per host: ten wait until the
  // first six have answered, 10 s in, and take 10 s more themselves; the
  // sockets and the connections follow, 10 s each.
  fake->setDelay(Millis(10000));
  SharingController page;
  auto loading = startVoid(page.loadData());
  ASSERT_TRUE(driveUntil(clock, [&] { return loading.done(); }, 30000, Millis(50)));
  EXPECT_FALSE(page.error());
  // Two delays of 10000 ms, one after the other, make 20000, so the load took more than a single
  // round of answers.
  EXPECT_GE(clock.nowUtc().toMSecsSinceEpoch() - backend.requestsTo("/Extension/getByUserId").value(0).time.toMSecsSinceEpoch(),
            20000);
  // A failed source empties its family without setting error(), so a timeout would show only as a
  // missing device. Hence one id from each of these seven families.
  for (const char* id : {"ext1", "t1", "cam1", "ir1", "hub1", "sm1", "cu1"})
    EXPECT_TRUE(idsOf(page.devices()).contains(id)) << id;
  EXPECT_EQ(page.people().size(), 1);
}

TEST_F(SharingDataTest, UsageFigures) {
  // What the server sends and the three figures the page should have after reading it.
  struct Case {
    const char* what;
    QJsonObject data;
    int used, limit;
    QString plan;
  };
  const std::vector<Case> cases{
      {"no shares object", QJsonObject{{"planKey", "pro"}}, 0, -1, "free"},
      {"Pascal keys", QJsonObject{{"Shares", QJsonObject{{"Used", 4}, {"Limit", 5}}}, {"PlanKey", "pro"}}, 4, 5, "pro"},
      {"no limit", QJsonObject{{"shares", QJsonObject{{"used", 2}}}}, 2, -1, "free"},
      {"used as text", QJsonObject{{"shares", QJsonObject{{"used", "3"}, {"limit", 5}}}}, 0, -1, "free"},
      {"limit as text", QJsonObject{{"shares", QJsonObject{{"used", 3}, {"limit", "5"}}}}, 3, -1, "free"},
      {"used past every int", QJsonObject{{"shares", QJsonObject{{"used", 3e9}, {"limit", 5}}}}, 0, -1, "free"},
      {"a limit past every integer", QJsonObject{{"shares", QJsonObject{{"used", 3}, {"limit", 1e300}}}}, 3, -1, "free"},
      {"a plan key that is a number past every integer",
       QJsonObject{{"shares", QJsonObject{{"used", 1}, {"limit", 2}}}, {"planKey", 1e300}}, 1, 2, "1e+300"},
  };
  // A bad used figure discards the limit as well: "3" of 5 gives 0 and -1. A bad limit keeps the
  // used figure: 3 of "5" gives 3 and -1. 3e9 fails because an int ends at 2147483647. Without a
  // shares object the plan sent is not taken either and stays "free".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.on("GET", "/Sharing/usage-stats", FakeSharingBackend::ok(c.data));
    // A new page for each case, so that no figure is left over from the one before.
    SharingController page;
    // -1 stands both for figures not loaded yet and for a plan without a limit.
    EXPECT_EQ(page.shareLimit(), -1);
    taskResult(page.loadUsage());
    EXPECT_EQ(page.usedShares(), c.used);
    EXPECT_EQ(page.shareLimit(), c.limit);
    EXPECT_EQ(page.planKey(), c.plan);
  }
}

}  // namespace
