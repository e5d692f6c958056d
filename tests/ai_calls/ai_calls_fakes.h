/*
 * Lets the controller and screen tests run without a server. The calls finish without waiting for
 * anything, and each adds a line such as "place:ap-1" to a shared log before it answers, so a test
 * can check both what was asked and in which order. Tests change the public fields between calls
 * to steer the next answer, and fakeCall builds the calls they put in.
 */
#pragma once

// A gateway that answers from what the test sets and records what it was asked.

#include "features/ai_calls/data/live_ai_calls_gateway.h"

#include <QStringList>

#include <functional>
#include <stdexcept>

class FakeAiCallsGateway final : public AiCallsGateway {
public:
  // An empty list is a load that worked and found nothing; no value is a load that failed.
  std::optional<QList<AiCall>> calls = QList<AiCall>();
  AiCallConfirmation confirmation;
  // A function and not a plain result, so that a test can also make it throw. It refuses by
  // default, so a placement succeeds only where a test asks for it.
  std::function<AiCallResult()> placeAnswer = [] { return AiCallResult::refused(QStringLiteral("no_credits")); };
  AiCallTranscript transcriptAnswer = AiCallTranscript::failed();
  bool deleteAnswer = true;
  QStringList asked;

  QCoro::Task<AiCallConfirmation> confirm(QString calleeLabel, QString, QString, AiCallObjective objective,
                                          AiCallTransport) override {
    asked.append(QStringLiteral("confirm:") + calleeLabel + u':' + objective.reason);
    // A copy goes out and the field stays set, so repeated calls get the same answer.
    AiCallConfirmation out = confirmation;
    co_return out;
  }
  QCoro::Task<AiCallResult> place(QString approvalId, QString, QString, QString, QString, AiCallObjective, AiCallTransport,
                                  QString) override {
    // Logged before the answer is made, so an attempt that throws is in the log too.
    asked.append(QStringLiteral("place:") + approvalId);
    AiCallResult out = placeAnswer();
    co_return out;
  }
  QCoro::Task<std::optional<QList<AiCall>>> history(int take) override {
    asked.append(QStringLiteral("history:") + QString::number(take));
    std::optional<QList<AiCall>> out = calls;
    co_return out;
  }
  QCoro::Task<AiCallTranscript> transcript(QString callId) override {
    asked.append(QStringLiteral("transcript:") + callId);
    AiCallTranscript out = transcriptAnswer;
    co_return out;
  }
  QCoro::Task<bool> deleteTranscript(QString callId) override {
    asked.append(QStringLiteral("delete:") + callId);
    co_return deleteAnswer;
  }
  QCoro::Task<AiCallResult> joinGroup(QString, QString roomId) override {
    asked.append(QStringLiteral("join:") + roomId);
    co_return AiCallResult::refused(QStringLiteral("no_credits"));
  }
  QCoro::Task<AiGroupRemoval> leaveGroup(QString roomId) override {
    asked.append(QStringLiteral("leave:") + roomId);
    co_return AiGroupRemoval();
  }
};

// Leaving out the blocked reason is not the same as passing an empty string, and the controller
// tests use both. The label is made from the id, so "a" gives "Callee a".
inline AiCall fakeCall(const QString& id, AiCallState state, std::optional<QString> blocked = std::nullopt) {
  AiCall call;
  call.id = id;
  call.calleeLabel = QStringLiteral("Callee ") + id;
  call.state = state;
  call.blockedReason = std::move(blocked);
  return call;
}
