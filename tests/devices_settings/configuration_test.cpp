// The configuration page's load against the fake backend serving every
// family: the merge order, de-duplication, inactive devices hidden, the
// fallback names, the type labels, the two failure texts, a slow load
// overtaken by a newer one, and the arguments a tapped row opens.

#include "configuration_fixture.h"

#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/models/extension_model.h"
#include "features/settings/data/configuration_devices.h"
#include "features/settings/presentation/screens/configuration_screen.h"
#include "l10n/keys/settings.h"

#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Each test registers canned replies, loads the configuration controller and reads back the merged
// device list, the error, the backend's requests and the routes pushed. Tests address devices by
// index, so the order in which records are served and merged is part of what they check. The
// replies have to be in place before loaded() runs. A later reply for the same path takes over for
// the next load, which is how failures and reloads are staged. The backend, the clock and the
// pushed list are shared through the fixture.
class ConfigurationTest : public ConfigurationWorld {
protected:
  // Call it before loaded(). The records are chosen so that each one meets a particular merge
  // rule, and two other tests rely on the resulting positions d[0] to d[13], so adding or moving a
  // record shifts their indexes.
  void serveEveryFamily() {
    // Three strip rules at once: a socket count sent as text is read as the number 4, an inactive
    // strip is left out, and a PascalCase "IsActive" counts as well. The third strip has no
    // "deviceId", so it is listed with an empty id.
    serve("/extension/getByUserId", "extensions",
          {QJsonObject{{"deviceId", "strip-1"}, {"deviceName", "Desk"}, {"isActive", true}, {"socketCount", "4"}},
           QJsonObject{{"deviceId", "strip-off"}, {"isActive", false}},
           QJsonObject{{"id", "only-id"}, {"IsActive", true}}});
    // The text "true" does not count as active in this family: temp-off is missing from the
    // expected list, while temp-1 with a real boolean stays.
    serve("/Temperature/getByUserId", "Temperatures",
          {QJsonObject{{"id", "temp-1"}, {"isActive", true}}, QJsonObject{{"id", "temp-off"}, {"isActive", "true"}}});
    // The hub says it is inactive, yet it has to be listed and read as active.
    serve("/Hub/getByUserId", "hubs", {QJsonObject{{"deviceId", "hub-1"}, {"deviceName", "Attic"}, {"isActive", false}}});
    // Detectors stay listed when inactive or without any flag; only the record that has no id is
    // dropped.
    serve("/FlameDetector/getByUserId", "FlameDetectors",
          {QJsonObject{{"id", "AB12CD34"}, {"isActive", false}, {"localIP", "192.168.1.40"}},
           QJsonObject{{"id", "F1234"}}, QJsonObject{{"flameDetectorName", "no id"}}});
    // The id and the alive flag arrive in PascalCase here and must still be found.
    serve("/Blind/getByUserId", "blinds", {QJsonObject{{"Id", "blind-1"}, {"blindName", "Bedroom"}, {"IsAlive", true}}});
    // Table B: one id already listed, one new, one listed twice by two kinds.
    serve("/WallSwitch/getByUserId", "wallSwitchs",
          {QJsonObject{{"id", "strip-1"}}, QJsonObject{{"id", "wsw-1"}, {"wallSwitchName", "Hall"}}});
    // wsw-1 was already listed as a wall switch, so the dimmer with the same id is dropped and
    // only dim-1234567 is added.
    serve("/Dimmer/getByUserId", "Dimmers", {QJsonObject{{"id", "wsw-1"}}, QJsonObject{{"id", "dim-1234567"}}});
    // One family answering 500 must neither set the page's error nor remove the others from the
    // list.
    backend.on("GET", "/Irrigation/getByUserId", FakeReply::raw(500));
    // Of these three only hub-new-99 adds a row, with its type "SmartHub" turned into "Hub". hub-1
    // is known from the hub list, and vh is left to the voice hub list.
    serve("/device/getByUserId", "devices",
          {QJsonObject{{"deviceId", "hub-1"}, {"deviceType", "Hub"}},
           QJsonObject{{"deviceId", "hub-new-99"}, {"deviceType", "SmartHub"}, {"isOnline", true}},
           QJsonObject{{"deviceId", "vh"}, {"deviceType", "VoiceHub"}}});
    // Both records share an id and both stay, each with its own owner. Voice hubs are not
    // de-duplicated among themselves.
    serve("/VoiceHub/getByUserId", "voiceHubs",
          {QJsonObject{{"id", "vh"}, {"isOnline", true}}, QJsonObject{{"id", "vh"}, {"userId", "u2"}}});
    // Cameras keep repeated ids too, so cam-1 appears twice; the empty record is dropped.
    serve("/cameras", "cameras", {QJsonObject{{"id", "cam-1"}, {"name", "Door"}}, QJsonObject{{"id", "cam-1"}}, QJsonObject{}});
  }
};

