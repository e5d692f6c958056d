// Display names, device labels, the private-host rule and device reach.

#include "core/design_system/device_reach_style.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/i18n/app_localization_scope.h"
#include "core/services/lan/lan_device_client.h"
#include "core/shared/models/extension_model.h"
#include "core/shared/utils/device_reach_rule.h"
#include "core/shared/utils/display_names.h"
#include "l10n/app_localizations.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonValue>

#include <optional>
#include <utility>

namespace {

// The last six characters, 3f4a5b, are what the label cases below expect when a name begins with
// this id.
const QString kGuid = QStringLiteral("1f2e3d4c-5b6a-4978-8a9b-0c1d2e3f4a5b");

// A name is trimmed first, then dropped if the whole of it is "null" or "undefined" in either
// case. That is why " NULL " yields nothing while "nullable" survives. JSON numbers and booleans
// become text instead of being dropped.
TEST(DisplayNames, CleanName) {
  struct Case {
    QJsonValue value;
    std::optional<QString> expected;
  } cases[] = {
      {QJsonValue("  Ann  "), QString("Ann")},
      {QJsonValue("null"), std::nullopt},
      {QJsonValue(" NULL "), std::nullopt},
      {QJsonValue("Undefined"), std::nullopt},
      {QJsonValue("   "), std::nullopt},
      {QJsonValue(QJsonValue::Null), std::nullopt},
      {QJsonValue(QJsonValue::Undefined), std::nullopt},
      {QJsonValue(12), QString("12")},
      {QJsonValue(true), QString("true")},
      {QJsonValue("nullable"), QString("nullable")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toVariant().toString().toStdString());
    EXPECT_EQ(cleanName(c.value), c.expected);
    // With no fallback argument, a dropped name comes back as an empty string.
    EXPECT_EQ(cleanNameOr(c.value), c.expected.value_or(QString()));
  }
  EXPECT_EQ(cleanName(std::optional<QString>()), std::nullopt);
  EXPECT_EQ(cleanName(QString(" x ")), QString("x"));
}

TEST(DisplayNames, DeviceLabels) {
  const QString kind = QStringLiteral("Device");
  const QString id = QStringLiteral("abcdef123456ab");  // fourteen characters
  // An id of exactly six characters is its own suffix. Longer ids are trimmed before the last six
  // are taken, so " abcd1234 " gives "cd1234", with no blank counted.
  EXPECT_EQ(deviceIdSuffix(QStringLiteral("abc123")), "abc123");
  EXPECT_EQ(deviceIdSuffix(QStringLiteral(" abcd1234 ")), "cd1234");
  EXPECT_EQ(deviceIdSuffix(id), "3456ab");
  EXPECT_EQ(deviceIdSuffix(QStringLiteral("  ")), "");
  // When the kind or the id is missing, the other stands alone with no stray space between them.
  EXPECT_EQ(deviceFallbackLabel(QStringLiteral(" Device "), QString()), "Device");
  EXPECT_EQ(deviceFallbackLabel(QString(), id), "3456ab");

  // Two different suffixes appear here. A name that is unusable, equal to the device id or just a
  // GUID falls back to the kind plus the suffix of deviceId, 3456ab. A GUID followed by more text
  // keeps that text and shows the GUID's own suffix, 3f4a5b. Only a leading GUID is replaced, so
  // "Box " plus the GUID stays whole.
  struct Case {
    const char* what;
    std::optional<QString> name;
    QString deviceId;
    QString expected;
  } cases[] = {
      {"own name", QString(" Porch light "), id, "Porch light"},
      {"name equal to the id", id, id, "Device 3456ab"},
      {"empty name", QString(""), id, "Device 3456ab"},
      {"no name", std::nullopt, id, "Device 3456ab"},
      {"\"null\"", QString("null"), id, "Device 3456ab"},
      {"bare GUID", kGuid.toUpper(), id, "Device 3456ab"},
      {"GUID, em dash, name", kGuid + QString::fromUtf8(" \u2014 Garage"), id, QString::fromUtf8("3f4a5b \u00B7 Garage")},
      {"GUID, colon", kGuid + ":Attic", id, QString::fromUtf8("3f4a5b \u00B7 Attic")},
      {"GUID, middle dot, blanks", kGuid + QString::fromUtf8("  \u00B7  Shed "), id,
       QString::fromUtf8("3f4a5b \u00B7 Shed")},
      {"GUID and blanks only", kGuid + "   ", id, "Device 3456ab"},  // cleaned to a bare GUID
      {"GUID glued to a word", kGuid + "Garage", id, QString::fromUtf8("3f4a5b \u00B7 Garage")},
      {"GUID inside the name", "Box " + kGuid, id, "Box " + kGuid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deviceLabel(c.name, c.deviceId, kind), c.expected) << c.what;
  }
  EXPECT_EQ(deviceLabel(QJsonValue(7), id, kind), "7");
  // Called directly, the stripper shortens a GUID with trailing blanks to its suffix. deviceLabel
  // gives "Device 3456ab" for the same name, since it cleans the name first.
  EXPECT_EQ(stripLeadingDeviceId(kGuid + "   "), "3f4a5b");
}

TEST(DisplayNames, DisambiguateEqualLabels) {
  // Labels are compared without regard to case, and each one in a clashing group gets its own
  // extra. "Bob" is unique, so "three" goes unused.
  EXPECT_EQ(disambiguateLabels({"Ann", "ann", "Bob"}, {"one", "two", "three"}),
            (QStringList{QString::fromUtf8("Ann \u00B7 one"), QString::fromUtf8("ann \u00B7 two"), "Bob"}));
  // Outer blanks are ignored when comparing but kept in the output. A blank extra adds no
  // separator, and other extras are trimmed.
  EXPECT_EQ(disambiguateLabels({"Ann ", " ann"}, {"  ", " b@x "}),
            (QStringList{"Ann ", QString::fromUtf8(" ann \u00B7 b@x")}));
  // Fewer extras than labels: the missing ones count as blank.
  EXPECT_EQ(disambiguateLabels({"A", "a", "a"}, {"x"}), (QStringList{QString::fromUtf8("A \u00B7 x"), "a", "a"}));
  EXPECT_TRUE(disambiguateLabels({}, {}).isEmpty());
}

TEST(LanDeviceClient, PrivateHostRule) {
  const char* accepted[] = {
      "192.168.1.20:8080", "localhost:80", "localhost", " 10.1.2.3 ", "127.0.0.1", "169.254.10.1", "172.16.0.1",
      "172.31.255.255", "[10.0.0.1]", "hub.local", "hub.local:8443", "172.016.0.1", "\t10.0.0.1\n",
  };
  const char* refused[] = {
      "", "   ", "LOCALHOST", "printer.LOCAL", "172.15.0.1", "172.32.0.1", "010.1.1.1", "192.168.1.256", "10.0.0",
      "1.2.3.4.5", "8.8.8.8", "fe80::1", "[::1]", "::ffff:10.0.0.1", "admin@10.0.0.1", "10.0.0.1/status",
      "10.0.0.1\\x", "10.0.0.1?a", "10.0.0.1#a", "10.0.0 .1", "10.0.0.1a", "10.-1.0.1", "1000.0.0.1", "example.com",
  };
  for (const char* h : accepted) EXPECT_TRUE(LanDeviceClient::isPrivateHost(QString::fromUtf8(h))) << h;
  for (const char* h : refused) EXPECT_FALSE(LanDeviceClient::isPrivateHost(QString::fromUtf8(h))) << h;
}

TEST(DeviceReach, FromCloudLinkAliveAndAddresses) {
  using R = DeviceReach;
  struct Case {
    const char* what;
    bool cloud;
    bool alive;
    std::optional<QString> ip;
    std::optional<QString> hubIp;
    R expected;
  } cases[] = {
      {"alive on the cloud, no address", true, true, std::nullopt, std::nullopt, R::cloud},
      {"not alive, private address", true, false, QString("192.168.1.20"), std::nullopt, R::local},
      {"cloud down, private address", false, true, QString("10.0.0.9"), std::nullopt, R::local},
      {"alive, cloud down, public address", false, true, QString("8.8.8.8"), std::nullopt, R::cloud},
      {"not alive, just outside 172.16/12", false, false, QString("172.32.0.5"), std::nullopt, R::offline},
      {"hub address with a port", false, false, std::nullopt, QString("10.0.0.2:8080"), R::local},
      {"own address blank, hub private", false, false, QString("  "), QString("hub.local"), R::local},
      {"user part", false, false, QString("me@192.168.1.2"), std::nullopt, R::offline},
      {"IPv6 in brackets", false, false, QString("[fe80::1]"), QString("fe80::2"), R::offline},
      {"address with a path", false, true, QString("192.168.1.2/x"), std::nullopt, R::cloud},
      {"nothing", false, false, std::nullopt, std::nullopt, R::offline},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deviceReachFrom(c.cloud, c.alive, c.ip, c.hubIp), c.expected) << c.what;
  }

