// What the page reads from its route, what it asks the backend for each
// kind, what it keeps of the record, and what the device hub changes live.

#include "device_config_fixture.h"

#include "features/devices/domain/device_config_type.h"

namespace {

using T = DeviceConfigType;

class DeviceConfigLoadTest : public DeviceConfigWorld {};

// Kind and sockets are judged separately: a word that is not known falls back to the extension
// kind but does not get the sockets section.
TEST(DeviceConfigArgs, RouteWordsPickTheKindAndWhetherItHasSockets) {
  struct Case {
    QVariant type;
    T kind;
    bool plug;
  };
  // Case and outer blanks do not matter, so " cameras " is a camera. A missing or empty type is an
  // extension with sockets, and so are "plug" and "Socket". "hubhub" and "irrigation" merely
  // contain or resemble something else, so they become an extension without sockets.
  const Case cases[] = {
      {QVariant(), T::extension, true},          {"", T::extension, true},
      {"Camera", T::camera, false},              {" cameras ", T::camera, false},
      {"MAINCONTROLLER", T::hub, false},         {"hubhub", T::extension, false},
      {"irrigation", T::extension, false},       {"plug", T::extension, true},
      {"Socket", T::extension, true},            {"FlameDetector", T::flameDetector, false},
      {"voicehub", T::voiceHub, false},          {"temperature", T::temperature, false},
  };
  for (const Case& c : cases) {
    QVariantMap args{{"deviceId", "d1"}};
    // An invalid variant stands for a route that has no type at all.
    if (c.type.isValid()) args.insert("deviceType", c.type);
    const DeviceConfigArgs a = DeviceConfigArgs::fromRoute(args);
    EXPECT_EQ(deviceTypeFromArg(a.deviceType), c.kind) << c.type.toString().toStdString();
    EXPECT_EQ(rawIsPlugArg(a.deviceType), c.plug) << c.type.toString().toStdString();
  }
  EXPECT_EQ(deviceConfigTypeText(T::garageDoor), "DeviceConfigType.garageDoor");
}

TEST(DeviceConfigArgs, OnlyAMissingFlagOrABooleanTrueMeansOwner) {
  struct Case {
    std::optional<QVariant> flag;
    bool owner;
  };
  // The first case leaves the key out and the second inserts an empty value, and both count as
  // missing. The text "true" and the number 1 are not converted, so they do not make an owner.
  const Case cases[] = {{std::nullopt, true}, {QVariant(), true},      {QVariant(true), true},
                        {QVariant(false), false}, {QVariant("true"), false}, {QVariant(1), false}};
  for (const Case& c : cases) {
    QVariantMap args{{"deviceId", "d1"}};
    if (c.flag) args.insert("isOwner", *c.flag);
    EXPECT_EQ(DeviceConfigArgs::fromRoute(args).isOwner, c.owner) << (c.flag ? c.flag->toString().toStdString() : "missing");
  }
  // A bare text is not taken as the device id, even though it looks like one.
  EXPECT_TRUE(DeviceConfigArgs::fromRoute(QVariant("d1")).deviceId.isEmpty()) << "only a map is read";
}

TEST(DeviceConfigArgs, IdsAndTypesThatWouldChangeAPathAreRefused) {
  // Refused are the empty id, both slashes, the query and fragment signs, and two dots in a row
  // anywhere, as in "x..y". A single dot or a blank inside is fine.
  for (const char* bad : {"", "a/b", "a\\b", "a?b=1", "a#b", "..", "x..y"})
    EXPECT_FALSE(DeviceConfigPath::isUsableId(bad)) << bad;
  for (const char* good : {"e1", "3f0c1a2b-0000-4000-8000-00000000abcd", "a.b", "a b"})
    EXPECT_TRUE(DeviceConfigPath::isUsableId(good)) << good;
}

TEST_F(DeviceConfigLoadTest, OnlyAPlainResourceNameFromTheRouteNamesTheDevicePaths) {
  struct Case {
    const char* type;
    const char* segment;
  };
  // A plain name is used as spelled, and anything with a slash, blank, sign or leading digit falls
  // back to the word of its kind. " Camera " is not plain because of its blanks, but trimmed it
  // still picks the camera kind, so the result is that kind's word "Cameras" and not "Extension".
  const Case cases[] = {{"Camera", "Camera"},         {"", "Extension"},           {"smokeDetector", "smokeDetector"},
                        {"../Hub", "Extension"},      {"Cam era", "Extension"},    {"1Camera", "Extension"},
                        {"Camera?x=1", "Extension"},  {"Camera#", "Extension"},    {"Camera/x", "Extension"},
                        {" Camera ", "Cameras"}};
  for (const Case& c : cases) {
    DeviceConfigController ctl({});
    // The unusable id keeps these device paths from being requested, and the segment is read
    // straight after start(), without waiting for any event.
    ctl.start(QVariantMap{{"deviceId", "bad/id"}, {"deviceType", c.type}});
    EXPECT_EQ(ctl.genericDeviceType(), c.segment) << c.type;
  }
}

TEST_F(DeviceConfigLoadTest, EachKindAsksForItsOwnList) {
  struct Case {
    const char* type;
    const char* path;
    const char* listKey;
  };
  // The reply keys deliberately differ in their first letter, "Cameras" but "temperatures", since
  // either spelling must be found.
  const Case cases[] = {
      {"Camera", "/cameras", "Cameras"},
      {"temperature", "/Temperature/getByUserId", "temperatures"},
      {"smokedetector", "/SmokeDetector/getByUserId", "SmokeDetectors"},
      {"garagedoor", "/GarageDoor/getByUserId", "garageDoors"},
      {"voicehub", "/VoiceHub/getByUserId", "voiceHubs"},
  };
  for (const Case& c : cases) {
    // The log is emptied in each round, so the first request and the missing strip request below
    // belong to this kind.
    backend.clearLog();
    backend.on("GET", c.path, envelope(QJsonObject{{c.listKey, QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Kit"}}}}}));
    DeviceConfigController& ctl = open({{"deviceId", "d1"}, {"deviceType", c.type}});
    // (The voice assistant's settings read the voice hub list once more.)
    const auto asked = backend.requestsTo(c.path);
    ASSERT_FALSE(asked.isEmpty()) << c.type;
    EXPECT_EQ(asked[0].query.queryItemValue("userId"), "u1");
    EXPECT_EQ(asked[0].query.queryItems().size(), 1);
    ASSERT_TRUE(ctl.device()) << c.type;
    // The record has "name" and no "deviceName", so this also covers the second field a name is
    // read from.
    EXPECT_EQ(ctl.device()->deviceName, "Kit") << c.type;
    EXPECT_FALSE(ctl.isPlug()) << c.type;
    EXPECT_TRUE(backend.requestsTo("/extension/getByUserId").isEmpty());
  }
}

// A camera opened from a list is known by its "cameraId"; a webcam's
// "deviceId" is the host computer's id for it.
TEST_F(DeviceConfigLoadTest, ACameraIsFoundByItsCameraId) {
  // The "deviceId" of the second camera equals the "cameraId" of the first. A lookup that
  // preferred "deviceId" would not find "cam-2" and would end with the placeholder.
  backend.on("GET", "/cameras",
             envelope(QJsonObject{{"cameras", QJsonArray{QJsonObject{{"cameraId", "cam-1"}, {"name", "Garden"}},
                                                         QJsonObject{{"cameraId", "cam-2"}, {"name", "Front door"},
                                                                     {"deviceId", "cam-1"}, {"isActive", true},
                                                                     {"isAlive", true}, {"frameworkVersion", "2.4.1"},
                                                                     {"localIP", "192.168.1.41"}}}}}));
  DeviceConfigController& ctl = open({{"deviceId", "cam-2"}, {"deviceType", "Camera"}});
  ASSERT_TRUE(ctl.device());
  EXPECT_EQ(ctl.device()->deviceId, "cam-2");
  EXPECT_EQ(ctl.deviceTitle(), "Front door");
  EXPECT_TRUE(ctl.device()->isAlive) << "the camera's own record, not the offline placeholder";
  EXPECT_EQ(ctl.frameworkVersion(), "2.4.1");
  EXPECT_EQ(ctl.localIp(), "192.168.1.41");
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(DeviceConfigLoadTest, AHubJoinsItsRecordWithTheOnlineList) {
  // The two lists disagree on purpose: h1 is offline here and alive in its own record below, so
  // the result tells which one was used.
  backend.on("GET", "/device/getByUserId",
             envelope(QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "h1"}, {"type", "mainhub"}, {"isOnline", false}},
                                                         QJsonObject{{"deviceId", "v1"}, {"type", "voicehub"}, {"isOnline", true}}}}}));
  // The first hub is written with capital keys and the second with small ones, and both must be
  // readable.
  backend.on("GET", "/Hub/getByUserId",
             envelope(QJsonObject{{"Hubs", QJsonArray{QJsonObject{{"DeviceId", "h1"}, {"DeviceName", "Attic"}, {"IsAlive", true},
                                                                  {"FrameworkVersion", "2.4.1"}, {"WifiSSID", "home"},
                                                                  {"LocalIP", "192.168.1.9"}, {"MacAddress", "AA:BB"}},
                                                      QJsonObject{{"id", "h2"}, {"isAlive", true}}}}}));
  DeviceConfigController& ctl = open({{"deviceId", "h1"}, {"deviceType", "MainController"}});
  ASSERT_EQ(ctl.type(), T::hub);
  EXPECT_EQ(backend.requestsTo("/device/getByUserId").value(0).query.queryItemValue("userId"), "u1");
  // The list of hubs is asked for without a user id, unlike the online list above.
  EXPECT_TRUE(backend.requestsTo("/Hub/getByUserId").value(0).query.isEmpty());
  ASSERT_TRUE(ctl.device());
  EXPECT_FALSE(ctl.device()->isAlive) << "the online list wins over the record's own flag";
  EXPECT_EQ(ctl.deviceTitle(), "Attic");
  EXPECT_EQ(ctl.frameworkVersion(), "2.4.1");
  EXPECT_EQ(ctl.wifiSsid(), "home");
  EXPECT_EQ(ctl.localIp(), "192.168.1.9");
  EXPECT_EQ(ctl.macAddress(), "AA:BB");

  // Not in the online list (or no list at all): the record's own flag.
  backend.on("GET", "/device/getByUserId", FakeReply::raw(500));
  // h2 was not in the online list even when that list still answered, and now the request fails as
  // well, so its own isAlive is all there is.
  DeviceConfigController& second = open({{"deviceId", "h2"}, {"deviceType", "hub"}});
  ASSERT_TRUE(second.device());
  EXPECT_TRUE(second.device()->isAlive);
  EXPECT_TRUE(snacks.isEmpty()) << "a failing online list does not fail the load";

  // A list that is not a list fails the load.
  backend.on("GET", "/Hub/getByUserId", envelope(QJsonObject{{"Hubs", "none"}}));
  // This differs from an id that is not found: the reply itself is unreadable, so there is no
  // placeholder and the user gets a message.
  DeviceConfigController& third = open({{"deviceId", "h1"}, {"deviceType", "hub"}});
  EXPECT_FALSE(third.device());
  EXPECT_EQ(snacks.value(0), "Failed to load device");
}

TEST_F(DeviceConfigLoadTest, DeepSleepNumbersAreClampedAndOddValuesFallBack) {
  struct Case {
    QJsonValue interval, threshold;
    int wantInterval, wantThreshold;
    bool custom;
  };
  // The interval is kept within 5 to 1440 and the threshold within 1 to 120, so 2 and 0 become 5
  // and 1, and 4000 and 500 become 1440 and 120. Fractions are cut, 45.9 to 45. Numbers sent as
  // text are ignored: "3" gives the default 5. Custom is judged after clamping, which is why 2,
  // raised to 5, is not custom.
  const Case cases[] = {
      {2, 0, 5, 1, false},         {4000, 500, 1440, 120, true}, {"30", "3", 30, 5, false},
      {45.9, 7.5, 45, 7, true},    {QJsonValue(), QJsonValue(), 30, 5, false},
  };
  for (const Case& c : cases) {
    QJsonObject r{{"id", "t1"}, {"TemperatureName", "Hall"}, {"deepSleepEnabled", true}, {"BatteryCapable", true}};
    // A null in the table means the field is missing from the record, which gives the defaults 30
    // and 5.
    if (!c.interval.isNull()) r.insert("sleepIntervalMinutes", c.interval);
    if (!c.threshold.isNull()) r.insert("OfflineThresholdMinutes", c.threshold);
    backend.on("GET", "/Temperature/getByUserId", envelope(QJsonObject{{"Temperatures", QJsonArray{r}}}));
    DeviceConfigController& ctl = open({{"deviceId", "t1"}, {"deviceType", "temperature"}});
    EXPECT_EQ(ctl.sleepIntervalMinutes(), c.wantInterval) << c.interval.toVariant().toString().toStdString();
    EXPECT_EQ(ctl.offlineThresholdMinutes(), c.wantThreshold);
    EXPECT_EQ(ctl.customInterval(), c.custom);
    EXPECT_TRUE(ctl.deepSleepEnabled());
    EXPECT_EQ(ctl.batteryCapable(), std::optional<bool>(true));
  }
}

TEST_F(DeviceConfigLoadTest, TitlesSkipIdsAndGuids) {
  const QString guid = "3f0c1a2b-0000-4000-8000-00000000abcd";
  struct Case {
    QString recordName, routeName, title;
  };
  // The record's name is tried first, then the route's, both trimmed, and "Device" is the last
  // resort. A name is passed over when it is empty, equals the device id "e1" or is a GUID in
  // either case. With the GUID in the record and "e1" in the route both are passed over, so the
  // title is "Device".
  const Case cases[] = {
      {"  Kitchen  ", "Route", "Kitchen"}, {"e1", "Route", "Route"},           {guid, " Route ", "Route"},
      {guid, "e1", "Device"},     {"", guid.toUpper(), "Device"},
  };
  for (const Case& c : cases) {
    serveStrips(QJsonArray{strip("e1", c.recordName)});
    // Without a type in the route the page reads the list of strips, where the record was put.
    DeviceConfigController& ctl = open({{"deviceId", "e1"}, {"deviceName", c.routeName}});
    EXPECT_EQ(ctl.deviceTitle(), c.title) << c.recordName.toStdString() << " / " << c.routeName.toStdString();
  }
}

TEST_F(DeviceConfigLoadTest, AnUnknownIdGivesThePlaceholderAndSocketsTurnTheSectionOn) {
  backend.on("GET", "/Temperature/getByUserId",
             envelope(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "t1"}, {"sockets", QJsonArray{socket("s1", "A", true)}}}}}}));
  // The id is not in the list, so the device is built from the route's id and name and counts as
  // offline.
  DeviceConfigController& placeholder = open({{"deviceId", "zz"}, {"deviceName", "Lost"}, {"deviceType", "temperature"}});
  ASSERT_TRUE(placeholder.device());
  EXPECT_EQ(placeholder.device()->deviceId, "zz");
  EXPECT_EQ(placeholder.device()->deviceName, "Lost");
  EXPECT_FALSE(placeholder.device()->isAlive);
  EXPECT_FALSE(placeholder.isPlug());

  DeviceConfigController& ctl = open({{"deviceId", "t1"}, {"deviceType", "temperature"}});
  // The kind has no sockets section of its own; the socket in the record is what turns it on.
  EXPECT_TRUE(ctl.isPlug());
  backend.on("GET", "/Temperature/getByUserId", envelope(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "t1"}}}}}));
  // Loads again on the same controller, now with a record that has no sockets, because a new page
  // would start without the section anyway.
  run(ctl.load());
  EXPECT_TRUE(ctl.isPlug()) << "a load never turns the sockets section off";
}

