#pragma once

// Bringing the AI assistant into a call: the assistant's controller with its
// present and busy flags, and the one-to-one form that first moves the call
// into a room of its own. What both need of the call (its microphone and
// loudspeaker, its assistant room) is the call's (call_assistant.h).
//
// The AI-call service that admits the assistant is not part of this build:
// until it is, the admission refuses ("not_configured") and nothing joins.

#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_assistant.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The AI-call service's admission of the assistant to a room.
class AiAssistantAdmissions {
public:
  virtual ~AiAssistantAdmissions() = default;
  virtual QCoro::Task<AiCallResult> join(QString roomId, QString instruction) = 0;
  // The one of this build: refuses with "not_configured".
  static std::unique_ptr<AiAssistantAdmissions> unavailable();
};

class AiGroupAssistant : public ChangeNotifier {
  Q_OBJECT
public:
  explicit AiGroupAssistant(AiGroupCallAudio& audio,
                            std::unique_ptr<AiAssistantAdmissions> admissions = AiAssistantAdmissions::unavailable());
  ~AiGroupAssistant() override;

  bool present() const { return m_present; }
  bool busy() const { return m_busy; }
  // While busy: at once not ok with "busy". Once admitted the floor is
  // applied (aiOnly mutes the user, aiAndMe unmutes) and the loudspeaker goes off.
  QCoro::Task<AiCallResult> add(QString roomId, AiGroupFloor floor = AiGroupFloor::aiOnly, int requestedSeconds = 0,
                                QString instruction = {});
  void syncPresence(bool present);
  void dispose();

private:
  AiGroupCallAudio* m_audio;
  std::unique_ptr<AiAssistantAdmissions> m_admissions;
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
  QCoro::Task<AiOneToOneAdmission> add(AiGroupFloor floor = AiGroupFloor::aiOnly, QString instruction = {});

private:
  AiGroupAssistant& m_assistant;
  AiOneToOneCallRoom& m_room;
};
