// Device records read from the spellings the endpoints use and written back
// in the one form the device list caches.

#include "core/shared/models/extension_model.h"
#include "core/shared/utils/ordered_json.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>
#include <vector>

// Turns loosely spelled device JSON into ExtensionModel records and compares them with hand-built
// ones, then pins the exact text the records are written as. Fixture text goes through parsed()
// and fromMap, and readBack() sends the result through toMap and fromMap once more to see that it
// survives. PrintTo sits outside the unnamed namespace so that GoogleTest finds it by argument
// lookup and prints a mismatched record as JSON.
void PrintTo(const ExtensionModel& e, std::ostream* os) { *os << e.toMap().dump(); }

namespace {

// A syntax error is a non-fatal failure that shows the fixture text; the document is then null and
// object() gives an empty object.
QJsonObject parsed(const char* json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
  return doc.object();
}

// QJsonObject sorts its keys, so this round trip cannot lean on the order toMap wrote them in.
ExtensionModel readBack(const ExtensionModel& e) {
  return ExtensionModel::fromMap(OrderedJsonIo::toQJson(e.toMap()).toObject());
}

SocketModel socket(QString id, QString name, bool on, std::optional<QString> icon = {}, std::optional<int> pin = {}) {
  return SocketModel{std::move(id), std::move(name), on, std::move(icon), pin};
}

// Expected records start from a default ExtensionModel, with auto update on at hour 2, so a field
// that a case leaves alone must keep its default.
TEST(DeviceRecords, ReadLenientlyAndReadBackWhatTheyWrite) {
  struct Case {
    const char* what;
    const char* json;
    ExtensionModel expected;
  };
  std::vector<Case> cases;
  {
    ExtensionModel e;
    e.deviceId = "42";
    e.deviceName = "Kitchen strip";
    e.isActive = true;
    e.isAlive = true;  // no isAlive: follows isActive
    e.localIP = "192.168.1.20";
    // Entries that are not objects are dropped. Id 1 becomes the text "1", and pins " 7 " and 7.9
    // both read as 7.
    e.sockets = {socket("1", "Kettle", true, std::nullopt, 7), socket("s2", "", false, "lamp", 7)};
    // The text "30" is capped at 23; the next case raises -4 to 0.
    e.autoUpdateHour = 23;
    e.capabilities = DeviceCapabilities{true, false, false};
    cases.push_back({"Pascal keys, texts for flags and numbers",
                     R"({"Id": 42, "DeviceName": "  Kitchen strip  ", "IsActive": "Yes", "LocalIP": "192.168.1.20",
                         "Sockets": [{"Id": 1, "Name": "Kettle", "Status": "on", "Pin": " 7 "}, "junk", 5,
                                     {"socketId": "s2", "name": "NULL", "status": 0, "pin": 7.9, "icon": "lamp"}],
                         "AutoUpdateHour": "30", "Capabilities": {"mic": "1", "Camera": 0}})",
                     e});
  }
  {
    ExtensionModel e;
    // deviceId wins over id and is trimmed. The text "Undefined" counts as no name, yet "Plug" is
    // not taken in its place.
    e.deviceId = "dev-1";
    e.isActive = true;
    e.hubLocalIp = "10.0.0.2:8080";
    e.fingerprint = "AB:CD";
    e.autoUpdateEnabled = false;
    e.autoUpdateHour = 0;
    e.timeZoneOffsetMinutes = -90;
    cases.push_back({"camel keys with odd values",
                     R"({"deviceId": " dev-1 ", "id": "other", "deviceName": "Undefined", "name": "Plug",
                         "isActive": 2, "isAlive": "no", "autoUpdateEnabled": "false", "autoUpdateHour": -4,
                         "timeZoneOffsetMinutes": " -90 ", "sockets": {"id": 1}, "capabilities": [],
                         "hubLocalIp": "10.0.0.2:8080", "fingerprint": "AB:CD"})",
                     e});
  }
  {
    ExtensionModel e;
    e.deviceId = "g1";
    e.deviceName = "Garage";
    e.fingerprint = "ff";
    // With capabilities null, features is read instead; "yes" is true and "maybe" is false.
    e.capabilities = DeviceCapabilities{true, false, false};
    cases.push_back({"per-kind name, null keys skipped",
                     R"({"deviceId": null, "Id": "g1", "deviceName": null, "GarageDoorName": "Garage", "Name": "x",
                         "isActive": "no", "autoUpdateHour": "x", "CertificateFingerprint": "ff",
                         "capabilities": null, "features": {"HasMic": "yes", "speaker": "maybe"}})",
                     e});
  }
  {
    ExtensionModel e;
    e.deviceId = "h1";
    e.isActive = false;
    e.isAlive = true;
    e.timeZoneOffsetMinutes = 330;
    // hasMic is present but null, so mic is not looked at and the flag stays false.
    e.capabilities = DeviceCapabilities{false, true, false};
    cases.push_back({"explicit alive, a null that stands for the key",
                     R"({"id": "h1", "isActive": "off", "IsAlive": 1, "TimeZoneOffsetMinutes": 330.7,
                         "capabilities": {"hasMic": null, "mic": true, "AudioOut": "TRUE "}})",
                     e});
  }
  {
    ExtensionModel e;
    e.timeZoneOffsetMinutes = std::nullopt;
    cases.push_back({"nothing at all", "{}", e});
  }
  {
    ExtensionModel e;
    e.deviceId = "x";
    cases.push_back({"unreadable numbers are absent",
                     R"({"id": "x", "timeZoneOffsetMinutes": "5 min", "autoUpdateHour": true,
                         "sockets": [{"pin": "seven"}, {"pinNumber": 1e12}]})",
                     [] {
                       ExtensionModel m;
                       m.deviceId = "x";
                       // Objects without an id stay in the list; "seven" and 1e12, too large for a
                       // 32-bit int, leave the pin absent.
                       m.sockets = {socket("", "", false), socket("", "", false)};
                       return m;
                     }()});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExtensionModel read = ExtensionModel::fromMap(parsed(c.json));
    EXPECT_EQ(read, c.expected);
    // Compared with read, not with expected, so a writing fault shows apart from a reading one.
    EXPECT_EQ(readBack(read), read);
  }
}

