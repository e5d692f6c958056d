/*
 * Checks the REST calls for chat rooms and contacts in both directions: the path, query and body
 * that were sent, and how the reply is read. A test registers a reply on the fake backend, runs
 * the service call through a helper that turns the event loop until it finishes, and then looks at
 * the recorded requests. Registering a route again replaces its reply for the calls that follow,
 * so the order of steps within a test matters.
 */
#include "background_task.h"
#include "realtime_fixture.h"

#include "core/services/ai_chat/chat_service.h"
#include "features/connections/services/contacts_service.h"
#include "support/numbers_without_integer.h"

#include <QJsonArray>

#include <vector>

namespace {

// Holds the characters that would split or end a path if sent raw. Escaped it is a%2Fb%3Fc%23..,
// where the dots may stay because they are not the whole segment.
const QString kOddId = QStringLiteral("a/b?c#..");

FakeReply okData(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

class ChatRestTest : public RealtimeFixture {
protected:
  // The calls are made on behalf of a user, so each test starts signed in.
  void SetUp() override {
    RealtimeFixture::SetUp();
    signIn();
  }
  // Runs a call to its end and hands back its value, or nothing if it threw; the text of the
  // exception then goes to `error`. Running out of time is reported as a test failure of its own,
  // so an empty result alone is not mistaken for a refusal.
  template <typename T>
  std::optional<T> value(QCoro::Task<T> task, QString* error = nullptr) {
    BackgroundTask<T> t(std::move(task));
    EXPECT_TRUE(t.wait(10000));
    if (error) *error = t.error();
    return t.value();
  }
  // For calls that return nothing, where success means finishing in time without an exception.
  bool succeeds(QCoro::Task<> task) {
    BackgroundTask<> t(std::move(task));
    return t.wait(10000) && !t.failed();
  }
  RecordedRequest last(const QString& path) const {
    const auto log = backend.requestsTo(path);
    // With no matching request an empty one is returned, so the comparison fails instead of last()
    // being called on an empty list.
    return log.isEmpty() ? RecordedRequest{} : log.last();
  }
  QStringList sentPaths() const {
    QStringList out;
    for (const RecordedRequest& r : backend.requests()) out << r.method + " " + r.path;
    return out;
  }
};

TEST_F(ChatRestTest, RoomListsReadRoomsFromEitherCaseAndSkipTheRest) {
  // Two rooms in different spellings and a bare number, which is skipped: a list of three elements
  // gives two rooms.
  const QJsonArray rooms{QJsonObject{{"id", "r1"}, {"server", "s"}}, QJsonObject{{"Id", "r2"}, {"Model", "m"}}, 5};
  backend.on("GET", "/ChatRoom/getByUserId", okData(rooms));
  // This reply is the bare array without the success envelope, and the list must be read from it
  // just the same.
  backend.on("GET", "/ChatRoom/latest", FakeReply::json(rooms));
  const auto all = value(ChatService::listRooms("u/1"));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2);
  EXPECT_EQ(all->at(1).id, "r2");
  EXPECT_EQ(all->at(1).model, "m");
  EXPECT_EQ(last("/ChatRoom/getByUserId").query.queryItemValue("userId", QUrl::FullyDecoded), "u/1");

  const auto latest = value(ChatService::listLatest("u1"));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->size(), 2);
  // The caller gave no range, so 0 to 50 is what the call fills in.
  EXPECT_EQ(last("/ChatRoom/latest").query.toString(), "userId=u1&from=0&to=50");

  // An object where the list should be counts as an empty list, not as an error.
  backend.on("GET", "/ChatRoom/getByUserId", okData(QJsonObject{{"rooms", rooms}}));
  const auto misplaced = value(ChatService::listRooms("u1"));
  ASSERT_TRUE(misplaced);
  EXPECT_TRUE(misplaced->isEmpty());
}

TEST_F(ChatRestTest, IdsStayOneSegmentAndDotSegmentsAreNeverSent) {
  backend.on("GET", "/ChatRoom/*", okData(QJsonObject{{"Id", "odd"}}));
  backend.on("DELETE", "/ChatRoom/*", okData(QJsonValue()));
  const auto room = value(ChatService::getRoom(kOddId));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->id, "odd");
  EXPECT_EQ(value(ChatService::deleteRoom(kOddId, "u1")), true);
  EXPECT_EQ(last("/ChatRoom/a%2Fb%3Fc%23..").query.queryItemValue("userId"), "u1");

  // Resolved as part of a URL, "." and ".." would name another path, and an empty id would leave
  // the collection itself. These must fail before anything is sent, as the list of sent paths
  // below confirms.
  for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
    QString error;
    EXPECT_FALSE(value(ChatService::getRoom(id), &error)) << id.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
  EXPECT_EQ(sentPaths(), (QStringList{"GET /ChatRoom/a%2Fb%3Fc%23..", "DELETE /ChatRoom/a%2Fb%3Fc%23.."}));
}

