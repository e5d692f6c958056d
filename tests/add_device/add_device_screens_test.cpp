// The three pages offscreen, found by their object names: the form with its
// saved networks, group and warning, provisioning running and failed, the
// socket page; with shots in light, dark and Arabic (right to left).

#include "add_device/fake_hotspot_device.h"
#include "support/device_screen_world.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/services/saved_networks_service.h"
#include "core/theme/app_theme.h"
#include "features/devices/domain/hotspot_setup.h"
#include "features/devices/presentation/screens/add_device_provision_screen.h"
#include "features/devices/presentation/screens/add_device_screen.h"
#include "features/devices/presentation/screens/add_socket_screen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include "l10n/keys/devices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

#include <functional>

namespace {

// Hosts the real pages in an offscreen window, fed by canned backend answers, and drives them with
// simulated keys and clicks. Tests replace the ports for navigation and the network name, then
// find widgets by object name and compare what is shown with the controller, the ports or the
// request log. Pictures are taken at settled moments by one helper that changes theme and language
// for the whole process and afterwards resets both.
class AddDeviceScreensTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    backend.on("GET", "/DeviceGroup", envelope(QJsonArray{QJsonObject{{"Id", "g1"}, {"Name", "Kitchen"}}}));
    // One existing socket, though an empty object, is what later makes the socket page show 1/4
    // and propose pin 2.
    backend.on("GET", "/socket/getByExtensionId", envelope(QJsonObject{{"Sockets", QJsonArray{QJsonObject{}}}}));
    backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", QJsonArray{}}}));
  }
  // Light and dark, then Arabic right to left in light.
  void threeShots(const QString& name, QWidget* window) {
    // The folder comes from HALVIX_SHOT_DIR, or the temporary folder if that is not set. It is
    // created first, because saving a picture does not create missing folders.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("add_device"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      EXPECT_TRUE(window->grab().save(
          dir.filePath(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"))));
    }
    // The loop ends in dark mode, so light has to be set again before the Arabic picture.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    window->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    EXPECT_TRUE(window->grab().save(dir.filePath(name + QStringLiteral("_ar.png"))));
    // Language, direction and mode are put back to their defaults, not to what they were before
    // the call. A test that chose its own language has lost it from here on.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }
  // A missing label reads as an empty text, so a check on its content fails without following a
  // null pointer.
  QString textOf(QWidget* root, const char* name) {
    auto* label = child<QLabel>(root, name);
    return label ? label->text() : QString();
  }
};

}  // namespace

TEST_F(AddDeviceScreensTest, TheFormShowsSavedNetworksTheGroupAndTheClearTextWarning) {
  taskResult(SavedNetworksService::save("Home", "pw"));
  taskResult(SavedNetworksService::save("Studio 5G", "pw2"));
  AddDevicePorts ports;
  ports.wifiName = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("\"Home\""); };
  // Filled when the page asks to be replaced; as long as it is empty, the registration has not
  // finished. The port holds a reference to it, so it is declared ahead of the page.
  QVariantMap replacedWith;
  ports.replace = [&](QString, QVariantMap args) { replacedWith = args; };
  auto* screen = host(new AddDeviceScreen(std::nullopt, false, false, {}, std::move(ports)), QSize(900, 1100));
  // The group field appears once the group list has arrived, so it also signals that this answer
  // was handled.
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "add-device-group") != nullptr; }));
  settle(100);
  ASSERT_TRUE(child<QWidget>(screen, "add-device-manual-warning"));
  ASSERT_TRUE(child<QWidget>(screen, "add-device-saved-Studio 5G"));
  auto* ssid = child<QWidget>(screen, "add-device-ssid");
  ASSERT_TRUE(ssid);
  // The object name belongs to the surrounding field; the line edit that takes the text is a child
  // of it.
  auto* ssidEdit = ssid->findChild<QLineEdit*>();
  ASSERT_TRUE(ssidEdit);
  EXPECT_EQ(ssidEdit->text(), "Home") << "without the quotes the platform added";

  auto* warning = child<QWidget>(screen, "add-device-manual-warning");
  auto* submit = child<QWidget>(screen, "add-device-submit");
  // Both positions are mapped to the page, as y() alone is relative to each widget's own parent
  // and could not be compared.
  EXPECT_LT(warning->mapTo(screen, QPoint()).y(), submit->mapTo(screen, QPoint()).y()) << "above the button";

  auto* nameEdit = child<QWidget>(screen, "add-device-name")->findChild<QLineEdit*>();
  QTest::keyClicks(nameEdit, "Hall plug");
  threeShots("form", screen);

  backend.on("POST", "/Device/register", envelope(QJsonObject{{"deviceId", "dev-9"}, {"deviceToken", "tok-9"}}));
  // Looked up again, since the theme and language changes during the pictures may have rebuilt the
  // widgets and left the earlier pointer stale.
  submit = child<QWidget>(screen, "add-device-submit");
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  ASSERT_TRUE(waitFor([&] { return !replacedWith.isEmpty(); }));
  EXPECT_EQ(replacedWith.value("deviceName"), "Hall plug");
  // Nobody typed this password: it comes from the saved network Home, found through the pre-filled
  // name.
  EXPECT_EQ(replacedWith.value("wifiPass"), "pw");
}

