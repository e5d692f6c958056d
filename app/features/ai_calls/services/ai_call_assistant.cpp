#include "features/ai_calls/services/ai_call_assistant.h"

#include <QPointer>

#include <utility>

namespace {

class UnavailableAdmissions final : public AiAssistantAdmissions {
public:
  QCoro::Task<AiCallResult> join(QString, QString) override {
    co_return AiCallResult::refused(QStringLiteral("not_configured"));
  }
};

}  // namespace

std::unique_ptr<AiAssistantAdmissions> AiAssistantAdmissions::unavailable() {
  return std::make_unique<UnavailableAdmissions>();
}

AiGroupAssistant::AiGroupAssistant(AiGroupCallAudio& audio, std::unique_ptr<AiAssistantAdmissions> admissions)
    : m_audio(&audio), m_admissions(std::move(admissions)) {}

AiGroupAssistant::~AiGroupAssistant() = default;

QCoro::Task<AiCallResult> AiGroupAssistant::add(QString roomId, AiGroupFloor floor, int, QString instruction) {
  if (m_busy || m_disposed) co_return AiCallResult::refused(QStringLiteral("busy"));
  m_busy = true;
  notifyListeners();
  const QPointer<AiGroupAssistant> self(this);
  AiCallResult result;
  try {
    result = co_await m_admissions->join(std::move(roomId), instruction.trimmed());
  } catch (...) {
    if (self) {
      self->m_busy = false;
      self->notifyListeners();
    }
    throw;
  }
  if (!self) co_return result;
  m_busy = false;
  const bool already = result.reasonCode == u"assistant_already_admitted";
  if (result.ok || already) {
    m_present = true;
    if (result.ok && m_audio) {
      m_audio->setSelfMuted(floor == AiGroupFloor::aiOnly);
      co_await m_audio->setLoudspeaker(false);
    }
  }
  if (self) self->notifyListeners();
  co_return result;
}

void AiGroupAssistant::syncPresence(bool present) {
  if (m_present == present) return;
  m_present = present;
  notifyListeners();
}

void AiGroupAssistant::dispose() {
  m_disposed = true;
  m_audio = nullptr;
}

QCoro::Task<AiOneToOneAdmission> AiOneToOneAssistant::add(AiGroupFloor floor, QString instruction) {
  const std::optional<QString> room = co_await m_room.openAssistantRoom();
  if (!room || room->isEmpty()) co_return AiOneToOneAdmission{false, QStringLiteral("no_active_call")};
  const AiCallResult answer = co_await m_assistant.add(*room, floor, 0, std::move(instruction));
  if (answer.ok) {
    const bool moved = co_await m_room.escalateForAssistant(*room);
    if (!moved) co_return AiOneToOneAdmission{false, QStringLiteral("escalation_failed")};
    co_return AiOneToOneAdmission{true, std::nullopt};
  }
  co_await m_room.abandonAssistantRoom(*room);
  co_return AiOneToOneAdmission{false, answer.reasonCode};
}
