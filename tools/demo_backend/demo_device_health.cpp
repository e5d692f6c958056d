/*
 * Serves a fixed health report, a switch for auto-heal and a list of hubs. The report is built
 * once, at registration, so nothing a client posts changes what it reads next. The one link
 * between the routes is the refusing device's id, which the report shows and the auto-heal handler
 * checks.
 */
#include "demo_device_health.h"

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The garage door opener refuses to heal itself: its firmware is too old.
const QString kRefusingHwId = QStringLiteral("hw-garage-01");

}  // namespace

void addDeviceHealthDemo(FakeBackend& backend) {
  // The online, total and offline figures are written by hand beside the devices, so a change to a
  // device may need them changed too: the ground floor lists three devices, two of them online,
  // hence 2, 3 and 1. Some records leave fields out: hw-temp-02 has no deviceName or
  // autoHealEnabled, and hw-flame-03 has no issues or autoHealEnabled, so a reader meets absent
  // fields as well as empty ones.
  const QJsonArray report{
      QJsonObject{{"location", "Ground floor"},
                  {"online", 2},
                  {"total", 3},
                  {"offline", 1},
                  {"devices",
                   QJsonArray{QJsonObject{{"hwId", "hw-plug-01"},
                                          {"deviceName", "Living room lamp"},
                                          {"deviceType", "Extension"},
                                          {"online", true},
                                          {"severity", "ok"},
                                          {"issues", QJsonArray{}},
                                          {"recommendation", "Nothing to do."},
                                          {"autoHealEnabled", true}},
                              QJsonObject{{"hwId", kRefusingHwId},
                                          {"deviceName", "Garage door"},
                                          {"deviceType", "GarageDoor"},
                                          {"online", false},
                                          {"severity", "error"},
                                          {"issues", QJsonArray{"No heartbeat for 3 hours", "Wi-Fi signal weak"}},
                                          {"recommendation", "Move the router closer or add a repeater."},
                                          {"autoHealEnabled", false}},
                              QJsonObject{{"hwId", "hw-temp-02"},
                                          {"deviceType", "Temperature"},
                                          {"online", true},
                                          {"severity", "warning"},
                                          {"issues", QJsonArray{"Battery at 12 %"}},
                                          {"recommendation", "Replace the battery soon."}}}}},
      QJsonObject{{"location", "Garden"},
                  {"online", 1},
                  {"total", 1},
                  {"offline", 0},
                  {"devices", QJsonArray{QJsonObject{{"hwId", "hw-flame-03"},
                                                     {"deviceName", "Barbecue flame detector"},
                                                     {"deviceType", "FlameDetector"},
                                                     {"online", true},
                                                     {"severity", "ok"},
                                                     {"recommendation", ""}}}}}};
  backend.on("GET", "/diagnostics/all", demoOk(report));
  backend.on("POST", "/diagnostics/setAutoHeal", [](const RecordedRequest& r) {
    // The refusal shows twice, as status 403 and as success false, with the reason in the message.
    // A body without hwId reads as an empty string, which does not match, so it gets the ordinary
    // success answer.
    if (r.json().value("hwId").toString() == kRefusingHwId)
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "Firmware too old for auto-heal"}}, 403);
    // Accepted but not stored: autoHealEnabled in the report above keeps its first value.
    return demoOk(QJsonObject{});
  });

  // One hub is both online and owned, the other neither, so the two flags agree within each entry.
  backend.on("GET", "/Hub/mine",
             demoOk(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "hub-home"},
                                                                 {"name", "Home hub"},
                                                                 {"isOnline", true},
                                                                 {"isOwned", true}},
                                                     QJsonObject{{"id", "hub-parents"},
                                                                 {"name", "Parents' line"},
                                                                 {"isOnline", false},
                                                                 {"isOwned", false}}}}}));
}
