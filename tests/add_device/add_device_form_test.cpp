// The add device form without widgets: what it pre-fills, what it refuses,
// what the registration sends, and what it hands the hotspot set-up.

#include "support/test_world.h"

#include "core/di/platform_capabilities.h"
#include "core/identity/identity_context.h"
#include "core/shared/services/pending_device_registration_store.h"
#include "core/shared/services/saved_networks_service.h"
#include "features/devices/domain/hotspot_setup.h"
#include "features/devices/presentation/controller/add_device_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace {

struct Replaced {
  QString route;
  QVariantMap arguments;
};

// Runs the real AddDeviceController against a scripted backend, with its way out to the platform
// and the router replaced by ports that write into the lists below. SetUp signs in, prepares a
// good registration answer and an empty group list; a test may override these before it calls
// form(). The usual path is form(), fill(), add(), then a look at the recorded requests, the store
// and the lists. The lists live as long as the test, so a test with several rows clears them
// itself where it counts per row.
class AddDeviceFormTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    answerRegistration("dev-1", "tok-1");
    backend.on("GET", "/DeviceGroup", envelope(QJsonArray{}));
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // An omitted claim is sent as an empty text, the case in which no warning is expected. The token
  // key is written DeviceToken here, while the screen tests answer with deviceToken; the form must
  // accept both spellings.
  void answerRegistration(const QString& id, const QString& token, const QString& spaceClaim = {}) {
    backend.on("POST", "/Device/register",
               envelope(QJsonObject{{"deviceId", id}, {"DeviceToken", token}, {"spaceClaim", spaceClaim}}));
  }
  // Builds a started form whose platform reports the given network name, or none. The callbacks
  // capture the fixture by pointer, so the controller must not outlive the test.
  std::unique_ptr<AddDeviceController> form(std::optional<QString> wifi = std::nullopt) {
    AddDevicePorts ports;
    ports.wifiName = [wifi]() -> QCoro::Task<std::optional<QString>> { co_return wifi; };
    ports.replace = [this](QString route, QVariantMap arguments) { replaced.append({route, arguments}); };
    ports.push = [this](QString route) { pushed.append(route); };
    ports.showMessage = [this](QString text) { snacks.append(text); };
    auto controller = std::make_unique<AddDeviceController>(std::nullopt, false, std::move(ports));
    controller->start();
    // start() sets off asynchronous work such as the network name pre-fill. Without this wait a
    // test could fill the fields while that work is still under way.
    settle();
    return controller;
  }
  void fill(AddDeviceController& c, const QString& ssid, const QString& password, const QString& name) {
    c.setSsid(ssid);
    c.setPassword(password);
    c.setDeviceName(name);
  }
  void settle() { QTest::qWait(80); }
  // Keeps the event loop running until the condition holds and returns false after ms
  // milliseconds, so it suits answers with no fixed arrival time better than settle().
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  std::optional<PendingDeviceRegistration> pending() { return taskResult(PendingDeviceRegistrationStore::read()); }
  QList<RecordedRequest> registrations() const { return backend.requestsTo("/Device/register"); }

  QList<Replaced> replaced;
  QStringList pushed;
  QStringList snacks;
};

}  // namespace