TEST_F(DeviceConfigLoadTest, OwnershipComesFromTheRecordWhenItNamesItsOwner) {
  struct Case {
    QJsonObject extra;
    QVariant routeFlag;
    bool owner;
  };
  // Without owner fields the route decides. A record that has isOwner, or an ownerId to compare
  // with the signed-in "u1", overrules it both ways: "u2" takes ownership away although the route
  // says true, and "u1" gives it although the route says false. In the fourth case the route's
  // text "true" would not have been enough.
  const Case cases[] = {
      {{}, QVariant(), true},
      {{}, QVariant(false), false},
      {{{"isOwner", false}}, QVariant(), false},
      {{{"IsOwner", true}}, QVariant("true"), true},
      {{{"ownerId", "u2"}}, QVariant(true), false},
      {{{"OwnerId", "u1"}}, QVariant(false), true},
  };
  for (const Case& c : cases) {
    QJsonObject r = strip("e1", "Strip");
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) r.insert(it.key(), it.value());
    serveStrips(QJsonArray{r});
    QVariantMap args{{"deviceId", "e1"}};
    if (c.routeFlag.isValid()) args.insert("isOwner", c.routeFlag);
    EXPECT_EQ(open(args).isOwner(), c.owner) << QJsonDocument(c.extra).toJson().toStdString();
  }
}

