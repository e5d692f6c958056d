#pragma once

// One remote-control event as it travels between the two sides of a call,
// inside a call reaction of type "remoteControl".

#include <QJsonObject>
#include <QString>

#include <optional>

enum class RemoteControlKind {
  // The control plane.
  requestControl,
  grantControl,
  denyControl,
  stopControl,
  // The input plane.
  pointerMove,
  pointerDown,
  pointerUp,
  pointerScroll,
  keyDown,
  keyUp,
  text,
};

enum class PointerButton { left, right, middle };

QString remoteControlKindName(RemoteControlKind kind);
QString pointerButtonName(PointerButton button);

struct RemoteControlEvent {
  RemoteControlKind kind = RemoteControlKind::stopControl;
  // Fractions of the controller's view of the remote screen, origin top left.
  std::optional<double> x;
  std::optional<double> y;
  // Scroll amount in logical pixels of the controller's view.
  std::optional<double> dx;
  std::optional<double> dy;
  std::optional<PointerButton> button;
  // The controller's key id; a character key sends the character's code point.
  std::optional<qint64> kc;
  std::optional<QString> t;

  bool isInputPlane() const;

  static RemoteControlEvent pointerDown(PointerButton button, double x, double y);
  static RemoteControlEvent pointerUp(PointerButton button, double x, double y);
  static RemoteControlEvent pointerMove(double x, double y);
  static RemoteControlEvent pointerScroll(double dx, double dy);
  static RemoteControlEvent keyDown(qint64 kc);
  static RemoteControlEvent keyUp(qint64 kc);
  static RemoteControlEvent textInput(QString t);
  // The control events carry only their kind.
  static RemoteControlEvent control(RemoteControlKind kind);

  // Nothing unless "type" is "remoteControl" and "k" names a kind.
  static std::optional<RemoteControlEvent> fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  QString toString() const;

  bool operator==(const RemoteControlEvent&) const = default;
};
