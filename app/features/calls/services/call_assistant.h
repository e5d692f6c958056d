#pragma once

// The AI assistant in a call, as the call screens see it: what a call
// offers the assistant (its microphone and loudspeaker, a room of its own),
// the choice of who keeps the floor, and what the screens ask of it (the
// sheet that brings it in, seating it on a console's call or on a call just
// answered for the user). The AI calls feature provides it; without it no
// call offers the assistant.

#include "core/runtime/value_notifier.h"
#include "core/voice_assist/ai_call_labels.h"
#include "core/voice_assist/ai_calls_api.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class CallManager;
class GroupCallAssistant;
class QWidget;

enum class AiGroupFloor { aiOnly, aiAndMe };

struct AiGroupJoinChoice {
  AiGroupFloor floor = AiGroupFloor::aiOnly;
  QString instruction;
};

struct AiOneToOneAdmission {
  bool admitted = false;
  std::optional<QString> reasonCode;
};

// What the assistant needs of a call's own media.
class AiGroupCallAudio {
public:
  virtual ~AiGroupCallAudio() = default;
  virtual bool selfMuted() const = 0;
  virtual void setSelfMuted(bool muted) = 0;
  virtual QCoro::Task<> setLoudspeaker(bool on) = 0;
};

// A one-to-one call that can host the assistant in a room of its own.
class AiOneToOneCallRoom {
public:
  virtual ~AiOneToOneCallRoom() = default;
  virtual bool alive() const = 0;
  virtual bool connected() const = 0;
  // Notifies whenever `alive` or `connected` may have changed; null when
  // nothing ever changes.
  virtual ChangeNotifier* changes() = 0;
  // None when no room could be opened.
  virtual QCoro::Task<std::optional<QString>> openAssistantRoom() = 0;
  virtual QCoro::Task<> abandonAssistantRoom(QString roomId) = 0;
  virtual QCoro::Task<bool> escalateForAssistant(QString roomId) = 0;
};

class CallAssistant {
public:
  // The assistant of one call console, on the console's own call.
  class Seat {
  public:
    virtual ~Seat() = default;
    virtual bool busy() const = 0;
    // Notifies whenever the assistant's presence or `busy` may have changed.
    virtual ChangeNotifier& changes() = 0;
    // Opens the assistant's room, admits the assistant there and moves the
    // call in; a refusal gives the room up and answers its reason.
    virtual QCoro::Task<AiOneToOneAdmission> add(AiGroupFloor floor, QString instruction) = 0;
    // The console goes: the call's media is no longer the assistant's.
    virtual void dispose() = 0;
  };

  virtual ~CallAssistant() = default;

  // A seat on the call of `audio` and `room`; none when no assistant is offered.
  virtual std::unique_ptr<Seat> seat(AiGroupCallAudio& audio, AiOneToOneCallRoom& room) { return nullptr; }
  // The sheet that brings the assistant in, over `context`; none when it
  // closes without a choice.
  virtual QCoro::Task<std::optional<AiGroupJoinChoice>> askToJoin(QWidget* context) { co_return std::nullopt; }
  // The panel that lets the AI answer a ringing call; its call to action
  // hands the choice to `choose`. Null when no assistant is offered.
  virtual QWidget* answerPanel(std::function<void(AiGroupJoinChoice)> choose) { return nullptr; }
  // Seats the assistant on the account's call that the user has just answered for it.
  virtual QCoro::Task<AiOneToOneAdmission> answer(AiGroupJoinChoice choice) {
    co_return AiOneToOneAdmission{false, QStringLiteral("not_configured")};
  }

  // The assistant of a group call's room on `calls`; without an assistant
  // on offer, one whose every join and leave is refused.
  virtual std::unique_ptr<GroupCallAssistant> groupAssistant(CallManager& calls);

  static CallAssistant& current();
};