  // The same rule read from a model, whose hub address alone is enough for local. Once that is
  // reset, a device that is not alive is offline even with the cloud up.
  ExtensionModel device;
  device.isAlive = false;
  device.hubLocalIp = "192.168.0.4";
  EXPECT_EQ(deviceReachOf(device, true), R::local);
  device.hubLocalIp.reset();
  EXPECT_EQ(deviceReachOf(device, true), R::offline);
  device.isAlive = true;
  EXPECT_EQ(deviceReachOf(device, false), R::cloud);
}

TEST(DeviceReach, OneWordForEachReachOnTheCardAndElsewhere) {
  const AppLocalizationsEn english;
  const std::pair<DeviceReach, const char*> words[] = {
      {DeviceReach::cloud, "Online"}, {DeviceReach::local, "Local"}, {DeviceReach::offline, "Offline"}};
  // The card takes no localization argument, so its label is checked against the app's current
  // language, not the English words above. The test then holds whichever language is active.
  const AppLocalizations& shown = AppLocalizationScope::instance().current();
  for (const auto& [reach, word] : words) {
    EXPECT_EQ(DeviceReachStyle::label(reach, english), word);
    EXPECT_EQ(HvDeviceCard::reachLabel(reach), DeviceReachStyle::label(reach, shown));
  }
}

}  // namespace
