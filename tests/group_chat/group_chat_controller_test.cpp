// The open group conversation against the fake backend and hub: opening and
// closing, the history merged with live messages, the hub's events, the
// composer's roads and failures, and the message actions with the server's
// refusals.

#include "group_chat/group_chat_world.h"

#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/chat_view_service.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/presentation/screens/group_chat_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {
// The hub events an open conversation listens to. The opening test expects one handler for each
// while the controller lives and none after it is destroyed.
const QStringList kSevenEvents{"GroupMessageReceived", "GroupMessageDeleted", "GroupUpdated", "GroupMemberAdded",
                               "GroupMemberRemoved",   "GroupTyping",         "GroupError"};
}

// Drives a real controller over the fake backend and hub. Whatever would need a window or a device
// goes through the ports, which write to the members below or answer from them. Tests put messages
// on the server, call open(), act, and then compare rows, composer text and snacks.
class GroupChatControllerTest : public GroupChatWorld {
protected:
  void open(const QString& groupId = "g/1") {
    // A second open() in the same test destroys the earlier controller here, before the new one is
    // started further down, so two started controllers never share the hub.
    chat = std::make_unique<GroupChatController>(groupOf(groupId));
    GroupChatController::Ports ports;
    ports.showMessage = [this](const QString& text) { snacks << text; };
    ports.copyToClipboard = [this](const QString& text) { clipboard = text; };
    // Answers with whatever the test put in `recorded`; left unset, it is a recording that
    // produced no file.
    ports.recordVideoNote = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(recorded); };
    ports.startGroupCall = [this](QStringList callees, QVariantMap info, bool video) -> QCoro::Task<std::optional<QString>> {
      calls.append({callees, info, video});
      co_return QStringLiteral("room-1");
    };
    // An empty infoAnswer stands for the info screen returning nothing, which the controller
    // treats differently from a returned group.
    ports.openInfo = [this](GroupChat) -> QCoro::Task<std::optional<GroupChat>> { co_return std::optional<GroupChat>(infoAnswer); };
    chat->setPorts(std::move(ports));
    chat->setContext(&context);
    // Waits for the whole opening, history included, so rows can be compared straight after
    // open().
    taskResult(chat->start(), Millis(10000));
  }
  QStringList rowIds() const {
    QStringList ids;
    for (const GroupMessage& m : chat->rows()) ids << m.id;
    return ids;
  }
  // Sends one hub event and returns once the controller has had it. This relies on the hub handing
  // events over in the order they were sent.
  void deliver(const char* event, const QJsonObject& payload) {
    const int before = deliveries;
    chatHub.sendEvent(event, QJsonArray{payload});
    // A marker event behind it: when it is in, the one before it is too.
    DMSSignalRService::instance().addGroupHandler("GroupCreated", &marker, [this](const QJsonObject&) { ++deliveries; });
    chatHub.sendEvent("GroupCreated", QJsonArray{QJsonObject{}});
    // The marker handler is added again on every call, so one marker event may count more than
    // once. Hence the test for more than before, not for exactly one more.
    ASSERT_TRUE(waitFor([&] { return deliveries > before; }));
  }
  // The id must belong to a row that is there; tests for removed rows compare rowIds() instead.
  GroupMessage row(const QString& id) const { return chat->rowById(id).value(); }

  struct Call {
    QStringList callees;
    QVariantMap info;
    bool video;
  };
  std::unique_ptr<GroupChatController> chat;
  QStringList snacks;
  QString clipboard;
  std::optional<QString> recorded;
  std::optional<GroupChat> infoAnswer;
  QList<Call> calls;
  // Never used as an object: its address identifies the owner of the marker handler.
  QObject marker;
  QWidget context;
  int deliveries = 0;
};

TEST_F(GroupChatControllerTest, OpeningMarksRegistersAndLoadsClosingLeavesTheHubUp) {
  // The badge is raised first so that opening has something to clear.
  GroupMentionBadges::instance().bump("g/1");
  // The last argument counts back in time, so 5 is older than 4. The fake server numbers messages
  // as they are stored: m1, then m2.
  storeMessage("g/1", "u2", "first", {}, 5);
  storeMessage("g/1", "u3", "second", {}, 4);
  open();
  DMSSignalRService& hub = DMSSignalRService::instance();
  // Exactly one: a second handler would process every event twice.
  for (const QString& event : kSevenEvents) EXPECT_EQ(hub.groupHandlerCount(event), 1) << event.toStdString();
  EXPECT_TRUE(ChatViewService::instance().isViewingThread("g/1"));
  EXPECT_EQ(GroupMentionBadges::instance().counts().value().value("g/1"), 0);
  // The slash in the group id "g/1" is deliberate. It must travel as %2F, or the path would gain a
  // segment.
  const auto history = backend.requestsTo("/GroupChat/g%2F1/messages");
  ASSERT_EQ(history.size(), 1);
  EXPECT_EQ(history[0].query.queryItemValue("take"), "50");
  EXPECT_EQ(rowIds(), (QStringList{"m1", "m2"}));  // oldest first
  EXPECT_FALSE(chat->isLoading());
  ASSERT_TRUE(waitFor([&] { return hub.connected(); }));

  // Destroying the controller is what closes the conversation. The hub is a singleton that
  // outlives it, so a handler left behind would call into a dead object. The connection itself
  // stays up for the rest of the app.
  chat.reset();
  for (const QString& event : kSevenEvents) EXPECT_EQ(hub.groupHandlerCount(event), 0) << event.toStdString();
  EXPECT_FALSE(ChatViewService::instance().isViewingThread("g/1"));
  EXPECT_TRUE(hub.connected());
}

