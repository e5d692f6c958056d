// AI Studio's typed turns and the hub's replies: the order a turn is offered
// in (this computer, the hub, REST), error rows, the room a room-less turn
// adopts, events for other rooms left alone, the 800 ms refresh, the texts
// of spoken replies, and times shown (and cached) in local time.

#include "ai_studio_world.h"

#include "core/services/chat_db/chat_local_db.h"
#include "features/ai_studio/data/cached_chat_room.h"
#include "features/ai_studio/presentation/controller/ai_chat_rooms_controller.h"
#include "l10n/keys/msg.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Fixture for the typed-turn tests. AiStudioWorld supplies the fake backend, hub, tool loop and
// clock; a test scripts their answers, calls open() and send(), then reads the transcript, the
// request logs and the local database.
class AiStudioTurnsTest : public AiStudioWorld {
protected:
  // Reads the rooms stored for user u1, the id the tests store rooms under. A read that yields no
  // value counts as an empty list, so callers can check size and contents directly.
  QVariantList cachedRooms() { return runTask(ChatLocalDb::getChatRooms(QStringLiteral("u1"))).value_or(QVariantList()); }
};

// Walks one text down the three roads by switching off the one before: a local reply ends the turn
// at the tool loop, std::nullopt passes it on to the hub, and a hub that is down passes it on to
// REST.
TEST_F(AiStudioTurnsTest, ATypedTurnIsOfferedToThisComputerThenTheHubThenRest) {
  // Registered for all three cases, not just the last, so a turn that strayed to REST would be
  // answered and then caught by the request count.
  backend.on("POST", "/ChatRoom/sendMessage",
             ok(QJsonObject{{"chatRoom", roomJson("r-rest", QJsonArray{turnJson("user", "Lamp?"),
                                                                      turnJson("assistant", "The lamp is on.")})}}));
  struct Case {
    const char* label;
    // std::nullopt means the tool loop has no answer and the turn moves on.
    std::optional<QString> local;
    bool hubUp;
    const char* road;  // "local", "hub" or "rest"
    const char* last;
  };
  // The REST case has to stay last: it writes r-rest to the local database, nothing in the loop
  // clears that, and the other two cases expect no cached room.
  const Case cases[] = {
      {"this computer answers", QStringLiteral("From your computer."), true, "local", "From your computer."},
      {"the hub, also without a room", std::nullopt, true, "hub", "Lamp?"},
      {"REST while the hub is down", std::nullopt, false, "rest", "The lamp is on."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    loop.replies = {c.local};
    hub.invocations();
    backend.clearLog();
    // The backend log is emptied for each case, but hub calls are counted as a difference from
    // this number, because earlier cases may have left calls behind.
    const int hubSendsBefore = hubCalls("SendMessage").size();
    open(c.hubUp);
    send(QStringLiteral("  Lamp?  "));
    EXPECT_EQ(loop.asked.last(), "Lamp?") << "the tool loop is asked first, with the trimmed text";
    EXPECT_EQ(lastText(), QString::fromLatin1(c.last));
    const QString road = QString::fromLatin1(c.road);
    EXPECT_EQ(hubCalls("SendMessage").size() - hubSendsBefore, road == "hub" ? 1 : 0);
    EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").size(), road == "rest" ? 1 : 0);
    // The local and REST roads bring their answer with them, so the turn is over. The hub only
    // accepts the message; no ReceiveMessage is sent here, so the turn stays open and the last row
    // is still the user's own "Lamp?".
    EXPECT_EQ(studio->isBusy(), road == "hub") << "a hub turn waits for the reply event";
    if (road == "hub") {
      const QJsonObject sent = hubCalls("SendMessage").last().arguments.at(0).toObject();
      EXPECT_EQ(sent.value("message").toString(), "Lamp?");
      EXPECT_EQ(sent.value("chatRoomId").toString(), "") << "no room yet";
    }
    if (road == "rest") {
      // Stops the test when there is no room, because the next lines dereference the optional.
      ASSERT_TRUE(studio->room());
      EXPECT_EQ(studio->room()->id, "r-rest");
      // The answered room holds the question and the reply. Had its rows been appended to the row
      // already on screen, there would be three.
      EXPECT_EQ(studio->messages().size(), 2) << "the answered room replaces the transcript";
      const QVariantList cached = cachedRooms();
      ASSERT_EQ(cached.size(), 1) << "the room is written to the local database";
      EXPECT_EQ(cached[0].toMap().value("id").toString(), "r-rest");
    } else {
      EXPECT_TRUE(cachedRooms().isEmpty()) << "nothing of this turn is stored yet";
    }
    // View first, then controller, so that the next open() builds both afresh and no row, room or
    // busy state carries over into the next case.
    view.reset();
    studio.reset();
  }
  expectOwnUserIdOnly();
}

// The notice does not take the place of an answer: it is shown, and the same turn still goes to
// the hub exactly once.
TEST_F(AiStudioTurnsTest, TheOwnLimitsNoticeIsShownAndTheCloudAnswers) {
  loop.leftNotice = QStringLiteral("Your own AI's limit is reached; the cloud answers.");
  open();
  send(QStringLiteral("Hi"));
  EXPECT_TRUE(shown().contains(loop.leftNotice));
  EXPECT_EQ(hubCalls("SendMessage").size(), 1);
}

// The hub is down in each case, so the turn goes over REST and meets the scripted failure. The
// error row lives on screen only; the local database must stay empty.
TEST_F(AiStudioTurnsTest, AFailedTurnEndsInAnErrorRowStoredNowhere) {
  struct Case {
    const char* label;
    FakeReply reply;
    QString row;
  };
  // Credit trouble gets its own translated sentence. Other failures keep status and text, with the
  // "BadRequestException: " mark cut out: a 400 with "BadRequestException: Model missing" ends as
  // "ApiException(400): Model missing" behind the error prefix.
  const std::vector<Case> cases = {
      {"no credit", failure("You do not have enough credit to send this message", 402),
       t().text(tx::msgAiErrorPrefix, t().text(tx::msgNotEnoughCredit))},
      {"bad request", failure("BadRequestException: Model missing", 400),
       t().text(tx::msgAiErrorPrefix, "ApiException(400): Model missing")},
      {"anything else", failure("Boom", 500), t().text(tx::msgAiErrorPrefix, "ApiException(500): Boom")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Sets this case's failure as the answer to the route, taking over from the case before.
    backend.on("POST", "/ChatRoom/sendMessage", c.reply);
    open(false);
    send(QStringLiteral("Hello"));
    EXPECT_EQ(lastText(), c.row);
    // Two rows: the user's "Hello" and the error. The typed text is not lost when the send fails.
    EXPECT_EQ(studio->messages().size(), 2) << "the user's row stays";
    EXPECT_FALSE(studio->isBusy());
    EXPECT_TRUE(cachedRooms().isEmpty());
    view.reset();
    studio.reset();
  }
  // The mark is removed wherever it occurs, so "BadRequestException: A BadRequestException: B"
  // becomes "A B". The credit sentence is recognised inside other text too, and then replaces all
  // of it. A nullptr stands for that translated sentence, which is not known until t() is asked.
  const std::pair<const char*, const char*> texts[] = {
      {"BadRequestException: A BadRequestException: B", "A B"},
      {"xx You do not have enough credit yy", nullptr},
      {"Plain", "Plain"},
  };
  for (const auto& [in, out] : texts)
    EXPECT_EQ(AiStudioController::errorText(t(), in), out ? QString::fromLatin1(out) : t().text(tx::msgNotEnoughCredit)) << in;
}

// Two guards of sendMessage(): text that is blank after trimming, and a turn already under way.
// Both must leave without a hub call.
TEST_F(AiStudioTurnsTest, BlankAndSecondTurnsSendNothing) {
  // The hub never answers, so the first real turn is still in flight when the second is tried.
  // With an instant answer the second might be allowed.
  hub.onInvoke("SendMessage", HubAnswer::none());
  open();
  type(QStringLiteral("   "));
  // Started without waiting for it, as a click would; sendMessage() takes its text from what was
  // typed.
  fireAndForget(studio->sendMessage(), QStringLiteral("test.blank"));
  settle();
  EXPECT_TRUE(studio->messages().isEmpty());
  type(QStringLiteral("One"));
  fireAndForget(studio->sendMessage(), QStringLiteral("test.one"));
  type(QStringLiteral("Two"));
  // "Two" is tried while "One" is unanswered and must be dropped, not queued.
  fireAndForget(studio->sendMessage(), QStringLiteral("test.two"));
  ASSERT_TRUE(hub.waitForInvocations(1));
  // One invocation has been seen; this gives a wrongly sent second one the time to arrive before
  // the count is taken.
  settle();
  EXPECT_EQ(hubCalls("SendMessage").size(), 1) << "one typed turn at a time";
}

// Follows one conversation through its room rules: a turn without a room adopts the room of the
// first reply, after which events for any other room must change nothing, and only the room's own
// reply ends the turn.
TEST_F(AiStudioTurnsTest, OnlyTheRoomOnScreenTakesReplies) {
  open();
  send(QStringLiteral("Hi"));
  ASSERT_FALSE(studio->room());
  // The room-less turn takes the first reply's room.
  hub.sendEvent("ReceiveMessage", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"message", "Hello!"},
                                                          {"chatRoom", roomJson("r1", QJsonArray{})}}});
  ASSERT_TRUE(driveUntil([&] { return studio->room().has_value(); }));
  EXPECT_EQ(studio->room()->id, "r1");
  EXPECT_EQ(lastText(), "Hello!");
  EXPECT_FALSE(studio->isBusy());
  // The event's room carries an empty message list. Taking it over as the transcript would wipe
  // "Hi" and "Hello!", so only the room itself is adopted.
  EXPECT_EQ(studio->messages().size(), 2) << "the transcript on screen is kept";

  // Another room (the AI chat room's turn, another device): nothing changes.
  send(QStringLiteral("Again"));
  // The turn must be waiting here: the foreign events below could otherwise not be seen to end it
  // wrongly.
  ASSERT_TRUE(studio->isBusy());
  // Three rows at this point: "Hi", "Hello!" and "Again". The foreign events and the credit
  // failure are both measured against this count.
  const QList<ChatMessage> before = studio->messages();
  hub.sendEvent("ReceiveMessage", QJsonArray{QJsonObject{{"chatRoomId", "r2"}, {"message", "Not yours"}}});
  hub.sendEvent("ReceiveVoice", QJsonArray{QJsonObject{{"chatRoomId", "r2"}, {"audio", StudioRecorder::clipBase64()}}});
  // Nothing is expected to happen, so there is no condition to wait for; the events just get time
  // to be handled.
  settle();
  EXPECT_EQ(studio->messages().size(), before.size());
  EXPECT_EQ(studio->room()->id, "r1");
  EXPECT_TRUE(studio->isBusy());
  // The other room is not even fetched, which rules out a refresh started by its events.
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/r2").isEmpty());
  // The player can still be missing when no voice has been played, hence the null check first.
  EXPECT_TRUE(player == nullptr || player->played.isEmpty()) << "another room's voice is not played";
  const QVariantList rooms = cachedRooms();
  for (const QVariant& r : rooms) EXPECT_NE(r.toMap().value("id").toString(), "r2");

  // The room's own reply: saved as a row of the room.
  hub.sendEvent("ReceiveMessage", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"message", "  FAILED to process audio "}}});
  ASSERT_TRUE(driveUntil([&] { return !studio->isBusy(); }));
  EXPECT_EQ(studio->messages().size(), before.size()) << "exhausted credit adds no row";
  EXPECT_TRUE(shown().contains(t().text(tx::msgSubscriptionCreditFinished)));
  // A reply of the room is taken even though no turn is waiting any more.
  hub.sendEvent("ReceiveMessage", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"message", "Done."}}});
  ASSERT_TRUE(driveUntil([&] { return lastText() == "Done."; }));
  // Rows are saved some time after they appear on screen, so the database is polled rather than
  // read once.
  ASSERT_TRUE(driveUntil([&] { return runTask(ChatLocalDb::getChatMessages("r1")).value_or(QVariantList()).size() >= 2; }));
}

