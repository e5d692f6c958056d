#pragma once

// One switchable socket of a power strip.

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct SocketModel {
  QString socketId;
  QString name;
  bool status = false;  // on
  std::optional<QString> icon;  // an icon key
  std::optional<int> pinNumber;

  static SocketModel fromMap(const QJsonObject& map);
  // {"id", "name", "status", then "icon" and "pinNumber" when present}.
  OrderedJson toMap() const;

  bool operator==(const SocketModel&) const = default;
};
