// The device actions card: which rows each owner and kind gets, and what
// rename, delete, freeze and hub sign-out send and show.

#include "device_config_fixture.h"

namespace {

using R = DeviceActionRow;

// Each test names a kind and a record. openKind() serves that record from the list its kind is
// read from and opens the page on it as device "d1".
class DeviceConfigActionsTest : public DeviceConfigWorld {
protected:
  // Opens a device of `type` whose record is `record` (an id "d1" is added).
  DeviceConfigController& openKind(const QString& type, QJsonObject record = {}, QVariant owner = true) {
    // The record is a copy, so the case tables stay as written. An id already in it would be
    // replaced.
    record.insert("id", "d1");
  record.insert("deviceName", "Thing");
    const QJsonArray list{record};
    const QString t = type.toLower();
    // The lower-case word is used just to choose which list to serve. The controller gets the type
    // as the test spelled it, for example "Camera".
    if (t == "hub") {
      backend.on("GET", "/Hub/getByUserId", envelope(QJsonObject{{"hubs", list}}));
    } else if (t == "temperature") {
      backend.on("GET", "/Temperature/getByUserId", envelope(QJsonObject{{"temperatures", list}}));
    } else if (t == "camera") {
      backend.on("GET", "/cameras", envelope(QJsonObject{{"cameras", list}}));
    } else if (const DeviceConfigKind& kind = deviceConfigKind(deviceTypeFromArg(t)); !kind.listPath.isEmpty()) {
      // Other kinds take their path and reply key from the kind's own table entry, so a kind that
      // has a list path needs no branch here.
      backend.on("GET", kind.listPath, envelope(QJsonObject{{kind.listKeys.first(), list}}));
    } else {
      // A kind without a list path, or a word that stands for no kind, is served as a socket
      // strip.
      serveStrips(list);
    }
    return open({{"deviceId", "d1"}, {"deviceName", "Thing"}, {"deviceType", type}, {"isOwner", owner}});
  }
};

// The lists are compared whole, so a row in the wrong place fails just as a missing one does.
TEST_F(DeviceConfigActionsTest, RowsFollowOwnerAndKind) {
  const QJsonObject versioned{{"frameworkVersion", "1.2"}};
  // Each field adds a row: wifiSSID gives wifiNetwork, localIP gives localAddress and macAddress
  // gives hardwareAddress. The version row of a hub is there even for an empty record.
  const QJsonObject hubFull{{"frameworkVersion", "3.0"}, {"wifiSSID", "home"}, {"localIP", "10.0.0.2"}, {"macAddress", "AA"}};
  struct Case {
    const char* type;
    QJsonObject record;
    bool owner;
    QList<R> rows;
  };
  // Someone who is not the owner loses rename, restart, update, freeze and delete and gets
  // sharedDevice at the end. An owned hub ends with hubSignOut where the other kinds have freeze
  // and delete, and a camera has no rename row.
  const QList<Case> cases = {
      {"extension", {}, true, {R::reports, R::localSockets, R::rename, R::restart, R::firmwareUpdate, R::freeze, R::deleteDevice}},
      {"extension", versioned, false, {R::firmwareVersion, R::reports, R::localSockets, R::sharedDevice}},
      {"temperature", {}, true, {R::rules, R::readingsLog, R::rename, R::restart, R::firmwareUpdate, R::freeze, R::deleteDevice}},
      {"temperature", {}, false, {R::rules, R::readingsLog, R::sharedDevice}},
      {"Camera", versioned, true, {R::firmwareVersion, R::restart, R::firmwareUpdate, R::freeze, R::deleteDevice}},
      {"Camera", {}, false, {R::sharedDevice}},
      {"hub", {}, true, {R::firmwareVersion, R::readingsLog, R::rename, R::hubSignOut}},
      {"hub", hubFull, true,
       {R::firmwareVersion, R::wifiNetwork, R::localAddress, R::hardwareAddress, R::readingsLog, R::rename, R::hubSignOut}},
      {"hub", hubFull, false,
       {R::firmwareVersion, R::wifiNetwork, R::localAddress, R::hardwareAddress, R::readingsLog, R::sharedDevice}},
      {"smokeDetector", {}, false, {R::rules, R::readingsLog, R::sharedDevice}},
      {"voiceHub", {}, false, {R::rules, R::readingsLog, R::sharedDevice}},
      {"garageDoor", {}, false, {R::readingsLog, R::sharedDevice}},
  };
  for (const Case& c : cases) {
    // Every call replaces the controller of the round before, so this reference must not be kept
    // beyond the round.
    DeviceConfigController& ctl = openKind(c.type, c.record, c.owner);
    EXPECT_EQ(ctl.actionRows(), c.rows) << c.type << " owner " << c.owner;
  }
}

// A device's page leads to the rules and the history of its kind, for that device.
TEST_F(DeviceConfigActionsTest, LinkRowsOpenTheScreensOfTheirKindForThisDevice) {
  struct Case {
    const char* type;
    R row;
    const char* pushed;
  };
  // The expected text is the route, a space and the arguments as compact JSON with sorted keys,
  // which is why "detector" stands before "deviceId". The name of the id differs by screen: the
  // temperature rules take "temperatureId", the temperature log takes "deviceId", and the hub log
  // takes nothing.
  const Case cases[] = {
      {"extension", R::reports, R"(/dashboard/reports {"deviceId":"d1"})"},
      {"extension", R::localSockets, R"(/dashboard/extension {"deviceId":"d1","deviceName":"Thing"})"},
      {"temperature", R::rules, R"(/dashboard/temperature-actions {"temperatureId":"d1"})"},
      {"temperature", R::readingsLog, R"(/dashboard/temperature-logs {"deviceId":"d1"})"},
      {"flameDetector", R::rules, R"(/dashboard/detector-actions {"detector":"flameDetector","deviceId":"d1"})"},
      {"gasDetector", R::readingsLog, R"(/dashboard/detector-logs {"detector":"gasDetector","deviceId":"d1"})"},
      {"blind", R::readingsLog, R"(/dashboard/cover-logs {"cover":"blind","deviceId":"d1"})"},
      {"voiceHub", R::rules, R"(/dashboard/voicehub-actions {"voiceHubId":"d1"})"},
      {"voiceHub", R::readingsLog, R"(/dashboard/voicehub-logs {"deviceId":"d1"})"},
      {"hub", R::readingsLog, R"(/dashboard/hub-logs {})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DeviceConfigController& ctl = openKind(c.type);
    // Checked first, so that runRow() is tried on a row the page really offers.
    ASSERT_TRUE(ctl.actionRows().contains(c.row));
    // The list outlives the controller, so pushes of earlier rounds have to go before the whole
    // list is compared.
    pushed.clear();
    run(ctl.runRow(c.row));
    EXPECT_EQ(pushed, QStringList{c.pushed});
  }
}

TEST_F(DeviceConfigActionsTest, TheLocalUpdateRowNeedsAPrivateAddressWithoutTheCloud) {
  struct Case {
    QJsonObject record;
    bool row;
  };
  const Case cases[] = {
      {{{"isAlive", false}, {"localIP", "192.168.1.20"}}, true},
      {{{"isAlive", false}, {"hubLocalIp", "10.1.2.3"}}, true},
      {{{"isAlive", false}, {"localIP", "8.8.8.8"}}, false},
      {{{"isAlive", true}, {"localIP", "192.168.1.20"}}, false},
  };
  for (const Case& c : cases) {
    DeviceConfigController& ctl = openKind("extension", c.record);
    // The page's own hub connection is up in every case, which shows that the row depends on the
    // device's isAlive and not on that connection.
    ASSERT_TRUE(waitFor([&] { return ctl.hubConnected(); }));
    EXPECT_EQ(ctl.actionRows().contains(R::localFirmwareUpdate), c.row) << QJsonDocument(c.record).toJson().toStdString();
  }
}

TEST_F(DeviceConfigActionsTest, RenameSendsTheFieldsOfItsKind) {
  backend.on("PUT", "/Hub/update", envelope(QJsonObject{}));
  backend.on("PUT", "/Device/Temperature/update", envelope(QJsonObject{}));
  backend.on("PUT", "/Device/Extension/update", envelope(QJsonObject{}));
  // The blanks are there on purpose: the requests below carry "Loft", while the dialog gets back
  // the text as typed.
  newName = "  Loft  ";

  DeviceConfigController& hub = openKind("hub", {{"frameworkVersion", "3.0"}, {"wifiSSID", "home"}, {"macAddress", "AA"}});
  run(hub.renameDevice());
  const auto hubPut = backend.requestsTo("/Hub/update");
  ASSERT_EQ(hubPut.size(), 1);
  EXPECT_EQ(hubPut[0].query.queryItemValue("id"), "d1");
  // A hub update carries the other fields of the record along with the name. The record has no
  // localIP, and it is sent as an empty text, not left out.
  EXPECT_EQ(hubPut[0].json(), (QJsonObject{{"DeviceName", "Loft"}, {"WifiSSID", "home"}, {"LocalIP", ""},
                                           {"MacAddress", "AA"}, {"FrameworkVersion", "3.0"}, {"IsActive", true}}));
  // One read comes from opening the page and the second from the rename.
  EXPECT_EQ(backend.requestsTo("/Hub/getByUserId").size(), 2) << "a rename reloads the page";

  DeviceConfigController& temp = openKind("temperature");
  run(temp.renameDevice());
  const auto tempPut = backend.requestsTo("/Device/Temperature/update");
  ASSERT_EQ(tempPut.size(), 1);
  // This kind names the device by "deviceId" in the query, where the hub uses "id", and sends
  // nothing but the new name.
  EXPECT_EQ(tempPut[0].query.queryItemValue("deviceId"), "d1");
  EXPECT_EQ(tempPut[0].json(), (QJsonObject{{"TemperatureName", "Loft"}}));

  // Takes the place of the successful reply set at the top, so this rename is refused.
  backend.on("PUT", "/Device/Extension/update", FakeReply::json(QJsonObject{{"success", false}}, 500));
  DeviceConfigController& strip = openKind("extension");
  run(strip.renameDevice());
  EXPECT_EQ(backend.requestsTo("/Device/Extension/update").value(0).json(), (QJsonObject{{"DeviceName", "Loft"}}));
  // The dialog opens again holding what was typed, with the reason under the field.
  EXPECT_EQ(askedNames.last(), "  Loft  ");
  // Each dialog adds one entry, so the last two belong to this rename: the first attempt and the
  // one after the refusal. The scripted user cancels when there is an error, which ends the
  // asking.
  EXPECT_EQ(nameErrors.value(nameErrors.size() - 2), "") << "the first dialog has no error";
  EXPECT_EQ(nameErrors.last(), "Rename failed");
  EXPECT_FALSE(strip.busy());

  // A cancelled dialog sends nothing.
  newName.reset();
  // The refused rename is still in the log and would be taken for one sent by the cancelled
  // dialog.
  backend.clearLog();
  run(strip.renameDevice());
  EXPECT_TRUE(backend.requestsTo("/Device/Extension/update").isEmpty());
}

TEST_F(DeviceConfigActionsTest, DeletingATemperatureSensorClosesThePageWithTrue) {
  backend.on("DELETE", "/Temperature/delete", envelope(QJsonObject{}));
  DeviceConfigController& ctl = openKind("temperature");
  // This single "no" is used up by the first delete. The later ones find the queue empty, which
  // counts as "yes".
  answers = {false};
  run(ctl.deleteDevice());
  EXPECT_TRUE(backend.requestsTo("/Temperature/delete").isEmpty()) << "nothing without a yes";
  EXPECT_FALSE(closed);

  run(ctl.deleteDevice());
  const auto sent = backend.requestsTo("/Temperature/delete");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].method, "DELETE");
  // The complete query is compared, so an extra parameter or another name for the id would fail
  // here.
  EXPECT_EQ(sent[0].query.toString(), "userId=u1&temperatureId=d1");
  EXPECT_EQ(snacks.last(), "Device deleted");
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, QVariant(true));
  EXPECT_EQ(confirmations.last(), "Delete device | Remove \"Thing\" and all its sockets from your account?");

  // A refused delete keeps the page.
  closed.reset();
  // The same controller can go on after its page was closed, because the recorded close port
  // stores the result and destroys nothing.
  backend.on("DELETE", "/Temperature/delete", FakeReply::raw(403));
  run(ctl.deleteDevice());
  EXPECT_EQ(snacks.last(), "Delete failed");
  EXPECT_FALSE(closed);
  EXPECT_FALSE(ctl.busy());
}