TEST_F(ConfigurationTest, EveryFamilyMergesInThePagesOrderWithItsDuplicatesDropped) {
  serveEveryFamily();
  ConfigurationController& c = loaded();
  EXPECT_FALSE(c.error());
  // Strips lead, then the sensor, the hub list, detectors and covers, the second table, the new
  // hub, voice hubs and cameras. The duplicates strip-1 and wsw-1 keep their first place and type,
  // so changing the merge order would also change which kind a shared id gets.
  EXPECT_EQ(ids(), (QStringList{"Extension:strip-1", "Extension:", "Temperature:temp-1", "Hub:hub-1",
                                "FlameDetector:AB12CD34", "FlameDetector:F1234", "Blind:blind-1", "WallSwitch:wsw-1",
                                "Dimmer:dim-1234567", "Hub:hub-new-99", "VoiceHub:vh", "VoiceHub:vh", "Camera:cam-1",
                                "Camera:cam-1"}));
  const QList<ConfigDevice>& d = c.devices();
  EXPECT_EQ(d[0].socketCount, 4);
  EXPECT_EQ(d[1].name, "Extension") << "a strip known only by \"id\"";
  EXPECT_EQ(d[2].name, "Temperature temp-1");
  EXPECT_TRUE(d[3].isActive) << "hubs of the hub list always count as active";
  // An unnamed device takes the last six characters of its id: "AB12CD34" gives "12CD34". The five
  // characters of "F1234" on the next line are used whole.
  EXPECT_EQ(d[4].name, "Flame Detector 12CD34");
  EXPECT_EQ(d[5].name, "Flame Detector F1234");
  EXPECT_EQ(d[8].name, "Dimmer 234567");
  EXPECT_EQ(d[9].name, "Hub new-99");
  // The generic device list gave no owner, so the hub falls back to the signed-in user u1.
  EXPECT_EQ(d[9].userId, "u1");
  EXPECT_TRUE(d[9].isActive);
  EXPECT_EQ(d[10].userId, "u1") << "a voice hub without an owner is the user's";
  EXPECT_EQ(d[11].userId, "u2");
  EXPECT_EQ(d[12].name, "Door");
  EXPECT_EQ(d[13].name, "Camera cam-1");

  // The user id travels in the query. The hub list is asked for once, and not under the same path
  // with a trailing slash.
  EXPECT_EQ(backend.requestsTo("/Dimmer/getByUserId").value(0).query.queryItemValue("userId"), "u1");
  EXPECT_EQ(backend.requestsTo("/Hub/getByUserId").size(), 1);
  EXPECT_TRUE(backend.requestsTo("/Hub/getByUserId/").isEmpty());
}

// An unnamed device is named by its kind's English name and the end of its
// id: the detectors and covers by their resource's own spelling, the sensor
// kinds by their English label.
TEST(ConfigurationNames, AnUnnamedDeviceTakesItsKindsName) {
  // Compared as an ordered list, since the index 4 used further down only means the garage door
  // while this order holds.
  std::vector<std::pair<QString, QString>> families;
  for (const ConfigDetectorFamily& f : ConfigurationDevices::detectorFamilies()) families.push_back({f.restType, f.fallbackLabel});
  EXPECT_EQ(families, (std::vector<std::pair<QString, QString>>{{"FlameDetector", "Flame Detector"},
                                                                {"GasDetector", "Gas Detector"},
                                                                {"SmokeDetector", "Smoke Detector"},
                                                                {"Curtain", "Curtain"},
                                                                {"GarageDoor", "Garage Door"},
                                                                {"Window", "Window"},
                                                                {"DoorRail", "Door Rail"},
                                                                {"Blind", "Blind"}}));
  // The id ends in exactly six digits after the dash, so each expected name below is a label
  // followed by "123456".
  const QJsonObject unnamed{{"id", "dev-123456"}};
  EXPECT_EQ(ConfigurationDevices::detectorFrom(unnamed, ConfigurationDevices::detectorFamilies()[4]).name,
            "Garage Door 123456");
  // Kinds whose label cannot be derived from the enum name, such as waterTankLevel giving "Tank /
  // Pump Monitor".
  const std::vector<std::pair<SensorKind, QString>> kinds{{SensorKind::waterFlow, "Water Flow Meter 123456"},
                                                          {SensorKind::waterTankLevel, "Tank / Pump Monitor 123456"},
                                                          {SensorKind::agriWeather, "Weather Station 123456"}};
  for (const auto& [kind, name] : kinds) EXPECT_EQ(ConfigurationDevices::kindFrom(unnamed, kind).name, name);
  // Tied to the full set of kinds instead of a fixed number, so a newly added kind that the page
  // does not list fails here.
  EXPECT_EQ(ConfigurationDevices::sensorKinds().size(), SensorKindX::all().size() - 1) << "every kind but the hub";
  EXPECT_EQ(ConfigurationDevices::sensorKinds().front(), SensorKind::irrigation);
}

