#pragma once

// Bringing the AI assistant into a call: the assistant's controller with its
// present and busy flags, and the one-to-one form that first moves the call
// into a room of its own. What both need of the call (its microphone and
// loudspeaker, its assistant room) is the call's (call_assistant.h); the
// AI-call service seats the assistant and takes it out again (the gateway's
// joinGroup and leaveGroup).

#include "core/runtime/value_notifier.h"
#include "features/ai_calls/data/live_ai_calls_gateway.h"
#include "features/calls/services/call_assistant.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AiGroupAssistant : public ChangeNotifier {
  Q_OBJECT
public:
  explicit AiGroupAssistant(AiGroupCallAudio& audio,
                            std::shared_ptr<AiCallsGateway> gateway = std::make_shared<LiveAiCallsGateway>());
  ~AiGroupAssistant() override;

  bool present() const { return m_present; }
  bool busy() const { return m_busy; }
  // While busy: at once not ok with "busy", without a request. Once admitted
  // the floor is applied (aiOnly mutes the user, aiAndMe unmutes) and the
  // loudspeaker goes off; "assistant_already_admitted" only marks it present.
  // Errors other than a refusal reach the caller, with busy cleared.
  QCoro::Task<AiCallResult> add(QString roomId, AiGroupFloor floor = AiGroupFloor::aiOnly,
                                QString instruction = QString());
  // While busy: every flag false with "busy", without a request. The
  // assistant is no longer present once removed or already gone.
  QCoro::Task<AiGroupRemoval> remove(QString roomId);
  void syncPresence(bool present);
  // The call's media is no longer the assistant's: later answers leave it alone.
  void dispose();

private:
  AiGroupCallAudio* m_audio;
  std::shared_ptr<AiCallsGateway> m_gateway;
  bool m_present = false;
  bool m_busy = false;
  bool m_disposed = false;
};

class AiOneToOneAssistant {
public:
  AiOneToOneAssistant(AiGroupAssistant& assistant, AiOneToOneCallRoom& room) : m_assistant(assistant), m_room(room) {}
  // Opens the assistant's room ("no_active_call" without one), admits the
  // assistant there and moves the call in ("escalation_failed" when that
  // fails); a refusal gives the room up and answers the refusal's reason.
  QCoro::Task<AiOneToOneAdmission> add(AiGroupFloor floor = AiGroupFloor::aiOnly, QString instruction = QString());

private:
  AiGroupAssistant& m_assistant;
  AiOneToOneCallRoom& m_room;
};