TEST_F(DeviceConfigActionsTest, FreezeChangesTheBannerOnlyWhenTheBackendTookIt) {
  backend.on("PUT", "/Device/extension/freeze", envelope(QJsonObject{}));
  DeviceConfigController& ctl = openKind("extension");
  ASSERT_FALSE(ctl.frozen());
  run(ctl.toggleFreeze());
  const auto sent = backend.requestsTo("/Device/extension/freeze");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "d1");
  // The body holds the state that is wanted, the opposite of the current one, and not a request to
  // toggle.
  EXPECT_EQ(sent[0].json(), (QJsonObject{{"frozen", true}}));
  EXPECT_TRUE(ctl.frozen());
  EXPECT_EQ(snacks.last(), "Device frozen");
  EXPECT_TRUE(confirmations.last().startsWith("Freeze device | Freeze \"Thing\"?"));

  // The device is frozen by now, so the next toggle is an unfreeze, and its failure has its own
  // message.
  backend.on("PUT", "/Device/extension/freeze", FakeReply::raw(500));
  run(ctl.toggleFreeze());
  EXPECT_TRUE(ctl.frozen()) << "a failed unfreeze leaves the banner";
  EXPECT_EQ(snacks.last(), "Could not unfreeze device");
  EXPECT_FALSE(ctl.freezeBusy());
}

