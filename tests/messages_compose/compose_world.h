/*
 * Builds the fixture in which texts go out through the send controller to a fake hub, and the
 * hub's events come back into the same row list. SetUp signs in before it registers the hub's
 * answers and makes the two controllers. A test then calls openPeer, or just open when it needs no
 * connection, before it sends anything. The outcome can be read from the rows, the stored
 * messages, the snacks or the texts the hub took.
 */
#pragma once

// A signed-in user ("me") writing to "peer": the direct-message hub on the
// fake backend, a real chat database, the composer's controller and the
// hub's live events working on one open thread.

#include "messages_compose/thread_row_list.h"
#include "support/fake_hub.h"
#include "support/test_world.h"

#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/presentation/controller/dm_live_events.h"
#include "features/messages/presentation/controller/dm_send_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <memory>

inline QString value(const QVariantMap& row, const char* key) { return ThreadRowList::value(row, key); }

class ComposeWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
    chatHub.onInvoke("SendMessage", [this](const QJsonArray& args) { return answerSend(args); });
    for (const char* quiet : {"Typing", "MarkRead", "AcknowledgeReceived", "EditMessage", "DeleteMessage"})
      chatHub.onInvoke(quiet, HubAnswer::ok());
    makeControllers();
  }
  void TearDown() override {
    // Both controllers were given a pointer to rows, so they go first, while the rows and the base
    // world still stand.
    live.reset();
    sender.reset();
    TestWorld::TearDown();
  }

  void makeControllers() {
    sender = std::make_unique<DmSendController>("me");
    live = std::make_unique<DmLiveEvents>("me");
    DmSendController::Ports ports;
    ports.showMessage = [this](const QString& text) { snacks << text; };
    ports.localOnly = [this] { return localOnly; };
    sender->setPorts(std::move(ports));
  }

  // The hub up with the live listeners, "peer" open.
  void openPeer(const QString& peer = "peer") {
    taskResult(live->start(), Millis(10000));
    // A failed assertion returns from this helper only: the conversation stays unopened, but the
    // calling test runs on.
    ASSERT_TRUE(DMSSignalRService::instance().connected());
    open(peer);
  }
  void open(const QString& peer) {
    sender->openConversation(peer, &rows);
    live->openConversation(peer, &rows);
  }

  // The hub's echo of a text, as the server sends it to the sender.
  QJsonObject echoOf(const QJsonArray& args, const QString& id) const {
    return QJsonObject{{"id", id}, {"from", "me"}, {"to", args[0].toString()}, {"body", args[1].toString()},
                       {"timestamp", clock.nowUtc().toString(Qt::ISODateWithMs)}, {"isDelivered", false}};
  }
  HubAnswer answerSend(const QJsonArray& args) {
    sent << args[1].toString();
    // The echo leaves before the answer to the call is returned. Its id counts the texts taken so
    // far, this one included: the first is m1, the second m2.
    if (echoFirst) chatHub.sendEvent("DirectMessageSent", QJsonArray{echoOf(args, "m" + QString::number(sent.size()))});
    return sendAnswer;
  }

  QList<HubInvocation> calls(const QString& target) const {
    QList<HubInvocation> out;
    for (const auto& i : chatHub.invocations())
      if (i.target == target) out << i;
    return out;
  }
  bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  void sendText(const QString& text) {
    sender->setText(text);
    pending.push_back(startVoid(sender->send()));
  }
  bool sendsDone() {
    // Goes through the sends started by sendText since the test began and asks only whether they
    // ended, so a send that came back false counts too.
    return waitFor([this] {
      for (const auto& p : pending)
        if (!p.done()) return false;
      return true;
    });
  }
  QVariantList stored(const QString& peer = "peer") { return taskResult(ChatLocalDb::getMessages("me", peer)); }

  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  ThreadRowList rows;
  std::unique_ptr<DmSendController> sender;
  std::unique_ptr<DmLiveEvents> live;
  std::vector<Started<bool>> pending;
  QStringList snacks;
  QStringList sent;
  bool localOnly = false;
  bool echoFirst = true;
  HubAnswer sendAnswer = HubAnswer::ok();
};
