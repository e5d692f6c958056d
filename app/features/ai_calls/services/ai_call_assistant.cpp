/*
 * Seats the assistant in a call's room through the gateway, and takes it out again. One busy flag
 * covers both requests, so they never overlap, and listeners are told when a request starts.
 * AiOneToOneAssistant builds on this for a two-person call: it opens a room, has the assistant
 * admitted, then moves the call in.
 */
#include "features/ai_calls/services/ai_call_assistant.h"

#include <QPointer>

#include <utility>

AiGroupAssistant::AiGroupAssistant(AiGroupCallAudio& audio, std::shared_ptr<AiCallsGateway> gateway)
    : m_audio(&audio), m_gateway(gateway ? std::move(gateway) : std::make_shared<LiveAiCallsGateway>()) {}

AiGroupAssistant::~AiGroupAssistant() = default;

QCoro::Task<AiCallResult> AiGroupAssistant::add(QString roomId, AiGroupFloor floor, QString instruction) {
  if (m_busy || m_disposed) co_return AiCallResult::refused(QStringLiteral("busy"));
  m_busy = true;
  notifyListeners();
  // The assistant may be destroyed during either wait below, so `self` is checked after each
  // before a member is touched.
  const QPointer<AiGroupAssistant> self(this);
  // The gateway outlives this assistant while its request runs.
  const std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  AiCallResult result;
  try {
    result = co_await gateway->joinGroup(instruction, roomId);
  } catch (...) {
    if (self) {
      self->m_busy = false;
      self->notifyListeners();
    }
    throw;
  }
  if (!self) co_return result;
  if (result.ok) {
    m_present = true;
    if (m_audio) {
      // Sets the microphone either way: aiAndMe unmutes even a user who was muted before. Busy
      // stays set until the loudspeaker call is done too, so another request is refused until
      // then.
      m_audio->setSelfMuted(floor == AiGroupFloor::aiOnly);
      co_await m_audio->setLoudspeaker(false);
      if (!self) co_return result;
    }
  } else if (result.reasonCode == u"assistant_already_admitted") {
    m_present = true;
  }
  m_busy = false;
  notifyListeners();
  co_return result;
}

QCoro::Task<AiGroupRemoval> AiGroupAssistant::remove(QString roomId) {
  if (m_busy || m_disposed) {
    AiGroupRemoval refused;
    refused.reasonCode = QStringLiteral("busy");
    co_return refused;
  }
  m_busy = true;
  notifyListeners();
  const QPointer<AiGroupAssistant> self(this);
  const std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const AiGroupRemoval removal = co_await gateway->leaveGroup(roomId);
  if (!self) co_return removal;
  // An answer that is not ok leaves the presence as it was.
  if (removal.ok && (removal.removed || removal.alreadyGone)) m_present = false;
  m_busy = false;
  notifyListeners();
  co_return removal;
}

void AiGroupAssistant::syncPresence(bool present) {
  if (m_present == present) return;
  m_present = present;
  notifyListeners();
}

void AiGroupAssistant::dispose() {
  m_disposed = true;
  // With no audio, an answer still to come updates the flags but leaves microphone and loudspeaker
  // alone.
  m_audio = nullptr;
}

QCoro::Task<AiOneToOneAdmission> AiOneToOneAssistant::add(AiGroupFloor floor, QString instruction) {
  const std::optional<QString> room = co_await m_room.openAssistantRoom();
  if (!room || room->isEmpty()) co_return AiOneToOneAdmission{false, QStringLiteral("no_active_call")};
  const AiCallResult answer = co_await m_assistant.add(*room, floor, std::move(instruction));
  if (answer.ok) {
    const bool moved = co_await m_room.escalateForAssistant(*room);
    if (!moved) co_return AiOneToOneAdmission{false, QStringLiteral("escalation_failed")};
    co_return AiOneToOneAdmission{true, std::nullopt};
  }
  // Reached only on a refusal, when the room opened above has no assistant to hold.
  co_await m_room.abandonAssistantRoom(*room);
  co_return AiOneToOneAdmission{false, answer.reasonCode};
}
