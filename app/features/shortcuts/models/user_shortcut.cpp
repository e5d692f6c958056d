/*
 * Reads and writes shortcuts and their actions as JSON and puts them into words for the user.
 * Reading is lenient: a missing or unknown value falls back to a default instead of failing, and
 * actions that are not objects are dropped. Writing depends on the order of the statements, as the
 * keys come out in that order. The summaries build on the text helpers at the end, which count
 * characters as the user sees them and not in UTF-16 units.
 */
#include "features/shortcuts/models/user_shortcut.h"

#include "core/shared/utils/json_read.h"
#include "l10n/keys/shortcut.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTextBoundaryFinder>

namespace {

// The text form of a present value; null when the key is absent.
std::optional<QString> textOf(const QJsonObject& map, const QString& key) {
  if (!map.contains(key)) return std::nullopt;
  return JsonRead::optString(map.value(key));
}

// Only a real JSON true counts; the text "true" or the number 1 reads as false.
bool isTrue(const QJsonObject& map, const QString& key) {
  const QJsonValue v = map.value(key);
  return v.isBool() && v.toBool();
}

// Leaves out only an absent value; an empty text is set and is written as "".
void putIfSet(OrderedJson& json, const char* key, const std::optional<QString>& value) {
  if (value) json[key] = value->toStdString();
}

template <typename T>
void replace(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

// For an optional field the template above cannot deduce a single T, so this one is taken; it
// keeps the field when the change is absent.
template <typename T>
void replace(std::optional<T>& field, const std::optional<T>& value) {
  if (value) field = *value;
}

QString nonEmptyOr(const std::optional<QString>& value, const QString& fallback) {
  return value && !value->isEmpty() ? *value : fallback;
}

}  // namespace

// fromWire searches this list, so a type added to the enum but not here would be read back as
// openScreen.
const QList<ShortcutActionType>& ShortcutActionTypeX::all() {
  static const QList<ShortcutActionType> types{
      ShortcutActionType::toggleSocket, ShortcutActionType::toggleDevice, ShortcutActionType::allOnOff,
      ShortcutActionType::sendMessage,  ShortcutActionType::askQovAi,     ShortcutActionType::askLocalAi,
      ShortcutActionType::openScreen};
  return types;
}

// toJson stores these names, so a renamed one makes shortcuts saved earlier read as openScreen.
QString ShortcutActionTypeX::wireName(ShortcutActionType type) {
  switch (type) {
    case ShortcutActionType::toggleSocket:
      return QStringLiteral("toggleSocket");
    case ShortcutActionType::toggleDevice:
      return QStringLiteral("toggleDevice");
    case ShortcutActionType::allOnOff:
      return QStringLiteral("allOnOff");
    case ShortcutActionType::sendMessage:
      return QStringLiteral("sendMessage");
    case ShortcutActionType::askQovAi:
      return QStringLiteral("askQovAi");
    case ShortcutActionType::askLocalAi:
      return QStringLiteral("askLocalAi");
    case ShortcutActionType::openScreen:
      break;
  }
  // openScreen leaves the switch to end here, which also gives the function a result for a value
  // outside the enum.
  return QStringLiteral("openScreen");
}

ShortcutActionType ShortcutActionTypeX::fromWire(const QJsonValue& value) {
  if (value.isString()) {
    // Compares with the names wireName gives, so reading and writing share one table.
    // "ToggleSocket" with a capital T matches none of them.
    for (ShortcutActionType type : all())
      if (wireName(type) == value.toString()) return type;
  }
  return ShortcutActionType::openScreen;
}

QString ShortcutActionTypeX::label(ShortcutActionType type, const AppLocalizations& t) {
  switch (type) {
    case ShortcutActionType::toggleSocket:
      return t.text(tx::shortcutActionToggleSocket);
    case ShortcutActionType::toggleDevice:
      return t.text(tx::shortcutActionToggleDevice);
    case ShortcutActionType::allOnOff:
      return t.text(tx::shortcutActionAllOnOff);
    case ShortcutActionType::sendMessage:
      return t.text(tx::shortcutActionSendMessage);
    case ShortcutActionType::askQovAi:
      return t.text(tx::shortcutActionAskQovAi);
    case ShortcutActionType::askLocalAi:
      return t.text(tx::shortcutActionAskLocalAi);
    case ShortcutActionType::openScreen:
      break;
  }
  return t.text(tx::shortcutActionOpenScreen);
}

// allOnOff belongs here although its summary names no device or socket.
bool ShortcutActionTypeX::isDeviceAction(ShortcutActionType type) {
  return type == ShortcutActionType::toggleSocket || type == ShortcutActionType::toggleDevice ||
         type == ShortcutActionType::allOnOff;
}

// Does not check that the fields suit the type: a toggleSocket without a socketId is accepted, and
// missing names are covered by general words in localizedSummary.
ShortcutAction ShortcutAction::fromJson(const QJsonObject& map) {
  ShortcutAction a;
  a.type = ShortcutActionTypeX::fromWire(map.value(QStringLiteral("type")));
  a.deviceId = textOf(map, QStringLiteral("deviceId"));
  a.deviceName = textOf(map, QStringLiteral("deviceName"));
  a.socketId = textOf(map, QStringLiteral("socketId"));
  a.socketName = textOf(map, QStringLiteral("socketName"));
  a.desired = isTrue(map, QStringLiteral("desired"));
  a.recipientUserId = textOf(map, QStringLiteral("recipientUserId"));
  a.text = textOf(map, QStringLiteral("text"));
  a.route = textOf(map, QStringLiteral("route"));
  return a;
}

OrderedJson ShortcutAction::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["type"] = ShortcutActionTypeX::wireName(type).toStdString();
  putIfSet(json, "deviceId", deviceId);
  putIfSet(json, "deviceName", deviceName);
  putIfSet(json, "socketId", socketId);
  putIfSet(json, "socketName", socketName);
  // Written even when false, unlike the optional fields around it.
  json["desired"] = desired;
  putIfSet(json, "recipientUserId", recipientUserId);
  putIfSet(json, "text", text);
  putIfSet(json, "route", route);
  return json;
}

