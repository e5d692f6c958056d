#pragma once

// What the AI calls screen shows: the calls running now, the finished or
// refused ones and the code of the last failed request; and the two-step
// placement (confirm, then place with the approval) that the place-a-call
// sheet runs. The screen owns one for its lifetime; the sheet shares it.

#include "core/runtime/value_notifier.h"
#include "core/voice_assist/ai_calls_api.h"
#include "features/ai_calls/data/live_ai_calls_gateway.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

struct AiCallsState {
  QList<AiCall> live;     // not blocked and not ended, in the service's order
  QList<AiCall> history;  // the others, in the service's order
  std::optional<QString> errorCode;
  // The last history read failed: the lists are empty for want of an answer.
  bool loadFailed = false;

  bool isEmpty() const { return live.isEmpty() && history.isEmpty(); }
  AiCallsState copyWith(std::optional<QList<AiCall>> newLive, std::optional<QList<AiCall>> newHistory,
                        std::optional<QString> newErrorCode = std::nullopt, bool clearError = false) const;
};

class AiCallsController : public ChangeNotifier {
  Q_OBJECT
public:
  explicit AiCallsController(std::shared_ptr<AiCallsGateway> gateway = std::make_shared<LiveAiCallsGateway>(),
                             QObject* parent = nullptr);

  const AiCallsState& state() const { return m_state; }
  // Shared with the detail sheets it opens.
  const std::shared_ptr<AiCallsGateway>& gateway() const { return m_gateway; }

  QCoro::Task<> refresh();
  // The only callee is the user, over the app's own call service.
  QCoro::Task<AiCallConfirmation> confirm(QString calleeLabel, AiCallObjective objective);
  // Without an ok confirmation nothing is sent: the confirmation's code, or "approval_required".
  QCoro::Task<AiCallResult> placeApproved(AiCallConfirmation confirmation);
  // A request that fails is refused "place_unreachable"; an ok result refreshes the lists.
  QCoro::Task<AiCallResult> place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                  QString destinationNumber, QString language, QString lineId,
                                  AiCallObjective objective, AiCallTransport transport);

private:
  void setState(AiCallsState state);

  std::shared_ptr<AiCallsGateway> m_gateway;
  AiCallsState m_state;
};