TEST_F(ChatRestTest, SendingReadsTheProviderFallbackAndStatus) {
  // A turn that names no provider, and below it a role record that does. Together they show which
  // message receives the provider named beside the room.
  const QJsonObject turn{{"sendMessage", "q"}, {"receivedMessage", "a"}, {"createdDate", "2026-03-01T10:00:00Z"}};
  const QJsonObject named{{"role", "assistant"}, {"message", "old"}, {"providerName", "Kept"}};
  backend.on("POST", "/ChatRoom/sendMessage",
             okData(QJsonObject{{"ResolvedProviderName", "P"},
                            {"UsedFallback", true},
                            {"aiStatus", " credit_low "},
                            {"ChatRoom", QJsonObject{{"id", "r9"}, {"messages", QJsonArray{turn, named}}}}}));
  const auto result = value(ChatService::sendMessageMeta("hello", "u1", {.chatRoomId = "r9", .sharedProviderId = "sp"}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->chatRoom.id, "r9");
  EXPECT_EQ(result->resolvedProviderName, "P");
  EXPECT_TRUE(result->usedFallback);
  // The status came with spaces around it and is trimmed.
  EXPECT_EQ(result->aiStatus, "credit_low");
  // Only the last assistant message is considered, and it keeps its own name.
  QStringList providers;
  for (const ChatMessage& m : result->chatRoom.messages) providers << m.providerName.value_or("-");
  // The turn gives two messages and the role record a third. The third is the last from the
  // assistant and already has a name, so "P" is used nowhere, not even for the unnamed reply
  // before it.
  EXPECT_EQ(providers, (QStringList{"-", "-", "Kept"}));
  const RecordedRequest shared = last("/ChatRoom/sendMessage");
  EXPECT_EQ(shared.query.toString(), "userId=u1&chatRoomId=r9");
  // Choosing a shared provider also sets server to "shared". The user and the room go in the query
  // and do not appear in the body.
  EXPECT_EQ(shared.json(), (QJsonObject{{"message", "hello"}, {"server", "shared"}, {"sharedProviderId", "sp"}}));

  // No room id and an empty shared provider: neither is sent; data without
  // chatRoom is the room itself.
  backend.on("POST", "/ChatRoom/sendMessage",
             okData(QJsonObject{{"id", "new"}, {"resolvedProviderName", "P"}, {"usedFallback", "true"},
                            {"messages", QJsonArray{turn}}}));
  const auto fresh = value(ChatService::sendMessageMeta("hi", "u1", {.chatRoomId = "", .sharedProviderId = ""}));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->chatRoom.id, "new");
  // The text "true" is not taken for a boolean here, unlike the pin flag of a group message.
  EXPECT_FALSE(fresh->usedFallback);
  EXPECT_EQ(fresh->aiStatus, std::nullopt);
  ASSERT_EQ(fresh->chatRoom.messages.size(), 2);
  // Now the last assistant message has no name of its own, so it receives "P".
  EXPECT_EQ(fresh->chatRoom.messages[1].providerName, "P");
  EXPECT_EQ(last("/ChatRoom/sendMessage").query.toString(), "userId=u1");
  EXPECT_EQ(last("/ChatRoom/sendMessage").json(), (QJsonObject{{"message", "hi"}}));

  // Success without any data leaves no room to return, so the call must fail and not give back an
  // empty room.
  backend.on("POST", "/ChatRoom/sendMessage", FakeReply::json(QJsonObject{{"success", true}}));
  QString error;
  EXPECT_FALSE(value(ChatService::sendMessage("hi", "u1"), &error));
  EXPECT_EQ(error, "Unexpected response payload");
}

TEST_F(ChatRestTest, AppendingATurnSendsOnlyTheGivenFields) {
  backend.on("POST", "/ChatRoom/appendTurn", okData(QJsonObject{{"ChatRoomId", "r5"}}));
  // chatRoomId and sentTokenCount are left unset. The first is not sent at all, while the count
  // goes out as 0, as the expected body shows.
  ChatAppendTurn turn{.userId = "u1", .userMessage = "q", .assistantMessage = "a", .model = "tiny", .receivedTokenCount = 7};
  EXPECT_EQ(value(ChatService::appendTurn(turn)), std::optional<QString>("r5"));
  EXPECT_EQ(last("/ChatRoom/appendTurn").query.toString(), "userId=u1");
  EXPECT_EQ(last("/ChatRoom/appendTurn").json(),
            (QJsonObject{{"userMessage", "q"}, {"assistantMessage", "a"}, {"model", "tiny"}, {"sentTokenCount", 0},
                         {"receivedTokenCount", 7}}));

  backend.on("POST", "/ChatRoom/appendTurn", okData(QJsonObject{{"chatRoomId", ""}}));
  turn.chatRoomId = "r5";
  // The result is an optional inside an optional: the outer one tells that the call succeeded, the
  // inner one is empty because the reply's room id was blank.
  const auto noRoom = value(ChatService::appendTurn(turn));
  ASSERT_TRUE(noRoom);
  EXPECT_EQ(*noRoom, std::nullopt);
  EXPECT_EQ(last("/ChatRoom/appendTurn").query.toString(), "userId=u1&chatRoomId=r5");
}

