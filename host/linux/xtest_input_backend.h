#pragma once

// Input injection on X11 through the XTest extension, on a display
// connection of its own. Unavailable on Wayland and without a display.

#include "remote_input/input_backend.h"

#include <QByteArray>

struct _XDisplay;

namespace remote_input_injector {

class XTestInputBackend final : public InputBackend {
public:
  // `displayName` empty: $DISPLAY.
  explicit XTestInputBackend(const QByteArray& displayName = {});
  ~XTestInputBackend() override;
  XTestInputBackend(const XTestInputBackend&) = delete;
  XTestInputBackend& operator=(const XTestInputBackend&) = delete;

  bool isAvailable() const override { return m_display != nullptr; }
  QSize screenSize() const override;
  int keyForCharacter(int character) const override;
  void send(const InjectedInput& input) override;

  // Whether this session is a Wayland one, where XTest reaches only X clients.
  static bool isWaylandSession();

private:
  void sendMouse(const InjectedInput& input);
  void wheel(int amount, int& remainder, unsigned positiveButton, unsigned negativeButton);
  void typeCharacter(unsigned codePoint);
  void click(unsigned button);

  _XDisplay* m_display = nullptr;
  int m_verticalRemainder = 0;
  int m_horizontalRemainder = 0;
  unsigned m_pendingHighSurrogate = 0;
};

}  // namespace remote_input_injector
