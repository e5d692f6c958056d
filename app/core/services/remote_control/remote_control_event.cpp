#include "core/services/remote_control/remote_control_event.h"

#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<const char*, 11> kindNames = {"requestControl", "grantControl", "denyControl", "stopControl",
                                                   "pointerMove",    "pointerDown",  "pointerUp",   "pointerScroll",
                                                   "keyDown",        "keyUp",        "text"};
constexpr std::array<const char*, 3> buttonNames = {"left", "right", "middle"};

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

std::optional<double> numberOf(const QJsonValue& value) {
  if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
  return value.toDouble();
}

RemoteControlEvent withKind(RemoteControlKind kind) {
  RemoteControlEvent event;
  event.kind = kind;
  return event;
}

RemoteControlEvent pointerAt(RemoteControlKind kind, std::optional<PointerButton> button, double x, double y) {
  RemoteControlEvent event = withKind(kind);
  event.button = button;
  event.x = clampUnit(x);
  event.y = clampUnit(y);
  return event;
}

}  // namespace

QString remoteControlKindName(RemoteControlKind kind) {
  return QString::fromLatin1(kindNames[static_cast<std::size_t>(kind)]);
}

QString pointerButtonName(PointerButton button) {
  return QString::fromLatin1(buttonNames[static_cast<std::size_t>(button)]);
}

bool RemoteControlEvent::isInputPlane() const {
  switch (kind) {
    case RemoteControlKind::requestControl:
    case RemoteControlKind::grantControl:
    case RemoteControlKind::denyControl:
    case RemoteControlKind::stopControl:
      return false;
    default:
      return true;
  }
}

RemoteControlEvent RemoteControlEvent::pointerDown(PointerButton button, double x, double y) {
  return pointerAt(RemoteControlKind::pointerDown, button, x, y);
}
RemoteControlEvent RemoteControlEvent::pointerUp(PointerButton button, double x, double y) {
  return pointerAt(RemoteControlKind::pointerUp, button, x, y);
}
RemoteControlEvent RemoteControlEvent::pointerMove(double x, double y) {
  return pointerAt(RemoteControlKind::pointerMove, std::nullopt, x, y);
}
RemoteControlEvent RemoteControlEvent::pointerScroll(double dx, double dy) {
  RemoteControlEvent event = withKind(RemoteControlKind::pointerScroll);
  event.dx = dx;
  event.dy = dy;
  return event;
}
RemoteControlEvent RemoteControlEvent::keyDown(qint64 kc) {
  RemoteControlEvent event = withKind(RemoteControlKind::keyDown);
  event.kc = kc;
  return event;
}
RemoteControlEvent RemoteControlEvent::keyUp(qint64 kc) {
  RemoteControlEvent event = withKind(RemoteControlKind::keyUp);
  event.kc = kc;
  return event;
}
RemoteControlEvent RemoteControlEvent::textInput(QString t) {
  RemoteControlEvent event = withKind(RemoteControlKind::text);
  event.t = std::move(t);
  return event;
}
RemoteControlEvent RemoteControlEvent::control(RemoteControlKind kind) { return withKind(kind); }

std::optional<RemoteControlEvent> RemoteControlEvent::fromJson(const QJsonObject& json) {
  if (json.value(QLatin1String("type")).toString() != QLatin1String("remoteControl")) return std::nullopt;
  const QString k = json.value(QLatin1String("k")).toString();
  const auto kind = std::find_if(kindNames.begin(), kindNames.end(), [&](const char* name) { return k == QLatin1String(name); });
  if (kind == kindNames.end()) return std::nullopt;
  RemoteControlEvent event = withKind(static_cast<RemoteControlKind>(kind - kindNames.begin()));
  if (json.contains(QLatin1String("b"))) {
    const QString b = json.value(QLatin1String("b")).toString();
    for (std::size_t i = 0; i < buttonNames.size(); ++i)
      if (b == QLatin1String(buttonNames[i])) event.button = static_cast<PointerButton>(i);
  }
  if (const auto x = numberOf(json.value(QLatin1String("x")))) event.x = clampUnit(*x);
  if (const auto y = numberOf(json.value(QLatin1String("y")))) event.y = clampUnit(*y);
  event.dx = numberOf(json.value(QLatin1String("dx")));
  event.dy = numberOf(json.value(QLatin1String("dy")));
  if (const auto kc = numberOf(json.value(QLatin1String("kc"))))
    event.kc = static_cast<qint64>(std::trunc(std::clamp(*kc, -9.0e15, 9.0e15)));
  const QJsonValue t = json.value(QLatin1String("t"));
  if (t.isString()) event.t = t.toString();
  return event;
}

QJsonObject RemoteControlEvent::toJson() const {
  QJsonObject json{{QStringLiteral("type"), QStringLiteral("remoteControl")}, {QStringLiteral("k"), remoteControlKindName(kind)}};
  if (x) json.insert(QStringLiteral("x"), *x);
  if (y) json.insert(QStringLiteral("y"), *y);
  if (dx) json.insert(QStringLiteral("dx"), *dx);
  if (dy) json.insert(QStringLiteral("dy"), *dy);
  if (button) json.insert(QStringLiteral("b"), pointerButtonName(*button));
  if (kc) json.insert(QStringLiteral("kc"), static_cast<double>(*kc));
  if (t) json.insert(QStringLiteral("t"), *t);
  return json;
}

QString RemoteControlEvent::toString() const {
  QString out = QStringLiteral("RemoteControlEvent(") + remoteControlKindName(kind);
  if (x) out += QStringLiteral(" x=%1 y=%2").arg(*x).arg(y ? QString::number(*y) : QStringLiteral("null"));
  if (dx) out += QStringLiteral(" dx=%1 dy=%2").arg(*dx).arg(dy ? QString::number(*dy) : QStringLiteral("null"));
  if (button) out += QStringLiteral(" b=") + pointerButtonName(*button);
  if (kc) out += QStringLiteral(" kc=%1").arg(*kc);
  if (t) out += QStringLiteral(" t=\"%1\"").arg(*t);
  return out + QLatin1Char(')');
}