// Reach is worked out by the controller from the device's flags and address, while labels and
// icons come from the screen's static functions and need no widget.
TEST_F(ConfigurationTest, ReachPillsLabelsAndIconsFollowTheDevice) {
  serveEveryFamily();
  ConfigurationController& c = loaded();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QList<ConfigDevice>& d = c.devices();
  EXPECT_EQ(c.reachOf(d[0]), DeviceReach::cloud);
  EXPECT_EQ(c.reachOf(d[4]), DeviceReach::local) << "inactive with a private address";
  // This detector has neither flags nor an address, so nothing speaks for cloud or local.
  EXPECT_EQ(c.reachOf(d[5]), DeviceReach::offline);
  // Changes a shared singleton, so it comes after the checks made under the starting connection
  // mode.
  ConnectivityController::instance().setValue(ConnMode::offline);
  EXPECT_EQ(c.reachOf(d[0]), DeviceReach::cloud) << "alive counts as cloud when not online";

  // A wall switch has no label of its own: it shares the smart plug's text and the socket icon.
  ConfigDevice wallSwitch = d[7];
  EXPECT_EQ(ConfigurationScreen::typeLabel(wallSwitch, t), t.text(tx::settingsDeviceTypeSmartPlug));
  EXPECT_EQ(ConfigurationScreen::typeIcon(wallSwitch.type), "assets/icons/socket.svg");
  // A strip's label carries its socket count, here the 4 that was served as text.
  EXPECT_EQ(ConfigurationScreen::typeLabel(d[0], t), t.text(tx::settingsSmartPlugSockets, 4));
  // The icon lookup ignores case: the list itself spells this type "VoiceHub".
  EXPECT_EQ(ConfigurationScreen::typeIcon("VOICEHUB"), "assets/icons/mic.svg");
  EXPECT_EQ(ConfigurationScreen::typeLabel(d[6], t), t.text(tx::settingsDeviceTypeBlind));
}

// The devices tab reads a strip through ExtensionModel; this page must call
// the same record online or offline as that tab does.
TEST_F(ConfigurationTest, AStripIsOnlineHereExactlyWhenTheDevicesTabSaysSo) {
  // The extra fields are laid over an active base record; alive is the answer expected from both
  // readers.
  struct Case {
    const char* id;
    QJsonObject extra;
    bool alive;
  };
  // With isActive true, a missing alive flag counts as alive, while an explicit false silences the
  // strip in either spelling or as the text "false".
  const std::vector<Case> cases = {
      {"active-but-silent", {{"isAlive", false}}, false},
      {"active-and-alive", {{"isAlive", true}}, true},
      {"pascal-case-silent", {{"IsAlive", false}}, false},
      {"no-alive-flag", {}, true},
      {"alive-as-text", {{"isAlive", "false"}}, false},
  };
  QJsonArray strips;
  for (const Case& k : cases) {
    // Every record is active because inactive strips are dropped; that keeps strip i in line with
    // case i.
    QJsonObject record{{"deviceId", k.id}, {"isActive", true}};
    for (auto it = k.extra.begin(); it != k.extra.end(); ++it) record.insert(it.key(), it.value());
    strips.append(record);
  }
  serve("/extension/getByUserId", "extensions", strips);
  ConfigurationController& c = loaded();
  ASSERT_EQ(c.devices().size(), qsizetype(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    // The same JSON goes through both readers. Checking the model against the table first shows
    // which side moved when the two disagree.
    const ExtensionModel tab = ExtensionModel::fromMap(strips.at(qsizetype(i)).toObject());
    EXPECT_EQ(tab.isAlive, cases[i].alive);
    EXPECT_EQ(c.devices()[qsizetype(i)].isAlive, tab.isAlive);
    // None of these records has a local address, so a silent strip can only be offline.
    EXPECT_EQ(c.reachOf(c.devices()[qsizetype(i)]), tab.isAlive ? DeviceReach::cloud : DeviceReach::offline);
  }
}

// The strips are the one family whose failure ends the load. A good load runs first, so that there
// is a list to keep when the next two fail.
TEST_F(ConfigurationTest, TheStripsFailingEndTheLoadWithItsText) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  serveEveryFamily();
  ConfigurationController& c = loaded();
  const qsizetype listed = c.devices().size();

  // The page shows its own general text; the server's "broken" does not reach the user.
  backend.on("GET", "/extension/getByUserId", FakeReply::json(QJsonObject{{"success", false}, {"message", "broken"}}, 500));
  ASSERT_TRUE(runTask(c.load(), Millis(10000)));
  EXPECT_EQ(c.error(), t.text(tx::settingsErrorLoadDevices));
  EXPECT_EQ(c.devices().size(), listed) << "the previous list stays, unshown";
  EXPECT_FALSE(c.isLoading());

  // This answer is reported as a missing connection, even though a reply did arrive.
  backend.on("GET", "/extension/getByUserId",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "Network is unreachable"}}, 503));
  ASSERT_TRUE(runTask(c.load(), Millis(10000)));
  EXPECT_EQ(c.error(), t.text(tx::settingsErrorNoInternet));

}