TEST_F(GroupChatControllerTest, HistoryHeldBackMergesWithWhatTheHubDeliveredMeanwhile) {
  storeMessage("g/1", "u2", "old", {}, 10);  // m1
  storeMessage("g/1", "u2", "both", {}, 9);  // m2
  connectHub();
  // Built by hand instead of through open(), which would wait for the history and leave no time in
  // which the hub could get ahead of it.
  chat = std::make_unique<GroupChatController>(groupOf("g/1"));
  chat->setPorts({[this](const QString& t) { snacks << t; }, {}, {}, {}, {}});
  // The history goes out late: the fake clock holds it.
  backend.enqueue("GET", "/GroupChat/g%2F1/messages", [this] {
    QJsonArray out;
    // Newest first, as the loop runs from the end. The list is copied when the reply is queued, so
    // it holds m1 and m2 but not the live message.
    for (qsizetype i = messages["g/1"].size() - 1; i >= 0; --i) out.append(messages["g/1"][i]);
    return groupOk(QJsonObject{{"value", out}}).after(Millis(2000));
  }());
  Started<bool> started = startVoid(chat->start());
  // The request has to be out before the events are sent, otherwise they would not arrive during
  // the load.
  ASSERT_TRUE(waitFor([&] { return !backend.requestsTo("/GroupChat/g%2F1/messages").isEmpty(); }));
  deliver("GroupMessageReceived", messageJson("live", "u3", "arrived meanwhile", 1));
  // This is m2, which the history will bring as well, so it must end up as one row.
  deliver("GroupMessageReceived", messages["g/1"][1]);
  // Until the history is there, rows stand in the order they arrived, although m2 is older than
  // the live message.
  EXPECT_EQ(rowIds(), (QStringList{"live", "m2"}));
  clock.advance(Millis(2000));
  ASSERT_TRUE(waitFor([&] { return started.done(); }));
  // The merge sorts by time and drops the double: 10, 9 and 1 back in time give m1, m2, live.
  EXPECT_EQ(rowIds(), (QStringList{"m1", "m2", "live"}));
}

TEST_F(GroupChatControllerTest, HubEventsReplaceAppendDeleteAndIgnoreOtherGroups) {
  storeMessage("g/1", "u2", "hello", {}, 3);
  connectHub();
  open();
  QSignalSpy scrolls(chat.get(), &GroupChatController::scrollToBottomRequested);
  struct Case {
    const char* event;
    QJsonObject payload;
    QStringList ids;
    QString firstText;
    int scrolled;
  };
  QJsonObject edited = messages["g/1"][0];
  edited.insert("text", "hello again");
  // The cases run in order on one conversation, and each expects the rows the previous one left.
  // An edit keeps its id and is replaced in place without scrolling, while a new message is
  // appended and scrolls once. Other groups and empty ids change nothing.
  const Case cases[] = {
      {"GroupMessageReceived", edited, {"m1"}, "hello again", 0},
      {"GroupMessageReceived", messageJson("x1", "u3", "new", 0), {"m1", "x1"}, "hello again", 1},
      {"GroupMessageReceived", messageJson("x2", "u3", "elsewhere", 0, "other"), {"m1", "x1"}, "hello again", 0},
      {"GroupMessageReceived", messageJson("", "u3", "no id", 0), {"m1", "x1"}, "hello again", 0},
      {"GroupMessageDeleted", QJsonObject{{"groupId", "other"}, {"id", "x1"}}, {"m1", "x1"}, "hello again", 0},
      {"GroupMessageDeleted", QJsonObject{{"groupId", "g/1"}, {"id", "x1"}}, {"m1"}, "hello again", 0},
  };
  for (const Case& c : cases) {
    scrolls.clear();
    deliver(c.event, c.payload);
    EXPECT_EQ(rowIds(), c.ids) << c.event;
    EXPECT_EQ(chat->rows().first().text, c.firstText);
    EXPECT_EQ(scrolls.size(), c.scrolled) << c.event;
  }
  // A deleted message must leave the set of known ids as well as the rows.
  EXPECT_FALSE(chat->knownIds().contains("x1"));
  // Not a map at all: nothing.
  chatHub.sendEvent("GroupMessageReceived", QJsonArray{QJsonValue(7)});
  // An empty payload deletes nothing. The marker sent behind it also proves that the malformed
  // event before it has been handled.
  deliver("GroupMessageDeleted", QJsonObject{});
  EXPECT_EQ(rowIds(), QStringList{"m1"});
}

