/*
 * Waits for an accepted call to connect, then seats the assistant on it. The wait turns change
 * signals, the call's destruction and a timer into one outcome, and seat() goes on only when that
 * holds no reason. Both methods are coroutines that use the members, so this object and what it
 * refers to must live until the task finishes.
 */
#include "features/ai_calls/services/ai_answer_incoming.h"

#include "core/runtime/async.h"

#include <QObject>
#include <QTimer>

#include <memory>

QCoro::Task<std::optional<QString>> AiAnswerIncoming::waitForConnection() {
  if (m_call.connected()) co_return std::nullopt;
  if (!m_call.alive()) co_return QStringLiteral("call_ended");
  using Outcome = std::optional<QString>;
  Completer<Outcome> outcome;
  // The listener and the timer live in `scope`: both go when the wait ends,
  // whichever answered.
  auto scope = std::make_unique<QObject>();
  QObject* context = scope.get();
  auto decided = std::make_shared<bool>(false);
  // The waiting flow goes on from the event loop, never from inside the
  // call's own change notification.
  const auto decide = [outcome, context, decided](Outcome reason) {
    // The first answer wins; a later one, such as the timer running out after a connection, must
    // not complete the outcome twice.
    if (*decided) return;
    *decided = true;
    QTimer::singleShot(0, context, [outcome, reason]() mutable { outcome.complete(reason); });
  };
  const auto check = [this, decide] {
    if (m_call.connected())
      decide(std::nullopt);
    else if (!m_call.alive())
      decide(QStringLiteral("call_ended"));
  };
  if (ChangeNotifier* changes = m_call.changes()) {
    QObject::connect(changes, &ChangeNotifier::changed, context, check);
    // A call whose owner goes away has ended.
    QObject::connect(changes, &QObject::destroyed, context, [decide] { decide(QStringLiteral("call_ended")); });
  }
  ClockTimer timer = Clock::instance().startTimer(m_wait, false, context,
                                                  [decide] { decide(QStringLiteral("call_not_connected")); });
  check();
  const Outcome reason = co_await outcome.future();
  co_return reason;
}

QCoro::Task<AiOneToOneAdmission> AiAnswerIncoming::seat(AiGroupFloor floor, QString instruction) {
  const std::optional<QString> notConnected = co_await waitForConnection();
  if (notConnected) co_return AiOneToOneAdmission{false, notConnected};
  const bool mutedBefore = m_audio.selfMuted();
  // Remembers whether the muting was done here: a user who was already muted stays muted after a
  // refusal.
  const bool mutedHere = floor == AiGroupFloor::aiOnly && !mutedBefore;
  // Done before asking, since the assistant's own add() mutes only after admission and the user
  // would be heard until then.
  if (mutedHere) m_audio.setSelfMuted(true);
  AiOneToOneAssistant assistant(m_assistant, m_call);
  AiOneToOneAdmission admission;
  try {
    admission = co_await assistant.add(floor, std::move(instruction));
  } catch (...) {
    if (mutedHere) m_audio.setSelfMuted(false);
    throw;
  }
  if (!admission.admitted && mutedHere) m_audio.setSelfMuted(false);
  co_return admission;
}
