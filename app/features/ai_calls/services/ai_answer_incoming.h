#pragma once

// Letting the AI answer an incoming call that the user has just accepted:
// once the call connects (at most 20 s), the assistant is seated on it in a
// room of its own. While the AI alone keeps the floor the user is muted, and
// unmuted again when the assistant is refused.

#include "core/runtime/clock.h"
#include "features/ai_calls/services/ai_call_assistant.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AiAnswerIncoming {
public:
  static constexpr Millis connectionWait{20000};

  AiAnswerIncoming(AiOneToOneCallRoom& call, AiGroupAssistant& assistant, AiGroupCallAudio& audio,
                   Millis wait = connectionWait)
      : m_call(call), m_assistant(assistant), m_audio(audio), m_wait(wait) {}

  // Not admitted with "call_not_connected" when the call does not connect
  // in time, "call_ended" when it ends first, or the assistant's refusal.
  QCoro::Task<AiOneToOneAdmission> seat(AiGroupFloor floor, QString instruction);

private:
  // None once connected, else the reason it never will be.
  QCoro::Task<std::optional<QString>> waitForConnection();

  AiOneToOneCallRoom& m_call;
  AiGroupAssistant& m_assistant;
  AiGroupCallAudio& m_audio;
  Millis m_wait;
};
