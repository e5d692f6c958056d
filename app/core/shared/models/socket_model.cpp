/*
 * Reads one socket from any of several key spellings and writes it back under a single one. The
 * keys toMap() writes are among those fromMap() looks up, so a written socket can be read again.
 */
#include "core/shared/models/socket_model.h"

#include "core/shared/models/device_json.h"
#include "core/shared/utils/display_names.h"
#include "core/shared/utils/json_read.h"

SocketModel SocketModel::fromMap(const QJsonObject& map) {
  SocketModel s;
  s.socketId = cleanNameOr(DeviceJson::firstPresent(map, {u"id", u"socketId", u"Id", u"SocketId"}));
  s.name = cleanNameOr(DeviceJson::firstPresent(map, {u"name", u"Name"}));
  s.status = coerceBool(DeviceJson::firstPresent(map, {u"status", u"Status"}));
  s.icon = JsonRead::optString(DeviceJson::firstPresent(map, {u"icon", u"Icon"}));
  // Stays empty without a usable number, so pin 0 differs from no pin.
  s.pinNumber = DeviceJson::coerceInt(DeviceJson::firstPresent(map, {u"pinNumber", u"PinNumber", u"pin", u"Pin"}));
  return s;
}

OrderedJson SocketModel::toMap() const {
  OrderedJson j = OrderedJson::object();
  j["id"] = socketId.toStdString();
  j["name"] = name.toStdString();
  j["status"] = status;
  if (icon) j["icon"] = icon->toStdString();
  // Tests for presence, not for the value, so pin 0 is written.
  if (pinNumber) j["pinNumber"] = *pinNumber;
  return j;
}
