#pragma once

// Where injected input goes: the operating system's input queue (XTest on
// X11, SendInput on Windows) or, in tests, a recording.

#include "injected_input.h"

#include <QSize>

namespace remote_input_injector {

class InputBackend {
public:
  virtual ~InputBackend() = default;
  // Whether input can be injected at all (false on Wayland, without a display).
  virtual bool isAvailable() const = 0;
  // The primary screen in pixels.
  virtual QSize screenSize() const = 0;
  // The platform key that types `character` on the current layout without
  // modifiers, or 0 when the layout has none.
  virtual int keyForCharacter(int character) const = 0;
  // Sends one input; refusals by the system are not reported.
  virtual void send(const InjectedInput& input) = 0;
};

}  // namespace remote_input_injector
