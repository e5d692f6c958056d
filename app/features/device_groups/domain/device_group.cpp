/*
 * Converts a group between the server's JSON and the struct. Reading accepts each field in two
 * spellings and gives up on the whole group at the first value of a wrong type; writing uses the
 * capitalised spelling.
 */
#include "features/device_groups/domain/device_group.h"

#include "core/shared/models/device_json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <initializer_list>

namespace {

// False when the first non-null value is not a string.
bool readString(const QJsonObject& obj, std::initializer_list<QStringView> keys, QString& out) {
  const QJsonValue v = DeviceJson::firstPresent(obj, keys);
  // An absent field is no failure: out is left alone and keeps its default.
  if (v.isUndefined()) return true;
  if (!v.isString()) return false;
  out = v.toString();
  return true;
}

}  // namespace

std::optional<DeviceGroup> DeviceGroup::fromJson(const QJsonObject& obj) {
  DeviceGroup group;
  if (!readString(obj, {u"Id", u"id"}, group.id) || !readString(obj, {u"Name", u"name"}, group.name) ||
      !readString(obj, {u"Icon", u"icon"}, group.icon) || !readString(obj, {u"Color", u"color"}, group.color))
    return std::nullopt;

  const QJsonValue ids = DeviceJson::firstPresent(obj, {u"DeviceIds", u"deviceIds"});
  if (!ids.isUndefined()) {
    if (!ids.isArray()) return std::nullopt;
    for (const QJsonValue& id : ids.toArray()) {
      // One bad element rejects the group, so a list of "a" and 5 gives nullopt and not a group
      // with "a".
      if (!id.isString()) return std::nullopt;
      group.deviceIds.append(id.toString());
    }
  }

  const QJsonValue canControl = DeviceJson::firstPresent(obj, {u"CanControl", u"canControl"});
  if (!canControl.isUndefined()) {
    if (!canControl.isBool()) return std::nullopt;
    group.canControl = canControl.toBool();
  }
  return group;
}

QJsonObject DeviceGroup::toJson() const {
  // Without the id, reading this object back gives a group with an empty id.
  return QJsonObject{{QStringLiteral("Name"), name},
                     {QStringLiteral("Icon"), icon},
                     {QStringLiteral("Color"), color},
                     {QStringLiteral("DeviceIds"), QJsonArray::fromStringList(deviceIds)}};
}