// Each blank field says under itself, in the reader's language, what it
// needs; the warning points to nothing the page does not have.
TEST_F(AddDeviceScreensTest, BlankFieldsSayWhatTheyNeedUnderThemselves) {
  AddDevicePorts ports;
  ports.wifiName = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  // The language is set before the page is built, so its texts are German from the start. With no
  // network reported, both Wi-Fi fields stay blank.
  runTask(LocaleController::instance().setLocale(AppLocale("de")));
  auto* screen = host(new AddDeviceScreen(std::nullopt, false, false, {}, std::move(ports)), QSize(700, 1100));
  settle(100);
  const AppLocalizations& t = AppLocalizations::of(screen);
  // Gives the message a reader would see under a field. A missing field, a missing label and a
  // hidden label all give an empty text, so a label that exists but is hidden counts as silent.
  const auto message = [&](const char* field) {
    auto* box = child<QWidget>(screen, field);
    auto* label = box ? box->findChild<QLabel*>("halvix-field-message") : nullptr;
    return label && label->isVisible() ? label->text() : QString();
  };
  ASSERT_TRUE(child<QWidget>(screen, "add-device-manual-warning"));
  for (QLabel* label : child<QWidget>(screen, "add-device-manual-warning")->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().contains("Bluetooth")) << label->text().toStdString();

  auto* nameEdit = child<QWidget>(screen, "add-device-name")->findChild<QLineEdit*>();
  QTest::keyClicks(nameEdit, "Flurlampe");
  auto* submit = child<QWidget>(screen, "add-device-submit");
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  settle(100);
  EXPECT_EQ(message("add-device-ssid"), t.text(tx::devicesAddEnterSsid));
  EXPECT_EQ(message("add-device-password"), t.text(tx::devicesAddEnterWifiPassword));
  EXPECT_EQ(message("add-device-name"), QString()) << "a filled field says nothing";
  // The comparisons above take both sides from the same translations and would also pass in
  // English; this one proves that the German text is in use.
  EXPECT_TRUE(t.text(tx::devicesAddEnterSsid).contains("WLAN")) << "in German";
  EXPECT_FALSE(child<QWidget>(screen, "add-device-error"));
  EXPECT_EQ(child<QWidget>(screen, "add-device-name")->findChild<QLineEdit*>()->text(), "Flurlampe") << "kept";
  EXPECT_TRUE(backend.requestsTo("/Device/register").isEmpty());

  auto* ssidEdit = child<QWidget>(screen, "add-device-ssid")->findChild<QLineEdit*>();
  // Only the field being typed in loses its message. The password is still blank and keeps its own
  // until it is filled.
  QTest::keyClicks(ssidEdit, "Zuhause");
  EXPECT_EQ(message("add-device-ssid"), QString()) << "typing clears its own message";
  EXPECT_EQ(message("add-device-password"), t.text(tx::devicesAddEnterWifiPassword));
  // This comes after the last text comparison because the helper ends with the chosen language
  // cleared.
  threeShots("form_blank_fields", screen);
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(AddDeviceScreensTest, ProvisioningShowsItsAttemptsThenTheFailureWithRetryAndCancel) {
  QTcpServer closed;  // a port nobody listens on once it is closed
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // The system picked a free port; it must be read before close(), after which the server reports
  // 0.
  const quint16 port = closed.serverPort();
  closed.close();
  ProvisionArguments args;
  args.deviceId = "dev-1";
  args.deviceToken = "tok";
  args.deviceType = "Curtain";
  args.wifiSsid = "Home";
  args.wifiPass = "pw";
  args.localIp = QStringLiteral("127.0.0.1:%1").arg(port);
  // Needed for the cancel button at the end, which deletes the device through the route of its
  // kind.
  backend.on("DELETE", "/Curtain/delete", envelope(QJsonObject{}));
  AddDeviceProvisionPorts ports;
  ports.wifiName = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  int pops = 0;
  ports.pop = [&] { ++pops; };
  auto* screen = host(new AddDeviceProvisionScreen(args.toRoute(), std::move(ports)), QSize(800, 700));
  // Stops at the third attempt, early enough that the run is still going and its page can be
  // checked and photographed.
  ASSERT_TRUE(driveUntil(clock, [&] { return screen->controller()->attempt() >= 3; }, 15000, Millis(100)));
  settle(60);
  EXPECT_TRUE(textOf(screen, "add-device-provision-attempts").startsWith("Attempts: "));
  EXPECT_TRUE(child<QWidget>(screen, "add-device-provision-cancel"));
  threeShots("provision_running", screen);

  QElapsedTimer real;
  real.start();
  // Two clocks run here. The test clock jumps 700 ms per turn so that the waits between attempts
  // pass quickly, while the real one ends the loop after two minutes if the run never finishes.
  // The short wait lets network and timer events be handled.
  while (screen->controller()->running() && real.elapsed() < 120000) {
    clock.advance(Millis(700));
    QTest::qWait(1);
  }
  settle(60);
  ASSERT_TRUE(screen->controller()->error());
  ASSERT_TRUE(child<QWidget>(screen, "add-device-provision-retry"));
  EXPECT_TRUE(textOf(screen, "add-device-provision-error").startsWith("Could not find the device."));
  threeShots("provision_failed", screen);

  auto* cancel = child<QWidget>(screen, "add-device-provision-cancel");
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  // The page is left once, and by then the delete request must already be in the log.
  ASSERT_TRUE(waitFor([&] { return pops == 1; }));
  EXPECT_EQ(backend.requestsTo("/Curtain/delete").size(), 1);
}

TEST_F(AddDeviceScreensTest, TheSocketPageCountsAndOffersItsIcons) {
  int homes = 0;
  AddSocketPorts ports;
  ports.goDashboard = [&] { ++homes; };
  auto* screen = host(new AddSocketScreen(QVariantMap{{"extensionId", "e1"}, {"deviceName", "Desk strip"},
                                                      {"expectedSocketCount", 4}},
                                          std::move(ports)),
                      QSize(760, 820));
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
  settle(60);
  // One socket exists and four are expected, hence 1/4, and the next free pin is 2.
  EXPECT_EQ(textOf(screen, "add-socket-caption"), "1/4 configured");
  auto* pin = child<QWidget>(screen, "add-socket-pin")->findChild<QLineEdit*>();
  EXPECT_EQ(pin->text(), "2");
  auto* fan = child<QWidget>(screen, "add-socket-icon-fan");
  ASSERT_TRUE(fan);
  QTest::mouseClick(fan, Qt::LeftButton, {}, fan->rect().center());
  settle(60);
  EXPECT_EQ(screen->controller()->icon(), "fan");
  // The button is fetched again in case the choice rebuilt the icons.
  EXPECT_TRUE(child<QWidget>(screen, "add-socket-icon-fan")->property("selected").toBool());
  threeShots("add_socket", screen);
  // Choosing an icon must not leave the page for the dashboard.
  EXPECT_EQ(homes, 0);
}