// An empty text in the changes is a set value and does replace: text "" blanks the message, while
// an absent text keeps it.
ShortcutAction ShortcutAction::copyWith(const ShortcutActionChanges& c) const {
  ShortcutAction a = *this;
  replace(a.type, c.type);
  replace(a.deviceId, c.deviceId);
  replace(a.deviceName, c.deviceName);
  replace(a.socketId, c.socketId);
  replace(a.socketName, c.socketName);
  replace(a.desired, c.desired);
  replace(a.recipientUserId, c.recipientUserId);
  replace(a.text, c.text);
  replace(a.route, c.route);
  return a;
}

// Absent and empty names are treated alike and give way to a general phrase, so a summary does not
// show a gap.
QString ShortcutAction::localizedSummary(const AppLocalizations& t) const {
  switch (type) {
    case ShortcutActionType::toggleSocket: {
      const QString socket = nonEmptyOr(socketName, t.text(tx::shortcutSummaryASocket));
      // The device is added only when it has a name, so on or off, with or without a device, gives
      // four texts.
      if (deviceName && !deviceName->isEmpty())
        return desired ? t.text(tx::shortcutSummaryToggleSocketOnAt, socket, *deviceName)
                       : t.text(tx::shortcutSummaryToggleSocketOffAt, socket, *deviceName);
      return desired ? t.text(tx::shortcutSummaryToggleSocketOn, socket) : t.text(tx::shortcutSummaryToggleSocketOff, socket);
    }
    case ShortcutActionType::toggleDevice: {
      const QString device = nonEmptyOr(deviceName, t.text(tx::shortcutSummaryADevice));
      return desired ? t.text(tx::shortcutSummaryToggleDeviceOn, device) : t.text(tx::shortcutSummaryToggleDeviceOff, device);
    }
    case ShortcutActionType::allOnOff:
      return desired ? t.text(tx::shortcutSummaryEverythingOn) : t.text(tx::shortcutSummaryEverythingOff);
    case ShortcutActionType::sendMessage:
      // Uses the plain label, so neither the recipient nor the message appears in the summary.
      return t.text(tx::shortcutActionSendMessage);
    case ShortcutActionType::askQovAi:
      return t.text(tx::shortcutSummaryAskQovAi, ShortcutText::shortened(text));
    case ShortcutActionType::askLocalAi:
      // A blank prompt gets the wording for just opening the local AI, where askQovAi would show
      // its text even when empty.
      if (text && !text->trimmed().isEmpty()) return t.text(tx::shortcutSummaryLocalAiPrompt, ShortcutText::shortened(text));
      return t.text(tx::shortcutSummaryOpenLocalAi);
    case ShortcutActionType::openScreen:
      break;
  }
  return t.text(tx::shortcutSummaryOpenScreen, route && !route->isEmpty() ? *route : t.text(tx::shortcutSummaryAScreen));
}

