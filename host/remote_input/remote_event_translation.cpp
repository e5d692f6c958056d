#include "remote_event_translation.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <optional>

namespace remote_input_injector {

namespace {

std::optional<double> numberOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return value.toDouble();
    default:
      return std::nullopt;
  }
}

// Nearest integer, halves away from zero, kept inside the 32-bit range.
int roundHalfAway(double value) {
  return static_cast<int>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

}  // namespace

QString describe(const InjectedInput& input) {
  if (input.type == InjectedInput::Type::mouse)
    return QStringLiteral("InjectedInput(mouse flags=0x%1 dx=%2 dy=%3 wheel=%4)")
        .arg(QString::number(input.flags, 16))
        .arg(input.dx)
        .arg(input.dy)
        .arg(input.wheel);
  return QStringLiteral("InjectedInput(key vk=%1 scan=%2 flags=0x%3)")
      .arg(input.virtualKey)
      .arg(input.scanCode)
      .arg(QString::number(input.flags, 16));
}

double ReadDoubleArg(const QVariantMap& event, const QString& key, double fallback) {
  const auto number = numberOf(event.value(key));
  return number && std::isfinite(*number) ? *number : fallback;
}

qint64 ReadIntArg(const QVariantMap& event, const QString& key, qint64 fallback) {
  const QVariant value = event.value(key);
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) return value.toLongLong();
  const auto number = numberOf(value);
  if (!number || !std::isfinite(*number)) return fallback;
  // Cut toward zero, kept inside the 64-bit range.
  const double cut = std::trunc(std::clamp(*number, -9.0e18, 9.0e18));
  return static_cast<qint64>(cut);
}

QString ReadStringArg(const QVariantMap& event, const QString& key, const QString& fallback) {
  const QVariant value = event.value(key);
  return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

InjectedInput MoveMouseAbsolute(double x, double y) {
  const int ax = roundHalfAway(std::clamp(x, 0.0, 1.0) * kAbsoluteMax);
  const int ay = roundHalfAway(std::clamp(y, 0.0, 1.0) * kAbsoluteMax);
  return InjectedInput::mouse(kMouseMove | kMouseAbsolute, ax, ay);
}

ButtonFlagPair ButtonFlags(const QString& button) {
  if (button == QLatin1String("right")) return {kMouseRightDown, kMouseRightUp};
  if (button == QLatin1String("middle")) return {kMouseMiddleDown, kMouseMiddleUp};
  return {kMouseLeftDown, kMouseLeftUp};
}

int KeyCodeToVirtualKey(qint64 code, const std::function<int(int)>& keyForCharacter) {
  if (code < 1 || code > 65535 || !keyForCharacter) return 0;
  return std::max(0, keyForCharacter(static_cast<int>(code)));
}

InjectedInputs TypeUnicodeText(const QString& text) {
  InjectedInputs inputs;
  for (const QChar unit : text) {
    inputs.append(InjectedInput::key(0, unit.unicode(), kKeyUnicode));
    inputs.append(InjectedInput::key(0, unit.unicode(), kKeyUnicode | kKeyUp));
  }
  return inputs;
}

InjectedInputs TranslateRemoteEvent(const QVariantMap& event, const std::function<int(int)>& keyForCharacter) {
  const QString kind = ReadStringArg(event, QStringLiteral("k"));
  const auto x = [&] { return ReadDoubleArg(event, QStringLiteral("x")); };
  const auto y = [&] { return ReadDoubleArg(event, QStringLiteral("y")); };
  const QString button = ReadStringArg(event, QStringLiteral("b"), QStringLiteral("left"));
  if (kind == QLatin1String("pointerMove")) return {MoveMouseAbsolute(x(), y())};
  if (kind == QLatin1String("pointerDown")) return {MoveMouseAbsolute(x(), y()), InjectedInput::mouse(ButtonFlags(button).down)};
  if (kind == QLatin1String("pointerUp")) return {MoveMouseAbsolute(x(), y()), InjectedInput::mouse(ButtonFlags(button).up)};
  if (kind == QLatin1String("pointerScroll")) {
    InjectedInputs inputs;
    const double dx = ReadDoubleArg(event, QStringLiteral("dx"));
    const double dy = ReadDoubleArg(event, QStringLiteral("dy"));
    if (dy != 0) {
      const int amount = roundHalfAway(dy / -50.0 * kWheelDelta);
      if (amount != 0) inputs.append(InjectedInput::mouse(kMouseWheel, 0, 0, amount));
    }
    if (dx != 0) {
      const int amount = roundHalfAway(dx / 50.0 * kWheelDelta);
      if (amount != 0) inputs.append(InjectedInput::mouse(kMouseHWheel, 0, 0, amount));
    }
    return inputs;
  }
  if (kind == QLatin1String("keyDown") || kind == QLatin1String("keyUp")) {
    const int key = KeyCodeToVirtualKey(ReadIntArg(event, QStringLiteral("kc")), keyForCharacter);
    if (key == 0) return {};
    return {InjectedInput::key(key, 0, kind == QLatin1String("keyUp") ? kKeyUp : 0)};
  }
  if (kind == QLatin1String("text")) return TypeUnicodeText(ReadStringArg(event, QStringLiteral("t")));
  return {};
}

}  // namespace remote_input_injector
