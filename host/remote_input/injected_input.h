#pragma once

// One operating-system input that a remote-control event turns into. The
// values are those of the Windows input model the controller side was
// designed against; each backend maps them onto its own platform.

#include <QList>
#include <QString>

namespace remote_input_injector {

// Mouse flags of one mouse input.
inline constexpr int kMouseMove = 0x0001;
inline constexpr int kMouseLeftDown = 0x0002;
inline constexpr int kMouseLeftUp = 0x0004;
inline constexpr int kMouseRightDown = 0x0008;
inline constexpr int kMouseRightUp = 0x0010;
inline constexpr int kMouseMiddleDown = 0x0020;
inline constexpr int kMouseMiddleUp = 0x0040;
inline constexpr int kMouseWheel = 0x0800;
inline constexpr int kMouseHWheel = 0x1000;
inline constexpr int kMouseAbsolute = 0x8000;
// One wheel notch.
inline constexpr int kWheelDelta = 120;
// The absolute coordinate range over the primary screen.
inline constexpr int kAbsoluteMax = 65535;

// Keyboard flags of one key input.
inline constexpr int kKeyUp = 0x0002;
inline constexpr int kKeyUnicode = 0x0004;

struct InjectedInput {
  enum class Type { mouse, keyboard };
  Type type = Type::mouse;
  // Mouse: flags, dx/dy (absolute 0..65535 with kMouseAbsolute) and the wheel amount.
  int flags = 0;
  int dx = 0;
  int dy = 0;
  int wheel = 0;
  // Keyboard: the virtual key (0 for a Unicode unit) and the scan code (the unit).
  int virtualKey = 0;
  int scanCode = 0;

  static InjectedInput mouse(int flags, int dx = 0, int dy = 0, int wheel = 0) {
    return {Type::mouse, flags, dx, dy, wheel, 0, 0};
  }
  static InjectedInput key(int virtualKey, int scanCode, int flags) {
    return {Type::keyboard, flags, 0, 0, 0, virtualKey, scanCode};
  }
  bool operator==(const InjectedInput&) const = default;
};

using InjectedInputs = QList<InjectedInput>;

// "InjectedInput(mouse flags=0x8001 dx=… dy=… wheel=…)" or "(key vk=… scan=… flags=…)".
QString describe(const InjectedInput& input);

}  // namespace remote_input_injector