TEST_F(AddDeviceFormTest, ABlankFieldRegistersNothingAndIsNamedUnderItself) {
  struct Case {
    const char* ssid;
    const char* password;
    const char* name;
    bool ssidMissing, passwordMissing, nameMissing;
  };
  // A text of blanks counts as missing just like an empty one, and in the last row all three
  // fields are reported at once instead of stopping at the first.
  const QList<Case> cases = {{"", "pw", "Hall", true, false, false},
                             {"Home", "  ", "Hall", false, true, false},
                             {"Home", "pw", " ", false, false, true},
                             {" ", "", "", true, true, true}};
  for (const Case& c : cases) {
    // Wrapping the first text in std::string makes the plus signs join texts; the bare char
    // pointers could not be added.
    SCOPED_TRACE(std::string(c.ssid) + '|' + c.password + '|' + c.name);
    snacks.clear();
    auto f = form();
    fill(*f, c.ssid, c.password, c.name);
    ASSERT_TRUE(runTask(f->add()));
    EXPECT_EQ(f->missing().ssid, c.ssidMissing);
    EXPECT_EQ(f->missing().password, c.passwordMissing);
    EXPECT_EQ(f->missing().name, c.nameMissing);
    EXPECT_FALSE(f->error()) << "no message away from the fields";
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_FALSE(f->busy());
    EXPECT_EQ(f->ssid(), QString::fromLatin1(c.ssid)) << "what was typed stays";
  }
  // Neither the request log nor the list of replaced routes is cleared inside the loop, so these
  // checks cover all four rows together.
  EXPECT_TRUE(registrations().isEmpty());
  EXPECT_TRUE(taskResult(SavedNetworksService::list()).isEmpty()) << "nothing is saved either";
  EXPECT_TRUE(replaced.isEmpty());
}

TEST_F(AddDeviceFormTest, TheRegistrationAndTheHandOverCarryTheTrimmedTextsAndThePasswordAsTyped) {
  auto f = form();
  f->setType(DeviceType::flameDetector);
  fill(*f, "  Home Net ", " pa ss ", "  Hall sensor ");
  ASSERT_TRUE(runTask(f->add()));

  ASSERT_EQ(registrations().size(), 1);
  const RecordedRequest sent = registrations()[0];
  EXPECT_EQ(sent.query.toString(), "userId=u1");
  // The body is compared as text, which works because QJsonObject writes its keys in sorted order.
  // The exact match also proves that the Wi-Fi password is not sent to the backend.
  EXPECT_EQ(sent.body, R"({"DeviceName":"Hall sensor","DeviceType":"FlameDetector","wifiSSID":"Home Net"})");
  ASSERT_EQ(replaced.size(), 1);
  EXPECT_EQ(replaced[0].route, "/dashboard/adddevice/provision");
  // The password keeps its outer blanks, since they can be part of it, while the names lose
  // theirs: "  Home Net " becomes "Home Net" but " pa ss " stays as it is.
  EXPECT_EQ(replaced[0].arguments, (QVariantMap{{"deviceId", "dev-1"}, {"deviceToken", "tok-1"},
                                                {"deviceName", "Hall sensor"}, {"deviceType", "FlameDetector"},
                                                {"wifiSSID", "Home Net"}, {"wifiPass", " pa ss "},
                                                {"localIP", "192.168.4.1"}}));
  const auto remembered = pending();
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->deviceId, "dev-1");
  EXPECT_EQ(remembered->deviceType, "FlameDetector");
  // The network is saved under its trimmed name. Should it be missing, value_or gives an empty
  // entry and the comparison fails without reading an empty optional.
  EXPECT_EQ(taskResult(SavedNetworksService::get("Home Net")).value_or(SavedNetwork{}).password, " pa ss ");
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(AddDeviceFormTest, AnAnswerWithoutIdentityIsAFailedRegistration) {
  struct Case {
    const char* id;
    const char* token;
  };
  // The envelope says success in each of these rows, so the form has to check the id and the token
  // itself; one of them alone is not enough.
  for (const Case& c : {Case{"", "tok"}, Case{"dev", ""}, Case{"", ""}}) {
    snacks.clear();
    answerRegistration(c.id, c.token);
    auto f = form();
    fill(*f, "Home", "pw", "Hall");
    ASSERT_TRUE(runTask(f->add()));
    // The null stands where the refused request further down shows its status 400: here the answer
    // arrived without an error status but lacked what it must contain.
    EXPECT_EQ(snacks, QStringList{"Device registration failed: ApiException(null): Unexpected response shape"})
        << c.id << '|' << c.token;
    EXPECT_TRUE(f->error().has_value());
  }
  EXPECT_FALSE(pending()) << "nothing to replace or delete later";
  EXPECT_TRUE(replaced.isEmpty());

  // Now the backend itself refuses. Its message and status reach the error text, in contrast to
  // the fixed text for an incomplete answer.
  backend.on("POST", "/Device/register", FakeReply::json(QJsonObject{{"message", "Type unknown"}}, 400));
  snacks.clear();
  auto f = form();
  fill(*f, "Home", "pw", "Hall");
  ASSERT_TRUE(runTask(f->add()));
  EXPECT_EQ(f->error(), "ApiException(400): Type unknown");
  EXPECT_EQ(f->ssid(), "Home") << "the form stays filled";
}