TEST_F(DeviceConfigLoadTest, RouteIdsThatWouldChangeAPathReachNothing) {
  for (const char* bad : {"../Hub/delete", "e1?x=1", "e1#top", "a/b"}) {
    backend.clearLog();
    // open() also checks that loading ends, so a refused id has to finish the load and not leave
    // the page waiting.
    DeviceConfigController& ctl = open({{"deviceId", bad}, {"deviceType", "../Hub"}});
    EXPECT_FALSE(ctl.device()) << bad;
    // Other requests may be made, so the log is searched for the device paths and need not be
    // empty.
    for (const RecordedRequest& r : backend.requests())
      EXPECT_FALSE(r.path.startsWith("/Device") || r.path.startsWith("/extension") || r.path.startsWith("/Hub")) << r.path.toStdString();
  }
  // A usable id with a type that is no resource name keeps the kind's word.
  serveStrips(QJsonArray{strip("e1", "Strip")});
  backend.on("GET", "/Device/Extension/freezeState", envelope(QJsonObject{{"isFrozen", true}, {"reason", "billing"}}));
  // The id is usable here, so the load goes ahead, and the odd type has no part in the path.
  DeviceConfigController& ctl = open({{"deviceId", "e1"}, {"deviceType", "../Hub?x"}});
  EXPECT_EQ(ctl.genericDeviceType(), "Extension");
  // The freeze state is asked once per load, with the id in the query and not in the path.
  ASSERT_EQ(backend.requestsTo("/Device/Extension/freezeState").size(), 1);
  EXPECT_EQ(backend.requestsTo("/Device/Extension/freezeState")[0].query.queryItemValue("deviceId"), "e1");
  EXPECT_TRUE(ctl.frozen());
  EXPECT_EQ(ctl.frozenReason(), std::optional<QString>("billing"));
}