TEST_F(GroupChatControllerTest, RosterChangesBecomeOneLineEachAndOwnRemovalKeepsTheScreen) {
  connectHub();
  open();
  QSignalSpy closing(chat.get(), &GroupChatController::closeRequested);
  // Makes the payload of a roster event from a copy, so the fake server's own group keeps all its
  // members and the name "Trip".
  const auto roster = [this](QList<Member> members, const QString& name = "Trip") {
    Group g = groups.value("g/1");
    g.members = std::move(members);
    g.name = name;
    return groupJson(g);
  };
  const QList<Member> base = groups.value("g/1").members;
  QList<Member> withoutNoor = base;
  withoutNoor.removeLast();
  deliver("GroupUpdated", roster(withoutNoor));                                  // Noor left
  deliver("GroupMemberAdded", roster(base));                                     // came back
  deliver("GroupUpdated", roster(withoutNoor));                                  // left again: same id
  deliver("GroupUpdated", roster(withoutNoor, "   "));                           // blank name: no line
  deliver("GroupUpdated", roster(withoutNoor, "Lake trip"));                     // renamed
  deliver("GroupMemberRemoved", QJsonObject{{"groupId", "g/1"}, {"userId", "u2"}, {"by", "U2"}});  // by himself
  // The controller compares who was removed with who did it. Sam's "u2" and "U2" match regardless
  // of case and count as leaving; here the two differ, so it counts as a removal.
  deliver("GroupMemberRemoved", QJsonObject{{"groupId", "g/1"}, {"userId", "me"}, {"by", "u2"},
                                            {"at", "2026-01-01T10:00:00Z"}});
  QStringList lines;
  for (const GroupSystemEvent& e : chat->systemEvents()) lines << e.id + "=" + QString::number(int(e.kind));
  // A line's id is made of the kind of event, the group and the user or new name. Noor's second
  // departure therefore has the id of her first, and seven events give five lines. The numbers pin
  // the enum: 0 joined, 1 left, 2 removed, 3 renamed.
  EXPECT_EQ(lines, (QStringList{"sys-part-g/1-u3=1", "sys-join-g/1-u3=0", "sys-rename-g/1-Lake trip=3",
                                "sys-part-g/1-u2=1", "sys-part-g/1-me=2"}));
  // The event's own time is used when the payload carries one.
  EXPECT_EQ(chat->systemEvents().last().at, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
  EXPECT_EQ(chat->group().name, "Lake trip");
  EXPECT_EQ(chat->group().memberUserIds(), QStringList{});  // Noor, Sam and I are gone from the roster shown
  // Being removed oneself adds a line but neither asks the screen to close nor ends the live
  // state.
  EXPECT_EQ(closing.size(), 0);
  EXPECT_TRUE(chat->isLive());
}

TEST_F(GroupChatControllerTest, TypingLineEmptiesFiveToSixSecondsAfterTheLastSignal) {
  open();
  // Calls the handler directly, so no hub is needed and the fake clock alone decides when a name
  // expires.
  const auto typing = [this](QJsonObject p) {
    p.insert("groupId", "g/1");
    chat->onGroupTyping(p);
  };
  typing({{"userId", "u2"}, {"isTyping", true}});
  // The sender may be named by userId or from, and the flag by isTyping or typing; both spellings
  // count. One's own signal is left out of the line.
  typing({{"from", "u3"}, {"typing", true}});
  typing({{"userId", "me"}, {"isTyping", true}});
  chat->onGroupTyping(QJsonObject{{"userId", "u2"}, {"isTyping", true}});  // no group: ignored
  EXPECT_EQ(chat->typingNames(), (QStringList{"Sam", "Noor"}));
  EXPECT_EQ(chat->typingLine(), "Sam and Noor are typing…");
  typing({{"from", "u3"}, {"isTyping", "true"}});  // text is not the boolean: stopped
  EXPECT_EQ(chat->typingLine(), "Sam is typing…");
  clock.advance(Millis(4900));
  EXPECT_EQ(chat->typingNames(), QStringList{"Sam"});
  // Sam is still shown at 4.9 seconds and gone at 6.0, so the test leaves the exact moment of
  // expiry open between the two.
  clock.advance(Millis(1100));
  EXPECT_TRUE(chat->typingNames().isEmpty());
}

TEST_F(GroupChatControllerTest, AHubSendShowsItsRowOnItsWayUntilTheEchoAndErrorsTakeItBack) {
  connectHub();
  storeMessage("g/1", "u2", "question", {}, 2);
  open();
  using State = GroupChatController::SendState;
  EXPECT_EQ(chat->sendStateOf(row("m1")), State::none) << "someone else's message";

  // Held by the hub: the row is there at once, on its way, with its reply.
  chatHub.onInvoke("SendGroupMessage", HubAnswer::none());
  // The hub gives no answer by itself here, so the message stays in flight until the test
  // completes the invocation by id.
  chat->startReply(row("m1"));
  // The caret stands at the end of the nine typed characters. The spaces around the text are
  // trimmed before it is sent.
  chat->composerChanged("  hi all ", 9);
  const auto sending = startVoid(chat->send());
  ASSERT_TRUE(chatHub.waitForInvocations(1));
  const HubInvocation sent = hubCalls("SendGroupMessage").value(0);
  // The order of the arguments is the hub method's contract: group, text, id of the message
  // replied to.
  EXPECT_EQ(sent.arguments, (QJsonArray{"g/1", "hi all", "m1"}));
  ASSERT_EQ(chat->rows().size(), 2);
  const GroupMessage onItsWay = chat->rows().last();
  EXPECT_EQ(onItsWay.text, "hi all");
  EXPECT_EQ(onItsWay.from, "me");
  EXPECT_EQ(onItsWay.reply.value_or(GroupReply{}).id, "m1");
  EXPECT_EQ(chat->sendStateOf(onItsWay), State::sending);
  // The row does not have the server's id yet, so there is nothing a reaction could be attached
  // to.
  EXPECT_FALSE(GroupChatController::offersReactions(onItsWay));
  EXPECT_EQ(chat->composerText(), "");
  // The text is kept aside while no echo has come, because a later GroupError may have to put it
  // back in the composer.
  EXPECT_EQ(chat->lastHubText(), "hi all");

  // Taken by the server: sent; its echo then takes the row's place.
  chatHub.complete(sent.invocationId, HubAnswer::ok());
  ASSERT_TRUE(waitFor([&] { return sending.done(); }));
  EXPECT_EQ(chat->sendStateOf(chat->rows().last()), State::sent);
  const QJsonObject stored = storeMessage("g/1", "me", "hi all", "m1");
  deliver("GroupMessageReceived", stored);
  // The echo brings the server's id and takes over the temporary row. Without that match the
  // message would be shown twice.
  EXPECT_EQ(rowIds(), (QStringList{"m1", stored.value("id").toString()}));
  EXPECT_EQ(chat->sendStateOf(chat->rows().last()), State::sent);
  EXPECT_TRUE(chat->lastHubText().isEmpty());

  // "GroupError" without a group id is this screen's: the row goes, the text comes back.
  echo = false;
  chatHub.onInvoke("SendGroupMessage", HubAnswer::ok());
  chat->composerChanged("second", 6);
  taskResult(chat->send());
  // Two settled rows and the new one, which the hub has accepted but not echoed. That is the state
  // in which a GroupError can still take it back.
  ASSERT_EQ(chat->rows().size(), 3);
  deliver("GroupError", QJsonObject{{"error", "  "}});
  // A blank error text is replaced by the fixed sentence, so the user never gets an empty message.
  EXPECT_EQ(snacks.last(), "Message not sent.");
  EXPECT_EQ(chat->composerText(), "second");
  EXPECT_TRUE(chat->lastHubText().isEmpty());
  EXPECT_EQ(chat->rows().size(), 2);

  // An invocation error: caught, the row gone, the text back, the failure said.
  chatHub.onInvoke("SendGroupMessage", HubAnswer::fail("boom"));
  chat->composerChanged("again", 5);
  taskResult(chat->send());
  EXPECT_EQ(chat->composerText(), "again");
  // The hub's own wording, "boom", is not passed on to the user.
  EXPECT_EQ(snacks.last(), "Message not sent.");
  EXPECT_EQ(chat->rows().size(), 2);
  EXPECT_FALSE(chat->isSending());
}

TEST_F(GroupChatControllerTest, TextsTypedFasterThanTheRoundTripGoEachOnItsOwnInOrder) {
  connectHub();
  open();
  chatHub.onInvoke("SendGroupMessage", HubAnswer::none());
  const QStringList typed{"ok", "thanks", "no wait", "see you"};
  QList<Started<bool>> sends;
  for (const QString& text : typed) {
    chat->composerChanged(text, int(text.size()));
    // None of the sends is waited for: the hub holds the first, and the other three must queue
    // behind it in the controller.
    sends.append(startVoid(chat->send()));
    // Every Return takes what was typed, whatever is still on its way.
    EXPECT_EQ(chat->composerText(), "");
  }
  QStringList shown;
  for (const GroupMessage& m : chat->rows()) shown << m.text;
  // All four rows appear at once in typing order, although a single text has reached the hub so
  // far.
  EXPECT_EQ(shown, typed);
  EXPECT_EQ(chat->textsOnTheirWay(), 4);

  // One at a time, each the moment the one before it was answered; the
  // third is refused and comes back to the composer next to what is typed.
  QStringList went;
  for (int i = 0; i < typed.size(); ++i) {
    ASSERT_TRUE(chatHub.waitForInvocations(i + 1));
    // A short real wait gives a send that starts too early the time to show up, so the count after
    // it means something.
    QTest::qWait(20);
    ASSERT_EQ(hubCalls("SendGroupMessage").size(), i + 1) << "only one text in flight";
    const HubInvocation call = hubCalls("SendGroupMessage").value(i);
    went << call.arguments.at(1).toString();
    // Typed just before the refusal of "no wait", to see that the returning text does not
    // overwrite it.
    if (i == 2) chat->composerChanged("later", 5);
    chatHub.complete(call.invocationId, i == 2 ? HubAnswer::fail("busy") : HubAnswer::ok());
  }
  // The refused third text does not hold up the fourth.
  EXPECT_EQ(went, typed);
  ASSERT_TRUE(waitFor([&] { return chat->textsOnTheirWay() == 0; }));
  for (const Started<bool>& s : sends) EXPECT_TRUE(s.done());
  // The returned text goes in front of the newer one, with a line break between them.
  EXPECT_EQ(chat->composerText(), "no wait\nlater");
  EXPECT_EQ(snacks.value(snacks.size() - 1), "Message not sent.");

  // The echoes, in the server's order, take the places of the rows on their way.
  for (const QString& text : {QString("ok"), QString("thanks"), QString("see you")})
    deliver("GroupMessageReceived", storeMessage("g/1", "me", text));
  shown.clear();
  for (const GroupMessage& m : chat->rows()) {
    shown << m.text;
    // After its echo a row must no longer carry a temporary id, or it would still count as unsent.
    EXPECT_FALSE(chat->pendingIds().contains(m.id)) << m.text.toStdString();
  }
  EXPECT_EQ(shown, (QStringList{"ok", "thanks", "see you"}));
}

TEST_F(GroupChatControllerTest, RestSendCarriesTheReplyAndFailuresRefillTheComposer) {
  storeMessage("g/1", "u2", "question", {}, 2);
  // Without a connected hub the text goes out as a POST, and the answer to that request supplies
  // the final row.
  open();  // hub never connected
  chat->startReply(row("m1"));
  chat->composerChanged("answer", 6);
  taskResult(chat->send());
  const auto posted = backend.requestsTo("/GroupChat/g%2F1/messages");
  // The history was fetched from the same path, so the list also holds that GET; the last entry is
  // the send.
  ASSERT_EQ(posted.last().method, "POST");
  EXPECT_EQ(posted.last().json(), (QJsonObject{{"text", "answer"}, {"replyToMessageId", "m1"}}));
  EXPECT_EQ(rowIds(), (QStringList{"m1", "m2"}));
  EXPECT_FALSE(chat->replyTarget());

  EXPECT_EQ(chat->sendStateOf(chat->rows().last()), GroupChatController::SendState::sent);

  // Two kinds of failure: an error status, and a success whose body holds no message. Both must
  // bring the text back and leave no row, as there is no server id to show it under.
  for (const FakeReply& failure : {FakeReply::json(QJsonObject{{"success", false}}, 500), groupOk(QJsonObject{})}) {
    backend.enqueue("POST", "/GroupChat/g%2F1/messages", failure);
    chat->composerChanged("lost?", 5);
    taskResult(chat->send());
    EXPECT_EQ(chat->composerText(), "lost?");
    EXPECT_EQ(snacks.last(), "Message not sent.");
    EXPECT_EQ(rowIds().size(), 2);
  }
}

TEST_F(GroupChatControllerTest, MentionQueriesOfferMembersAndPickingCompletesTheName) {
  open();
  struct Case {
    QString text;
    int firstCount;  // suggestions
  };
  const Case cases[] = {
      {"@", 4},                              // everyone, Me, Sam, Noor
      {"hi @sa", 1},                         // Sam
      {"mail a@s", 0},                       // after a letter
      {"x_@s", 0},                           // after "_"
      {"9@s", 0},                            // after a digit
      {"é@s", 0},                            // after a letter above 127
      {"@\nS", 0},                           // a line break between
      {"@" + QString(25, 'a'), 0},           // too far back
      {"(@no", 1},                           // Noor
  };
  for (const Case& c : cases) {
    // The caret is put at the end, because the query is read backwards from the caret to the "@".
    chat->composerChanged(c.text, int(c.text.size()));
    EXPECT_EQ(chat->mentionSuggestions().size(), c.firstCount) << c.text.toStdString();
  }
  // Caret 6 is right behind "@sa", so the query is "sa" and the rest of the line plays no part.
  chat->composerChanged("hi @sa and more", 6);
  ASSERT_EQ(chat->mentionSuggestions().size(), 1);
  chat->pickMention(chat->mentionSuggestions().first());
  // The three characters "@sa" become "@Sam" and a space. The space already in the text stays,
  // which makes two, and the caret lands at 3 + 5 = 8.
  EXPECT_EQ(chat->composerText(), "hi @Sam  and more");
  EXPECT_EQ(chat->composerCaret(), 8);
  EXPECT_TRUE(chat->mentionSuggestions().isEmpty());
}

TEST_F(GroupChatControllerTest, EditsSendOnlyChangesAndARefusalPutsTheTextBack) {
  storeMessage("g/1", "me", "mine", {}, 2);
  storeMessage("g/1", "u2", "theirs", {}, 1);
  open();
  chat->startEdit(row("m1"));
  EXPECT_EQ(chat->composerText(), "mine");
  // Trimmed, this equals the stored text, so the edit ends without a request.
  chat->composerChanged(" mine ", 6);
  taskResult(chat->send());
  EXPECT_FALSE(chat->editTarget());
  EXPECT_TRUE(backend.requestsTo("/GroupChat/g%2F1/messages/m1").isEmpty());

  chat->startEdit(row("m1"));
  chat->composerChanged("mine, better", 12);
  taskResult(chat->send());
  EXPECT_EQ(row("m1").text, "mine, better");
  EXPECT_TRUE(row("m1").isEdited);

  // The server refuses (403 throws): the row is as it was, with the sentence.
  chat->startEdit(row("m2"));
  chat->composerChanged("not yours", 9);
  taskResult(chat->send());
  // The message belongs to Sam, so the fake server refuses. Neither the new text nor the edited
  // mark may remain on the row.
  EXPECT_EQ(row("m2").text, "theirs");
  EXPECT_FALSE(row("m2").isEdited);
  EXPECT_EQ(snacks.last(), "Editing group messages isn't available yet");
}

TEST_F(GroupChatControllerTest, VideoNoteUploadsThenPostsAndAFailedUploadLeavesNoRow) {
  open();
  const QString file = dir.filePath("note.mp4");
  {
    QFile f(file);
    // The inner block closes the file, which puts its bytes on disk before the upload reads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'v'));
  }
  recorded = file;
  backend.on("POST", "/GroupChat/g%2F1/attachment",
             groupOk(QJsonObject{{"url", backend.url("/files/note.mp4").toString()}}));
  taskResult(chat->recordAndSendVideoNote(), Millis(10000));
  const auto posts = backend.requestsTo("/GroupChat/g%2F1/messages");
  ASSERT_FALSE(posts.isEmpty()) << snacks.join("|").toStdString();
  const QJsonObject attachment = posts.last().json().value("attachment").toObject();
  EXPECT_EQ(attachment.value("type").toString(), "videoNote");
  // The path on this device is of use to the local row alone and must not be posted to the group.
  EXPECT_FALSE(attachment.contains("localPath"));
  // The temporary row shown during the upload has become the server's m1, not a second row beside
  // it.
  EXPECT_EQ(rowIds(), QStringList{"m1"});
  EXPECT_TRUE(chat->pendingIds().isEmpty());

  backend.on("POST", "/GroupChat/g%2F1/attachment", FakeReply::json(QJsonObject{{"message", "nope"}}, 500));
  taskResult(chat->recordAndSendVideoNote(), Millis(10000));
  // The upload fails before anything is posted, so the temporary row goes and the first note
  // stays. The busy flag has to be cleared on this road too.
  EXPECT_EQ(rowIds(), QStringList{"m1"});
  EXPECT_FALSE(chat->isVideoNoteBusy());
  ASSERT_FALSE(snacks.isEmpty());
  EXPECT_TRUE(snacks.last().startsWith("Could not send video note: ")) << snacks.last().toStdString();
}

TEST_F(GroupChatControllerTest, MenusFollowTheMessage) {
  open();
  GroupMessage ownAttachment;
  ownAttachment.id = "a1";
  ownAttachment.from = "me";
  ChatAttachment a;
  a.url = "https://x/y.png";
  ownAttachment.attachment = a;
  GroupMessage pendingNote = ownAttachment;
  // An id beginning with "pending-" marks a row the server does not know yet.
  pendingNote.id = "pending-1";
  GroupMessage deleted;
  deleted.id = "d1";
  deleted.text = "gone";
  deleted.isDeleted = true;
  GroupMessage othersText;
  othersText.id = "t1";
  othersText.from = "u2";
  othersText.text = "hi";
  using A = MessageMenuAction;
  // Copying needs text, so the attachment lacks it. Info is offered on one's own messages, pinning
  // once the message has a server id, and a deleted message offers nothing.
  const std::pair<GroupMessage, QList<A>> cases[] = {
      {ownAttachment, {A::reply, A::forward, A::star, A::pin, A::info, A::deleteMessage}},
      {pendingNote, {A::reply, A::forward, A::star, A::info, A::deleteMessage}},
      {deleted, {}},
      {othersText, {A::reply, A::forward, A::copy, A::copyMessage, A::star, A::pin, A::deleteMessage}},
  };
  for (const auto& [message, actions] : cases) EXPECT_EQ(chat->menuActionsFor(message), actions) << message.id.toStdString();
  EXPECT_FALSE(GroupChatController::offersReactions(pendingNote));
  EXPECT_TRUE(GroupChatController::offersReactions(othersText));
}

TEST_F(GroupChatControllerTest, RefusedReactionsAndPinsComeBackUnlessANewerChangeCame) {
  storeMessage("g/1", "u2", "react to me", {}, 1);
  open();
  const auto reactionRequests = [this] { return backend.requestsTo("/GroupChat/g%2F1/messages/m1/reactions").size(); };
  // The server can refuse with a forbidden status or with an answer that says false. Both must
  // undo the change already shown and give the same sentence.
  for (const FakeReply& refusal : {groupForbidden(), groupFalse()}) {
    backend.enqueue("POST", "/GroupChat/g%2F1/messages/m1/reactions", refusal);
    taskResult(chat->toggleReaction(row("m1"), "👍"));
    EXPECT_TRUE(row("m1").reactions.isEmpty());
    EXPECT_EQ(snacks.last(), "Reactions aren't available in groups yet");
    backend.enqueue("POST", "/GroupChat/g%2F1/messages/m1/pin", refusal);
    taskResult(chat->setPinned(row("m1"), true));
    EXPECT_FALSE(row("m1").isPinned);
    EXPECT_EQ(snacks.last(), "Pinning isn't available in groups yet");
  }
  // Two quick toggles; the first fails last: the second's state stays.
  snacks.clear();
  backend.enqueue("POST", "/GroupChat/g%2F1/messages/m1/reactions", groupForbidden().after(Millis(500)));
  Started<bool> first = startVoid(chat->toggleReaction(row("m1"), "👍"));
  // The third request: the two refused ones from the loop and this one, which stays open for 500
  // ms.
  ASSERT_TRUE(waitFor([&] { return reactionRequests() == 3; }));
  // The first toggle already shows its reaction, so toggling again takes it off.
  taskResult(chat->toggleReaction(row("m1"), "👍"));
  EXPECT_TRUE(row("m1").reactions.isEmpty());
  clock.advance(Millis(500));
  ASSERT_TRUE(waitFor([&] { return first.done(); }));
  EXPECT_TRUE(row("m1").reactions.isEmpty());
  // The late refusal belongs to a state that has been replaced. It may not touch the row, nor tell
  // the user about a change they have since undone.
  EXPECT_TRUE(snacks.isEmpty());

  // A 21st emoji is not taken and not sent.
  QVariantList twenty;
  // Twenty different strings, "A" to "T", stand in for the emoji; they must differ for the limit
  // to be reached.
  for (int i = 0; i < 20; ++i) twenty.append(QVariantMap{{"userId", "u2"}, {"emoji", QString(QChar(0x41 + i))}});
  GroupMessage full = row("m1");
  full.reactions = twenty;
  // A message with a known id replaces its row, which is how the twenty reactions get there
  // without twenty requests.
  chat->onGroupMessage(QJsonObject{{"id", "m1"}, {"groupId", "g/1"}, {"from", "u2"}, {"text", "react to me"},
                                   {"reactions", QJsonArray::fromVariantList(twenty)}});
  const auto before = reactionRequests();
  taskResult(chat->toggleReaction(row("m1"), "🎉"));
  EXPECT_EQ(reactionRequests(), before);
  EXPECT_EQ(row("m1").reactions.size(), 20);
}

TEST_F(GroupChatControllerTest, StarsAreStoredLocallyAndSent) {
  storeMessage("g/1", "u2", "keep this", {}, 1);
  open();
  taskResult(chat->toggleStar(row("m1")));
  EXPECT_TRUE(chat->starredIds().contains("m1"));
  const QVariantList stored = taskResult(ChatLocalDb::getStarredMessages("me"));
  ASSERT_EQ(stored.size(), 1);
  // The request to the server is waited for on its own, since the star can be stored locally
  // before it is sent.
  ASSERT_TRUE(backend.waitForRequest("/message/star"));
  EXPECT_EQ(backend.requestsTo("/message/star").last().json(), (QJsonObject{{"messageId", "m1"}}));
  // A fresh screen reads the star back.
  open();
  // The new controller starts with no stars of its own and may read them after its start has
  // finished, hence the wait.
  ASSERT_TRUE(waitFor([&] { return chat->starredIds().contains("m1"); }));
}

TEST_F(GroupChatControllerTest, ForwardingCountsOnlyTheTargetsThatWent) {
  addGroup("g2", "Other", "u2", {{"u2", "owner", "Sam"}, {"me", "member", "Me"}});
  addGroup("g3", "Third", "u2", {{"u2", "owner", "Sam"}, {"me", "member", "Me"}});
  storeMessage("g/1", "u2", "pass it on", {}, 1);
  open();
  // The answer is laid out beforehand: when the bottom sheet asks for targets, both groups are
  // picked, each id behind a "g:".
  presenter.answers.insert("HalvixBottomSheet", QStringList{"g:g2", "g:g3"});
  override = [](const RecordedRequest& r, const QStringList& parts) -> std::optional<FakeReply> {
    // Posts to g3 fail, and returning nothing leaves other requests to the normal fake server. One
    // target of two is then reached.
    if (r.method == "POST" && parts.value(1) == "g3") return FakeReply::json(QJsonObject{{"success", false}}, 500);
    return std::nullopt;
  };
  taskResult(chat->forward(row("m1")));
  ASSERT_FALSE(presenter.asked.isEmpty());
  // The forwarded body holds the text alone, with no reply id from the original conversation.
  EXPECT_EQ(backend.requestsTo("/GroupChat/g2/messages").last().json(), (QJsonObject{{"text", "pass it on"}}));
  EXPECT_EQ(snacks.last(), "Forwarded to 1");
}

TEST_F(GroupChatControllerTest, FailedDeletesPutTheRowBack) {
  storeMessage("g/1", "u2", "one", {}, 3);
  storeMessage("g/1", "u2", "two", {}, 2);
  open();
  // Each failure is queued for one request, so the delete further down gets the server's normal
  // answer.
  for (const FakeReply& failure : {FakeReply::json(QJsonObject{{"success", false}}, 500), groupFalse()}) {
    backend.enqueue("DELETE", "/GroupChat/g%2F1/messages/m1", failure);
    taskResult(chat->deleteMessage(row("m1"), true));
    // The row returns to its old place before m2 instead of being appended at the end.
    EXPECT_EQ(rowIds(), (QStringList{"m1", "m2"}));
    EXPECT_TRUE(chat->knownIds().contains("m1"));
    EXPECT_EQ(snacks.last(), "Couldn't delete.");
  }
  presenter.answers.insert("group-delete-dialog", QStringLiteral("me"));
  taskResult(chat->confirmDelete(row("m2")));
  EXPECT_EQ(rowIds(), QStringList{"m1"});
  // Choosing "me" in the dialog removes the row here but tells the server to keep the message for
  // the others.
  EXPECT_EQ(backend.requestsTo("/GroupChat/g%2F1/messages/m2").last().query.queryItemValue("deleteForEveryone"), "false");
}

TEST_F(GroupChatControllerTest, GroupCallsGoToTheCallStandInWithTheOtherMembers) {
  open();
  taskResult(chat->startGroupCall(true));
  ASSERT_EQ(calls.size(), 1);
  // The caller is left out of the list of people to ring.
  EXPECT_EQ(calls[0].callees, (QStringList{"u2", "u3"}));
  EXPECT_EQ(calls[0].info, (QVariantMap{{"roomName", "Trip"}}));
  EXPECT_TRUE(calls[0].video);
  // The call's tiles name the members as the group does, connections or not.
  EXPECT_EQ(CallerIdentityResolver::instance().resolveCached("u2").name, QString("Sam"));
  EXPECT_EQ(CallerIdentityResolver::instance().resolveCached("u3").name, QString("Noor"));

  addGroup("solo", "Solo", "me", {{"me", "owner", "Me"}});
  open("solo");
  calls.clear();
  taskResult(chat->startGroupCall(false));
  // With oneself as the one member nobody is left to ring, so the call port is not used at all.
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(snacks.last(), "No other members to call.");
}

TEST_F(GroupChatControllerTest, InfoReturningNothingReloadsAndClosesAGroupThatIsGone) {
  open();
  QSignalSpy closing(chat.get(), &GroupChatController::closeRequested);
  GroupChat renamed = chat->group();
  renamed.name = "Renamed";
  infoAnswer = renamed;
  taskResult(chat->openInfo());
  // A group returned by the info screen is taken over as it is, without asking the server.
  EXPECT_EQ(chat->group().name, "Renamed");
  infoAnswer.reset();
  taskResult(chat->openInfo());
  // The fake server was never told of the new name, so getting "Trip" again shows that the group
  // was fetched.
  EXPECT_EQ(chat->group().name, "Trip");  // reloaded
  EXPECT_EQ(closing.size(), 0);
  groups.remove("g/1");
  taskResult(chat->openInfo());
  // The reload finds no such group any more, and that is what asks the screen to close.
  EXPECT_EQ(closing.size(), 1);
}
