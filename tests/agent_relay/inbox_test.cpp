// The relay inbox on the real direct-message hub: both events, odd
// arguments, the newest copy in front, the bound of 200, the snack bar,
// and nothing left over for the next account.

#include "relay_world.h"

#include "support/recording_presenter.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

#include <QPushButton>

namespace {

// Feeds the AgentRelayInbox singleton through the fake direct-message hub or straight through
// insert(), and checks its list, its notices and its reset when the account changes. listen() has
// to come before any hub event, since it registers the handlers and waits for the connection;
// send() then pushes an event and waits for the list to reach a given size. Notices without an
// action land in the recording presenter and those with one in the window's messenger, so both are
// watched.
class RelayInboxTest : public RelayWorld {
protected:
  void SetUp() override {
    RelayWorld::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(600, 400);
    messenger = new InWindowMessenger(window.get());
    MessageService::setMessenger(messenger);
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  // MessageService and HalvixOverlayPresenter were given raw pointers to objects of this fixture.
  // They are cleared before the window goes, so that nothing reaches a destroyed object in between
  // or in the next test.
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    window.reset();
  }
  AgentRelayInbox& inbox() { return AgentRelayInbox::instance(); }
  // Waits for the hub's side first and the client's side second; an event sent before both are
  // ready could be lost. As a helper with ASSERTs it needs ASSERT_NO_FATAL_FAILURE around its
  // calls.
  void listen() {
    inbox().ensureListening();
    ASSERT_TRUE(chatHub.waitForHandshakes(1));
    ASSERT_TRUE(driveUntil(clock, [] { return DMSSignalRService::instance().connected(); }, 5000, Millis(20)));
  }
  // expected is the size of the whole list afterwards, not the number of new messages. An event
  // that leaves the size as it was would end the wait at once, so such events are sent directly
  // instead.
  void send(const char* event, const QJsonArray& args, int expected) {
    chatHub.sendEvent(event, args);
    EXPECT_TRUE(driveUntil(clock, [&] { return inbox().messages().size() == expected; }, 3000, Millis(10)));
  }
  std::unique_ptr<QWidget> window;
  InWindowMessenger* messenger = nullptr;
  RecordingPresenter snacks;
};

TEST_F(RelayInboxTest, BothEventsReachTheInboxWhateverTheArgument) {
  ASSERT_NO_FATAL_FAILURE(listen());
  inbox().ensureListening();
  EXPECT_EQ(DMSSignalRService::instance().groupHandlerCount("AgentRelayReceived"), 1) << "listening twice registers once";
  const QJsonObject sam = relayed("m1", "t1", "u-sam", "Dinner?");
  send("AgentRelayReceived", QJsonArray{sam}, 1);
  // The same kind of message, but as one JSON text instead of an object; the inbox has to parse it
  // first.
  const QString asText = QString::fromUtf8(QJsonDocument(relayed("m2", "t1", "me", "Yes")).toJson(QJsonDocument::Compact));
  send("AgentRelaySent", QJsonArray{asText}, 2);
  // A number has no fields to read, yet it still becomes a message, made of defaults alone.
  send("AgentRelayReceived", QJsonArray{42}, 3);
  chatHub.sendEvent("AgentRelayReceived", QJsonArray{});
  // Nothing is expected to happen, so there is no condition to wait for. The short wait runs the
  // event loop and gives a wrong message the chance to show up.
  QTest::qWait(50);
  EXPECT_EQ(inbox().messages().size(), 3) << "an event without arguments reaches no handler";

  // Newest first: index 0 is the message from 42, index 1 is m2 and index 2 is m1.
  const QList<RelayInboxMessage>& list = inbox().messages();
  EXPECT_TRUE(list[0].messageId.isEmpty());
  EXPECT_EQ(list[0].type, RelayMessageType::relayText);
  EXPECT_TRUE(list[0].viaAgent);
  EXPECT_EQ(list[1].direction, RelayInboxDirection::sent);
  EXPECT_EQ(list[1].text, "Yes");
  EXPECT_EQ(list[2].direction, RelayInboxDirection::received);
  EXPECT_EQ(list[2].withUserId, "u-sam");
}

TEST_F(RelayInboxTest, TheNewestCopyLeadsAndTwoHundredAreKept) {
  QList<int> sizes;
  QObject::connect(&inbox(), &AgentRelayInbox::messagesChanged, &inbox(), [&] { sizes.append(inbox().messages().size()); });
  RelayInboxMessage first;
  first.messageId = "m1";
  first.text = QStringLiteral("old");
  inbox().insert(first);
  RelayInboxMessage other;
  other.messageId = "m2";
  inbox().insert(other);
  RelayInboxMessage newer = first;
  newer.text = QStringLiteral("new");
  // Carries the id m1 again. The old entry is removed and the new one put in front, so the list
  // stays at two, m1 before m2.
  inbox().insert(newer);
  ASSERT_EQ(inbox().messages().size(), 2);
  EXPECT_EQ(inbox().messages()[0].text, "new");
  RelayInboxMessage noId;
  inbox().insert(noId);
  inbox().insert(noId);
  EXPECT_EQ(inbox().messages().size(), 4) << "messages without id never replace each other";

  for (int i = 0; i < AgentRelayInbox::capacity; ++i) {
    RelayInboxMessage m;
    m.messageId = QStringLiteral("n%1").arg(i);
    inbox().insert(m);
  }
  // Four messages were there and 200 are added. The bound cuts those 204 back to the newest 200,
  // which are exactly n0 to n199.
  EXPECT_EQ(inbox().messages().size(), AgentRelayInbox::capacity);
  EXPECT_EQ(inbox().messages().front().messageId, "n199");
  EXPECT_EQ(inbox().messages().back().messageId, "n0") << "the oldest insertions fell off";
  // Five inserts came before the loop: m1, m2, m1 again and two without id. The replacing one
  // signals once too, not once for removing and once for adding, which makes 205.
  EXPECT_EQ(sizes.size(), 5 + AgentRelayInbox::capacity) << "every insert is one whole new list";
}

TEST_F(RelayInboxTest, AReceivedRelayIsAnnouncedAndOpensItsThread) {
  ASSERT_NO_FATAL_FAILURE(listen());
  QHash<QString, QString> names{{"u-sam", "Sam Example"}};
  inbox().setNames(names);
  send("AgentRelayReceived", QJsonArray{relayed("m1", "t1", "u-sam", "Dinner?")}, 1);
  EXPECT_EQ(snacks.lastText(), "Relayed message from Sam Example (via agent)");
  EXPECT_FALSE(messenger->isShowing()) << "without onOpen the bar has no action";

  QList<RelayInboxMessage> opened;
  // onOpen is looked at when a relay arrives, so setting it now changes the next notice but not
  // the one already shown.
  inbox().onOpen = [&](const RelayInboxMessage& m) { opened.append(m); };
  send("AgentRelaySent", QJsonArray{relayed("m2", "t1", "me", "Yes")}, 2);
  EXPECT_EQ(snacks.texts().size(), 1) << "a sent relay is not announced";
  EXPECT_FALSE(messenger->isShowing());
  send("AgentRelayReceived", QJsonArray{relayed("m3", "t1", "u-sam", "Great")}, 3);
  // A child widget counts as visible only once its window is shown, so the check of the button
  // below needs this.
  window->show();
  EXPECT_EQ(messenger->text(), "Relayed message from Sam Example (via agent)");
  auto* action = window->findChild<QPushButton*>("snack-bar-action");
  ASSERT_TRUE(action && action->isVisible());
  action->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].threadId, "t1");

  // Left alone, the notice goes after the usual four seconds, its "Open" with it.
  send("AgentRelayReceived", QJsonArray{relayed("m4", "t1", "u-sam", "See you")}, 4);
  ASSERT_TRUE(messenger->isShowing());
  // Moving the clock in two halves shows the bar still there midway and gone exactly at the end of
  // its duration.
  clock.advance(MessageService::defaultDuration / 2);
  EXPECT_TRUE(messenger->isShowing()) << "long enough to read";
  clock.advance(MessageService::defaultDuration / 2);
  EXPECT_FALSE(messenger->isShowing()) << "a relay notice never stays over the page";
}

