/*
 * Reads and changes device groups over the API and collects the devices that can be put into them.
 * Changes build an ordered JSON body and go out through send(); answers are read by helpers that
 * accept several spellings of a key but throw ApiException when a list or a group has the wrong
 * shape. setDevices() reduces an old and a new selection to their differences and sends just
 * those. availableDevices() reads its sources one after another into one Collected, so their order
 * decides both the order of the result and which of two entries with the same id is kept.
 */
#include "features/device_groups/services/device_group_service.h"

#include "core/observability/app_errors.h"
#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

const QString groupsPath = QStringLiteral("/DeviceGroup");

// The id goes through idSegment(), while the tail is appended as it is and must bring its own
// slash: "/devices" gives "/DeviceGroup/<id>/devices".
QString groupPath(const QString& groupId, const QString& tail = QString()) {
  return groupsPath + u'/' + ApiPath::idSegment(groupId) + tail;
}

// Callers rely on this not returning: they go on to use the value they have just tested.
[[noreturn]] void unexpectedShape(int status) {
  throw ApiException(status, QStringLiteral("Unexpected response shape"));
}

// Turns the empty optional of a failed parse into an exception that carries the answer's status,
// so callers get a complete group or none.
DeviceGroup groupFrom(const QJsonObject& obj, int status) {
  std::optional<DeviceGroup> group = DeviceGroup::fromJson(obj);
  if (!group) unexpectedShape(status);
  return *group;
}

// The parameters are values because a coroutine can outlive its caller's temporaries. Without a
// body, options.body keeps its default.
QCoro::Task<ApiResponse> send(QString method, QString path, std::optional<OrderedJson> body) {
  ApiRequestOptions options;
  options.method = std::move(method);
  if (body) options.body = ApiBody(*body);
  co_return co_await ApiClient::request(std::move(path), std::move(options));
}

// Starts as an explicit array, so an empty list of ids is still sent as an array.
OrderedJson idList(const QStringList& ids) {
  OrderedJson list = OrderedJson::array();
  for (const QString& id : ids) list.push_back(id.toStdString());
  return list;
}

// Trimming comes before the insert, so ids that differ only in outer spaces fall together: " 7 ",
// "7" and " " give just "7".
QSet<QString> cleaned(const QStringList& ids) {
  QSet<QString> out;
  for (const QString& id : ids) {
    const QString t = id.trimmed();
    if (!t.isEmpty()) out.insert(t);
  }
  return out;
}

// A QSet has no dependable order; sorting makes the result, and the request built from it,
// repeatable. Ids compare as text, so "10" comes before "9".
QStringList sortedList(const QSet<QString>& ids) {
  QStringList out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

// The first value that is not null and whose text is not empty.
QString pick(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  // Numbers become text, so an id may arrive in either form: with the keys deviceId and Id,
  // {"deviceId": "", "Id": 42} gives "42". Null, objects and arrays leave the text empty and the
  // next key is tried. A string of spaces is not empty and ends the search.
  for (const QStringView key : keys) {
    const QJsonValue v = obj.value(key);
    QString text;
    if (v.isString()) text = v.toString();
    else if (v.isDouble()) text = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool()) text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (!text.isEmpty()) return text;
  }
  return QString();
}

// Gathers the options in the order they arrive, with the ids seen so far beside them to make the
// duplicate test cheap.
struct Collected {
  QList<GroupDeviceOption> options;
  QSet<QString> taken;

  void add(const QString& id, const QString& name, const QString& kind, const QString& label) {
    // An entry without an id could not be assigned to a group, so it is dropped. For a repeated id
    // the first entry stays, with its name and kind.
    if (id.isEmpty() || taken.contains(id)) return;
    taken.insert(id);
    const QString trimmed = name.trimmed();
    // A blank name is replaced by the label and the end of the id: "Window" with id "a1b2c3d4e5"
    // shows as "Window c3d4e5". Ids of up to six characters are shown whole.
    const QString shown = trimmed.isEmpty() ? label + u' ' + (id.size() <= 6 ? id : id.right(6)) : trimmed;
    options.append({id, shown, kind});
  }
};

// One device family that is read in the common way. The resource serves both as the path segment
// and as the kind stored in the option; the label is used only for devices without a name.
struct Family {
  const char* resource;
  const char* listKey;
  const char* nameKey;
  const char* label;
};

// The order matters: it is the order of the requests and of the options, and an id listed by two
// families stays with the earlier one.
constexpr std::array<Family, 8> families{{
    {"FlameDetector", "flameDetectors", "flameDetectorName", "Flame detector"},
    {"GasDetector", "gasDetectors", "gasDetectorName", "Gas detector"},
    {"SmokeDetector", "smokeDetectors", "smokeDetectorName", "Smoke detector"},
    {"Curtain", "curtains", "curtainName", "Curtain"},
    {"GarageDoor", "garageDoors", "garageDoorName", "Garage door"},
    {"Window", "windows", "windowName", "Window"},
    {"DoorRail", "doorRails", "doorRailName", "Door rail"},
    {"Blind", "blinds", "blindName", "Blind"},
}};