// Several requests to refresh the same room fold into one GET, and it goes out 800 ms after they
// were made on the test clock, not earlier.
TEST_F(AiStudioTurnsTest, OneRefreshRunsEightHundredMillisecondsLater) {
  open();
  backend.on("GET", "/ChatRoom/r9", ok(roomJson("r9", QJsonArray{turnJson("user", "Q"), turnJson("assistant", "A")})));
  backend.clearLog();
  // All three calls are made at the same clock time. The second joins the pending refresh, and the
  // empty room id must neither cause a request nor push out the one for r9.
  fireAndForget(studio->refreshRoomTranscript("r9"), QStringLiteral("test.refresh1"));
  fireAndForget(studio->refreshRoomTranscript("r9"), QStringLiteral("test.refresh2"));
  fireAndForget(studio->refreshRoomTranscript(""), QStringLiteral("test.refresh3"));
  // 799 ms is one short of the delay. Events are processed afterwards so that a timer that had
  // wrongly come due would fire before the check.
  clock.advance(Millis(799));
  QCoreApplication::processEvents();
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/r9").isEmpty());
  clock.advance(Millis(1));
  ASSERT_TRUE(driveUntil([&] { return !studio->refreshRunning(); }));
  // One request for two calls. No room was open before, so r9 also becomes the room on screen.
  EXPECT_EQ(backend.requestsTo("/ChatRoom/r9").size(), 1);
  EXPECT_EQ(studio->room()->id, "r9");
  EXPECT_EQ(lastText(), "A");
}