TEST_F(DeviceConfigLoadTest, HubEventsChangeTheRecordInPlace) {
  // The strip starts offline with one socket off and one on, so each event below that is meant for
  // it causes a visible change.
  serveStrips(QJsonArray{strip("e1", "Strip", QJsonArray{socket("s1", "Lamp", false), socket("s2", "Fan", true)}, false)});
  DeviceConfigController& ctl = open(stripArgs());
  // An event sent before the connection is up would have no receiver, and the waits below would
  // run out.
  ASSERT_TRUE(waitFor([&] { return ctl.hubConnected(); }));
  EXPECT_EQ(deviceHub.negotiations().value(0).query.queryItemValue("userId"), "u1");
  const int lists = backend.requestsTo("/extension/getByUserId").size();

  deviceHub.sendEvent("updateExtensionAliveStatusInfo", QJsonArray{QJsonObject{{"deviceId", "other"}, {"status", true}}});
  deviceHub.sendEvent("updateExtensionAliveStatusInfo", QJsonArray{QJsonObject{{"deviceId", "e1"}, {"status", true}}});
  ASSERT_TRUE(waitFor([&] { return ctl.device()->isAlive; }));
  deviceHub.sendEvent("updateSocketStatusInfo", QJsonArray{QJsonObject{{"deviceId", "e1"}, {"socketId", "s1"}, {"status", true}}});
  // The same change in another form: the argument is JSON text with capital keys, and the socket
  // is named by "Id" where the event above uses "socketId".
  deviceHub.sendEvent("updateSocketStatusRequest",
                      QJsonArray{QString(R"({"DeviceId":"e1","Id":"s2","Status":false})")});
  deviceHub.sendEvent("updateSocketStatusInfo", QJsonArray{QJsonObject{{"deviceId", "other"}, {"socketId", "s2"}, {"status", true}}});
  deviceHub.sendEvent("updateSocketStatusInfo", QJsonArray{QJsonObject{{"deviceId", "e1"}, {"socketId", "nope"}, {"status", true}}});
  ASSERT_TRUE(waitFor([&] { return ctl.device()->sockets[0].status && !ctl.device()->sockets[1].status; }));
  // The two events that must be ignored were sent after those waited for and may still be on their
  // way. Without this pause the check below could pass before they arrive.
  QTest::qWait(50);
  EXPECT_FALSE(ctl.device()->sockets[1].status) << "another device's event changes nothing";
  EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), lists) << "no reload";
  EXPECT_EQ(deviceHub.handshakes(), 1);
}

