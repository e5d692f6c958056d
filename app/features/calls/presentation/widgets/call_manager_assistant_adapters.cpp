/*
 * Both adapters answer the assistant by asking the one `CallConsoleCalls` they hold by reference.
 * They keep no state of their own, and that object must outlive them and any of their tasks still
 * suspended.
 */
#include "features/calls/presentation/widgets/call_manager_assistant_adapters.h"

#include "features/calls/presentation/widgets/call_console_calls.h"

bool ConsoleAssistantAudio::selfMuted() const { return m_calls.micMuted(); }

void ConsoleAssistantAudio::setSelfMuted(bool muted) {
  if (muted != m_calls.micMuted()) m_calls.toggleMute();
}

QCoro::Task<> ConsoleAssistantAudio::setLoudspeaker(bool on) {
  // The call is a toggle, so the route is read first: from another route it could turn the
  // loudspeaker on. A request with `on` true does nothing.
  if (!on && m_calls.currentRoute() == AudioRoute::speaker) co_await m_calls.toggleSpeaker();
}

bool ConsoleAssistantRoom::alive() const {
  const CallPhase p = m_calls.phase();
  return p == CallPhase::calling || p == CallPhase::connecting || p == CallPhase::inCall;
}

bool ConsoleAssistantRoom::connected() const { return m_calls.phase() == CallPhase::inCall; }

ChangeNotifier* ConsoleAssistantRoom::changes() { return m_calls.changes(); }

QCoro::Task<std::optional<QString>> ConsoleAssistantRoom::openAssistantRoom() {
  const std::optional<QString> room = co_await m_calls.openAssistantRoom();
  co_return room;
}

QCoro::Task<> ConsoleAssistantRoom::abandonAssistantRoom(QString roomId) { co_await m_calls.abandonAssistantRoom(std::move(roomId)); }

QCoro::Task<bool> ConsoleAssistantRoom::escalateForAssistant(QString roomId) {
  const bool moved = co_await m_calls.escalateForAssistant(std::move(roomId));
  co_return moved;
}
