#pragma once

// The call the AI answers for the user: the account's call manager as the
// room the assistant is seated on. A call manager that is gone (its account
// session ended) is a call that ended.

#include "features/calls/services/call_manager.h"
#include "features/ai_calls/services/ai_call_assistant.h"

#include <QPointer>

class CallManagerAnswerableCall final : public AiOneToOneCallRoom {
public:
  explicit CallManagerAnswerableCall(CallManager& calls) : m_calls(&calls) {}
  // Anything but idle.
  bool alive() const override;
  bool connected() const override;
  ChangeNotifier* changes() override;
  QCoro::Task<std::optional<QString>> openAssistantRoom() override;
  QCoro::Task<> abandonAssistantRoom(QString roomId) override;
  QCoro::Task<bool> escalateForAssistant(QString roomId) override;

private:
  QPointer<CallManager> m_calls;
};