TEST_F(DeviceConfigLoadTest, APageClosedDuringItsLoadConnectsNothing) {
  backend.on("GET", "/extension/getByUserId", FakeReply::never());
  // Started by hand because open() would wait for a load that cannot end here.
  controller = std::make_unique<DeviceConfigController>(recordingPorts());
  controller->start(stripArgs());
  // The page has to close with its request already sent, otherwise the test would not cover an
  // interrupted load.
  ASSERT_TRUE(backend.waitForRequest("/extension/getByUserId"));
  controller.reset();
  // Gives a connection or a further request time to show up, since the checks below expect that
  // nothing happened.
  QTest::qWait(200);
  EXPECT_TRUE(deviceHub.negotiations().isEmpty());
  EXPECT_EQ(deviceHub.handshakes(), 0);
  EXPECT_TRUE(backend.requestsTo("/Device/Extension/freezeState").isEmpty());
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(DeviceConfigLoadTest, EveryLoadKeepsOneHubConnectionAndDisposalClosesIt) {
  serveStrips(QJsonArray{strip("e1", "Strip")});
  DeviceConfigController& ctl = open(stripArgs());
  ASSERT_TRUE(waitFor([&] { return ctl.hubConnected(); }));
  run(ctl.load());
  // The second load makes a new connection and the old one has to go. Both counts are waited for
  // together, since the closing may be noticed after the new handshake.
  ASSERT_TRUE(waitFor([&] { return deviceHub.handshakes() == 2 && deviceHub.openConnections() == 1; }));
  controller.reset();
  // The closing reaches the hub through the event loop, so it is waited for and not read at once.
  EXPECT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
  EXPECT_TRUE(SignalRService::liveInstances().isEmpty());
}

}  // namespace
