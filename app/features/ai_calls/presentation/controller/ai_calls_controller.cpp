/*
 * Holds the state behind the AI calls list and drives the gateway for it. Every change builds a
 * whole new AiCallsState and goes through setState, which notifies the listeners. Each request
 * clears the last error, waits on the gateway, and touches the controller again only if it still
 * exists. Placing takes two steps, confirm() and then placeApproved(), which unpacks the
 * confirmation into place(); a placed call ends in refresh().
 */
#include "features/ai_calls/presentation/controller/ai_calls_controller.h"

#include "core/observability/app_errors.h"

#include <QPointer>

#include <utility>

// For the lists and the code, nullopt means "keep", so clearing the error needs its own flag, and
// that flag wins over a new code. loadFailed has no parameter and is carried over as it stands.
AiCallsState AiCallsState::copyWith(std::optional<QList<AiCall>> newLive, std::optional<QList<AiCall>> newHistory,
                                    std::optional<QString> newErrorCode, bool clearError) const {
  AiCallsState out = *this;
  if (newLive) out.live = std::move(*newLive);
  if (newHistory) out.history = std::move(*newHistory);
  if (clearError)
    out.errorCode.reset();
  else if (newErrorCode)
    out.errorCode = std::move(newErrorCode);
  return out;
}

AiCallsController::AiCallsController(std::shared_ptr<AiCallsGateway> gateway, QObject* parent)
    : ChangeNotifier(parent), m_gateway(std::move(gateway)) {}

// The state is replaced before the notice goes out, because listeners read it back through
// state().
void AiCallsController::setState(AiCallsState state) {
  m_state = std::move(state);
  notifyListeners();
}

QCoro::Task<> AiCallsController::refresh() {
  QPointer<AiCallsController> self(this);
  setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
  // This copy keeps the gateway alive until the request ends, even if the controller goes first.
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  // No value is a failed read; an empty list is a good answer with no calls. Both leave the lists
  // empty, and only loadFailed tells them apart.
  const std::optional<QList<AiCall>> calls = co_await gateway->history(50);
  if (!self) co_return;
  QList<AiCall> live;
  QList<AiCall> history;
  for (const AiCall& call : calls.value_or(QList<AiCall>())) (call.isLive() ? live : history).append(call);
  // Built from the state as it is after the wait, so an error code set in the meantime is kept.
  AiCallsState next = m_state.copyWith(live, history);
  next.loadFailed = !calls.has_value();
  setState(std::move(next));
}

QCoro::Task<AiCallConfirmation> AiCallsController::confirm(QString calleeLabel, AiCallObjective objective) {
  QPointer<AiCallsController> self(this);
  setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const QString noUserId;
  const QString noNumber;
  const AiCallTransport transport = AiCallTransport::server;
  AiCallConfirmation confirmation = co_await gateway->confirm(calleeLabel, noUserId, noNumber, objective, transport);
  // The caller still gets its answer when the controller has gone; only the state update is
  // skipped.
  if (!self) co_return confirmation;
  if (confirmation.ok())
    setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
  else
    setState(m_state.copyWith(std::nullopt, std::nullopt,
                              confirmation.reasonCode.value_or(QStringLiteral("confirmation_unavailable"))));
  co_return confirmation;
}

QCoro::Task<AiCallResult> AiCallsController::placeApproved(AiCallConfirmation confirmation) {
  if (!confirmation.ok()) {
    const QString code = confirmation.reasonCode.value_or(QStringLiteral("approval_required"));
    setState(m_state.copyWith(std::nullopt, std::nullopt, code));
    co_return AiCallResult::refused(code);
  }
  // Read only past the ok() check above. The other arguments also come from the confirmation, so
  // what is placed is what was confirmed.
  const QString approvalId = *confirmation.approvalId;
  AiCallResult result = co_await place(approvalId, confirmation.calleeLabel, confirmation.calleeUserId,
                                       confirmation.destinationNumber, confirmation.language, confirmation.lineId,
                                       confirmation.objective, confirmation.transport);
  co_return result;
}

QCoro::Task<AiCallResult> AiCallsController::place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                                   QString destinationNumber, QString language, QString lineId,
                                                   AiCallObjective objective, AiCallTransport transport) {
  QPointer<AiCallsController> self(this);
  setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  // Filled by either the try or the catch, so the dereference after them has a value.
  std::optional<AiCallResult> placed;
  try {
    placed = co_await gateway->place(approvalId, calleeLabel, calleeUserId, destinationNumber, language, objective,
                                       transport, lineId);
  } catch (...) {
    // The sheet shows a refusal it can retry rather than staying busy.
    AppErrors::reportCaught(QStringLiteral("ai_calls.place"));
    placed = AiCallResult::refused(QStringLiteral("place_unreachable"));
  }
  const AiCallResult result = *placed;
  if (!self) co_return result;
  if (result.ok) {
    setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
    // The caller gets the result only once the lists have been read again. The controller may go
    // during that wait, so only the local result is used after it.
    co_await refresh();
  } else {
    AiCallsState next = m_state;
    next.errorCode = result.reasonCode;
    setState(std::move(next));
  }
  co_return result;
}