TEST_F(AddDeviceFormTest, ASecondTryWithinADayReplacesTheSameKindOfTheSameUser) {
  struct Case {
    const char* user;
    DeviceType type;
    int hoursLater;
    bool replaces;
  };
  // The first row is the one that replaces, and each other row changes one condition. The day is
  // an open limit: 23 hours still replaces, exactly 24 hours no longer does.
  const QList<Case> cases = {
      {"u1", DeviceType::curtain, 23, true},
      {"u1", DeviceType::curtain, 24, false},
      {"u1", DeviceType::blind, 1, false},
      {"u2", DeviceType::curtain, 1, false},
  };
  for (const Case& c : cases) {
    signIn("u1");
    // The entry is stamped with the current test clock, which moves on from row to row and is not
    // set back. Stamping it anew makes the age in each row exactly hoursLater.
    taskResult(PendingDeviceRegistrationStore::remember({"u1", "Curtain", "old-id", "old-token", clock.nowUtc()}));
    clock.advance(Millis(qint64(c.hoursLater) * 3600 * 1000));
    // The user changes after the old entry was stored for u1, so the u2 row meets an entry that
    // belongs to somebody else.
    signIn(c.user);
    backend.clearLog();
    auto f = form();
    f->setType(c.type);
    fill(*f, "Home", "pw", "Bay");
    ASSERT_TRUE(runTask(f->add()));
    ASSERT_EQ(registrations().size(), 1);
    const QJsonObject body = registrations()[0].json();
    // value() of a key that is not there turns into an empty text, so rows without replacement
    // pass whether the key is absent or empty.
    EXPECT_EQ(body.value("ReplacesDeviceId").toString(), c.replaces ? "old-id" : "") << c.user << c.hoursLater;
    EXPECT_EQ(body.value("ReplacesDeviceToken").toString(), c.replaces ? "old-token" : "");
    // The new registration takes the place of the old entry in all rows, also where the old one
    // was not named as replaced.
    EXPECT_EQ(pending().value_or(PendingDeviceRegistration{}).deviceId, "dev-1") << "the new one is remembered";
  }
}

TEST_F(AddDeviceFormTest, ACompanyScopeSendsItsSpaceAndWarnsWhenTheCompanyDidNotClaimIt) {
  // The id carries blanks on both sides. companyScope() has to trim them, or they would end up in
  // the spaceId of the query.
  IdentityContext::instance().registerScopes(IdentityScope{IdentityScopeKind::org, " acme-1 ", "Acme"},
                                             {IdentityScope{IdentityScopeKind::org, " acme-1 ", "Acme"}});
  ASSERT_TRUE(companyScope());
  EXPECT_EQ(companyScope()->id, "acme-1");
  for (const QString& claim : {QString(), QStringLiteral("refused")}) {
    snacks.clear();
    backend.clearLog();
    answerRegistration("dev-1", "tok-1", claim);
    auto f = form();
    fill(*f, "Home", "pw", "Hall");
    ASSERT_TRUE(runTask(f->add()));
    // value(0) gives a default request when none was sent, so the check fails instead of reading
    // past the list.
    EXPECT_EQ(registrations().value(0).query.toString(), "userId=u1&spaceId=acme-1");
    EXPECT_EQ(snacks.size(), claim.isEmpty() ? 0 : 1);
    // Here replaced is deliberately counted across both rounds: one hand-over after the first, two
    // after the second. The messages are cleared per round, so their count is 0, then 1.
    EXPECT_EQ(replaced.size(), claim.isEmpty() ? 1 : 2) << "the set-up goes on either way";
  }
  // Moving to an owner scope ends the company scope, so a registration would no longer carry a
  // spaceId from it.
  IdentityContext::instance().registerScopes(IdentityScope{IdentityScopeKind::owner, "me", "Me"}, {});
  EXPECT_FALSE(companyScope());
}

