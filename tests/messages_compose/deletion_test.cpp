// Deleting from the open thread against the fake backend's REST route and
// hub: server rows with every answer, texts the server does not know yet
// (in the outbox, or handed to the hub before their echo), media still
// going out, and selection with its bulk actions.

#include "messages_compose/compose_world.h"

#include "features/messages/data/chat_outbox.h"
#include "features/messages/presentation/controller/dm_message_deletion.h"

#include <QUrlQuery>

namespace {

// Each test puts rows in the open thread, deletes them through one DmMessageDeletion and compares
// four traces: the REST calls, the hub calls, the rows left and the messages shown. A row the
// server knows goes to REST first and to the hub only when REST fails. A text still without a
// server id leaves the screen at once and is remembered; the echo that live passes on later brings
// the id to delete. The rows, hub log and clock come from the base world and are shared with the
// sending code, so openAll has to run before a delete.
class DeletionTest : public ComposeWorld {
protected:
  // The base world is set up first because live and backend, which are wired to the deletion here,
  // belong to it.
  void SetUp() override {
    ComposeWorld::SetUp();
    deletion = std::make_unique<DmMessageDeletion>("me");
    DmMessageDeletion::Ports ports;
    ports.showMessage = [this](const QString& text) { snacks << text; };
    ports.isStarred = [this](const QString& id) { return starred.contains(id); };
    ports.star = [this](QVariantMap row) -> QCoro::Task<> {
      starred << value(row, "id");
      co_return;
    };
    deletion->setPorts(std::move(ports));
    // This is the only road by which a remembered delete learns its server id: live hears the echo
    // and the deletion matches it by peer, body and time.
    live->setTextEchoListener([this](const QString& to, const QString& body, const QDateTime& at, const QString& id) {
      deletion->onTextEcho(to, body, at, id);
    });
    backend.on("DELETE", "/DirectMessage/message", [this](const RecordedRequest& r) {
      // A trailing "!" marks a delete for everyone, so "m3!" and "m3" are the same message with
      // different reach. hubDeletes uses the same notation, which lets both logs be compared with
      // short lists.
      restDeletes << r.query.queryItemValue("messageId") + (r.query.queryItemValue("deleteForEveryone") == "true" ? "!" : "");
      EXPECT_EQ(r.query.queryItemValue("userId"), "me");
      // restStatus is read when the request arrives, so a test can change the server's answer
      // between two deletes without registering the route again.
      return restStatus == 200 ? FakeReply::json(QJsonObject{{"success", true}})
                               : FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, restStatus);
    });
  }
  void TearDown() override {
    // The deletion goes before the base takes its world down, so it does not outlive what it was
    // wired to in SetUp.
    deletion.reset();
    ComposeWorld::TearDown();
  }
  // The deletion gets the same row list the tests look at; with another list a delete would leave
  // no trace in rows.
  void openAll(const QString& peer = "peer") {
    openPeer(peer);
    deletion->openConversation(peer, &rows);
  }
  static QVariantMap serverRow(const QString& id, const QString& from = "me") {
    return {{"id", id}, {"messageId", id}, {"from", from}, {"to", from == "me" ? "peer" : "me"}, {"body", "b " + id}};
  }
  // Rebuilt from the hub's whole log on each call, so it also returns the deletes of earlier cases
  // in the same test.
  QStringList hubDeletes() const {
    QStringList out;
    for (const auto& c : calls("DeleteMessage")) out << c.arguments[0].toString() + (c.arguments[1].toBool() ? "!" : "");
    return out;
  }

  std::unique_ptr<DmMessageDeletion> deletion;
  QStringList restDeletes;
  QSet<QString> starred;
  int restStatus = 200;
};

}  // namespace

