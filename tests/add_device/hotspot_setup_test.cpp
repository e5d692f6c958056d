// What a device on its set-up hotspot is taken to have said, the document it
// is sent, and the kinds a user can add.

#include "core/shared/models/device_type.h"
#include "features/devices/domain/hotspot_setup.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Pins the parsing, wording and policy rules behind hotspot provisioning with tables of inputs and
// expected results, without a fixture, a clock or a device. Reply bytes go into isPingAnswer and
// extractSocketCount, route arguments go through fromRoute and toRoute, and configDocument turns
// them into the bytes to send. The tests share no state, so their order is free. In the table
// tests a failing row prints its input, which is how to find it.
TEST(HotspotSetup, PingAnswersAreOkOrTrueInAnyCaseAndSpacing) {
  struct Case {
    int status;
    QByteArray body;
    bool answered;
  };
  // Spaces are forgiven outside the quotes but not inside them: " true " and "\"true\"" pass, "\"
  // true \"" does not. A 204 counts as success, while 301 and 500 fail even with the body ok.
  const QList<Case> cases = {
      {200, "OK", true},          {200, " true ", true}, {204, "\"true\"", true}, {200, "TRUE\n", true},
      {200, "yes", false},        {200, "", false},      {200, "true!", false},   {500, "ok", false},
      {301, "ok", false},         {200, "\" true \"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HotspotSetup::isPingAnswer(c.status, c.body), c.answered) << c.status << " " << c.body.constData();
}

TEST(HotspotSetup, SocketCountsAreReadFromEveryShapeTheDevicesSend) {
  struct Case {
    QByteArray body;
    std::optional<int> count;
  };
  // A fraction inside an object is cut to a whole number, so 4.9 gives 4, but a bare 0.5 gives
  // none. A count sent as a string is taken under data ("6" gives 6) and refused at the top level.
  // A top-level 0 does not end the search: the nested 2 is used.
  const QList<Case> cases = {
      {"4", 4},
      {" 4 \n", 4},
      {"\"4\"", 4},
      {R"({"socketCount": 4})", 4},
      {R"({"socketCount": 4.9})", 4},
      {R"({"socketCount": "4"})", std::nullopt},
      {R"({"socketCount": 0})", std::nullopt},
      {R"({"data": {"socketCount": "6"}})", 6},
      {R"({"data": {"socketCount": 3.5}})", 3},
      {R"({"socketCount": 0, "data": {"socketCount": 2}})", 2},
      {R"({"data": {"socketCount": "six"}})", std::nullopt},
      {R"({"data": "6"})", std::nullopt},
      {"4 sockets", std::nullopt},
      {"0.5", std::nullopt},
      {"-3", std::nullopt},
      {"1e300", std::nullopt},
      {"[4]", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HotspotSetup::extractSocketCount(c.body), c.count) << c.body.constData();
}

TEST(HotspotSetup, TheConfigDocumentKeepsTheDevicesFieldOrder) {
  ProvisionArguments args;
  args.wifiSsid = QStringLiteral("Home \"5G\"");
  args.wifiPass = QStringLiteral("pä ss");
  args.deviceName = QStringLiteral("Hall");
  args.deviceId = QStringLiteral("dev-1");
  args.deviceToken = QStringLiteral("tok-1");
  args.deviceType = QStringLiteral("FlameDetector");
  // The comparison is on bytes because order matters here: QJsonObject sorts its keys, so a
  // document built from one would fail. The password and the token each go out under two names,
  // and the type once in lower case and once as given.
  EXPECT_EQ(HotspotSetup::configDocument(args),
            QByteArray(R"({"wifiSSID":"Home \"5G\"","wifiPassword":"pä ss","password":"pä ss","deviceName":"Hall",)"
                       R"("deviceId":"dev-1","deviceToken":"tok-1","deviceType":"flamedetector",)"
                       R"("DeviceType":"FlameDetector","Token":"tok-1"})"));
}

TEST(HotspotSetup, RouteArgumentsThatAreNoMapCountAsEmpty) {
  for (const QVariant& junk : {QVariant(), QVariant(QStringLiteral("deviceId=x")), QVariant(QVariantList{1})}) {
    const ProvisionArguments args = ProvisionArguments::fromRoute(junk);
    EXPECT_TRUE(args.deviceId.isEmpty());
    EXPECT_EQ(args.deviceType, "Extension");
    EXPECT_EQ(args.localIp, "192.168.4.1");
    EXPECT_TRUE(args.isPowerStrip()) << "without arguments the page still takes the power strip's path";
  }
  // The number 42 is read as text, a null localIP falls back to the default address, and the
  // spaces around the password survive.
  const ProvisionArguments read = ProvisionArguments::fromRoute(
      QVariantMap{{"deviceId", 42}, {"deviceType", "GasDetector"}, {"localIP", QVariant()}, {"wifiPass", " p "}});
  EXPECT_EQ(read.deviceId, "42");
  EXPECT_FALSE(read.isPowerStrip());
  EXPECT_EQ(read.localIp, "192.168.4.1");
  EXPECT_EQ(read.wifiPass, " p ");
  EXPECT_EQ(ProvisionArguments::fromRoute(read.toRoute()).toRoute(), read.toRoute());
}

TEST(HotspotSetup, SecretsArePostedOnlyOnTheSetUpHotspotOrAnUnknownNetwork) {
  struct Case {
    std::optional<QString> name;
    bool posts;
  };
  // The match is on the start of the name in any case, without trimming, so " halvix-1" and
  // "my-halvix" are refused. A missing name and an empty one both count as unknown.
  const QList<Case> cases = {
      {std::nullopt, true},         {QString(), true},          {QStringLiteral("HALVIX-1234"), true},
      {QStringLiteral("halvix"), true}, {QStringLiteral("Office"), false}, {QStringLiteral(" halvix-1"), false},
      {QStringLiteral("my-halvix"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(HotspotSetup::mayPostOn(c.name), c.posts) << c.name.value_or("none").toStdString();
}

TEST(DeviceTypes, FifteenKindsInTheirOrderFoundByTheirLowerCaseWord) {
  const QList<DeviceType>& all = DeviceTypes::all();
  ASSERT_EQ(all.size(), 15);
  EXPECT_EQ(all.first(), DeviceType::extension);
  EXPECT_EQ(all.last(), DeviceType::waterFlow);
  for (const DeviceType type : all) EXPECT_EQ(DeviceTypes::fromLowerWord(DeviceTypes::name(type).toLower()), type);
  EXPECT_EQ(DeviceTypes::name(DeviceType::flameDetector), "FlameDetector");
  EXPECT_FALSE(DeviceTypes::fromLowerWord("FlameDetector")) << "the caller lower-cases";
  EXPECT_FALSE(DeviceTypes::fromLowerWord("flame_detector"));
  EXPECT_FALSE(DeviceTypes::fromLowerWord(""));
}