TEST_F(AddDeviceFormTest, TheChosenGroupGetsTheNewDevice) {
  // This overrides the empty list from SetUp and has to come before form(), because the groups are
  // requested when the form starts.
  backend.on("GET", "/DeviceGroup",
             envelope(QJsonArray{QJsonObject{{"Id", "g1"}, {"Name", "Kitchen"}},
                                 QJsonObject{{"Id", "g2"}, {"Name", "Office"}}}));
  backend.on("POST", "/DeviceGroup/g2/devices", envelope(QJsonObject{}));
  auto f = form();
  // The groups come from the server after the form has started.
  ASSERT_TRUE(waitFor([&] { return f->groups().size() == 2; }));
  f->selectGroup(QStringLiteral("g2"));
  fill(*f, "Home", "pw", "Hall");
  ASSERT_TRUE(runTask(f->add()));
  const auto filed = backend.requestsTo("/DeviceGroup/g2/devices");
  ASSERT_EQ(filed.size(), 1);
  // The id filed in the group is the one the registration returned, so filing can happen only
  // after registering.
  EXPECT_EQ(filed[0].body, R"({"DeviceIds":["dev-1"]})");
  EXPECT_EQ(replaced.size(), 1);

  // The later answer for the same route takes over from the earlier one. A 500 here must leave the
  // device registered and the set-up running, merely without its group.
  backend.on("POST", "/DeviceGroup/g2/devices", FakeReply::json(QJsonObject{{"message", "no"}}, 500));
  auto again = form();
  ASSERT_TRUE(waitFor([&] { return again->groups().size() == 2; }));
  again->selectGroup(QStringLiteral("g2"));
  fill(*again, "Home", "pw", "Hall");
  ASSERT_TRUE(runTask(again->add()));
  EXPECT_EQ(replaced.size(), 2) << "a failed filing does not stop the set-up";
}

