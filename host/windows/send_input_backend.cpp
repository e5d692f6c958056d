// Input injection on Windows through SendInput, one input per call.

#include "remote_input/input_backend.h"

#include <memory>

#include <windows.h>

namespace remote_input_injector {

namespace {

class SendInputBackend final : public InputBackend {
public:
  bool isAvailable() const override { return true; }

  QSize screenSize() const override { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

  int keyForCharacter(int character) const override {
    if (character < 1 || character > 65535) return 0;
    const SHORT answer = VkKeyScanW(static_cast<WCHAR>(character));
    if (answer == -1) return 0;
    return answer & 0xff;  // the shift state in the high byte is dropped
  }

  void send(const InjectedInput& input) override {
    INPUT one{};
    if (input.type == InjectedInput::Type::mouse) {
      one.type = INPUT_MOUSE;
      one.mi.dx = input.dx;
      one.mi.dy = input.dy;
      one.mi.mouseData = static_cast<DWORD>(input.wheel);
      one.mi.dwFlags = static_cast<DWORD>(input.flags);
    } else {
      one.type = INPUT_KEYBOARD;
      one.ki.wVk = static_cast<WORD>(input.virtualKey);
      one.ki.wScan = static_cast<WORD>(input.scanCode);
      one.ki.dwFlags = static_cast<DWORD>(input.flags);
    }
    SendInput(1, &one, sizeof(INPUT));
  }
};

}  // namespace

std::unique_ptr<InputBackend> CreatePlatformInputBackend() { return std::make_unique<SendInputBackend>(); }

}  // namespace remote_input_injector
