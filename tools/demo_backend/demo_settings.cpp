// The demo account's settings page: what "/Setting/get" holds, the four
// switches that change it, and one company, so the company-only rows show.

#include "demo_settings.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

FakeReply settingsOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

}  // namespace

// The settings object is shared by the read handler and the four write handlers and lives as long
// as they do, so a switch changed by PUT shows in the next GET.
void addDemoSettings(FakeBackend& backend, const QString& userId) {
  auto stored = std::make_shared<QJsonObject>(QJsonObject{{"id", "demo-settings"},
                                                          {"AllowPushNotification", true},
                                                          {"ShowVoiceButton", true},
                                                          {"AllowChatNotification", true},
                                                          {"TrackUserLocation", false}});
  // Copies the object into the reply at request time; a reply built at registration would keep the
  // starting values.
  backend.on("GET", "/Setting/get", [stored](const RecordedRequest&) { return settingsOk(*stored); });
  // Each switch's path, the field of its body and the field it changes.
  struct Switch {
    const char* path;
    const char* body;
    const char* field;
  };
  // Body key and stored field are separate because the location switch sends "trackUserLocation"
  // but changes "TrackUserLocation"; the other three use one name for both.
  for (const Switch& s : {Switch{"/Setting/update-push-notification-option", "AllowPushNotification", "AllowPushNotification"},
                          Switch{"/Setting/update-voice-button-option", "ShowVoiceButton", "ShowVoiceButton"},
                          Switch{"/Setting/update-chat-notification-option", "AllowChatNotification", "AllowChatNotification"},
                          Switch{"/Setting/update-track-user-location-option", "trackUserLocation", "TrackUserLocation"}}) {
    // Each handler captures its own strings, as the loop's Switch is gone when a request arrives.
    const QString body = QString::fromLatin1(s.body);
    const QString field = QString::fromLatin1(s.field);
    backend.on("PUT", QString::fromLatin1(s.path), [stored, body, field](const RecordedRequest& r) {
      // A missing or non-boolean value reads as false and so turns the setting off.
      stored->insert(field, r.json().value(body).toBool());
      return settingsOk(QJsonValue(true));
    });
  }
  // Fixed at registration, with the given user as the company's owner.
  backend.on("GET", "/orgs",
             settingsOk(QJsonArray{QJsonObject{{"id", "demo-company"},
                                               {"name", "Demo Works"},
                                               {"ownerUserId", userId},
                                               {"planKey", "team"},
                                               {"seats", 5}}}));
}
