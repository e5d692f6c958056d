// The real pages in the app, offscreen: from the devices tab's add button
// through the form and the hotspot set-up against a device at its own
// address to the socket page; and leaving the set-up by the navigator.
// Needs the test's own network namespace for the hotspot address.

#include "add_device/fake_hotspot_device.h"
#include "support/device_screen_world.h"

#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/pending_device_registration_store.h"
#include "features/devices/presentation/screens/add_device_provision_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Drives the whole app window with synthetic clicks and keys while a fake device answers on the
// hotspot address and a fake backend answers the API calls. SetUp installs the answers, open
// builds the app and waits for the dashboard, and the tests then move through the Navigator and
// look widgets up by object name. Waiting goes through driveUntil on the shared clock. The checks
// read the pages, the stored registration and the requests the two fakes recorded.
class ProvisioningFlowTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("HALVIX_NETNS"))
      GTEST_SKIP() << "needs the hotspot address in a network namespace of its own (root)";
    // NetworkManager is asked on the private bus, where nobody serves it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    DeviceScreenWorld::SetUp();
    // The device binds its address when the fixture is constructed, so a missing address or a
    // taken port 80 shows up here and not as a timeout in the middle of a flow.
    ASSERT_TRUE(device.listening());
    backend.on("GET", "/DeviceGroup", envelope(QJsonArray{}));
    backend.on("POST", "/Device/register", envelope(QJsonObject{{"deviceId", "strip-1"}, {"deviceToken", "tok-1"}}));
    backend.on("GET", "/socket/getByExtensionId", envelope(QJsonObject{{"sockets", QJsonArray{}}}));
    backend.on("DELETE", "/extension/delete", envelope(QJsonObject{}));
    device.on("GET", "/socket-count", HotspotAnswer::text("4"));
    device.on("POST", "/config", HotspotAnswer::text("ok"));
  }
  void TearDown() override {
    // The app goes first, while the world its pages were built in still stands.
    app.reset();
    DeviceScreenWorld::TearDown();
  }
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1000);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }, 8000));
  }
  Navigator* nav() const { return app->navigator(); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Pages stacked on each other can hold widgets of the same name. Searching from the back
    // prefers the later child, and hidden matches are skipped.
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  bool until(const std::function<bool()>& done) { return driveUntil(clock, done, 15000, Millis(10)); }
  void type(const char* field, const QString& text) {
    // The object name belongs to the field's outer widget, so the line edit that takes the keys is
    // looked up inside it.
    QWidget* w = find(field);
    ASSERT_TRUE(w) << field;
    auto* edit = w->findChild<QLineEdit*>();
    ASSERT_TRUE(edit) << field;
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  void click(const char* name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  FakeHotspotDevice device{QHostAddress(QStringLiteral("192.168.4.1")), 80};
  std::unique_ptr<MyApp> app;
};

}  // namespace

TEST_F(ProvisioningFlowTest, FromTheDevicesTabToTheSocketsOfTheNewStrip) {
  open();
  nav()->pushNamed("/dashboard/devices");
  ASSERT_TRUE(until([&] { return find("devices-add") != nullptr; }));
  click("devices-add");
  ASSERT_TRUE(until([&] { return find("add-device-submit") != nullptr; }));
  EXPECT_EQ(nav()->currentName(), "/dashboard/adddevice");
  ASSERT_TRUE(find("add-device-manual-warning"));
  type("add-device-ssid", "Home");
  type("add-device-password", "pw-1");
  type("add-device-name", "Desk strip");
  click("add-device-submit");

  ASSERT_TRUE(until([&] { return find("add-socket-screen") != nullptr; })) << nav()->currentName().toStdString();
  EXPECT_EQ(nav()->currentName(), "/dashboard/socket/add");
  // One post shows that the device's first ok ended the set-up. Only the start of the body is
  // compared, up to the fields the user typed.
  const auto posted = device.requestsTo("/config");
  ASSERT_EQ(posted.size(), 1);
  EXPECT_TRUE(posted[0].body.startsWith(R"({"wifiSSID":"Home","wifiPassword":"pw-1","password":"pw-1",)"))
      << posted[0].body.constData();
  EXPECT_FALSE(taskResult(PendingDeviceRegistrationStore::read())) << "set up: nothing left to replace";
  ASSERT_TRUE(until([&] { return find("add-socket-caption") != nullptr; }));
  EXPECT_TRUE(find("add-socket-icon-fan"));
}

TEST_F(ProvisioningFlowTest, LeavingTheSetUpByTheNavigatorRunsTheCancel) {
  // Replaces the "4" from SetUp, so the page stays in its socket count probe and there is a
  // request in flight to cancel.
  device.on("GET", "/socket-count", HotspotAnswer::silence());
  open();
  // This test skips the form, so it stores the pending registration itself; otherwise the empty
  // store at the end would prove nothing.
  taskResult(PendingDeviceRegistrationStore::remember({"u1", "Extension", "strip-1", "tok-1", clock.nowUtc()}));
  nav()->pushNamed("/dashboard/adddevice/provision",
                   QVariantMap{{"deviceId", "strip-1"}, {"deviceToken", "tok-1"}, {"deviceType", "Extension"},
                               {"wifiSSID", "Home"}, {"wifiPass", "pw"}});
  ASSERT_TRUE(until([&] { return find("add-device-provision-screen") != nullptr; }));
  // One held request means the probe has reached the device, so the cancel that follows meets an
  // open connection.
  ASSERT_TRUE(until([&] { return device.held() == 1; }));

  // Starts as true so that a false can only come from maybePop having finished with a refusal.
  bool popped = true;
  auto ask = [](Navigator* n, bool* out) -> QCoro::Task<> { *out = co_await n->maybePop(); };
  auto task = ask(nav(), &popped);
  ASSERT_TRUE(until([&] { return !popped; })) << "the page refuses a plain close";
  auto* page = find<AddDeviceProvisionScreen>("add-device-provision-screen");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->controller()->cancelling());
  QTest::keyClick(page, Qt::Key_Escape);  // a second ask while cancelling does nothing more
  ASSERT_TRUE(until([&] { return nav()->currentName() == "/dashboard"; }));
  // Escape came while the first cancel was running, so a single delete shows that the two asks
  // shared one cancel. The closed connection below shows that the probe was dropped as well.
  EXPECT_EQ(backend.requestsTo("/extension/delete").size(), 1);
  EXPECT_FALSE(taskResult(PendingDeviceRegistrationStore::read()));
  EXPECT_EQ(device.heldClosedByClient(), 1);
}
