/*
 * Registers one fixed reply that lists a strip with two sockets, the first off and the second on;
 * it is built once, so the statuses it reports stay as they are here.
 */
#include "demo_shortcuts.h"

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>

void installDemoShortcutDevices(FakeBackend& backend) {
  const QJsonArray sockets{QJsonObject{{"id", "1"}, {"name", "Desk lamp"}, {"status", false}},
                           QJsonObject{{"id", "2"}, {"name", "Kettle"}, {"status", true}}};
  const QJsonArray extensions{QJsonObject{{"deviceId", "demo-strip"}, {"deviceName", "Living room strip"},
                                          {"isActive", true}, {"isAlive", true}, {"sockets", sockets}}};
  backend.on("GET", "/extension/getByUserId",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", extensions}}}}));
}
