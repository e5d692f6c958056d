#pragma once

// An input backend that keeps what it was asked to inject. Its keyboard
// layout types the letters and digits of ASCII, a letter on the key of its
// capital (as Windows' virtual keys do), and nothing else.

#include "remote_input/input_backend.h"

#include <QChar>

class RecordingInputBackend final : public remote_input_injector::InputBackend {
public:
  bool available = true;
  remote_input_injector::InjectedInputs sent;

  bool isAvailable() const override { return available; }
  QSize screenSize() const override { return {2560, 1440}; }
  int keyForCharacter(int character) const override {
    const QChar c(static_cast<char16_t>(character));
    if (character < 128 && c.isLetterOrNumber()) return c.toUpper().unicode();
    if (character == ' ') return 0x20;
    return 0;
  }
  void send(const remote_input_injector::InjectedInput& input) override { sent.append(input); }
};