TEST_F(DeviceConfigActionsTest, HubSignOutSaysWhatTheBackendDid) {
  struct Case {
    FakeReply reply;
    QString message;
  };
  // "immediately" needs pushDelivered to be true; without it the hub leaves "shortly", even when
  // the reply has no fields at all. "Revoked" is accepted with a capital too. A blocked reply
  // counts as a failure although it also says revoked.
  const Case cases[] = {
      {envelope(QJsonObject{{"revoked", true}, {"pushDelivered", true}}), "Hub signed out — it was disconnected immediately."},
      {envelope(QJsonObject{{"Revoked", true}}), "Hub signed out — it will disconnect shortly."},
      {envelope(QJsonObject{}), "Hub signed out — it will disconnect shortly."},
      {envelope(QJsonObject{{"revoked", true}, {"blocked", true}, {"unlockAtUtc", "2027-01-01T00:00:00Z"}}),
       "Could not sign the hub out."},
      {FakeReply::raw(500), "Could not sign the hub out."},
  };
  DeviceConfigController& ctl = openKind("hub");
  for (const Case& c : cases) {
    // Set anew in each round while the controller stays the same, so one outcome must not leave it
    // busy for the next.
    backend.on("POST", "/token/revokeDevice", c.reply);
    run(ctl.signOutHub());
    EXPECT_EQ(snacks.last(), c.message);
    EXPECT_FALSE(ctl.busy());
  }
  const auto sent = backend.requestsTo("/token/revokeDevice");
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "d1");
  EXPECT_EQ(sent[0].json(), (QJsonObject{{"refreshToken", "refresh-1"}}));
  EXPECT_FALSE(closed) << "the page stays open";
}