TEST_F(DeletionTest, AServerRowGoesByRestWithTheHubBehindIt) {
  struct Case {
    const char* name;
    int status;
    bool hubUp;
    bool everyone;
    bool gone;
    QStringList hub;
    QStringList snacks;
  };
  // The hub log and snacks are not cleared between cases, so both columns are running totals. The
  // "m3!" in the fourth case is the third case's call: with the hub gone, m4 never reaches it and
  // the user gets a message instead. A 404 counts as deleted, so m2 goes without any hub call.
  const Case cases[] = {
      {"the server deletes it", 200, true, true, true, {}, {}},
      {"the server no longer has it", 404, true, false, true, {}, {}},
      {"the server fails, the hub deletes it", 500, true, true, true, {"m3!"}, {}},
      {"the server fails and the hub is gone", 500, false, false, false, {"m3!"},
       {"Unable to delete message - reconnecting to server"}},
  };
  openAll();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = "m" + QString::number(++n);
    rows.add(serverRow(id));
    restStatus = c.status;
    // The handshake is made to fail before the connections are dropped; the other way round the
    // client could reconnect in between. The wait is needed because the client notices the drop
    // only later.
    if (!c.hubUp) {
      chatHub.setHandshakeError("down");
      chatHub.dropAll();
      ASSERT_TRUE(waitFor([] { return !DMSSignalRService::instance().connected(); }));
    }
    ASSERT_TRUE(runTask(deletion->deleteMessage(rows.find(id).value(), c.everyone), Millis(15000)));
    EXPECT_EQ(restDeletes.last(), id + (c.everyone ? "!" : ""));
    EXPECT_EQ(!rows.find(id), c.gone);
    EXPECT_EQ(hubDeletes(), c.hub);
    EXPECT_EQ(snacks, c.snacks);
  }
}

TEST_F(DeletionTest, ATextDeletedBeforeItsEchoIsDeletedOnTheServerWhenTheEchoComesWithinTenSeconds) {
  struct Case {
    const char* name;
    Millis echoLate;
    QStringList restDeletes;
  };
  // The limit itself still counts: an echo exactly 10000 ms after the delete is matched, one at
  // 11000 ms is not.
  const Case cases[] = {
      {"echo within ten seconds", Millis(10000), {"m1!"}},
      {"echo after eleven seconds", Millis(11000), {}},
  };
  // With no echo of its own and no answer from the fake hub, a sent text stays handed over but
  // unconfirmed until the test supplies both by hand.
  echoFirst = false;
  sendAnswer = HubAnswer::none();
  openAll();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restDeletes.clear();
    sendText("oops");
    ASSERT_TRUE(waitFor([&] { return calls("SendMessage").size() == int(pending.size()); }));
    // A copy, because its localId is looked up again after the delete has taken the row out of the
    // thread.
    const QVariantMap row = rows.at(0);
    ASSERT_EQ(value(row, "sendStatus"), "queued");
    ASSERT_TRUE(runTask(deletion->deleteMessage(row, true)));
    EXPECT_FALSE(rows.find(value(row, "localId"))) << "it leaves at once";
    EXPECT_TRUE(restDeletes.isEmpty()) << "the server does not know it yet";
    clock.advance(c.echoLate);
    const auto call = calls("SendMessage").last();
    // The echo is built from the arguments of the real call, so its peer and body match the
    // deleted text; "m1" is the first server id anyone hears for it. Echo and answer are both
    // delivered because either could put the row back.
    chatHub.sendEvent("DirectMessageSent", QJsonArray{echoOf(call.arguments, "m1")});
    chatHub.complete(call.invocationId, HubAnswer::ok());
    ASSERT_TRUE(sendsDone());
    // What is checked next includes things that must not happen, and those have no event to wait
    // for, hence a short real pause.
    QTest::qWait(150);
    EXPECT_EQ(restDeletes, c.restDeletes);
    EXPECT_TRUE(rows.list.isEmpty()) << "neither the echo nor the answer brings it back";
    // Whatever happened, nothing is left to match a later echo twice.
    deletion->onTextEcho("peer", "oops", clock.nowUtc(), "m9");
    QTest::qWait(50);
    EXPECT_EQ(restDeletes, c.restDeletes);
  }
  // The first case's entry was used up by its echo and the second's was too old to match, which
  // leaves 0 + 1 = 1.
  EXPECT_EQ(deletion->pendingDeleteCount(), 1) << "the late one is kept until the screen closes";
}

