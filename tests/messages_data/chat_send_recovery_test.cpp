// Settling an AI chat turn whose hub connection closed in flight, against
// the room the fake backend serves at "/ChatRoom/".

#include "core/services/ai_chat/chat_send_recovery.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// Checks how a chat turn with an unknown outcome is settled by reading the room back and counting
// the user's matching turns. More matches than before the send mean it arrived; otherwise the text
// is sent again through the callback, whose calls the fixture counts. If the room can't be read,
// nothing is sent. Voice turns are compared by payload, and the wording of an error decides
// whether it was a dropped connection.
FakeReply room(const QJsonArray& messages) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"id", "r1"}, {"messages", messages}}}});
}

QJsonObject userTurn(const QString& text, const QString& voice = {}) {
  QJsonObject turn{{"role", "user"}, {"message", text}};
  if (!voice.isEmpty()) turn.insert("sendVoiceBase64", voice);
  return turn;
}

class ChatSendRecoveryTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  // Hands recover() the action it may run. Making the function sends nothing; the counter moves
  // only when the returned task runs.
  std::function<QCoro::Task<ChatSendResult>()> resend() {
    return [this]() -> QCoro::Task<ChatSendResult> {
      ++resends;
      ChatSendResult result;
      result.aiStatus = QStringLiteral("again");
      co_return result;
    };
  }
  int resends = 0;
};

}  // namespace

TEST_F(ChatSendRecoveryTest, ATurnTheServerHoldsIsNotSentAgain) {
  backend.on("GET", "/ChatRoom/r1", room({userTurn("hi"), userTurn(" hi ")}));
  struct Case {
    QString text;
    int before;
    ChatResendKind kind;
  };
  // The room holds "hi" twice, as surrounding spaces are ignored. With 1 before, 2 is more and the
  // turn arrived; with 2 before, nothing was added and it is sent again. An empty text matches no
  // turn.
  const Case cases[] = {{"hi", 1, ChatResendKind::alreadyDelivered},
                        {"hi", 2, ChatResendKind::resent},
                        {"", 0, ChatResendKind::resent}};
  for (const auto& c : cases) {
    const int sentBefore = resends;
    const ChatResendResult result = taskResult(ChatSendRecovery::recover("r1", c.text, c.before, resend()));
    EXPECT_EQ(result.kind, c.kind) << c.before;
    EXPECT_EQ(resends - sentBefore, c.kind == ChatResendKind::resent ? 1 : 0);
    EXPECT_EQ(bool(result.room), c.kind == ChatResendKind::alreadyDelivered);
  }
}

TEST_F(ChatSendRecoveryTest, AFailedReadBackResendsNothing) {
  backend.on("GET", "/ChatRoom/r1", FakeReply::raw(500));
  // A failed read is not proof of absence, and sending on it could post the turn twice.
  EXPECT_EQ(taskResult(ChatSendRecovery::recover("r1", "hi", 0, resend())).kind, ChatResendKind::unverifiable);
  EXPECT_EQ(resends, 0);
  EXPECT_EQ(taskResult(ChatSendRecovery::verifyVoiceDelivery("AAAA", "r1", 0)).verdict, VoiceSendVerdict::unreachable);
}

TEST_F(ChatSendRecoveryTest, VoiceTurnsCompareTheirPayload) {
  backend.on("GET", "/ChatRoom/r1", room({userTurn("", "AAAA")}));
  // The data URL header and the space after it are stripped before comparing, so this equals the
  // bare "AAAA" in the room.
  const auto verified = taskResult(ChatSendRecovery::verifyVoiceDelivery("data:audio/m4a;base64, AAAA", "r1", 0));
  EXPECT_EQ(verified.verdict, VoiceSendVerdict::delivered);
  // One such turn was there already and one is there now, so this send left no trace.
  EXPECT_EQ(taskResult(ChatSendRecovery::verifyVoiceDelivery("AAAA", "r1", 1)).verdict, VoiceSendVerdict::notRecorded);

  ChatMessage local;
  local.role = "user";
  local.voiceBase64 = "BBBB";
  // The payload matches, so the pending mark is what keeps this turn out of the count.
  local.isPending = true;
  EXPECT_EQ(ChatSendRecovery::countUserVoiceTurnsIn({local}, QString("BBBB")), 0) << "the device's own copy never counts";
  // Nothing is left once the header is stripped, and an empty payload must not match.
  EXPECT_EQ(ChatSendRecovery::countUserVoiceTurnsIn({local}, QString(" base64,")), 0);
}

TEST(ChatSendRecoveryTexts, DroppedConnections) {
  // Matching ignores case and accepts several wordings. A timeout or a refused login says nothing
  // about the connection, so neither counts as a drop.
  const std::pair<const char*, bool> cases[] = {
      {"Invocation canceled due to the underlying connection being closed.", true},
      {"the CONNECTION Was Closed by the server", true},
      {"Cannot send data if the connection is not in the 'Connected' State.", true},
      {"The operation timed out", false},
      {"401 Unauthorized", false},
  };
  for (const auto& [text, dropped] : cases) EXPECT_EQ(ChatSendRecovery::isConnectionDropped(QString(text)), dropped) << text;
}