// Needs no fixture, since displayTextForBubble() is static and works on text alone. An empty
// result means there is no transcript to show.
TEST(AiStudioTextsTest, WhatASpokenReplyShowsAsItsTranscript) {
  // From plain to hard: blanks and voice placeholders give nothing; plain text stays; JSON, fenced
  // or bare, gives its "message". A message that is no string, such as 5, shows the whole object
  // as an indented code block. Text that does not parse but has both "actions" and a filled
  // "message" still gives up the message; with no message, or an empty one, it is returned
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"   ", ""},
      {"[Voice message]", ""},
      {" [Voice response] ", ""},
      {"The lamp is on.", "The lamp is on."},
      {"```json\n{\"message\": \"Turned it off\", \"actions\": []}\n```", "Turned it off"},
      {"{\"message\": \"From JSON\"}", "From JSON"},
      // A structured reply shows its text; one without any shows as a code block.
      {"{\"text\": \"The **lamp** is on\", \"ok\": true}", "The **lamp** is on"},
      {"[\"First\", \"Second\"]", "First\nSecond"},
      {"{\"message\": 5}", "```json\n{\n    \"message\": 5\n}\n```"},
      {"{\"message\": broken", "{\"message\": broken"},
      {"{not json \"actions\": [], \"message\": \"Pulled out\", }", "Pulled out"},
      {"\"actions\" without a message", "\"actions\" without a message"},
      {"\"actions\": [] \"message\": \"\"", "\"actions\": [] \"message\": \"\""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(AiStudioController::displayTextForBubble(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Sets the process's time zone for as long as the object lives and puts the old one back on every
// way out, a failed ASSERT included, so later tests do not inherit it.
class TimeZoneScope {
public:
  // The members take the old state before the body overwrites TZ. Whether it was set is kept
  // apart, because the saved bytes alone do not clearly tell an unset variable from an empty one.
  explicit TimeZoneScope(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    // The C library keeps its own copy of the zone; without this call local time could go on using
    // the previous one.
    tzset();
  }
  ~TimeZoneScope() {
    // An unset variable is removed again, not set to an empty string, which would be a different
    // setting.
    if (m_had) qputenv("TZ", m_old);
    else qunsetenv("TZ");
    tzset();
  }

private:
  QByteArray m_old;
  bool m_had;
};

// Tehran is 3 hours 30 minutes ahead of UTC, so 10:00 UTC must show as 13:30. The half hour also
// exposes code that handles whole hours only.
TEST_F(AiStudioTurnsTest, TimesShowInLocalTimeAndACachedRoomKeepsItsInstant) {
  const TimeZoneScope tehran("Asia/Tehran");
  const QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
  ChatMessage m;
  m.role = QStringLiteral("assistant");
  m.text = QStringLiteral("Hi");
  m.createdDate = at;
  EXPECT_EQ(AiStudioController::bubbleTime(m), "13:30");
  // The dates enter as UTC text, as a server would send them. The second message is 60 seconds
  // later, so that it reads 13:31 and the two cannot be mixed up.
  ChatRoom room = ChatRoom::fromMap(roomJson("r-t", QJsonArray{turnJson("user", "Q", at.toString(Qt::ISODate)),
                                                               turnJson("assistant", "A", at.addSecs(60).toString(Qt::ISODate))},
                                             at.toString(Qt::ISODate)));
  // The list and the untitled room's name write the day and time alike, in
  // the reader's form.
  EXPECT_EQ(AiStudioController::historySubtitle(room), "Mar 1, 2026, 13:30");
  ChatRoom untitled = room;
  // With no messages left to name it, the room falls back to its date.
  untitled.messages.clear();
  EXPECT_EQ(AiChatRoomsController::roomTitle(t(), untitled), "Mar 1, 2026, 13:30");

  // Stored under u1, the user cachedRooms() reads, then read back: the round trip must return the
  // same instants, whatever form the database keeps them in.
  ASSERT_TRUE(runTask(ChatLocalDb::saveChatRoom(AiStudioController::roomMap(room, "u1"))));
  const QVariantList cached = cachedRooms();
  ASSERT_EQ(cached.size(), 1);
  const ChatRoom back = CachedChatRoom::read(cached[0].toMap());
  EXPECT_EQ(back.createdDate, at) << "the same instant, not shifted by the offset";
  ASSERT_EQ(back.messages.size(), 2);
  EXPECT_EQ(back.messages[0].createdDate, at);
  EXPECT_EQ(back.messages[1].createdDate, at.addSecs(60));
  EXPECT_EQ(AiStudioController::bubbleTime(back.messages[1]), "13:31");

  // Cached times of every form keep their instant; text without a zone is local time.
  const QDateTime instant = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250), QTimeZone::utc());
  // One instant in five forms: milliseconds since the epoch, UTC text, text with an offset, and
  // two local texts without a zone, which come out right only while Tehran is set. ".25" is a
  // fraction and means 250 ms, not 25. Unreadable or missing values give no time instead of a
  // wrong one.
  const std::pair<QVariant, std::optional<QDateTime>> times[] = {
      {QVariant(instant.toMSecsSinceEpoch()), instant},
      {QVariant(QStringLiteral("2026-03-01T10:00:00.250Z")), instant},
      {QVariant(QStringLiteral("2026-03-01T13:30:00.250+03:30")), instant},
      {QVariant(QStringLiteral("2026-03-01T13:30:00.250")), instant},  // local, Tehran
      {QVariant(QStringLiteral("2026-03-01 13:30:00.25")), instant},
      {QVariant(QStringLiteral("not a time")), std::nullopt},
      {QVariant(), std::nullopt},
  };
  for (const auto& [value, expected] : times) EXPECT_EQ(CachedChatRoom::readTime(value), expected) << value.toString().toStdString();
  // A damaged row must not break the list. Keys are also accepted with a capital first letter, a
  // count that is no number becomes 0, messages that are no list become none, and the integer 5 is
  // read as 5 ms after the epoch.
  const ChatRoom odd = CachedChatRoom::read(QVariantMap{{"Id", "p"}, {"pureSentTokenCount", "seven"}, {"messages", "none"},
                                                        {"CreatedDate", 5}});
  EXPECT_EQ(odd.id, "p");
  EXPECT_EQ(odd.sentTokenCount, 0);
  EXPECT_TRUE(odd.messages.isEmpty());
  EXPECT_EQ(odd.createdDate.toMSecsSinceEpoch(), 5);
}

// Tests the test world itself: the route has a good answer, so the exception comes from the
// foreign id u2 and not from a missing reply.
TEST_F(AiStudioTurnsTest, TheFakeBackendRefusesAnotherUsersId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), QStringLiteral("u2")}};
  backend.on("GET", "/ChatRoom/getByUserId", ok(QJsonArray{}));
  EXPECT_THROW(runTask(ApiClient::request(QStringLiteral("/ChatRoom/getByUserId"), options)), ApiException);
}

