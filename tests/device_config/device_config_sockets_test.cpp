// Sockets on the configuration page: switching over the page's own hub
// and its confirmation, the frozen refusal, the edit sheet's requests and
// the delete followed by the restart request.

#include "device_config_fixture.h"

#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "support/recording_presenter.h"

#include <QWidget>

namespace {

// Drives the controller without a page. Outcomes are read in two places: snacks holds the page's
// own messages, while appSnack() reads the app's snack bar, where the results of switching go. The
// hub and backend accept everything by default, and a test overrides the reply it wants to fail.
class DeviceConfigSocketsTest : public DeviceConfigWorld {
protected:
  void SetUp() override {
    DeviceConfigWorld::SetUp();
    deviceHub.onInvoke("ChangeSocketStatus", HubAnswer::ok());
    deviceHub.onInvoke("UpdateSocketRequest", HubAnswer::ok());
    deviceHub.onInvoke("RestartDeviceRequest", HubAnswer::ok());
    backend.on("PUT", "/socket/update", envelope(QJsonObject{}));
    backend.on("PUT", "/Socket/updateIcon", envelope(QJsonObject{}));
    backend.on("DELETE", "/socket/delete", envelope(QJsonObject{}));
    // The switch's own outcomes go to the app's snack bar.
    window = std::make_unique<QWidget>();
    messenger = new InWindowMessenger(window.get());
    MessageService::setMessenger(messenger);
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The global pointers are cleared before the window that the messenger was built on is
    // destroyed.
    MessageService::setMessenger(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    DeviceConfigWorld::TearDown();
    window.reset();
  }
  // Only the latest text, and empty when nothing has been shown.
  QString appSnack() const { return presenter.lastText(); }
  // Serves the strip before opening it, since the load reads that reply, and then waits for the
  // hub so that a command sent next finds it connected.
  DeviceConfigController& openStrip(QJsonArray sockets, bool alive = true) {
    serveStrips(QJsonArray{strip("e1", "Strip", std::move(sockets), alive)});
    DeviceConfigController& ctl = open(stripArgs());
    EXPECT_TRUE(waitFor([&] { return ctl.hubConnected(); }));
    return ctl;
  }
  // Searches the whole log since the test began. A test that opens several strips has to compare
  // counts from before and after.
  QList<HubInvocation> invoked(const QString& target) const {
    QList<HubInvocation> out;
    for (const HubInvocation& i : deviceHub.invocations())
      if (i.target == target) out << i;
    return out;
  }
  // The hub message carries its data as JSON text in the first argument. Text that doesn't parse
  // gives an empty object, which then fails the comparison.
  static QJsonObject payload(const HubInvocation& i) {
    return QJsonDocument::fromJson(i.arguments[0].toString().toUtf8()).object();
  }
  std::unique_ptr<QWidget> window;
  InWindowMessenger* messenger = nullptr;
  RecordingPresenter presenter;

  // Plays the device reporting a socket's state, which is what ends a pending switch.
  void echo(const QString& socketId, bool on) {
    deviceHub.sendEvent("updateSocketStatusInfo", QJsonArray{QJsonObject{{"deviceId", "e1"}, {"socketId", socketId}, {"status", on}}});
  }
};

TEST_F(DeviceConfigSocketsTest, AFrozenDeviceSendsNothing) {
  backend.on("GET", "/Device/extension/freezeState", envelope(QJsonObject{{"IsFrozen", true}}));
  DeviceConfigController& ctl = openStrip(QJsonArray{socket("s1", "Lamp", false)});
  ASSERT_TRUE(ctl.frozen());
  run(ctl.toggle("s1"));
  EXPECT_EQ(snacks.value(0), "Device is frozen — unfreeze it to send commands");
  EXPECT_FALSE(ctl.isPending("s1"));
  // Real time is given to a message that might still be on its way, as an absence can't be waited
  // for.
  QTest::qWait(50);
  EXPECT_TRUE(invoked("ChangeSocketStatus").isEmpty());
}

TEST_F(DeviceConfigSocketsTest, AHubSwitchWaitsForTheDevicesEvent) {
  DeviceConfigController& ctl = openStrip(QJsonArray{socket("s1", "Lamp", false)});
  // Returns once the command has been sent, not when the device has confirmed it, so the pending
  // state can be seen right after.
  run(ctl.toggle("s1"));
  ASSERT_EQ(invoked("ChangeSocketStatus").size(), 1);
  EXPECT_EQ(payload(invoked("ChangeSocketStatus")[0]), (QJsonObject{{"deviceId", "e1"}, {"socketId", "s1"}, {"status", true}}));
  EXPECT_TRUE(ctl.isPending("s1"));
  EXPECT_FALSE(ctl.device()->sockets[0].status) << "the switch waits for the device";

  echo("s1", true);
  ASSERT_TRUE(waitFor([&] { return !ctl.isPending("s1"); }));
  EXPECT_TRUE(ctl.device()->sockets[0].status);
  // Goes beyond the 3000 ms limit to show that the confirmation also called off the time-out
  // message.
  clock.advance(Millis(4000));
  EXPECT_TRUE(snacks.isEmpty());
  EXPECT_EQ(appSnack(), "");
}

TEST_F(DeviceConfigSocketsTest, WithoutAnEchoTheTimeOutSpeaksAndALateEchoStillApplies) {
  DeviceConfigController& ctl = openStrip(QJsonArray{socket("s1", "Lamp", false)});
  run(ctl.toggle("s1"));
  ASSERT_TRUE(ctl.isPending("s1"));
  // Checks the limit from both sides: still pending at 2999 ms, given up at 3000.
  clock.advance(Millis(2999));
  EXPECT_TRUE(ctl.isPending("s1"));
  clock.advance(Millis(1));
  EXPECT_FALSE(ctl.isPending("s1"));
  EXPECT_EQ(appSnack(), "No confirmation received from device");
  EXPECT_FALSE(ctl.device()->sockets[0].status);

  // The socket is no longer pending, but a report from the device still counts as its true state.
  echo("s1", true);
  EXPECT_TRUE(waitFor([&] { return ctl.device()->sockets[0].status; }));
}

TEST_F(DeviceConfigSocketsTest, WithoutTheCloudTheCommandIsQueuedAndShownAtOnce) {
  // Set before the strip is opened, and the strip itself is served as not alive.
  ConnectivityController::instance().setValue(ConnMode::offline);
  DeviceConfigController& ctl = openStrip(QJsonArray{socket("s1", "Lamp", false)}, false);
  run(ctl.toggle("s1"));
  // No confirmation can be expected, so the new state is shown at once and nothing is left
  // pending.
  EXPECT_FALSE(ctl.isPending("s1"));
  EXPECT_TRUE(ctl.device()->sockets[0].status);
  EXPECT_EQ(appSnack(), "Saved — will sync when back online");
  EXPECT_TRUE(invoked("ChangeSocketStatus").isEmpty());
}

TEST_F(DeviceConfigSocketsTest, EditingSendsItsRequestsInOrder) {
  struct Case {
    const char* what;
    QJsonObject socket;
    SocketEdit edit;
    QStringList requests;      // path, in order
    QString hubName;           // "socketName" sent to the device; empty: no hub message
    QString pinSent;
  };
  backend.on("GET", "/socket/getByExtensionId",
             envelope(QJsonObject{{"sockets", QJsonArray{QJsonObject{{"id", "s1"}, {"pinNumber", 4}}}}}));
  // The icon request goes before the rename. An empty name keeps the old one, so "icon only" still
  // sends "Lamp" to the device. A missing pin is fetched first, giving 4, and " Lamp " trims to
  // the stored name and so counts as no change.
  const QList<Case> cases = {
      {"name", socket("s1", "Lamp", true, 2), {"Desk lamp", "icon_default"}, {"/socket/update"}, "Desk lamp", "2"},
      {"icon only", socket("s1", "Lamp", true, 2), {"", "fan"}, {"/Socket/updateIcon"}, "Lamp", ""},
      {"both", socket("s1", "Lamp", false, 2, "kettle"), {"Tea", "toaster"}, {"/Socket/updateIcon", "/socket/update"}, "Tea", "2"},
      {"pin looked up", socket("s1", "Lamp", true, std::nullopt), {"Desk", "icon_default"},
       {"/socket/getByExtensionId", "/socket/update"}, "Desk", "4"},
      {"nothing changed", socket("s1", "Lamp", true, 2), {" Lamp ", "icon_default"}, {}, "", ""},
  };
  for (const Case& c : cases) {
    DeviceConfigController& ctl = openStrip(QJsonArray{c.socket});
    // Cleared after the strip has opened, so the requests of the load aren't counted as part of
    // the edit.
    backend.clearLog();
    // The hub's log isn't cleared between cases, so the new message is found by comparing counts.
    const int hubBefore = invoked("UpdateSocketRequest").size();
    // What the edit sheet hands back when editSocket() asks for it.
    sheetResult = c.edit;
    run(ctl.editSocket("s1"));
    QStringList paths;
    for (const RecordedRequest& r : backend.requests())
      if (r.path.startsWith("/socket") || r.path.startsWith("/Socket")) paths << r.path;
    EXPECT_EQ(paths, c.requests) << c.what;
    if (!c.pinSent.isEmpty()) {
      const RecordedRequest put = backend.requestsTo("/socket/update").value(0);
      EXPECT_EQ(put.json().value("PinNumber").toString(), c.pinSent) << c.what;
      EXPECT_EQ(put.json().value("SocketName").toString(), c.edit.name) << c.what;
      EXPECT_EQ(put.query.queryItemValue("socketid"), "s1");
    }
    if (c.hubName.isEmpty()) {
      EXPECT_EQ(invoked("UpdateSocketRequest").size(), hubBefore) << c.what;
      // A second fetch of the strip list is how a reload shows, as the log was cleared after the
      // first.
      EXPECT_TRUE(backend.requestsTo("/extension/getByUserId").isEmpty()) << c.what << ": no reload";
    } else {
      ASSERT_EQ(invoked("UpdateSocketRequest").size(), hubBefore + 1) << c.what;
      const QJsonObject sent = payload(invoked("UpdateSocketRequest").last());
      EXPECT_EQ(sent.value("socketName").toString(), c.hubName) << c.what;
      EXPECT_EQ(sent.value("icon").toString(), c.edit.icon) << c.what;
      EXPECT_EQ(sent.value("deviceId").toString(), "e1");
      EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), 1) << c.what << ": reloaded";
    }
    EXPECT_FALSE(ctl.busy());
  }
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(DeviceConfigSocketsTest, ARenameWithoutAKnownPinFailsWithoutReloading) {
  // The lookup succeeds but has no entry for s1, so there is no pin to send with the rename.
  backend.on("GET", "/socket/getByExtensionId", envelope(QJsonObject{{"sockets", QJsonArray{QJsonObject{{"id", "other"}}}}}));
  DeviceConfigController& ctl = openStrip(QJsonArray{socket("s1", "Lamp", true, std::nullopt)});
  backend.clearLog();
  sheetResult = SocketEdit{"Desk", "fan"};
  run(ctl.editSocket("s1"));
  // The icon is saved before the pin is looked up, and the later failure doesn't undo it.
  EXPECT_EQ(backend.requestsTo("/Socket/updateIcon").size(), 1) << "the icon stays saved";
  EXPECT_TRUE(backend.requestsTo("/socket/update").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/extension/getByUserId").isEmpty());
  EXPECT_EQ(snacks.value(0), "Save failed");
  EXPECT_FALSE(ctl.busy());
}

TEST_F(DeviceConfigSocketsTest, DeletingASocketThenAsksTheDeviceToRestart) {
  // The name is empty, so the confirmation falls back to "this socket".
  DeviceConfigController& ctl = openStrip(QJsonArray{socket("s1", "", true)});
  sheetResult = SocketEdit::deletion();
  run(ctl.editSocket("s1"));
  // No answer has been queued here and the delete goes through, so the confirmation counts as
  // accepted.
  EXPECT_EQ(confirmations.value(0), "Delete socket | Delete \"this socket\"? The device will restart.");
  const auto deleted = backend.requestsTo("/socket/delete");
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0].query.toString(), "userId=u1&extensionId=e1&socketid=s1");
  ASSERT_EQ(invoked("RestartDeviceRequest").size(), 1);
  EXPECT_EQ(payload(invoked("RestartDeviceRequest")[0]), (QJsonObject{{"deviceId", "e1"}}));
  // One fetch from opening the strip and one from the reload after the delete.
  EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), 2);

  // A refused delete neither restarts nor reloads.
  backend.on("DELETE", "/socket/delete", FakeReply::raw(500));
  answers = {true};
  run(ctl.deleteSocket("s1"));
  EXPECT_EQ(snacks.last(), "Delete failed");
  EXPECT_EQ(invoked("RestartDeviceRequest").size(), 1);
  // Both counts stand where the successful delete left them.
  EXPECT_EQ(backend.requestsTo("/extension/getByUserId").size(), 2);
}

}  // namespace
