#pragma once

// The compact JSON text the realtime conversation sends and answers with.

#include "core/shared/utils/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace RealtimeJson {

inline QString compact(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// {"ok":false,"error":…}, in that order.
inline QString failed(const QString& error) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = false;
  out["error"] = OrderedJsonIo::fromQString(error);
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

}  // namespace RealtimeJson