// Takes pictures of the empty screen and of a filled one in each look; it has no expectations of
// its own.
TEST_F(AiStudioTurnsTest, Shots) {
  const std::pair<HalvixThemeMode, const char*> looks[] = {
      {HalvixThemeMode::light, nullptr}, {HalvixThemeMode::dark, nullptr}, {HalvixThemeMode::light, "ar"}};
  // Runs parallel to looks, index by index. The third look is Arabic and right to left, which is
  // why i == 2 also picks the Arabic texts below.
  const char* names[] = {"light", "dark", "rtl"};
  for (int i = 0; i < 3; ++i) {
    setLook(looks[i].first, looks[i].second);
    open();
    shoot(view.get(), QStringLiteral("empty_") + names[i]);
    // The length is given because the text contains zero bytes; without it the array would end at
    // the first one, after 5 of the 21 bytes.
    const QString reply = QString::fromLatin1(QByteArray("RIFF\x24\0\0\0WAVEfmt reply", 21).toBase64());
    showRoom("r-shot", QJsonArray{turnJson("user", i == 2 ? "هل المصباح مضاء؟" : "Is the lamp on?"),
                                  turnJson("assistant", i == 2 ? "نعم، مصباح غرفة المعيشة مضاء." : "Yes, the living room lamp is on."),
                                  voiceTurnJson("user", StudioRecorder::clipBase64()),
                                  QJsonObject{{"role", "assistant"}, {"message", "{\"message\": \"Turned the heater to 21°.\"}"},
                                              {"receivedVoiceBase64", reply}}});
    type(QStringLiteral("And the heater?"));
    // No answer, so the picture shows the last turn still waiting.
    hub.onInvoke("SendMessage", HubAnswer::none());
    fireAndForget(studio->sendMessage(), QStringLiteral("test.shot"));
    settle();
    shoot(view.get(), QStringLiteral("bubbles_") + names[i]);
    view.reset();
    studio.reset();
    // The hub outlives the loop's view and controller, so its normal answer is put back for the
    // next look.
    hub.onInvoke("SendMessage", HubAnswer::ok());
  }
}

}  // namespace
