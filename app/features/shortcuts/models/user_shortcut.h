#pragma once

// A shortcut: a named list of actions the user runs with one tap (or a link,
// or the car). Kept on this computer only, as JSON in a fixed key order.

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

// The order is the index and the order of the editor's type list.
enum class ShortcutActionType { toggleSocket, toggleDevice, allOnOff, sendMessage, askQovAi, askLocalAi, openScreen };

struct ShortcutActionTypeX {
  static const QList<ShortcutActionType>& all();
  static QString wireName(ShortcutActionType type);
  // Exact, case-sensitive match; anything else is openScreen.
  static ShortcutActionType fromWire(const QJsonValue& value);
  static QString label(ShortcutActionType type, const AppLocalizations& texts);
  static bool isDeviceAction(ShortcutActionType type);
};

// The fields copyWith may replace; an absent one keeps the current value.
struct ShortcutActionChanges {
  std::optional<ShortcutActionType> type;
  std::optional<QString> deviceId;
  std::optional<QString> deviceName;
  std::optional<QString> socketId;
  std::optional<QString> socketName;
  std::optional<bool> desired;
  std::optional<QString> recipientUserId;
  std::optional<QString> text;
  std::optional<QString> route;
};

struct ShortcutAction {
  ShortcutActionType type = ShortcutActionType::openScreen;
  std::optional<QString> deviceId;
  std::optional<QString> deviceName;
  std::optional<QString> socketId;
  std::optional<QString> socketName;
  bool desired = false;  // on
  std::optional<QString> recipientUserId;
  std::optional<QString> text;
  std::optional<QString> route;

  static ShortcutAction fromJson(const QJsonObject& map);
  // "type", the device fields when set, "desired", then the message, text and route when set.
  OrderedJson toJson() const;
  // Never clears a field.
  ShortcutAction copyWith(const ShortcutActionChanges& changes) const;
  QString localizedSummary(const AppLocalizations& texts) const;

  bool operator==(const ShortcutAction&) const = default;
};

struct UserShortcut {
  QString id;
  QString name;
  QString iconKey = QStringLiteral("bolt");
  QString colorKey = QStringLiteral("primary");
  bool accessible = false;
  QList<ShortcutAction> actions;

  static UserShortcut fromJson(const QJsonObject& map);
  // Every key, always: "id", "name", "iconKey", "colorKey", "accessible", "actions".
  OrderedJson toJson() const;
  QStringList summaries(const AppLocalizations& texts) const;

  bool operator==(const UserShortcut&) const = default;
};

namespace ShortcutText {
// `text` trimmed; longer than 40 characters, its first 40 and "…".
QString shortened(const std::optional<QString>& text);
// The first `count` user-perceived characters of `text` (a surrogate pair or
// a letter with its marks is never split).
QString leadingCharacters(const QString& text, int count);
int characterCount(const QString& text);
}  // namespace ShortcutText
