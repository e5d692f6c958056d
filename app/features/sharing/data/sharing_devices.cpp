/*
 * Converts the backend's differing device and sharing JSON into common DeviceItem and SharedPerson
 * values, and sorts devices into the groups of DeviceGroupings. Each device family has its own
 * reader because its keys and fallback names differ, but each one sets the type text that
 * fromDevices later sorts by. The toCache and fromCache functions use one fixed spelling of the
 * keys, so they must be changed together. The copy functions return altered values and leave the
 * original as it was.
 */
#include "features/sharing/data/sharing_devices.h"

#include "core/shared/utils/json_number.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

#include <initializer_list>

namespace {

// Ids may arrive as text or as numbers; both become text here so that they can be compared. Null
// and missing values give an empty text.
QString sharingValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return JsonNumber::text(v);
  if (v.isNull() || v.isUndefined()) return {};
  return v.toVariant().toString();
}

// The first of `keys` that is present, as text.
std::optional<QString> sharingFirst(const QJsonObject& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QJsonValue v = o.value(QLatin1String(k));
    // Only a missing key moves the search on. A null or empty value ends it with an empty text, so
    // neither a later key nor the caller's fallback is used then.
    if (!v.isUndefined()) return sharingValueText(v);
  }
  return std::nullopt;
}

QString sharingText(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& fallback = {}) {
  return sharingFirst(o, keys).value_or(fallback);
}

// Anything but an array, a missing value included, gives an empty list.
QStringList sharingIdList(const QJsonValue& v) {
  QStringList out;
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray()) out.append(sharingValueText(e));
  return out;
}

// Null keeps "not set" apart from an empty text in the cache; DeviceItem::fromCache turns it back
// into an unset value.
QJsonValue sharingOptional(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

DeviceSocket DeviceSocket::fromMap(const QJsonObject& o) {
  return {sharingText(o, {"id", "Id", "socketId", "SocketId"}), sharingText(o, {"name", "Name", "socketName", "SocketName"})};
}

DeviceItem DeviceItem::copyWithOwner(const QString& owner) const {
  DeviceItem d = *this;
  d.ownerUserId = owner;
  return d;
}

DeviceItem DeviceItem::copyWithSockets(const QList<DeviceSocket>& list) const {
  DeviceItem d = *this;
  d.sockets = list;
  return d;
}

// Sockets without an id are left out, so the result can be shorter than the socket list and its
// positions need not match.
QStringList DeviceItem::socketIds() const {
  QStringList out;
  for (const DeviceSocket& s : sockets)
    if (!s.id.isEmpty()) out.append(s.id);
  return out;
}

DeviceItem DeviceItem::extensionFromMap(const QJsonObject& o) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"deviceId", "Id"});
  // The id serves as the last name candidate: an object with only "Id": "9" gets "9" as both its
  // id and its name.
  d.deviceName = sharingText(o, {"deviceName", "DeviceName", "Id"});
  d.ownerUserId = sharingText(o, {"userId", "UserId"});
  d.type = QStringLiteral("extension");
  // The capitalised key is tried only when the first is missing. A value that is not an array
  // reads as no sockets, and entries that are not objects are passed over.
  QJsonValue sockets = o.value(QLatin1String("sockets"));
  if (sockets.isUndefined()) sockets = o.value(QLatin1String("Sockets"));
  for (const QJsonValue& s : sockets.toArray())
    if (s.isObject()) d.sockets.append(DeviceSocket::fromMap(s.toObject()));
  return d;
}

DeviceItem DeviceItem::temperatureFromMap(const QJsonObject& o) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"id", "Id"});
  d.deviceName = sharingText(o, {"temperatureName", "TemperatureName", "Id"});
  d.ownerUserId = sharingText(o, {"userId", "UserId"});
  d.type = QStringLiteral("temperature");
  return d;
}

// A stated type comes first, lowered, with "network" stored as "ip". Only if it is empty does the
// mere presence of a device token key, whatever its value, make the camera "iot". With neither
// there is no type.
std::optional<QString> DeviceItem::readCameraType(const QJsonObject& o) {
  QString type = sharingText(o, {"cameraType", "CameraType", "type"}).toLower();
  if (type == u"network") type = QStringLiteral("ip");
  if (type.isEmpty() && (o.contains(QLatin1String("DeviceToken")) || o.contains(QLatin1String("deviceToken"))))
    type = QStringLiteral("iot");
  if (type.isEmpty()) return std::nullopt;
  return type;
}