// The list under the first of `keys` present in the answer's data; empty when
// none is; a value of another shape fails.
QCoro::Task<QJsonArray> listByUser(QString path, QString userId, QStringList keys) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(std::move(path), std::move(options));
  // An answer without data is treated as an empty object and so ends as an empty list, not as an
  // error.
  const QJsonObject data = response.data.value_or(QJsonObject());
  for (const QString& key : keys) {
    const QJsonValue v = data.value(key);
    // A null counts as absent, so the next spelling still gets its turn. The first array found is
    // returned even when it is empty.
    if (v.isUndefined() || v.isNull()) continue;
    if (!v.isArray()) unexpectedShape(response.status);
    co_return v.toArray();
  }
  co_return QJsonArray();
}

QList<DeviceGroup> groupsIn(const ApiResponse& response) {
  const QJsonObject data = response.data.value_or(QJsonObject());
  QList<DeviceGroup> groups;
  for (const QStringView key : {u"value", u"data", u"Data"}) {
    const auto it = data.constFind(key);
    // Only a missing key moves on to the next one. A key that is present with null is not an array
    // and fails, unlike in listByUser().
    if (it == data.constEnd()) continue;
    if (!it->isArray()) unexpectedShape(response.status);
    // Items that are not objects are passed over, but an object that does not parse as a group
    // throws and discards the groups read before it.
    for (const QJsonValue& item : it->toArray())
      if (item.isObject()) groups.append(groupFrom(item.toObject(), response.status));
    // The first key present settles the answer, even with an empty array.
    break;
  }
  return groups;
}

// The keys stand in order of preference, and the first with a usable value wins.
void addPlugs(Collected& out, const QList<QJsonObject>& plugs) {
  for (const QJsonObject& d : plugs)
    out.add(pick(d, {u"deviceId", u"Id", u"DeviceId", u"id"}), pick(d, {u"deviceName", u"DeviceName"}),
            QStringLiteral("Extension"), QStringLiteral("Smart plug"));
}

// Here the plain id is preferred to deviceId, the reverse of addPlugs(); this decides which one is
// taken when a record has both.
void addSensors(Collected& out, const QList<QJsonObject>& sensors) {
  for (const QJsonObject& d : sensors)
    out.add(pick(d, {u"id", u"Id", u"deviceId"}),
            pick(d, {u"temperatureName", u"TemperatureName", u"deviceName", u"DeviceName"}),
            QStringLiteral("Temperature"), QStringLiteral("Temperature"));
}

void addHubs(Collected& out, const QJsonArray& hubs) {
  for (const QJsonValue& v : hubs) {
    // A JSON array can hold values of any type, while plugs and sensors already arrive as objects
    // and need no such test.
    if (!v.isObject()) continue;
    const QJsonObject d = v.toObject();
    out.add(pick(d, {u"deviceId", u"Id", u"id"}), pick(d, {u"deviceName", u"DeviceName"}), QStringLiteral("Hub"),
            QStringLiteral("Controller"));
  }
}

void addFamily(Collected& out, const Family& family, const QJsonArray& items) {
  const QString nameKey = QString::fromLatin1(family.nameKey);
  for (const QJsonValue& v : items) {
    if (!v.isObject()) continue;
    const QJsonObject d = v.toObject();
    // The family's own name key goes first, for example "curtainName", and the general ones
    // follow.
    out.add(pick(d, {u"id", u"Id", u"deviceId"}), pick(d, {nameKey, u"deviceName", u"DeviceName"}),
            QString::fromLatin1(family.resource), QString::fromLatin1(family.label));
  }
}

}  // namespace

// Two set differences over the cleaned ids. Current "a", " b " and selected "b", "c" become {a, b}
// and {b, c}, so "c" is added, "a" is removed and "b" is in neither list.
DeviceMembershipDelta deviceMembershipDelta(const QStringList& current, const QSet<QString>& selected) {
  const QSet<QString> now = cleaned(current);
  const QSet<QString> wanted = cleaned(QStringList(selected.begin(), selected.end()));
  return {sortedList(wanted - now), sortedList(now - wanted)};
}

QCoro::Task<QList<DeviceGroup>> DeviceGroupService::getAll() {
  const ApiResponse response = co_await ApiClient::request(groupsPath);
  co_return groupsIn(response);
}

QCoro::Task<QList<DeviceGroup>> DeviceGroupService::ensureDefaults() {
  const QList<DeviceGroup> groups = co_await getAll();
  if (!groups.isEmpty()) co_return groups;
  static constexpr std::array<const char*, 5> rooms{"Living Room", "Bedroom", "Kitchen", "Office", "Outdoor"};
  for (const char* name : rooms) {
    try {
      (void)co_await create(QString::fromLatin1(name));
    } catch (const std::exception&) {
      // The next room is tried all the same.
    }
  }
  // The results of create() were dropped and some may have failed, so the server's own list is
  // what counts. It can still be empty, and a failure of this read reaches the caller.
  co_return co_await getAll();
}