TEST_F(ConfigurationTest, EveryOtherFamilyFailingLeavesAnEmptyPageWithoutAMessage) {
  // An empty but successful strip answer is needed here, because a failing one would end the load
  // with a message.
  serve("/extension/getByUserId", "extensions", {});
  // Nothing else is served: every other request answers 404.
  ConfigurationController& c = loaded();
  EXPECT_FALSE(c.error());
  EXPECT_TRUE(c.devices().isEmpty());
  // The sum accepts either spelling of the path but only one request in total, so trying the
  // second spelling after a 404 would fail.
  EXPECT_EQ(backend.requestsTo("/Livestockcollar/getByUserId").size() + backend.requestsTo("/LivestockCollar/getByUserId").size(), 1);
  EXPECT_TRUE(c.pingLoopRunning()) << "the loop starts after a load past the strips";
}

TEST_F(ConfigurationTest, ASlowFirstLoadOvertakenByASecondIsDropped) {
  serve("/extension/getByUserId", "extensions",
        {QJsonObject{{"deviceId", "old"}, {"isActive", true}}});
  // The queued reply serves one request and the standing one above serves the rest: the first load
  // waits 20 seconds for "stale", the second gets "old" at once.
  backend.enqueue("GET", "/extension/getByUserId",
                  envelope(QJsonObject{{"extensions", QJsonArray{QJsonObject{{"deviceId", "stale"}, {"isActive", true}}}}})
                      .after(Millis(20000)));
  ConfigurationController& c = make();
  bool firstDone = false;
  // The lambda captures nothing because the closure is gone after this statement while the
  // coroutine is still suspended. Its references point to locals that outlive the wait.
  [](ConfigurationController& ctl, bool& done) -> QCoro::Task<> {
    co_await ctl.load();
    done = true;
  }(c, firstDone);
  // The first request must have left before the second load starts, or the second load could take
  // the delayed reply.
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/extension/getByUserId").size() == 1; }));
  // Must finish within 10 seconds, before the stale answer is due at 20.
  ASSERT_TRUE(runTask(c.load(), Millis(10000)));
  EXPECT_EQ(ids(), QStringList{"Extension:old"});
  // Drives the clock on until the first load ends too; checking earlier would prove nothing about
  // the late answer.
  ASSERT_TRUE(driveUntil(clock, [&] { return firstDone; }, kDriveLimitMs, Millis(500)));
  EXPECT_EQ(ids(), QStringList{"Extension:old"}) << "the older answer came last and was dropped";
  EXPECT_FALSE(c.isLoading());
}