DeviceItem DeviceItem::cameraFromMap(const QJsonObject& o) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"cameraId", "CameraId", "Id", "id"});
  // The id is the name until a better one turns up. Unlike sharingText, this loop passes over
  // empty values, so {"name": "", "Name": "Hall"} gives "Hall".
  d.deviceName = d.deviceId;
  for (const char* k : {"name", "Name", "deviceName", "DeviceName"}) {
    const QString name = sharingValueText(o.value(QLatin1String(k)));
    if (!name.isEmpty()) {
      d.deviceName = name;
      break;
    }
  }
  d.ownerUserId = sharingText(o, {"ownerUserId", "OwnerUserId", "userId", "UserId"});
  d.type = QStringLiteral("camera");
  d.cameraType = readCameraType(o);
  return d;
}

DeviceItem DeviceItem::irFromMap(const QJsonObject& o) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"id", "Id"});
  // The fixed name applies only when neither label key is present; a label sent empty stays empty.
  d.deviceName = sharingText(o, {"label", "Label"}, QStringLiteral("IR Device"));
  d.ownerUserId = sharingText(o, {"userId", "UserId"});
  d.type = QStringLiteral("ir");
  // This links the device to its hub: fromDevices compares it, letter for letter, with the hub's
  // deviceId.
  d.controllerId = sharingText(o, {"controllerId", "ControllerId"});
  return d;
}

DeviceItem DeviceItem::hubFromMap(const QJsonObject& o) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"id", "Id"});
  // Of the two id spellings only "Id" doubles as a name, so {"Id": "5"} is called "5" while {"id":
  // "5"} is called "Hub".
  d.deviceName = sharingText(o, {"deviceName", "DeviceName", "Id"}, QStringLiteral("Hub"));
  d.ownerUserId = sharingText(o, {"userId", "UserId"});
  d.type = QStringLiteral("hub");
  return d;
}

// One reader serves several types: the caller supplies the type text and the family's own name
// key, which is tried before the common ones. For the result to be grouped, the type must be one
// that fromDevices knows.
DeviceItem DeviceItem::detectorFromMap(const QJsonObject& o, const QString& type, const QString& nameKey) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"id", "Id"});
  // The byte array owns the characters that the key list only points to, so it has to outlive the
  // lookup below.
  const QByteArray key = nameKey.toLatin1();
  d.deviceName = sharingText(o, {key.constData(), "deviceName", "DeviceName", "Id", "id"});
  d.ownerUserId = sharingText(o, {"userId", "UserId"});
  d.type = type;
  return d;
}

QJsonObject DeviceItem::toCache() const {
  QJsonArray list;
  for (const DeviceSocket& s : sockets) list.append(QJsonObject{{"id", s.id}, {"name", s.name}});
  return {{"deviceId", deviceId},           {"deviceName", deviceName},
          {"ownerUserId", ownerUserId},     {"type", type},
          {"controllerId", sharingOptional(controllerId)}, {"cameraType", sharingOptional(cameraType)},
          {"sockets", list}};
}

DeviceItem DeviceItem::fromCache(const QJsonObject& o) {
  DeviceItem d;
  d.deviceId = sharingText(o, {"deviceId"});
  d.deviceName = sharingText(o, {"deviceName"});
  d.ownerUserId = sharingText(o, {"ownerUserId"});
  d.type = sharingText(o, {"type"});
  // An unset id must stay unset rather than become an empty text, because fromDevices tests
  // whether there is one before comparing.
  const QJsonValue controller = o.value(QLatin1String("controllerId"));
  if (!controller.isNull() && !controller.isUndefined()) d.controllerId = sharingValueText(controller);
  const QJsonValue camera = o.value(QLatin1String("cameraType"));
  if (!camera.isNull() && !camera.isUndefined()) d.cameraType = sharingValueText(camera);
  for (const QJsonValue& s : o.value(QLatin1String("sockets")).toArray())
    if (s.isObject())
      d.sockets.append({sharingText(s.toObject(), {"id"}), sharingText(s.toObject(), {"name"})});
  return d;
}

// Only the flat id list is replaced; groups and access entries are carried over unchanged, even
// for ids no longer in the list.
SharedPerson SharedPerson::copyWith(const QStringList& ids) const {
  SharedPerson p = *this;
  p.deviceIds = ids;
  return p;
}