TEST_F(DeletionTest, ADeletedTextIsNeverSentWhetherQueuedOrRefusedByTheHub) {
  // Handed to a hub that refuses it after the delete: not queued either.
  echoFirst = false;
  sendAnswer = HubAnswer::none();
  openAll();
  sendText("refused later");
  ASSERT_TRUE(waitFor([&] { return calls("SendMessage").size() == 1; }));
  ASSERT_TRUE(runTask(deletion->deleteMessage(rows.at(0), false)));
  // The refusal arrives after the delete. For a text still in the thread it would lead to the
  // outbox, so this checks that the delete is remembered beyond the row.
  chatHub.complete(calls("SendMessage").first().invocationId, HubAnswer::fail("boom"));
  ASSERT_TRUE(sendsDone());
  EXPECT_TRUE(rows.list.isEmpty());
  EXPECT_TRUE(snacks.isEmpty()) << "no \"queued\" for a deleted text";

  // Queued while the hub was down, deleted, and the hub comes back.
  chatHub.setHandshakeError("down");
  chatHub.dropAll();
  ASSERT_TRUE(waitFor([] { return !DMSSignalRService::instance().connected(); }));
  // The hub would now accept a text, so if the deleted one did go out after the reconnect, it
  // would show in the log.
  sendAnswer = HubAnswer::ok();
  sendText("never");
  ASSERT_TRUE(sendsDone());
  // The "obx-" prefix proves that the row came from the outbox, which is the situation this half
  // of the test needs.
  ASSERT_TRUE(value(rows.at(0), "localId").startsWith("obx-"));
  ASSERT_TRUE(runTask(deletion->deleteMessage(rows.at(0), true)));
  EXPECT_TRUE(rows.list.isEmpty());
  EXPECT_EQ(deletion->pendingDeleteCount(), 1) << "only the text the hub had is waited for";
  chatHub.setHandshakeError({});
  taskResult(DMSSignalRService::instance().connect(), Millis(10000));
  // The flush gives the outbox an explicit chance to send; without it a count of one could just
  // mean that nobody had tried.
  taskResult(ChatOutbox::instance().flush("me"));
  QTest::qWait(200);
  EXPECT_EQ(calls("SendMessage").size(), 1) << "the hub's log holds only the first, refused text";
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(DeletionTest, MediaStillGoingOutIsRefusedAndAFailedOneSimplyGoes) {
  openAll();
  // Neither row has a server id, so sendStatus decides: "sending" is refused for both kinds of
  // delete, while "failed" is removed locally with no request and no echo to wait for.
  rows.add({{"localId", "voice-1-0"}, {"from", "me"}, {"to", "peer"}, {"type", "voice"}, {"sendStatus", "sending"}});
  rows.add({{"localId", "attach-2"}, {"from", "me"}, {"to", "peer"}, {"type", "attachment"}, {"sendStatus", "failed"}});
  for (const bool everyone : {true, false}) {
    ASSERT_TRUE(runTask(deletion->deleteMessage(rows.find("voice-1-0").value(), everyone)));
    EXPECT_TRUE(rows.find("voice-1-0"));
  }
  EXPECT_EQ(snacks, (QStringList(2, "Message is still sending — try again in a moment")));
  ASSERT_TRUE(runTask(deletion->deleteMessage(rows.find("attach-2").value(), true)));
  EXPECT_FALSE(rows.find("attach-2"));
  EXPECT_TRUE(restDeletes.isEmpty());
  EXPECT_EQ(deletion->pendingDeleteCount(), 0);
}

TEST_F(DeletionTest, SelectionEndsWithItsLastRowAndBulkActionsEndIt) {
  openAll();
  for (const char* id : {"m1", "m2", "m3"}) rows.add(serverRow(id));
  rows.add(serverRow("p1", "peer"));
  const auto row = [&](const char* id) { return rows.find(id).value(); };

  deletion->toggleSelection(row("m1"));
  EXPECT_FALSE(deletion->selectionMode()) << "a toggle never turns selection on";
  EXPECT_EQ(deletion->selectedKeys().size(), 1);
  // Unticks m1 again so that the selection is empty when enterSelection starts it properly with
  // m2.
  deletion->toggleSelection(row("m1"));
  deletion->enterSelection(row("m2"));
  deletion->toggleSelection(row("m3"));
  EXPECT_TRUE(deletion->selectionMode());
  deletion->toggleSelection(row("m2"));
  deletion->toggleSelection(row("m3"));
  EXPECT_FALSE(deletion->selectionMode()) << "unticking the last row ends selection";

  // Starring: the starred one stays as it is, the count is the selection's.
  starred = {"m1"};
  deletion->enterSelection(row("m1"));
  deletion->toggleSelection(row("m2"));
  taskResult(deletion->starSelected());
  EXPECT_EQ(starred, (QSet<QString>{"m1", "m2"}));
  EXPECT_EQ(snacks.last(), "Starred 2 messages");
  EXPECT_FALSE(deletion->selectionMode());

  // With a peer's row among them, only this user's copies go.
  deletion->enterSelection(row("m3"));
  deletion->toggleSelection(row("p1"));
  EXPECT_FALSE(deletion->selectionAllMine());
  taskResult(deletion->deleteSelected(true));
  // The call asked for everyone, yet neither entry carries "!": one peer's row turns the whole
  // batch into deletes for this user only. The order matters to this check too: p1 goes first
  // although m3 was selected first.
  EXPECT_EQ(restDeletes, (QStringList{"p1", "m3"}));
  EXPECT_FALSE(deletion->selectionMode());
  EXPECT_EQ(rows.list.size(), 2);
}