UserShortcut UserShortcut::fromJson(const QJsonObject& map) {
  UserShortcut s;
  s.id = textOf(map, QStringLiteral("id")).value_or(QString());
  s.name = textOf(map, QStringLiteral("name")).value_or(QString());
  // The fallback is the value the new object already holds, so the default stays in one place, the
  // struct: without the key the icon is "bolt". A missing id or name becomes empty.
  s.iconKey = textOf(map, QStringLiteral("iconKey")).value_or(s.iconKey);
  s.colorKey = textOf(map, QStringLiteral("colorKey")).value_or(s.colorKey);
  s.accessible = isTrue(map, QStringLiteral("accessible"));
  const QJsonValue actions = map.value(QStringLiteral("actions"));
  if (actions.isArray()) {
    // Entries that are not objects are skipped and the others keep their order.
    for (const QJsonValue& item : actions.toArray())
      if (item.isObject()) s.actions.append(ShortcutAction::fromJson(item.toObject()));
  }
  return s;
}

OrderedJson UserShortcut::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["id"] = id.toStdString();
  json["name"] = name.toStdString();
  json["iconKey"] = iconKey.toStdString();
  json["colorKey"] = colorKey.toStdString();
  json["accessible"] = accessible;
  OrderedJson list = OrderedJson::array();
  for (const ShortcutAction& a : actions) list.push_back(a.toJson());
  // The array is written even when there are no actions, so the key is present in every stored
  // shortcut.
  json["actions"] = std::move(list);
  return json;
}

// Gives one line for each action at the same index, so the two lists can be walked together.
QStringList UserShortcut::summaries(const AppLocalizations& texts) const {
  QStringList out;
  for (const ShortcutAction& a : actions) out.append(a.localizedSummary(texts));
  return out;
}

namespace ShortcutText {

// A text with fewer than `count` characters comes back whole, and a count of zero or less gives an
// empty one.
QString leadingCharacters(const QString& text, int count) {
  if (count <= 0) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  while (finder.toNextBoundary() != -1) {
    // The position is in UTF-16 units, as left() needs. For "e" with a separate accent followed by
    // "x" and a count of 1, the first boundary is at 2, so letter and accent stay together.
    if (++seen == count) return text.left(finder.position());
  }
  return text;
}

// The finder starts at position 0, so each boundary it reaches closes one character; an empty text
// gives 0.
int characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() != -1) ++n;
  return n;
}

QString shortened(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed();
  // Measured after trimming: 40 characters stay as they are, while 41 become the first 40 and the
  // ellipsis. An absent text counts as empty.
  if (characterCount(t) <= 40) return t;
  return leadingCharacters(t, 40) + QStringLiteral("…");
}

}  // namespace ShortcutText
