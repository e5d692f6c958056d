// Socket, hub and infrared remote lists, and the active hub. What their
// commands send is checked with the other device calls.

#include "support/test_world.h"

#include "core/services/devices/active_hub_store.h"
#include "core/services/devices/hub_devices_service.h"
#include "core/services/devices/ir_service.h"
#include "core/services/devices/sockets_service.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariantMap>

#include <stdexcept>

namespace {

// Drives the socket, hub, infrared and active hub services against a fake backend as a signed-in
// user. A test registers a reply wrapped by envelope(), runs the coroutine through value() or
// runTask, and compares the decoded list or expects an exception. Bad data ends differently by
// service: a malformed socket list throws, a malformed infrared list reads as empty.
class DeviceServicesTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  template <typename T>
  T value(QCoro::Task<T> task) {
    // An optional comes back from runTask; value() throws when it is empty, which fails the test.
    return runTask(std::move(task), Millis(10000)).value();
  }
};

}  // namespace

TEST_F(DeviceServicesTest, AddingASocketNeedsAnExtension) {
  EXPECT_THROW(runTask(SocketsService::add("u1", "", "lamp", "1", "Desk")), std::invalid_argument);
  // The refusal comes before any request is sent.
  EXPECT_TRUE(backend.requestsTo("/socket/add").isEmpty());
}

TEST_F(DeviceServicesTest, SocketListsFillTheGapsFromThePosition) {
  backend.on("GET", "/socket/getByExtensionId",
             envelope(QJsonObject{{"Sockets", QJsonArray{QJsonObject{}, QJsonObject{{"name", "Kettle"}},
                                                          QJsonObject{{"SocketId", 17}, {"SocketName", "Fan"},
                                                                      {"PinNumber", "5"}, {"Name", "fan"}}}}}));
  const auto list = value(SocketsService::getByExtensionId("u1", "e1"));
  // An empty entry takes id, name and pin from its place counted from 1. In the third, SocketName
  // gives the name, Name the separate third value, and the text "5" the pin.
  EXPECT_EQ(list, (QList<SocketItem>{{"1", "Socket 1", "", 1}, {"2", "Kettle", "Kettle", 2}, {"17", "Fan", "fan", 5}}));

  for (const QJsonValue& bad : {QJsonValue(QJsonObject{{"sockets", "none"}}),
                                QJsonValue(QJsonObject{{"sockets", QJsonArray{QJsonObject{}, 3}}})}) {
    backend.on("GET", "/socket/getByExtensionId", envelope(bad));
    // One entry that is not an object spoils the whole list; it is not skipped.
    EXPECT_THROW(runTask(SocketsService::getByExtensionId("u1", "e1")), ApiException);
  }
}

TEST_F(DeviceServicesTest, HubListsNameAndFilterTheirHubs) {
  backend.on("GET", "/Hub/getByUserId",
             envelope(QJsonArray{QJsonObject{{"deviceId", "abc"}}, QJsonObject{{"Id", "0123456789"}}, QJsonObject{},
                                 "junk"}));
  // A hub without a name is called by the last six characters of its id: "0123456789" gives "Hub
  // 456789". An entry without an id stays here, but "junk" goes.
  EXPECT_EQ(value(HubDevicesService::list()),
            (QList<HubDevice>{{"abc", "Hub abc"}, {"0123456789", "Hub 456789"}, {"", "Hub"}}));

  backend.on("GET", "/Hub/mine",
             envelope(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "h1"}, {"isAlive", "true"}, {"IsOwned", true}},
                                                       QJsonObject{{"DeviceId", "h2"}, {"DeviceName", "Attic"},
                                                                   {"IsOnline", true}},
                                                       QJsonObject{{"name", "no id"}, {"isOnline", true}}}}}));
  // The hub without an id is dropped here, unlike in list(). The text "true" under isAlive does
  // not count as online, while the boolean IsOnline does.
  EXPECT_EQ(value(HubDevicesService::listMine()),
            (QList<MyHub>{{"h1", "Hub h1", false, true}, {"h2", "Attic", true, false}}));
}

TEST_F(DeviceServicesTest, InfraredRemotesNeedAnIdAndGetALabel) {
  backend.on("GET", "/IR/devices",
             envelope(QJsonObject{{"Devices", QJsonArray{QJsonObject{{"Id", "r1"}, {"Brand", "Acme"}},
                                                          QJsonObject{{"label", "no id"}}, "r2", 7, QJsonArray{}}}}));
  const auto remotes = value(IRService::getDevices());
  // Only the object with an id is left of five entries.
  ASSERT_EQ(remotes.size(), 1);
  EXPECT_EQ(remotes[0], (QVariantMap{{"id", "r1"}, {"label", "IR Device"}, {"brand", "Acme"}, {"deviceType", ""}}));

  backend.on("GET", "/IR/devices", envelope(QJsonObject{{"devices", "none"}}));
  EXPECT_TRUE(value(IRService::getDevices()).isEmpty());
}

TEST_F(DeviceServicesTest, TheActiveHubIsKeptInThePreferencesOfItsAccount) {
  // The key ends in the account's scope, so each account's choice has an entry of its own.
  const QString key = QString::fromLatin1(ActiveHubStore::prefsKey) + u':' + userScopeFor("u1");
  ActiveHubStore& hubs = ActiveHubStore::instance();
  EXPECT_FALSE(value(hubs.setActive("")));
  EXPECT_FALSE(Preferences::instance().contains(key));
  EXPECT_FALSE(value(hubs.getActiveHubId()));

  EXPECT_TRUE(value(hubs.setActive("hub-7")));
  EXPECT_EQ(hubs.notifier().value(), "hub-7");
  EXPECT_EQ(Preferences::instance().getString(key), "hub-7");
  EXPECT_FALSE(Preferences::instance().contains(ActiveHubStore::prefsKey)) << "no choice for every account";

  Preferences::instance().setString(key, "hub-8");
  // The value is read from the preferences again, not taken from the notifier.
  EXPECT_EQ(value(hubs.getActiveHubId()), "hub-8");
  EXPECT_EQ(hubs.notifier().value(), "hub-7") << "reading does not notify";

  signIn("u2");
  EXPECT_FALSE(value(ActiveHubStore::instance().getActiveHubId())) << "another account has a choice of its own";
}
