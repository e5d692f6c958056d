/*
 * Registers answers for session and device-list requests on a fake backend. The session list is
 * built once and shared by the listing and the revoke handler, so a session signed out through one
 * is gone from the next answer of the other. The refusal to sign out the others is worked out per
 * request and leaves that list alone, while the device lists are fixed replies made at
 * registration.
 */
#include "demo_devices_settings.h"

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace {

// Without an argument the reply still has its data key, holding JSON null.
FakeReply settingsDemoOk(const QJsonValue& data = QJsonValue()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QString settingsDemoAgo(qint64 seconds) {
  return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs);
}

// The ages are taken when the list is built, so lastSeen stays put while the demo runs: 2 * 3600 +
// 300 is 7500 seconds, two hours and five minutes before the start. The last entry has no
// deviceName either, so a reader has to manage without both.
QJsonArray settingsDemoSessions() {
  return QJsonArray{
      QJsonObject{{"sessionId", "sess-this-pc"}, {"deviceType", "Desktop"}, {"deviceName", "DESK-linux"},
                  {"lastSeen", settingsDemoAgo(20)}, {"current", true}},
      QJsonObject{{"sessionId", "sess-phone"}, {"deviceType", "User"}, {"deviceName", "Pixel 8"},
                  {"lastSeen", settingsDemoAgo(2 * 3600 + 300)}},
      QJsonObject{{"sessionId", "sess-hub"}, {"deviceType", "Hub"}, {"deviceName", "Main hub"},
                  {"lastSeen", settingsDemoAgo(3 * 86400)}},
      QJsonObject{{"deviceType", "User"}, {"lastSeen", settingsDemoAgo(40 * 86400)}},
  };
}

}  // namespace

void addDevicesSettingsDemo(FakeBackend& backend) {
  // Both lambdas hold a copy of the pointer, which keeps the one array alive after this function
  // returns.
  auto sessions = std::make_shared<QJsonArray>(settingsDemoSessions());
  backend.on("GET", "/token/sessions",
             [sessions](const RecordedRequest&) { return settingsDemoOk(QJsonObject{{"sessions", *sessions}}); });
  backend.on("POST", "/token/revokeSession", [sessions](const RecordedRequest& r) {
    const QString id = r.query.queryItemValue(QStringLiteral("sessionId"));
    for (qsizetype i = 0; i < sessions->size(); ++i)
      if (sessions->at(i).toObject().value("sessionId").toString() == id) {
        // The loop must end here: removeAt shifts the later entries down, and going on would skip
        // one.
        sessions->removeAt(i);
        return settingsDemoOk(QJsonObject{{"revoked", true}, {"pushDelivered", true}});
      }
    // An unknown id, such as one revoked a moment ago, is still a successful request; the outcome
    // is in revoked.
    return settingsDemoOk(QJsonObject{{"revoked", false}});
  });
  // This computer signed in a moment ago: too new to sign the others out.
  backend.on("POST", "/token/revokeOtherSessions", [](const RecordedRequest&) {
    // Counted from each request: asked at 14:00 it says 15:30, asked again at 14:10 it says 15:40.
    const QString unlock = QDateTime::currentDateTimeUtc().addSecs(90 * 60).toString(Qt::ISODateWithMs);
    // The refusal comes with success true, so the client has to look at blocked.
    return settingsDemoOk(QJsonObject{{"blocked", true}, {"unlockAtUtc", unlock}, {"revokedCount", 0}});
  });

  // Families the dashboard does not list: an active detector in the cloud,
  // one that answers only on the LAN, and an in-wall switch that is offline.
  backend.on("GET", "/FlameDetector/getByUserId",
             settingsDemoOk(QJsonObject{{"flameDetectors",
                                         QJsonArray{QJsonObject{{"id", "flame-kitchen-01"},
                                                                {"flameDetectorName", "Kitchen flame sensor"},
                                                                {"isActive", true}},
                                                    QJsonObject{{"id", "flame-attic-02"},
                                                                {"isActive", false},
                                                                {"localIP", "192.168.1.40"}}}}}));
  backend.on("GET", "/WallSwitch/getByUserId",
             settingsDemoOk(QJsonObject{{"wallSwitchs", QJsonArray{QJsonObject{{"id", "wsw-hall-7"},
                                                                                {"wallSwitchName", "Hall switch"},
                                                                                {"isActive", false}}}}}));
  // The user's devices: the dashboard's hub and a second one only this list knows.
  backend.on("GET", "/device/getByUserId",
             settingsDemoOk(QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "demo-hub"}, {"type", "mainhub"},
                                                                           {"isOnline", true}},
                                                               QJsonObject{{"deviceId", "garden-hub-42"},
                                                                           {"deviceType", "HubLite"},
                                                                           {"deviceName", "Garden hub"},
                                                                           {"isOnline", false}}}}}));
}
