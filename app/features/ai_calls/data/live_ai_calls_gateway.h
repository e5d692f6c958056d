#pragma once

// The AI call operations as their holders keep them: a gateway they are
// given, so that another one can stand in. `LiveAiCallsGateway` is the
// production one, with no state of its own: each operation is the REST
// operation of AiCallsApi.

#include "core/voice_assist/ai_calls_api.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AiCallsGateway {
public:
  virtual ~AiCallsGateway() = default;
  virtual QCoro::Task<AiCallConfirmation> confirm(QString calleeLabel, QString calleeUserId, QString destinationNumber,
                                                  AiCallObjective objective, AiCallTransport transport) = 0;
  virtual QCoro::Task<AiCallResult> place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                          QString destinationNumber, QString language, AiCallObjective objective,
                                          AiCallTransport transport, QString lineId) = 0;
  // None when the history could not be read.
  virtual QCoro::Task<std::optional<QList<AiCall>>> history(int take) = 0;
  virtual QCoro::Task<AiCallTranscript> transcript(QString callId) = 0;
  virtual QCoro::Task<bool> deleteTranscript(QString callId) = 0;
  // Seats the assistant in a call room; a refusal of the service comes back
  // as a refused result, other failures reach the caller.
  virtual QCoro::Task<AiCallResult> joinGroup(QString instruction, QString roomId) = 0;
  // Takes it out again; never throws ("removal_unreachable").
  virtual QCoro::Task<AiGroupRemoval> leaveGroup(QString roomId) = 0;
};

class LiveAiCallsGateway : public AiCallsGateway {
public:
  QCoro::Task<AiCallConfirmation> confirm(QString calleeLabel, QString calleeUserId, QString destinationNumber,
                                          AiCallObjective objective, AiCallTransport transport) override;
  QCoro::Task<AiCallResult> place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                  QString destinationNumber, QString language, AiCallObjective objective,
                                  AiCallTransport transport, QString lineId) override;
  QCoro::Task<std::optional<QList<AiCall>>> history(int take) override;
  QCoro::Task<AiCallTranscript> transcript(QString callId) override;
  QCoro::Task<bool> deleteTranscript(QString callId) override;
  QCoro::Task<AiCallResult> joinGroup(QString instruction, QString roomId) override;
  QCoro::Task<AiGroupRemoval> leaveGroup(QString roomId) override;
};