TEST_F(RelayInboxTest, ARelayIsNamedBeforeTheRelayPageEverOpened) {
  // Listening reads the connections itself: the first relay after sign-in
  // names Sam, not his id.
  ASSERT_NO_FATAL_FAILURE(listen());
  // The names arrive some time after the connection. Until then nameOf gives the id back, so any
  // other answer means they are in. The relay must wait for this, because its notice is worded on
  // arrival.
  ASSERT_TRUE(driveUntil(clock, [&] { return inbox().nameOf("u-sam") != "u-sam"; }, 3000, Millis(10)));
  send("AgentRelayReceived", QJsonArray{relayed("m1", "t1", "u-sam", "Dinner?")}, 1);
  EXPECT_EQ(snacks.lastText(), "Relayed message from Sam Example (via agent)");
  EXPECT_EQ(inbox().nameOf("u-stranger"), "u-stranger") << "someone unknown keeps the id";
}

TEST_F(RelayInboxTest, TheNextAccountStartsEmptyWithoutHandlersOrNames) {
  ASSERT_NO_FATAL_FAILURE(listen());
  inbox().setNames({{"u-sam", "Sam Example"}});
  inbox().onOpen = [](const RelayInboxMessage&) {};
  // Message, name, handler and onOpen are all in place first, so that finding them gone below
  // means something.
  send("AgentRelayReceived", QJsonArray{relayed("m1", "t1", "u-sam", "Dinner?")}, 1);

  // The first round switches straight to another account, the second signs out. Both ways of
  // leaving an account have to clear the inbox.
  for (const char* next : {"other", ""}) {
    if (*next) signIn(next); else ASSERT_TRUE(runTask(AuthStorage::clear()).has_value());
    auto& fresh = AgentRelayInbox::instance();
    EXPECT_TRUE(fresh.messages().isEmpty()) << next;
    EXPECT_FALSE(fresh.isListening());
    EXPECT_FALSE(bool(fresh.onOpen));
    EXPECT_EQ(fresh.nameOf("u-sam"), "u-sam");
    EXPECT_EQ(DMSSignalRService::instance().groupHandlerCount("AgentRelayReceived"), 0);
  }
  // An event for the old connection reaches nobody.
  chatHub.sendEvent("AgentRelayReceived", QJsonArray{relayed("m9", "t9", "u-sam", "Still there?")});
  QTest::qWait(50);
  EXPECT_TRUE(AgentRelayInbox::instance().messages().isEmpty());

  // stop() without listening still empties the list.
  RelayInboxMessage m;
  AgentRelayInbox::instance().insert(m);
  AgentRelayInbox::instance().stop();
  EXPECT_TRUE(AgentRelayInbox::instance().messages().isEmpty());
}

}  // namespace