TEST_F(DeviceConfigActionsTest, RestartGoesOverThePagesHub) {
  deviceHub.onInvoke("RestartDeviceRequest", HubAnswer::ok());
  DeviceConfigController& ctl = openKind("extension");
  // The restart travels over this connection, so it has to be up before the request is made.
  ASSERT_TRUE(waitFor([&] { return ctl.hubConnected(); }));
  run(ctl.restartDevice());
  ASSERT_EQ(deviceHub.invocations().size(), 1);
  EXPECT_EQ(deviceHub.invocations()[0].target, "RestartDeviceRequest");
  // The hub method takes its argument as JSON text, not as an object. Parsing it first keeps the
  // comparison free of spacing and key order.
  EXPECT_EQ(QJsonDocument::fromJson(deviceHub.invocations()[0].arguments[0].toString().toUtf8()).object(),
            (QJsonObject{{"deviceId", "d1"}}));
  EXPECT_EQ(snacks.last(), "Restart requested");

  deviceHub.onInvoke("RestartDeviceRequest", HubAnswer::fail("offline"));
  run(ctl.restartDevice());
  EXPECT_EQ(snacks.last(), "Restart failed");
}

// Without a device hub nothing is sent, so nothing was requested.
TEST_F(DeviceConfigActionsTest, RestartWithoutAHubSaysItFailed) {
  // Set before the page opens, because the controller tries to connect as part of opening.
  deviceHub.setHandshakeError("unavailable");
  // The hub would accept the restart, so the failure message below cannot come from a refusal by
  // the hub.
  deviceHub.onInvoke("RestartDeviceRequest", HubAnswer::ok());
  DeviceConfigController& ctl = openKind("extension");
  run(ctl.restartDevice());
  EXPECT_FALSE(ctl.hubConnected());
  EXPECT_TRUE(deviceHub.invocations().isEmpty());
  EXPECT_EQ(snacks.last(), "Restart failed");
}

}  // namespace