// The camera list names each camera by "cameraId"; a webcam's "deviceId" is
// its id on the computer that hosts it.
TEST_F(ConfigurationTest, CamerasAreListedAndOpenedByTheirCameraId) {
  serve("/extension/getByUserId", "extensions", {});
  // The webcam has both ids and "cameraId" wins. The last record has a numeric id, read as "42",
  // and is listed without any active flag.
  serve("/cameras", "cameras",
        {QJsonObject{{"cameraId", "cam-7"}, {"name", "Porch"}, {"isActive", true}, {"isAlive", true}},
         QJsonObject{{"cameraId", "cam-8"}, {"name", "Desk webcam"}, {"deviceId", "video0"}, {"isActive", true}},
         QJsonObject{{"CameraId", 42}, {"Name", "Shed"}}});
  ConfigurationController& c = loaded();
  EXPECT_EQ(ids(), (QStringList{"Camera:cam-7", "Camera:cam-8", "Camera:42"}));
  ASSERT_EQ(c.devices().size(), 3);
  EXPECT_EQ(c.devices()[1].name, "Desk webcam");
  EXPECT_EQ(c.devices()[2].name, "Shed");

  taskResult(c.openDevice(c.devices()[1]), Millis(10000));
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].first, "/dashboard/device-config");
  // The route's "deviceId" argument carries the camera id, not the webcam's "video0".
  EXPECT_EQ(pushed[0].second.value("deviceId"), "cam-8");
  EXPECT_EQ(pushed[0].second.value("deviceType"), "Camera");
}

TEST_F(ConfigurationTest, ATappedRowOpensItsDeviceWithTheOwnerRuleAndReloads) {
  // One strip of the user's own, one owned by u9 under the PascalCase "UserId", and one without an
  // owner.
  serve("/extension/getByUserId", "extensions",
        {QJsonObject{{"deviceId", "mine"}, {"isActive", true}, {"userId", "u1"}},
         QJsonObject{{"deviceId", "shared"}, {"deviceName", "Neighbour"}, {"isActive", true}, {"UserId", "u9"}},
         QJsonObject{{"deviceId", "nobody"}, {"isActive", true}}});
  ConfigurationController& c = loaded();
  ASSERT_EQ(c.devices().size(), 3);
  // Counted after the first load, so the sums below measure only the reloads caused by returning.
  const qsizetype loads = backend.requestsTo("/extension/getByUserId").size();
  const QList<ConfigDevice> rows = c.devices();  // each return reloads the list
  for (const ConfigDevice& d : rows) taskResult(c.openDevice(d), Millis(10000));
  ASSERT_EQ(pushed.size(), 3);
  EXPECT_EQ(pushed[0].first, "/dashboard/device-config");
  // The whole map is compared, so an extra or missing argument fails as well.
  EXPECT_EQ(pushed[1].second, (QVariantMap{{"deviceId", "shared"}, {"deviceType", "Extension"},
                                           {"deviceName", "Neighbour"}, {"isOwner", false}}));
  EXPECT_TRUE(pushed[0].second.value("isOwner").toBool());
  EXPECT_TRUE(pushed[2].second.value("isOwner").toBool()) << "no owner given counts as the user's";
  EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), loads + 3) << "each return reloads";

  // Coming back from adding a device reloads too: three rows and this one make four.
  taskResult(c.openAddDevice(), Millis(10000));
  EXPECT_EQ(pushed.last().first, "/dashboard/adddevice");
  EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), loads + 4);
}

// Back from a device's page the list is loaded and built again, where the
// reader left it.
TEST_F(ConfigurationTest, TheListStaysWhereItWasScrolledAcrossAReturn) {
  // Fourteen rows are far more than a window 520 pixels high can show, which gives the bar a range
  // to scroll.
  QJsonArray strips;
  for (int i = 0; i < 14; ++i)
    strips.append(QJsonObject{{"deviceId", QStringLiteral("strip-%1").arg(i)}, {"deviceName", QStringLiteral("Strip %1").arg(i)},
                              {"isActive", true}});
  backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", strips}}));
  auto screen = std::make_unique<ConfigurationScreen>(recordingPorts());
  screen->resize(700, 520);
  screen->show();
  ConfigurationController* c = screen->controller();
  // The count is checked along with isLoading(), which alone could also be false before the load
  // has begun.
  ASSERT_TRUE(driveUntil(clock, [c] { return !c->isLoading() && c->devices().size() == 14; }));
  auto* list = screen->findChild<QScrollArea*>("configuration-list");
  ASSERT_TRUE(list);
  // The bar's maximum is only right once the layout has handled its pending events.
  QCoreApplication::processEvents();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 300);
  // The middle tells a kept position apart from a jump to the top or to the end.
  bar->setValue(bar->maximum() / 2);
  const int at = bar->value();

  // A copy, because the reload on return replaces the list it was taken from.
  const ConfigDevice tapped = c->devices().at(7);
  taskResult(c->openDevice(tapped), Millis(10000));
  ASSERT_EQ(pushed.size(), 1);
  // Rebuilding the rows posts further layout work, so several passes are run before the position
  // is read.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), at);
}

}  // namespace
