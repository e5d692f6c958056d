#pragma once

// The call's microphone and loudspeaker as the AI assistant needs them, on
// the account's call manager. A call manager that is gone changes nothing.

#include "features/calls/services/call_manager.h"
#include "features/ai_calls/services/ai_call_assistant.h"

#include <QPointer>

class CallManagerAssistantAudio final : public AiGroupCallAudio {
public:
  explicit CallManagerAssistantAudio(CallManager& calls) : m_calls(&calls) {}
  bool selfMuted() const override;
  // Toggles the microphone only when it is not already as asked.
  void setSelfMuted(bool muted) override;
  // Its only caller turns the loudspeaker off: the speaker route is left,
  // any other route stays.
  QCoro::Task<> setLoudspeaker(bool on) override;

private:
  QPointer<CallManager> m_calls;
};