TEST_F(ChatRestTest, ContactsCalls) {
  // Neither total nor items is required; without them the result is 0 and an empty list.
  backend.on("GET", "/contacts", okData(QJsonObject{}));
  const auto none = value(ContactsService::getContacts("u1"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->first, 0);
  EXPECT_TRUE(none->second.isEmpty());

  backend.on("GET", "/contacts",
             okData(QJsonObject{{"total", 2},
                            {"items", QJsonArray{QJsonObject{{"id", 4}, {"name", "Ada"}, {"label", "GOOGLE"}},
                                                 QJsonObject{{"Name", "pascal is not read"}}}}}));
  // The numeric id 4 becomes "4". Contacts are read in camel case alone, so the second item still
  // counts but has an empty name, which differs from how rooms are read.
  const auto some = value(ContactsService::getContacts("u1"));
  ASSERT_TRUE(some);
  EXPECT_EQ(some->first, 2);
  ASSERT_EQ(some->second.size(), 2);
  EXPECT_EQ(some->second[0].id, "4");
  EXPECT_TRUE(some->second[0].isGoogle());
  EXPECT_EQ(some->second[1].name, "");
  // A total given as text or an item that is not an object fails the whole call, where a room list
  // would skip the odd element.
  for (const QJsonObject& bad : {QJsonObject{{"total", "2"}}, QJsonObject{{"items", QJsonArray{1}}}}) {
    backend.on("GET", "/contacts", okData(bad));
    EXPECT_FALSE(value(ContactsService::getContacts("u1")));
  }
  // A total no count stands for is refused like any other wrong total.
  std::vector<double> noCounts = {2147483648.0, -2147483649.0};
  // The total travels as JSON text, so values that cannot be written there are left out.
  for (const auto& n : numbersWithoutInteger())
    if (n.inJsonText) noCounts.push_back(n.value);
  for (const double total : noCounts) {
    backend.on("GET", "/contacts", okData(QJsonObject{{"total", total}}));
    EXPECT_FALSE(value(ContactsService::getContacts("u1"))) << total;
  }

  backend.on("POST", "/contacts", okData(QJsonObject{{"id", "c1"}, {"name", "Kit"}}));
  backend.on("PUT", "/contacts/*", okData(QJsonValue()));
  backend.on("DELETE", "*", okData(QJsonValue()));
  const ContactFields fields{"Kit", "k@x", "555"};
  const auto added = value(ContactsService::addContact("u1", fields));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->id, "c1");
  const auto updated = value(ContactsService::updateContact("u1", kOddId, fields));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->name, "");  // no data: an empty contact
  EXPECT_TRUE(succeeds(ContactsService::deleteContact("u1", kOddId)));
  // A lone dot segment is refused before sending, so the list of calls below has no entry for it.
  EXPECT_FALSE(succeeds(ContactsService::deleteContact("u1", "..")));
  // Deleting everything carries label=api, while the Google contacts have a path of their own.
  EXPECT_TRUE(succeeds(ContactsService::deleteAllContacts("u1")));
  EXPECT_TRUE(succeeds(ContactsService::deleteAllGoogleContacts("u1")));
  QStringList calls;
  for (const RecordedRequest& r : backend.requests())
    if (r.method != "GET") calls << r.method + " " + r.path + "?" + r.query.toString();
  EXPECT_EQ(calls, (QStringList{"POST /contacts?userId=u1", "PUT /contacts/a%2Fb%3Fc%23..?userId=u1",
                                "DELETE /contacts/a%2Fb%3Fc%23..?userId=u1", "DELETE /contacts?userId=u1&label=api",
                                "DELETE /contacts/google?userId=u1"}));
  // Adding and updating send the same three fields; the contact's id travels in the path and not
  // in the body.
  for (const RecordedRequest& r : backend.requests()) {
    if (r.method == "POST" || r.method == "PUT") {
      EXPECT_EQ(r.json(), (QJsonObject{{"name", "Kit"}, {"email", "k@x"}, {"phone", "555"}}));
    }
  }

  // This call only builds an address. The "&" in the user id must be escaped as %26, or "x" would
  // become a parameter of its own.
  EXPECT_EQ(ContactsService::googleImportUrl("u 1&x"), backend.baseUrl().toString() + "/contacts/login?userId=u%201%26x");
}

}  // namespace
