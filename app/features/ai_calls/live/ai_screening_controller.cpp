/*
 * Runs the state of one screened call: an inbound start moves it to screening, a take-over goes
 * through takingOver to takenOver or back to screening, and an end or a hang-up leads to ended.
 * dismiss() returns it to idle. Hub events change the state directly, whereas takeOver() and
 * hangUp() suspend on a request and may resume in a different situation. They therefore note
 * m_callSerial beforehand and drop their answer if it has changed. A take-over also races its
 * request against a timer through a shared Attempt.
 */
#include "features/ai_calls/live/ai_screening_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/ai.h"

#include <QPointer>

// One take-over request: the first of its answer and the time limit decides.
struct AiScreeningController::Attempt {
  enum class Result { ok, refused, timedOut };
  struct Settled {
    // Refused is the starting value, so a request that throws settles as a refusal.
    Result result = Result::refused;
    bool aiMuted = false;
  };
  QPointer<AiScreeningController> controller;
  quint64 id = 0;
  // Completed by both the request and the timer; the first one wins, and the other sees complete()
  // return false.
  Completer<Settled> done;
};

// In the language of the moment the message is given.
QString AiScreeningController::takeOverTimedOutMessage() {
  return AppLocalizations::of(nullptr).text(tx::aiCallsScreeningTakeOverTimedOut);
}

QString AiScreeningController::takeOverRefusedMessage() {
  return AppLocalizations::of(nullptr).text(tx::aiCallsScreeningTakeOverRefused);
}

QString AiScreeningController::hangUpFailedMessage() {
  return AppLocalizations::of(nullptr).text(tx::aiCallsScreeningHangUpFailed);
}

// A line limit below 1 becomes 1, so the trimming in onTranscript() keeps at least the newest
// line.
AiScreeningController::AiScreeningController(TakeOverAction takeOver, HangUpAction hangUp, Millis takeOverTimeout,
                                             int lineLimit, QObject* parent)
    : QObject(parent),
      m_takeOverAction(std::move(takeOver)),
      m_hangUpAction(std::move(hangUp)),
      m_timeout(takeOverTimeout),
      m_lineLimit(lineLimit > 0 ? lineLimit : 1) {}

AiScreeningController::~AiScreeningController() = default;


void AiScreeningController::emitChanged() { Q_EMIT changed(); }

void AiScreeningController::onCallStarted(const ScreenedCall& call) {
  if (!call.inbound()) return;
  // The new inbound call replaces whatever is shown, even a call still being screened; answers
  // still awaited for the old one then find another serial.
  ++m_callSerial;
  m_call = call;
  m_lines.clear();
  m_error.reset();
  m_aiMuted = false;
  m_hangingUp = false;
  m_phase = ScreeningPhase::screening;
  emitChanged();
}

void AiScreeningController::onTranscript(const QString& callId, TranscriptSpeaker speaker, const QString& text) {
  if (!m_call || m_call->callId != callId) return;
  // Lines are still taken while a take-over runs and after it succeeded.
  if (m_phase == ScreeningPhase::idle || m_phase == ScreeningPhase::ended) return;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  m_lines.append(TranscriptLine{speaker, trimmed});
  // Drops the oldest lines: with a limit of 200, the 201st line removes one from the front.
  if (m_lines.size() > m_lineLimit) m_lines.remove(0, m_lines.size() - m_lineLimit);
  emitChanged();
}

void AiScreeningController::onCallEnded(const QString& callId) {
  if (!m_call || m_call->callId != callId || m_phase == ScreeningPhase::idle) return;
  // The call and its lines stay readable until dismiss() or the next inbound call.
  m_phase = ScreeningPhase::ended;
  emitChanged();
}

// Static, with its own copies of the action and the call, so it can finish after the controller is
// gone; attempt->controller is then null.
QCoro::Task<> AiScreeningController::runTakeOver(std::shared_ptr<Attempt> attempt, TakeOverAction action,
                                                 ScreenedCall call) {
  Attempt::Settled settled;
  try {
    const TakeOverOutcome outcome = co_await action(call);
    settled.result = outcome.ok ? Attempt::Result::ok : Attempt::Result::refused;
    settled.aiMuted = outcome.ok && outcome.aiMuted;
  } catch (...) {
    // Shown as the refusal message; the report keeps the cause.
    AppErrors::reportCaught(QStringLiteral("ai_calls.take_over"));
  }
  if (attempt->done.complete(settled)) co_return;
  // The limit came first. An accepted take-over still holds on the service.
  if (settled.result == Attempt::Result::ok && attempt->controller)
    attempt->controller->settleTakeOver(attempt->id, call.callId, true, settled.aiMuted, true);
}