// Whole texts are compared because parsed objects would hide the key order.
TEST(DeviceRecords, WriteOneCamelCaseFormInFieldOrder) {
  ExtensionModel e;
  e.deviceId = "d1";
  e.deviceName = "Hall";
  // isAlive stays false in the output: it follows isActive when JSON is read, not when a record is
  // written.
  e.isActive = true;
  e.localIP = "10.0.0.5";
  e.hubLocalIp = "10.0.0.2";
  e.fingerprint = "fp";
  e.sockets = {socket("s1", "Lamp", true, "bulb", 4), socket("s2", "Fan", false)};
  e.autoUpdateHour = 5;
  e.timeZoneOffsetMinutes = 60;
  e.capabilities = DeviceCapabilities{false, false, true};
  EXPECT_EQ(e.toMap().dump(),
            R"({"deviceId":"d1","deviceName":"Hall","isActive":true,"isAlive":false,"localIP":"10.0.0.5",)"
            R"("hubLocalIp":"10.0.0.2","fingerprint":"fp","sockets":[{"id":"s1","name":"Lamp","status":true,)"
            R"("icon":"bulb","pinNumber":4},{"id":"s2","name":"Fan","status":false}],"autoUpdateEnabled":true,)"
            R"("autoUpdateHour":5,"timeZoneOffsetMinutes":60,"capabilities":{"hasMic":false,"hasSpeaker":false,)"
            R"("hasCamera":true}})");
  // Absent optional fields leave their keys out.
  EXPECT_EQ(ExtensionModel{}.toMap().dump(),
            R"({"deviceId":"","deviceName":"","isActive":false,"isAlive":false,"sockets":[],)"
            R"("autoUpdateEnabled":true,"autoUpdateHour":2})");
}

TEST(DeviceRecords, CapabilitiesOfADeviceType) {
  struct Case {
    const char* type;
    DeviceCapabilities expected;
  } cases[] = {
      {"VoiceHub", {true, true, false}}, {" voice_hub ", {true, true, false}}, {"hub", {true, true, false}},
      {"MainController", {true, true, false}}, {"camera", {false, false, true}}, {"CAMERAS", {false, false, true}},
      {"extension", {}}, {"", {}},
  };
  // Case, outer spaces and the underscore do not matter; a type outside the known ones gets no
  // capabilities.
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceCapabilities::forType(QString::fromUtf8(c.type)), c.expected) << c.type;
  }
  EXPECT_TRUE(DeviceCapabilities{}.isEmpty());
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_FALSE((DeviceCapabilities{false, false, true}.isEmpty()));
  EXPECT_FALSE(DeviceCapabilities::fromMap(QJsonValue("mic")).has_value());
}

}  // namespace
