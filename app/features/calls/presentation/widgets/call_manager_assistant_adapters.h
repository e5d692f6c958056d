#pragma once

// The call console's side of the AI assistant: the call's microphone and
// loudspeaker as the assistant needs them, and the call's assistant room.

#include "features/calls/services/call_assistant.h"

class CallConsoleCalls;

class ConsoleAssistantAudio final : public AiGroupCallAudio {
public:
  explicit ConsoleAssistantAudio(CallConsoleCalls& calls) : m_calls(calls) {}
  bool selfMuted() const override;
  // Toggles the microphone only when it is not already as asked.
  void setSelfMuted(bool muted) override;
  // Its only caller turns the loudspeaker off: the speaker route is left.
  QCoro::Task<> setLoudspeaker(bool on) override;

private:
  CallConsoleCalls& m_calls;
};

class ConsoleAssistantRoom final : public AiOneToOneCallRoom {
public:
  explicit ConsoleAssistantRoom(CallConsoleCalls& calls) : m_calls(calls) {}
  bool alive() const override;
  bool connected() const override;
  ChangeNotifier* changes() override;
  QCoro::Task<std::optional<QString>> openAssistantRoom() override;
  QCoro::Task<> abandonAssistantRoom(QString roomId) override;
  QCoro::Task<bool> escalateForAssistant(QString roomId) override;

private:
  CallConsoleCalls& m_calls;
};
