/*
 * Answers the calls a client makes while adding a device: registering it, putting it in a room
 * group, deleting it again, and adding or listing a strip's sockets. The handlers that need memory
 * share one AddDeviceDemoState through a shared_ptr they capture by value, so it lives as long as
 * they do. POST handlers change that state and the GET handlers read it at request time, so a new
 * group or socket shows in the next listing. The PUT and DELETE routes only report success and
 * leave the state as it is.
 */
#include "demo_add_device.h"

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

struct AddDeviceDemoState {
  int registered = 0;
  QJsonArray groups;
  QMap<QString, QJsonArray> sockets;  // by strip id
};

// The path must start with "/DeviceGroup/", which is cut off unchecked:
// "/DeviceGroup/grp-3/devices" loses 13 characters and gives "grp-3". Decoding comes after the
// split, so an encoded slash stays inside the id.
QString demoGroupId(const QString& encodedPath) {
  const QString rest = encodedPath.mid(QStringLiteral("/DeviceGroup/").size());
  return QUrl::fromPercentEncoding(rest.section(u'/', 0, 0).toUtf8());
}

}  // namespace

void addAddDeviceDemo(FakeBackend& backend) {
  auto state = std::make_shared<AddDeviceDemoState>();
  int n = 0;
  for (const char* room : {"Living Room", "Bedroom", "Kitchen", "Office", "Outdoor"})
    state->groups.append(QJsonObject{{"Id", QStringLiteral("grp-%1").arg(++n)}, {"Name", room}, {"Icon", ""},
                                     {"Color", ""}, {"DeviceIds", QJsonArray{}}, {"CanControl", true}});

  backend.on("POST", "/Device/register", [state](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // A repeated registration of an unfinished device keeps that device.
    const QString replaces = body.value("ReplacesDeviceId").toString();
    // The counter moves only for a new device. The token is built from the id, so a repeated
    // registration gets the same token back.
    const QString id = replaces.isEmpty() ? QStringLiteral("demo-dev-%1").arg(++state->registered) : replaces;
    return demoOk(QJsonObject{{"deviceId", id},
                              {"deviceToken", QStringLiteral("demo-token-") + id},
                              {"ownerSpaceId", r.query.queryItemValue("spaceId")},
                              {"spaceClaim", ""}});
  });

  backend.on("GET", "/DeviceGroup", [state](const RecordedRequest&) { return demoOk(state->groups); });
  backend.on("POST", "/DeviceGroup", [state](const RecordedRequest& r) {
    // Ids follow from the current size: after the five rooms the first new group is grp-6. They
    // stay unique only while no route removes a group.
    const QJsonObject group{{"Id", QStringLiteral("grp-%1").arg(state->groups.size() + 1)},
                            {"Name", r.json().value("Name").toString()}, {"Icon", ""}, {"Color", ""},
                            {"DeviceIds", QJsonArray{}}, {"CanControl", true}};
    state->groups.append(group);
    return demoOk(group);
  });
  backend.on("POST", "/DeviceGroup/*", [state](const RecordedRequest& r) {
    const QString id = demoGroupId(r.path);
    if (r.path.endsWith(QLatin1String("/devices"))) {
      for (qsizetype i = 0; i < state->groups.size(); ++i) {
        QJsonObject g = state->groups[i].toObject();
        if (g.value("Id").toString() != id) continue;
        QJsonArray members = g.value("DeviceIds").toArray();
        // Ids already in the group are skipped, also when one request repeats them: [a] plus [a,
        // b, b] gives [a, b].
        for (const QJsonValue& d : r.json().value("DeviceIds").toArray())
          if (!members.contains(d)) members.append(d);
        // toObject and toArray returned copies, so the list and then the group must be written
        // back for the change to last.
        g.insert("DeviceIds", members);
        state->groups[i] = g;
      }
    }
    return demoOk(QJsonObject{});
  });
  backend.on("PUT", "/DeviceGroup/*", demoOk(QJsonObject{}));
  backend.on("DELETE", "/DeviceGroup/*", demoOk(QJsonObject{}));

  for (const char* path : {"/extension/delete", "/Temperature/delete", "/Hub/delete", "/Cameras/delete",
                           "/FlameDetector/delete", "/GasDetector/delete", "/SmokeDetector/delete", "/Curtain/delete",
                           "/GarageDoor/delete", "/Window/delete", "/DoorRail/delete", "/Blind/delete",
                           "/VoiceHub/delete", "/Irrigation/delete", "/WaterFlow/delete"})
    backend.on("DELETE", QString::fromLatin1(path), demoOk(QJsonObject{}));

  // Sockets are kept, so the strip's count grows with every add.
  backend.on("POST", "/socket/add", [state](const RecordedRequest& r) {
    const QString strip = r.query.queryItemValue("extensionId");
    const QJsonObject body = r.json();
    // operator[] creates an empty list for a strip seen for the first time, and the reference lets
    // the append reach the map.
    QJsonArray& list = state->sockets[strip];
    // The size is read before the append, so the first socket of strip x is x-s1 and the next
    // x-s2.
    list.append(QJsonObject{{"SocketId", QStringLiteral("%1-s%2").arg(strip).arg(list.size() + 1)},
                            {"SocketName", body.value("SocketName")},
                            {"PinNumber", body.value("PinNumber")},
                            {"Icon", body.value("Icon")},
                            {"Status", true}});
    return demoOk(QJsonObject{});
  });
  backend.on("GET", "/socket/getByExtensionId", [state](const RecordedRequest& r) {
    return demoOk(QJsonObject{{"sockets", state->sockets.value(r.query.queryItemValue("extensionId"))}});
  });
}
