#pragma once

// The state of the one call being screened: the caller's and the assistant's
// lines as they arrive over the hub, the take-over and the hang-up. One
// controller lives for the whole process (AiCallLive::controller); `changed`
// fires after every change.

#include "core/runtime/clock.h"
#include "core/voice_assist/ai_calls_api.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

enum class ScreeningPhase { idle, screening, takingOver, takenOver, ended };

// What a hang-up request came to.
enum class HangUpOutcome {
  ended,         // the service ended it, or it was already gone
  noRoom,        // nothing to ask: the call has no room
  localFailure,  // the request never got an answer; the call may still run
};

class AiScreeningController : public QObject {
  Q_OBJECT
public:
  using TakeOverAction = std::function<QCoro::Task<TakeOverOutcome>(ScreenedCall)>;
  using HangUpAction = std::function<QCoro::Task<HangUpOutcome>(ScreenedCall)>;

  static QString takeOverTimedOutMessage();
  static QString takeOverRefusedMessage();
  static QString hangUpFailedMessage();

  AiScreeningController(TakeOverAction takeOver, HangUpAction hangUp, Millis takeOverTimeout, int lineLimit,
                        QObject* parent = nullptr);
  ~AiScreeningController() override;

  ScreeningPhase phase() const { return m_phase; }
  const std::optional<ScreenedCall>& call() const { return m_call; }
  QList<TranscriptLine> lines() const { return m_lines; }
  const std::optional<QString>& error() const { return m_error; }
  bool aiMuted() const { return m_aiMuted; }
  Millis takeOverTimeout() const { return m_timeout; }
  int lineLimit() const { return m_lineLimit; }
  // Counts the calls seen: a new call is a new number.
  quint64 callSerial() const { return m_callSerial; }
  // A hang-up request is out: the end button waits for it.
  bool hangingUp() const { return m_hangingUp; }

  void onCallStarted(const ScreenedCall& call);
  void onTranscript(const QString& callId, TranscriptSpeaker speaker, const QString& text);
  void onCallEnded(const QString& callId);

  // False without a call, once taken over, while one runs, on time-out,
  // failure or refusal. A late ok of a timed-out attempt still applies while
  // the same call is screened.
  QCoro::Task<bool> takeOver();
  // True when the call is over on the service's side (then `ended`); a
  // request that got no answer keeps the phase with an error line.
  QCoro::Task<bool> hangUp();
  void dismiss();

Q_SIGNALS:
  void changed();

private:
  struct Attempt;
  static QCoro::Task<> runTakeOver(std::shared_ptr<Attempt> attempt, TakeOverAction action, ScreenedCall call);
  void settleTakeOver(quint64 attemptId, const QString& callId, bool ok, bool aiMuted, bool late);
  void emitChanged();

  TakeOverAction m_takeOverAction;
  HangUpAction m_hangUpAction;
  Millis m_timeout;
  int m_lineLimit;
  ScreeningPhase m_phase = ScreeningPhase::idle;
  std::optional<ScreenedCall> m_call;
  QList<TranscriptLine> m_lines;
  std::optional<QString> m_error;
  bool m_aiMuted = false;
  bool m_hangingUp = false;
  quint64 m_attempts = 0;     // take-over attempts, the newest's id
  quint64 m_callSerial = 0;   // calls seen; a late answer checks it
};
