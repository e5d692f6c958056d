/*
 * Hands the AI call operations on to AiCallsApi and gives the awaited result back unchanged.
 * Nothing is caught here, so an exception from AiCallsApi reaches whoever awaits the gateway.
 * Parameters are taken by value, which keeps the strings alive in the coroutine frame while the
 * request is out.
 */
#include "features/ai_calls/data/live_ai_calls_gateway.h"

QCoro::Task<AiCallConfirmation> LiveAiCallsGateway::confirm(QString calleeLabel, QString calleeUserId,
                                                            QString destinationNumber, AiCallObjective objective,
                                                            AiCallTransport transport) {
  AiCallConfirmation out = co_await AiCallsApi::confirm(calleeLabel, calleeUserId, destinationNumber, objective, transport);
  co_return out;
}

// The first five arguments are neighbouring QStrings, so a swapped pair would still compile; keep
// their order equal to that of AiCallsApi::place.
QCoro::Task<AiCallResult> LiveAiCallsGateway::place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                                    QString destinationNumber, QString language,
                                                    AiCallObjective objective, AiCallTransport transport,
                                                    QString lineId) {
  AiCallResult out = co_await AiCallsApi::place(approvalId, calleeLabel, calleeUserId, destinationNumber, language,
                                                objective, transport, lineId);
  co_return out;
}

QCoro::Task<std::optional<QList<AiCall>>> LiveAiCallsGateway::history(int take) {
  // The optional is passed on as it is, so a caller can tell a failed read (no value) from a
  // history that is read but empty.
  std::optional<QList<AiCall>> out = co_await AiCallsApi::tryHistory(take);
  co_return out;
}

QCoro::Task<AiCallTranscript> LiveAiCallsGateway::transcript(QString callId) {
  AiCallTranscript out = co_await AiCallsApi::transcript(callId);
  co_return out;
}

QCoro::Task<bool> LiveAiCallsGateway::deleteTranscript(QString callId) {
  const bool out = co_await AiCallsApi::deleteTranscript(callId);
  co_return out;
}

QCoro::Task<AiCallResult> LiveAiCallsGateway::joinGroup(QString instruction, QString roomId) {
  AiCallResult out = co_await AiCallsApi::joinGroup(instruction, roomId);
  co_return out;
}

QCoro::Task<AiGroupRemoval> LiveAiCallsGateway::leaveGroup(QString roomId) {
  AiGroupRemoval out = co_await AiCallsApi::leaveGroup(roomId);
  co_return out;
}