QCoro::Task<DeviceGroup> DeviceGroupService::create(QString name) {
  OrderedJson body = OrderedJson::object();
  body["Name"] = name.toStdString();
  body["Icon"] = "";
  body["DeviceIds"] = OrderedJson::array();
  const ApiResponse response = co_await send(QStringLiteral("POST"), groupsPath, std::move(body));
  const QJsonObject data = response.data.value_or(QJsonObject());
  // The new group may come wrapped as {"value": {...}} or stand at the top level; anything but an
  // object under "value" selects the top level.
  const QJsonValue wrapped = data.value(QLatin1String("value"));
  co_return groupFrom(wrapped.isObject() ? wrapped.toObject() : data, response.status);
}

// Only the name is in the body.
QCoro::Task<> DeviceGroupService::update(QString groupId, QString name) {
  OrderedJson body = OrderedJson::object();
  body["Name"] = name.toStdString();
  co_await send(QStringLiteral("PUT"), groupPath(groupId), std::move(body));
}

QCoro::Task<> DeviceGroupService::remove(QString groupId) {
  co_await send(QStringLiteral("DELETE"), groupPath(groupId), std::nullopt);
}

QCoro::Task<> DeviceGroupService::control(QString groupId, QString action) {
  OrderedJson body = OrderedJson::object();
  body["Action"] = action.toStdString();
  co_await send(QStringLiteral("POST"), groupPath(groupId, QStringLiteral("/control")), std::move(body));
}

QCoro::Task<> DeviceGroupService::addDevices(QString groupId, QStringList deviceIds) {
  if (deviceIds.isEmpty()) co_return;
  OrderedJson body = OrderedJson::object();
  body["DeviceIds"] = idList(deviceIds);
  co_await send(QStringLiteral("POST"), groupPath(groupId, QStringLiteral("/devices")), std::move(body));
}

QCoro::Task<> DeviceGroupService::removeDevices(QString groupId, QStringList deviceIds) {
  if (deviceIds.isEmpty()) co_return;
  OrderedJson body = OrderedJson::object();
  body["DeviceIds"] = idList(deviceIds);
  // The ids travel in the body of the DELETE, unlike remove(), which sends none.
  co_await send(QStringLiteral("DELETE"), groupPath(groupId, QStringLiteral("/devices")), std::move(body));
}

QCoro::Task<> DeviceGroupService::setDevices(QString groupId, QStringList currentIds, QSet<QString> selectedIds) {
  // The differences are taken against the caller's currentIds, not against a fresh read, so that
  // list should be up to date. Two requests follow at most; if the second fails, the additions of
  // the first remain.
  const DeviceMembershipDelta delta = deviceMembershipDelta(currentIds, selectedIds);
  co_await addDevices(groupId, delta.toAdd);
  co_await removeDevices(groupId, delta.toRemove);
}

QCoro::Task<> DeviceGroupService::assignDevice(QString groupId, QString deviceId) {
  if (deviceId.isEmpty()) co_return;
  // Membership is tested on a fresh list. An unknown group or a device already in it ends the call
  // quietly, while a failed read throws.
  const QList<DeviceGroup> groups = co_await getAll();
  const auto it = std::find_if(groups.begin(), groups.end(), [&](const DeviceGroup& g) { return g.id == groupId; });
  if (it == groups.end() || it->deviceIds.contains(deviceId)) co_return;
  const QStringList one(deviceId);
  co_await addDevices(groupId, one);
}

QCoro::Task<QList<GroupDeviceOption>> DeviceGroupService::availableDevices() {
  QString userId;
  // A failed read of the session is reported and leaves userId empty, which ends the call below
  // with an empty list.
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = session.userId.value_or(QString());
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("device_group_service.available_devices"));
  }
  Collected out;
  if (userId.isEmpty()) co_return out.options;

  // Each source has its own try block, and out lives outside them all, so a failure costs only
  // that source's remaining entries.
  try {
    const QList<QJsonObject> plugs = co_await ApiClient::getExtensionsByUser(userId);
    addPlugs(out, plugs);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("device_group_service.available_devices"));
  }
  try {
    const QList<QJsonObject> sensors = co_await ApiClient::getTemperaturesByUser(userId);
    addSensors(out, sensors);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("device_group_service.available_devices"));
  }
  try {
    const QStringList hubKeys{QStringLiteral("Hubs"), QStringLiteral("hubs")};
    const QJsonArray hubs = co_await listByUser(QStringLiteral("/Hub/getByUserId"), userId, hubKeys);
    addHubs(out, hubs);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("device_group_service.available_devices"));
  }
  for (const Family& family : families) {
    const QString resource = QString::fromLatin1(family.resource);
    const QString listKey = QString::fromLatin1(family.listKey);
    try {
      // The key is tried as written and with a capital first letter: "flameDetectors", then
      // "FlameDetectors", both from "/FlameDetector/getByUserId".
      const QStringList keys{listKey, listKey.left(1).toUpper() + listKey.mid(1)};
      const QJsonArray items = co_await listByUser(u'/' + resource + QStringLiteral("/getByUserId"), userId, keys);
      addFamily(out, family, items);
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("device_group_service.available_devices"));
    }
  }
  co_return out.options;
}