TEST_F(AddDeviceFormTest, TheWifiNameIsPrefilledWithoutItsWrappingQuotesAndFindsItsSavedPassword) {
  taskResult(SavedNetworksService::save("Home", "saved-pw"));
  taskResult(SavedNetworksService::save("Cafe", "cafe-pw"));
  struct Case {
    std::optional<QString> reported;
    QString ssid;
    QString password;
  };
  // Exactly one pair of wrapping quotes is removed: a doubly quoted Home keeps its inner pair, and
  // a lone leading quote stays since it has no partner. The saved password is found for both all
  // the same, so the lookup is more lenient about quotes than the field.
  const QList<Case> cases = {
      {QStringLiteral("\"Home\""), "Home", "saved-pw"},
      {QStringLiteral("Home"), "Home", "saved-pw"},
      {QStringLiteral("\"\"Home\"\""), "\"Home\"", "saved-pw"},
      {QStringLiteral("\"Home"), "\"Home", "saved-pw"},
      {QStringLiteral("Elsewhere"), "Elsewhere", ""},
      {std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    auto f = form(c.reported);
    EXPECT_EQ(f->ssid(), c.ssid) << c.reported.value_or("none").toStdString();
    EXPECT_EQ(f->password(), c.password) << c.reported.value_or("none").toStdString();
  }

  // The platform reports no network for this form, so the name and the password are what the user
  // typed when the pre-fill runs again.
  auto typed = form();
  typed->setSsid("Home");
  typed->setPassword("mine");
  ASSERT_TRUE(runTask(typed->prefillWifi()));
  EXPECT_EQ(typed->password(), "mine") << "a typed password is never overwritten";
  ASSERT_EQ(typed->savedNetworks().size(), 2);
  // Cafe stands first although it was saved after Home. Picking it replaces the typed password
  // too, since this is the user's own choice and not a pre-fill.
  typed->useSavedNetwork(typed->savedNetworks()[0]);
  EXPECT_EQ(typed->ssid(), "Cafe");
  EXPECT_EQ(typed->password(), "cafe-pw") << "a chip sets both";
}

TEST_F(AddDeviceFormTest, RouteArgumentsPickAndLockTheKind) {
  struct Case {
    QVariant arguments;
    DeviceType type;
    bool locked;
  };
  // An unknown kind leaves the current one but the lock still applies. The lock must be a real
  // boolean, as the text "true" does not lock; it also needs a deviceType beside it. Arguments
  // that are no map change nothing.
  const QList<Case> cases = {
      {QVariantMap{{"deviceType", "FlameDetector"}, {"lockType", true}}, DeviceType::flameDetector, true},
      {QVariantMap{{"deviceType", "toaster"}, {"lockType", true}}, DeviceType::blind, true},
      {QVariantMap{{"deviceType", "camera"}, {"lockType", "true"}}, DeviceType::camera, false},
      {QVariantMap{{"lockType", true}}, DeviceType::blind, false},
      {QVariant(QStringLiteral("deviceType=hub")), DeviceType::blind, false},
  };
  for (const Case& c : cases) {
    auto f = form();
    // Blind is set first so that an unchanged kind can be told from a chosen one. It must precede
    // the route arguments, because a locked form ignores setType().
    f->setType(DeviceType::blind);
    f->applyRouteArguments(c.arguments);
    EXPECT_EQ(f->type(), c.type) << c.arguments.toString().toStdString();
    EXPECT_EQ(f->typeLocked(), c.locked);
  }
  auto locked = form();
  locked->applyRouteArguments(QVariantMap{{"deviceType", "hub"}, {"lockType", true}});
  locked->setType(DeviceType::curtain);
  EXPECT_EQ(locked->type(), DeviceType::hub);
  auto none = form();
  // Clearing the choice does not leave the form without a kind; it falls back to extension.
  none->setType(std::nullopt);
  EXPECT_EQ(none->type(), DeviceType::extension);
}

TEST_F(AddDeviceFormTest, ABluetoothAdapterStillLeavesTheHotspotRouteWithItsWarning) {
  QTemporaryDir sys;
  // A temporary folder plays the system tree, so finding an adapter does not depend on the machine
  // that runs the test.
  ASSERT_TRUE(QDir(sys.path()).mkpath("class/bluetooth/hci0"));
  PlatformCapabilities caps = PlatformCapabilities::resolve();
  caps.ble = std::make_shared<BleCapabilityImpl>(sys.path());
  EXPECT_TRUE(caps.ble->isSupported());
  ASSERT_TRUE(caps.bleSetup);
  // Having an adapter and being able to set up a device over it are two separate capabilities; the
  // first is true here while the second stays false.
  EXPECT_FALSE(caps.bleSetup->isSupported());

  auto f = form();
  EXPECT_FALSE(f->bleSupported());
  EXPECT_TRUE(f->usesHotspot());
  fill(*f, "Home", "pw", "Hall");
  ASSERT_TRUE(runTask(f->add()));
  EXPECT_TRUE(pushed.isEmpty()) << "no Bluetooth detour";
  EXPECT_EQ(replaced.size(), 1);
}