void AiScreeningController::settleTakeOver(quint64 attemptId, const QString& callId, bool ok, bool aiMuted, bool late) {
  // An older attempt cannot settle a newer one: if attempt 1 timed out and attempt 2 was started,
  // m_attempts is 2 and the late answer with id 1 is dropped.
  if (attemptId != m_attempts || !m_call || m_call->callId != callId) return;
  // A late answer finds the phase back at screening, because the time-out in takeOver() put it
  // there.
  const ScreeningPhase expected = late ? ScreeningPhase::screening : ScreeningPhase::takingOver;
  if (m_phase != expected) return;
  if (ok) {
    m_phase = ScreeningPhase::takenOver;
    m_aiMuted = aiMuted;
    m_error.reset();
  } else {
    m_phase = ScreeningPhase::screening;
  }
  emitChanged();
}

QCoro::Task<bool> AiScreeningController::takeOver() {
  if (!m_call || m_phase != ScreeningPhase::screening) co_return false;
  const QPointer<AiScreeningController> self(this);
  const ScreenedCall call = *m_call;
  const quint64 serial = m_callSerial;
  auto attempt = std::make_shared<Attempt>();
  attempt->controller = this;
  attempt->id = ++m_attempts;
  // Set before the first suspension, so a second takeOver() meanwhile returns false.
  m_phase = ScreeningPhase::takingOver;
  m_error.reset();
  emitChanged();

  ClockTimer limit = Clock::instance().startTimer(m_timeout, false, this, [attempt] {
    attempt->done.complete(Attempt::Settled{Attempt::Result::timedOut, false});
  });
  fireAndForget(runTakeOver(attempt, m_takeOverAction, call), QStringLiteral("ai_calls.take_over"));
  const Attempt::Settled settled = co_await attempt->done.future();
  // The controller may have been destroyed during the await, so this check comes before any member
  // is used.
  if (!self) co_return false;
  limit.cancel();
  // The call may have ended, been hung up or been replaced while waiting; that newer state must
  // not be overwritten.
  if (serial != m_callSerial || attempt->id != m_attempts || m_phase != ScreeningPhase::takingOver) co_return false;
  if (settled.result == Attempt::Result::ok) {
    m_phase = ScreeningPhase::takenOver;
    m_aiMuted = settled.aiMuted;
    emitChanged();
    co_return true;
  }
  m_phase = ScreeningPhase::screening;
  m_error = settled.result == Attempt::Result::timedOut ? takeOverTimedOutMessage() : takeOverRefusedMessage();
  emitChanged();
  co_return false;
}

QCoro::Task<bool> AiScreeningController::hangUp() {
  if (!m_call || m_hangingUp) co_return false;
  if (m_phase == ScreeningPhase::ended) co_return true;
  const QPointer<AiScreeningController> self(this);
  const ScreenedCall call = *m_call;
  const quint64 serial = m_callSerial;
  m_hangingUp = true;
  m_error.reset();
  emitChanged();
  // Stays localFailure if the action throws, so an exception keeps the phase and shows the error
  // line.
  HangUpOutcome outcome = HangUpOutcome::localFailure;
  try {
    outcome = co_await m_hangUpAction(call);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.hang_up"));
  }
  if (!self) co_return false;
  // m_hangingUp is left alone here, since it now belongs to the newer state.
  if (serial != m_callSerial) co_return false;  // another call took the panel meanwhile
  m_hangingUp = false;
  if (outcome == HangUpOutcome::localFailure) {
    m_error = hangUpFailedMessage();
    emitChanged();
    co_return false;
  }
  m_phase = ScreeningPhase::ended;
  emitChanged();
  co_return true;
}

void AiScreeningController::dismiss() {
  // Raised without a new call, so that a take-over or hang-up still waiting drops its answer.
  ++m_callSerial;
  m_call.reset();
  m_lines.clear();
  m_error.reset();
  m_aiMuted = false;
  m_hangingUp = false;
  m_phase = ScreeningPhase::idle;
  emitChanged();
}
