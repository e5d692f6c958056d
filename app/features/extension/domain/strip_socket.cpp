/*
 * Turns a strip's answer into StripSocket values and builds the body that switches one of them.
 * listFrom takes the whole answer or throws, so one bad entry discards the list. fromMap fills
 * gaps from the entry's place in the array, which is why listFrom passes the index along.
 */
#include "features/extension/domain/strip_socket.h"

#include "core/shared/utils/display_names.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// The value of `key`, or of `fallback` when `key` is missing.
QJsonValue stripValue(const QJsonObject& map, const char* key, const char* fallback) {
  // An explicit null counts as missing too: {"pin": null, "pinNumber": 4} gives 4.
  const QJsonValue v = map.value(QLatin1String(key));
  if (!v.isUndefined() && !v.isNull()) return v;
  return map.value(QLatin1String(fallback));
}

}  // namespace

StripSocket StripSocket::fromMap(const QJsonObject& map, int index) {
  StripSocket s;
  // Counted from one: the entry at index 2 without id or pin gets the id "3" and the pin 3.
  const QString position = QString::number(index + 1);
  s.socketId = cleanName(stripValue(map, "socketId", "id")).value_or(position);
  // A blank socketName stays blank here: it does not fall back to `name`.
  const QJsonValue socketName = map.contains(QLatin1String("socketName")) && !map.value(QLatin1String("socketName")).isNull()
                                    ? map.value(QLatin1String("socketName"))
                                    : map.value(QLatin1String("name"));
  s.socketName = cleanName(socketName).value_or(QStringLiteral("Socket ") + position);
  s.name = cleanName(map.value(QLatin1String("name"))).value_or(QString());
  // The first key that is present and not null decides, and only a JSON true means on: {"status":
  // false, "isOn": true} reads as off.
  for (const char* key : {"status", "isOn", "enabled"}) {
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    s.status = v.isBool() && v.toBool();
    break;
  }
  const QJsonValue pin = stripValue(map, "pin", "pinNumber");
  if (pin.isUndefined() || pin.isNull()) {
    s.pin = index + 1;
  } else {
    const double d = pin.toDouble();
    // A string such as "4" is refused as well as 4.5. Up to 9.0e15 a double holds whole numbers
    // exactly, so the cast to qint64 below loses nothing.
    if (!pin.isDouble() || std::floor(d) != d || std::abs(d) > 9.0e15)
      throw StripAnswerError("the strip gave a pin that is not a whole number");
    s.pin = qint64(d);
  }
  return s;
}

QList<StripSocket> StripSocket::listFrom(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray())
    throw StripAnswerError("the strip's answer is not a list of sockets");
  const QJsonArray list = doc.array();
  QList<StripSocket> sockets;
  for (int i = 0; i < list.size(); ++i) {
    if (!list[i].isObject()) throw StripAnswerError("the strip's answer is not a list of sockets");
    sockets.append(fromMap(list[i].toObject(), i));
  }
  return sockets;
}

QByteArray StripSocket::statusBody(bool wanted) const {
  // QJsonObject would sort the keys and put pinNumber first, hence the ordered type.
  OrderedJson body = OrderedJson::object();
  body["socketId"] = socketId.toStdString();
  body["socketName"] = socketName.toStdString();
  body["pinNumber"] = pin;
  body["status"] = wanted;
  return OrderedJsonIo::toBytes(body);
}
