// Sockets, hubs, infrared remotes and the active hub.

#include "support/test_world.h"

#include "core/services/devices/active_hub_store.h"
#include "core/services/devices/hub_devices_service.h"
#include "core/services/devices/ir_service.h"
#include "core/services/devices/sockets_service.h"
#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

const QString oddId = QStringLiteral("x&socketid=9#");

class DeviceServicesTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    ActiveHubStore::instance().resetForTests();
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static QStringList queryOf(const RecordedRequest& r) {
    QStringList out;
    for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded)) out << k + "=" + v;
    return out;
  }
  template <typename T>
  T value(QCoro::Task<T> task) {
    return runTask(std::move(task), Millis(10000)).value();
  }
};

}  // namespace

TEST_F(DeviceServicesTest, SocketCommandsSendTheirPathQueryAndBody) {
  struct Case {
    const char* what;
    std::function<QCoro::Task<>()> call;
    QString method;
    QString path;
    QStringList query;
    QByteArray body;
  };
  const std::vector<Case> cases{
      {"add", [] { return SocketsService::add("u1", oddId, "lamp", "4", "Desk"); }, "POST", "/socket/add",
       {"userId=u1", "extensionId=" + oddId}, R"({"PinNumber":"4","SocketName":"Desk","Icon":"lamp","Status":true})"},
      {"update, pin above 8", [] { return SocketsService::update("u1", "e1", oddId, 12, "Desk", false); }, "PUT",
       "/socket/update", {"userId=u1", "extensionId=e1", "socketid=" + oddId},
       R"({"PinNumber":"8","SocketName":"Desk","Status":false})"},
      {"update, pin below 0", [] { return SocketsService::update("u1", "e1", "s1", -1, "Desk", true); }, "PUT",
       "/socket/update", {"userId=u1", "extensionId=e1", "socketid=s1"},
       R"({"PinNumber":"0","SocketName":"Desk","Status":true})"},
      {"icon", [] { return SocketsService::updateIcon("u1", "e1", "s1", "fan"); }, "PUT", "/Socket/updateIcon",
       {"userId=u1", "extensionId=e1", "socketid=s1"}, R"({"Icon":"fan"})"},
      {"delete", [] { return SocketsService::deleteSocket("u1", "e1", "s1"); }, "DELETE", "/socket/delete",
       {"userId=u1", "extensionId=e1", "socketid=s1"}, ""},
      {"IR key", [] { return IRService::sendByDeviceId("ir/1", "POWER"); }, "POST", "/IR/sendByDeviceId", {},
       R"({"irDeviceId":"ir/1","key":"POWER"})"},
  };
  for (const Case& c : cases) {
    backend.clearLog();
    backend.on(c.method, c.path, envelope(QJsonValue()));
    ASSERT_TRUE(runTask(c.call(), Millis(10000))) << c.what;
    const auto sent = backend.requestsTo(c.path);
    ASSERT_EQ(sent.size(), 1) << c.what;
    EXPECT_EQ(sent[0].method, c.method) << c.what;
    EXPECT_EQ(queryOf(sent[0]), c.query) << c.what;
    EXPECT_EQ(sent[0].body, c.body) << c.what;
  }
}

TEST_F(DeviceServicesTest, AddingASocketNeedsAnExtension) {
  EXPECT_THROW(runTask(SocketsService::add("u1", "", "lamp", "1", "Desk")), std::invalid_argument);
  EXPECT_TRUE(backend.requestsTo("/socket/add").isEmpty());
}

TEST_F(DeviceServicesTest, SocketListsFillTheGapsFromThePosition) {
  backend.on("GET", "/socket/getByExtensionId",
             envelope(QJsonObject{{"Sockets", QJsonArray{QJsonObject{}, QJsonObject{{"name", "Kettle"}},
                                                          QJsonObject{{"SocketId", 17}, {"SocketName", "Fan"},
                                                                      {"PinNumber", "5"}, {"Name", "fan"}}}}}));
  const auto list = value(SocketsService::getByExtensionId("u1", "e1"));
  EXPECT_EQ(list, (QList<SocketItem>{{"1", "Socket 1", "", 1}, {"2", "Kettle", "Kettle", 2}, {"17", "Fan", "fan", 5}}));

  for (const QJsonValue& bad : {QJsonValue(QJsonObject{{"sockets", "none"}}),
                                QJsonValue(QJsonObject{{"sockets", QJsonArray{QJsonObject{}, 3}}})}) {
    backend.on("GET", "/socket/getByExtensionId", envelope(bad));
    EXPECT_THROW(runTask(SocketsService::getByExtensionId("u1", "e1")), ApiException);
  }
}

TEST_F(DeviceServicesTest, HubListsNameAndFilterTheirHubs) {
  backend.on("GET", "/Hub/getByUserId",
             envelope(QJsonArray{QJsonObject{{"deviceId", "abc"}}, QJsonObject{{"Id", "0123456789"}}, QJsonObject{},
                                 "junk"}));
  EXPECT_EQ(value(HubDevicesService::list()),
            (QList<HubDevice>{{"abc", "Hub abc"}, {"0123456789", "Hub 456789"}, {"", "Hub"}}));

  backend.on("GET", "/Hub/mine",
             envelope(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "h1"}, {"isAlive", "true"}, {"IsOwned", true}},
                                                       QJsonObject{{"DeviceId", "h2"}, {"DeviceName", "Attic"},
                                                                   {"IsOnline", true}},
                                                       QJsonObject{{"name", "no id"}, {"isOnline", true}}}}}));
  EXPECT_EQ(value(HubDevicesService::listMine()),
            (QList<MyHub>{{"h1", "Hub h1", false, true}, {"h2", "Attic", true, false}}));
}

TEST_F(DeviceServicesTest, InfraredRemotesNeedAnIdAndGetALabel) {
  backend.on("GET", "/IR/devices",
             envelope(QJsonObject{{"Devices", QJsonArray{QJsonObject{{"Id", "r1"}, {"Brand", "Acme"}},
                                                          QJsonObject{{"label", "no id"}}}}}));
  const auto remotes = value(IRService::getDevices());
  ASSERT_EQ(remotes.size(), 1);
  EXPECT_EQ(remotes[0], (QVariantMap{{"id", "r1"}, {"label", "IR Device"}, {"brand", "Acme"}, {"deviceType", ""}}));

  backend.on("GET", "/IR/devices", envelope(QJsonObject{{"devices", "none"}}));
  EXPECT_TRUE(value(IRService::getDevices()).isEmpty());
}

TEST_F(DeviceServicesTest, TheActiveHubIsKeptInThePreferences) {
  ActiveHubStore& hubs = ActiveHubStore::instance();
  EXPECT_FALSE(value(hubs.setActive("")));
  EXPECT_FALSE(Preferences::instance().contains(ActiveHubStore::prefsKey));
  EXPECT_FALSE(value(hubs.getActiveHubId()));

  EXPECT_TRUE(value(hubs.setActive("hub-7")));
  EXPECT_EQ(hubs.notifier().value(), "hub-7");
  EXPECT_EQ(Preferences::instance().getString(ActiveHubStore::prefsKey), "hub-7");

  Preferences::instance().setString(ActiveHubStore::prefsKey, "hub-8");
  EXPECT_EQ(value(hubs.getActiveHubId()), "hub-8");
  EXPECT_EQ(hubs.notifier().value(), "hub-7") << "reading does not notify";
}
