/*
 * Serves the data of a sharing page and a two-step share flow. The device, owner and access lists
 * are fixed replies, while the usage figures and the flow work on one state object shared by their
 * handlers. A request for a code is checked, then stored under a new confirmation id; confirming
 * that id with the right code removes it and raises the share count. The usage figures read that
 * count, so a confirmed share shows at the next request.
 */
#include "demo_sharing.h"

#include "demo_plan.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

FakeReply sharingDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Refusals carry status 403 and a message in place of data.
FakeReply sharingDemoRefused(const QString& message) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, 403);
}

struct SharingDemoState {
  // One below the limit of 3, so one share can be completed; after it, a further code request is
  // refused.
  int used = 2;
  // Grows with each id handed out and is never lowered, so ids are not reused.
  int codes = 0;
  QJsonObject pending;  // confirmation id to its request
};

}  // namespace

void addDemoSharing(FakeBackend& backend, const QString& userId, DemoPlanRef plan) {
  // Shared ownership keeps the state alive in the handlers after this function returns.
  auto state = std::make_shared<SharingDemoState>();
  auto socket = [](const char* id, const char* name) { return QJsonObject{{"id", id}, {"name", name}}; };
  backend.on("GET", "/Extension/getByUserId",
             sharingDemoOk(QJsonObject{{"extensions", QJsonArray{QJsonObject{
                                                          {"deviceId", "demo-strip-1"},
                                                          {"deviceName", "Living room strip"},
                                                          {"userId", userId},
                                                          {"sockets", QJsonArray{socket("demo-strip-1-s1", "Floor lamp"),
                                                                                 socket("demo-strip-1-s2", "TV"),
                                                                                 socket("demo-strip-1-s3", "Speaker")}}}}}}));
  backend.on("GET", "/Hub/getByUserId",
             sharingDemoOk(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "demo-hub"},
                                                                        {"deviceId", "demo-hub"},
                                                                        {"deviceName", "Main hub"},
                                                                        {"isAlive", true},
                                                                        {"frameworkVersion", "3.2.0"},
                                                                        {"wifiSSID", "Home-5G"},
                                                                        {"localIP", "192.168.1.4"},
                                                                        {"macAddress", "A4:CF:12:9B:00:01"}}}}}));
  // The rail's id returns in the accessible ids and in the check on code requests, and its owner's
  // id in the owners list; change them together.
  backend.on("GET", "/DoorRail/getByUserId",
             sharingDemoOk(QJsonObject{{"doorRails", QJsonArray{QJsonObject{{"id", "demo-shared-rail"},
                                                                            {"doorRailName", "Sam's garden gate"},
                                                                            {"userId", "demo-friend"}}}}}));
  backend.on("GET", "/Sharing/owners",
             sharingDemoOk(QJsonArray{QJsonObject{{"userId", "demo-friend"}, {"email", "sam@halvix.test"}}}));
  backend.on("GET", "/Sharing/accessible-device-ids",
             sharingDemoOk(QJsonObject{{"deviceIds", QJsonArray{"demo-shared-rail"}}}));
  // Count and plan key are read per request. The limit of 3 must match the check in the code
  // request below.
  backend.on("GET", "/Sharing/usage-stats", [state, plan](const RecordedRequest&) {
    return sharingDemoOk(QJsonObject{{"shares", QJsonObject{{"used", state->used}, {"limit", 3}}}, {"planKey", plan->planKey}});
  });
  backend.on("POST", "/Sharing/share/request-code", [state](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // One device that belongs to someone else refuses the whole request, before the limit is
    // looked at.
    for (const QJsonValue& id : body.value("deviceIds").toArray())
      if (id.toString() == u"demo-shared-rail") return sharingDemoRefused(QStringLiteral("You do not own this device."));
    if (state->used >= 3) return sharingDemoRefused(QStringLiteral("Your plan's share limit is reached."));
    // The first id is demo-confirm-1. Refused requests return earlier and use up no number.
    const QString id = QStringLiteral("demo-confirm-%1").arg(++state->codes);
    state->pending.insert(id, body);
    return sharingDemoOk(QJsonObject{{"confirmationId", id}, {"sentTo", "your e-mail"}});
  });
  backend.on("POST", "/Sharing/share/confirm", [state](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString id = body.value("confirmationId").toString();
    // An unknown id and a wrong code get the same answer. A wrong code leaves the entry pending,
    // so the user can try again.
    if (!state->pending.contains(id) || body.value("code").toString() != u"123456")
      return sharingDemoRefused(QStringLiteral("That code is wrong or was used already."));
    // Removing the id makes it good for one share: a second confirm with it is refused and the
    // count rises once, here from 2 to 3.
    state->pending.remove(id);
    ++state->used;
    return sharingDemoOk(QJsonObject{});
  });
}
