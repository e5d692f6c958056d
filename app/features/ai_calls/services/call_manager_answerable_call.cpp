/*
 * Forwards an answered call's state and room steps to the call manager through a QPointer, which
 * turns null once the manager is destroyed. Each method tests it first and then answers as for an
 * ended call: not alive, no signals, no room, not moved.
 */
#include "features/ai_calls/services/call_manager_answerable_call.h"

bool CallManagerAnswerableCall::alive() const { return m_calls && m_calls->phase() != CallPhase::idle; }

bool CallManagerAnswerableCall::connected() const { return m_calls && m_calls->phase() == CallPhase::inCall; }

ChangeNotifier* CallManagerAnswerableCall::changes() { return m_calls ? &m_calls->changes() : nullptr; }

QCoro::Task<std::optional<QString>> CallManagerAnswerableCall::openAssistantRoom() {
  if (!m_calls) co_return std::nullopt;
  const std::optional<QString> room = co_await m_calls->groups().openAssistantRoom();
  co_return room;
}

QCoro::Task<> CallManagerAnswerableCall::abandonAssistantRoom(QString roomId) {
  if (m_calls) co_await m_calls->groups().abandonAssistantRoom(std::move(roomId));
}

QCoro::Task<bool> CallManagerAnswerableCall::escalateForAssistant(QString roomId) {
  if (!m_calls) co_return false;
  const bool moved = co_await m_calls->groups().escalateForAssistant(std::move(roomId));
  co_return moved;
}