SharedPerson SharedPerson::fromMap(const QJsonObject& o) {
  SharedPerson p;
  p.sharedUserId = sharingText(o, {"sharedUserId"});
  p.sharedEmail = sharingText(o, {"sharedEmail"});
  p.deviceIds = sharingIdList(o.value(QLatin1String("deviceIds")));
  for (const QJsonValue& g : o.value(QLatin1String("groups")).toArray()) {
    if (!g.isObject()) continue;
    const QJsonObject go = g.toObject();
    p.groups.append({sharingText(go, {"groupName"}), sharingIdList(go.value(QLatin1String("deviceIds")))});
  }
  QJsonValue devices = o.value(QLatin1String("devices"));
  if (devices.isUndefined()) devices = o.value(QLatin1String("Devices"));
  for (const QJsonValue& e : devices.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject d = e.toObject();
    const QString id = sharingText(d, {"deviceId", "DeviceId"});
    // Access entries are stored under the device id, so one without an id could not be found again
    // and is skipped.
    if (id.isEmpty()) continue;
    SharedDeviceAccess a;
    a.accessLevel = sharingText(d, {"accessLevel", "AccessLevel"}).trimmed().toLower() == u"view"
                        ? QStringLiteral("view")
                        : QStringLiteral("control");
    const QString expires = sharingText(d, {"expiresAtUtc", "ExpiresAtUtc"}).trimmed();
    if (!expires.isEmpty()) {
      const QDateTime at = QDateTime::fromString(expires, Qt::ISODateWithMs);
      // Stored in local time although the field's name says UTC: "2030-01-01T00:00:00Z" becomes
      // 02:00 in a zone two hours ahead. The instant is the same, but its printed form differs.
      if (at.isValid()) a.expiresAtUtc = at.toLocalTime();
    }
    p.access.insert(id, a);
  }
  return p;
}

QJsonObject SharedPerson::toCache() const {
  QJsonArray groupList;
  for (const SharedPersonGroup& g : groups)
    groupList.append(QJsonObject{{"groupName", g.groupName}, {"deviceIds", QJsonArray::fromStringList(g.deviceIds)}});
  return {{"sharedUserId", sharedUserId},
          {"sharedEmail", sharedEmail},
          {"deviceIds", QJsonArray::fromStringList(deviceIds)},
          {"groups", groupList}};
}

// Devices keep their input order within each group. The types are compared exactly and in lower
// case, and a device whose type matches no branch appears in no group.
DeviceGroupings DeviceGroupings::fromDevices(const QList<DeviceItem>& devices) {
  static const QSet<QString> detectors{QStringLiteral("flamedetector"), QStringLiteral("gasdetector"),
                                       QStringLiteral("smokedetector")};
  static const QSet<QString> coverTypes{QStringLiteral("curtain"), QStringLiteral("garagedoor"),
                                        QStringLiteral("window"), QStringLiteral("doorrail"), QStringLiteral("blind")};
  DeviceGroupings g;
  for (const DeviceItem& d : devices) {
    if (d.type == u"hub") {
      HubGroup group{d, {}};
      // The whole list is searched for each hub, so an IR device is found even when it comes
      // before its hub. It also goes into irDevices on its own turn: with hub "H1" and a device
      // whose controllerId is "H1", the device shows up in both places. One without a matching hub
      // is only in irDevices.
      for (const DeviceItem& ir : devices)
        if (ir.type == u"ir" && ir.controllerId && *ir.controllerId == d.deviceId) group.devices.append(ir);
      g.hubs.append(group);
    } else if (d.type == u"extension") {
      g.extensions.append(d);
    } else if (d.type == u"temperature") {
      g.temperatures.append(d);
    } else if (d.type == u"camera") {
      g.cameras.append(d);
    } else if (d.type == u"ir") {
      g.irDevices.append(d);
    } else if (detectors.contains(d.type)) {
      g.safetyDetectors.append(d);
    } else if (coverTypes.contains(d.type)) {
      g.covers.append(d);
    }
  }
  return g;
}

// Brings the spellings of one id to a single form for comparison: "{AB-12} " becomes "ab-12".
// Braces go before the trim, so blanks just inside them are removed as well.
QString SharingIds::normalizeUserId(const QString& id) {
  QString out = id;
  out.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
  return out.trimmed().toLower();
}
