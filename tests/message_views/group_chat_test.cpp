// Group conversations: the records read from every form the server and
// the hub send, and the REST client against the TLS fake backend — verbs,
// paths, bodies and queries, answers in both key cases, ids that hold "/",
// and the guards that send nothing.

#include "features/messages/data/group_chat_api.h"
#include "features/messages/data/group_message.h"
#include "features/messages/data/message_kind.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <vector>

namespace {

// The answers are wrapped: the payload sits under data, next to a success flag.
FakeReply envelope(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The id holds a slash, which has to be escaped wherever it becomes part of a path. The 7 among
// the members is no object and must be skipped, which leaves one member.
const QJsonObject kGroupPascal{{"Id", "g/1"},
                               {"Name", "Trip"},
                               {"OwnerUserId", "u1"},
                               {"MyRole", "Admin"},
                               {"CreatedDate", "2026-01-10T08:00:00Z"},
                               {"Members", QJsonArray{QJsonObject{{"UserId", "u2"}, {"Role", "Admin"}}, 7}}};
// The message has its keys in the other case, so between them the two records cover both
// spellings.
const QJsonObject kMessageCamel{{"id", "m1"}, {"groupId", "g/1"}, {"from", "u2"}, {"text", "hi @all"},
                                {"createdDate", "2026-01-10T09:00:00Z"}};

}  // namespace

class GroupChatData : public TestWorld {
protected:
  // One handler takes every verb under /GroupChat and records the request before answering, so a
  // test can read what was sent even if it set no answer. Signing in comes first, ahead of any
  // call to the client.
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    for (const char* method : {"GET", "POST", "PATCH", "DELETE"})
      backend.on(method, "/GroupChat*", [this](const RecordedRequest& r) {
        seen.append(r);
        return answer ? answer(r) : envelope(QJsonValue::Null);
      });
  }
  // Left empty, each request gets an envelope with null data. That is enough for tests that look
  // at the request alone.
  std::function<FakeReply(const RecordedRequest&)> answer;
  QList<RecordedRequest> seen;
};

TEST_F(GroupChatData, GroupMapsReadBothCasesAndSkipWhatIsNotAMember) {
  const GroupChat g = GroupChat::fromMap(kGroupPascal);
  EXPECT_EQ(g.id, "g/1");
  EXPECT_EQ(g.myRole, GroupRole::admin);
  // The right to manage comes with the role read from MyRole. Without a role, as in the map below,
  // it is refused.
  EXPECT_TRUE(g.canManage());
  ASSERT_EQ(g.members.size(), 1);
  EXPECT_EQ(g.members[0].role, GroupRole::admin);
  EXPECT_EQ(g.createdDate, QDateTime(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC));
  // The map has no such date, and the field stays empty instead of taking a made-up time.
  EXPECT_EQ(g.updatedDate, std::nullopt);
  EXPECT_EQ(g.memberUserIds(), QStringList{"u2"});
  // Members given as text are read as an empty list, and the rest of the record is still built.
  EXPECT_FALSE(GroupChat::fromMap(QJsonObject{{"members", "not a list"}}).canManage());
  EXPECT_TRUE(GroupChat::fromMap(QJsonObject{{"members", "not a list"}}).members.isEmpty());

  struct Role {
    const char* text;
    GroupRole role;
  };
  // Case is ignored. An empty or unknown role becomes member, so a role this client does not know
  // grants nothing extra.
  for (const Role& r : {Role{"OWNER", GroupRole::owner}, Role{"admin", GroupRole::admin}, Role{"", GroupRole::member},
                        Role{"moderator", GroupRole::member}})
    EXPECT_EQ(groupRoleFromText(r.text), r.role) << r.text;

  struct Label {
    const char* name;
    QString userId;
    QString label;
  };
  // Without a name the label is the id, cut to eight characters. An id of exactly eight stays
  // whole, and one of thirteen keeps eight and gains an ellipsis. Each emoji takes two UTF-16
  // units, so nine of them are 18 units long: counting units would keep four, counting characters
  // keeps eight.
  const std::vector<Label> labels = {
      {"a name", "u-123456789", "Dana"},
      {"a short id", "u1234567", "u1234567"},
      {"a long id", "0123456789abc", QStringLiteral("01234567…")},
      // Cut at a character, never inside one.
      {"an id of emoji", QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
       QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\u2026")},
  };
  for (const Label& l : labels) {
    GroupChatMember m;
    m.userId = l.userId;
    // The first case alone gets a name, with spaces around it to be trimmed. The others fall back
    // to the id.
    m.name = QString::fromLatin1(l.name) == "a name" ? QStringLiteral("  Dana ") : QString();
    EXPECT_EQ(m.label(), l.label) << l.name;
  }
}

TEST_F(GroupChatData, MessageMapsReadKindsRepliesAlbumsAndTimes) {
  // A message without a readable time takes the present one. Reading the test's clock here gives a
  // value that can be compared exactly.
  const QDateTime now = clock.nowUtc();
  struct Case {
    const char* name;
    QJsonObject map;
    MessageKind kind;
    // A reply that is not a map still counts as a reply, so the message keeps the fact that it
    // answers something.
    bool hasReply;
    std::optional<QString> album;
    QDateTime created;
  };
  // With no kind given, a message is text, unless it has an attachment map. A kind that is not
  // known becomes other. The hub's time is a number of milliseconds: 1772359200000 is 10:00 UTC on
  // 1 March 2026, small enough for a double to hold exactly.
  const std::vector<Case> cases = {
      {"text by default", QJsonObject{{"text", "hi"}}, MessageKind::text, false, std::nullopt, now},
      {"an attachment map makes it one", QJsonObject{{"Attachment", QJsonObject{{"url", "https://x/a.jpg"}, {"kind", "image"}}}},
       MessageKind::attachment, false, std::nullopt, now},
      {"a kind of its own", QJsonObject{{"Kind", "poll"}}, MessageKind::other, false, std::nullopt, now},
      {"an empty album is none", QJsonObject{{"albumId", ""}}, MessageKind::text, false, std::nullopt, now},
      {"an album", QJsonObject{{"AlbumId", "al1"}}, MessageKind::text, false, "al1", now},
      {"a reply that is no map", QJsonObject{{"reply", 5}}, MessageKind::text, true, std::nullopt, now},
      {"a reply map", QJsonObject{{"Reply", QJsonObject{{"Id", "m0"}, {"Text", "earlier"}}}}, MessageKind::text, true, std::nullopt, now},
      {"an unreadable date", QJsonObject{{"createdDate", "yesterday"}}, MessageKind::text, false, std::nullopt, now},
      {"the hub's epoch time", QJsonObject{{"timestamp", 1772359200000.0}}, MessageKind::text, false, std::nullopt,
       QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC)},
  };
  for (const Case& c : cases) {
    const GroupMessage m = GroupMessage::fromMap(c.map);
    EXPECT_EQ(m.kind, c.kind) << c.name;
    EXPECT_EQ(m.albumId, c.album) << c.name;
    EXPECT_EQ(m.createdDate, c.created) << c.name;
    EXPECT_EQ(m.reply.has_value(), c.hasReply) << c.name;
  }
  const GroupMessage quoted = GroupMessage::fromMap(QJsonObject{{"Reply", QJsonObject{{"Id", "m0"}, {"SenderUserId", "u3"}, {"Text", "earlier"}, {"Kind", "text"}}}});
  // In order: the quoted message's id, its sender, its text and its kind.
  EXPECT_EQ(quoted.reply, (GroupReply{"m0", "u3", "earlier", MessageKind::text}));

  // The reactions arrive here as JSON text inside a string, which has to be parsed a second time
  // to give the one entry.
  GroupMessage m = GroupMessage::fromMap(QJsonObject{{"id", "m1"}, {"isDeleted", true}, {"reactions", QString(R"([{"userId":"u2","emoji":"👍"}])")}});
  EXPECT_EQ(m.reactions.size(), 1);
  // Only the fields named here change. The checks below also look at id, isDeleted and reactions,
  // which must come through from the original.
  const GroupMessage edited = m.copyWith({.text = QStringLiteral("new"), .isEdited = true, .isPinned = true,
                                          .pinnedAt = std::optional<QDateTime>(now), .pinnedByUserId = QStringLiteral("u1")});
  EXPECT_EQ(edited.text, "new");
  EXPECT_TRUE(edited.isEdited && edited.isPinned && edited.isDeleted);
  EXPECT_EQ(edited.pinnedAt, now);
  EXPECT_EQ(edited.pinnedByUserId, "u1");
  EXPECT_EQ(edited.id, "m1");
  EXPECT_EQ(edited.reactions, m.reactions);
}

TEST_F(GroupChatData, EveryOperationSendsItsVerbPathAndBody) {
  const QJsonObject att{{"url", "https://x/v.mp4"}, {"kind", "video"}, {"isVideoNote", true}};
  struct Case {
    const char* name;
    std::function<void()> call;
    QString method;
    QString path;
    // An empty object stands for a request without a body.
    QJsonObject body;
    QString query;
  };
  // Ids are escaped as single path segments: g/1 becomes g%2F1, since a bare slash would start a
  // new segment, and the space in "u 4" becomes %20. Parts of a message that are not given are
  // left out of the body, not sent as null. A DELETE carries its options in the query: the thumb
  // is four bytes in UTF-8, hence %F0%9F%91%8D. History asks for 50 messages when no number is
  // given.
  const std::vector<Case> cases = {
      {"listMine", [] { (void)runTask(GroupChatApi::listMine()); }, "GET", "/GroupChat", {}, ""},
      {"get", [] { (void)runTask(GroupChatApi::get("g/1")); }, "GET", "/GroupChat/g%2F1", {}, ""},
      {"create", [] { (void)runTask(GroupChatApi::create({"u2", "u3"}, "Trip")); }, "POST", "/GroupChat",
       QJsonObject{{"name", "Trip"}, {"memberUserIds", QJsonArray{"u2", "u3"}}}, ""},
      {"rename", [] { (void)runTask(GroupChatApi::rename("g/1", "Trip 2")); }, "PATCH", "/GroupChat/g%2F1",
       QJsonObject{{"name", "Trip 2"}}, ""},
      {"deleteGroup", [] { (void)runTask(GroupChatApi::deleteGroup("g/1")); }, "DELETE", "/GroupChat/g%2F1", {}, ""},
      {"addMember", [] { (void)runTask(GroupChatApi::addMember("g/1", "u4")); }, "POST", "/GroupChat/g%2F1/members",
       QJsonObject{{"userId", "u4"}}, ""},
      {"removeMember", [] { (void)runTask(GroupChatApi::removeMember("g/1", "u 4")); }, "DELETE",
       "/GroupChat/g%2F1/members/u%204", {}, ""},
      {"setRole", [] { (void)runTask(GroupChatApi::setRole("g/1", "u4", "admin")); }, "PATCH",
       "/GroupChat/g%2F1/members/u4/role", QJsonObject{{"role", "admin"}}, ""},
      {"history", [] { (void)runTask(GroupChatApi::history("g/1")); }, "GET", "/GroupChat/g%2F1/messages", {}, "take=50"},
      {"sendMessage text and reply",
       [] { (void)runTask(GroupChatApi::sendMessage("g/1", {QStringLiteral("hi"), std::nullopt, QStringLiteral("m0")})); },
       "POST", "/GroupChat/g%2F1/messages", QJsonObject{{"text", "hi"}, {"replyToMessageId", "m0"}}, ""},
      {"sendMessage attachment alone", [att] { (void)runTask(GroupChatApi::sendMessage("g/1", {std::nullopt, att, std::nullopt})); },
       "POST", "/GroupChat/g%2F1/messages", QJsonObject{{"attachment", att}}, ""},
      {"editMessage", [] { (void)runTask(GroupChatApi::editMessage("g/1", "m/1", "fixed")); }, "PATCH",
       "/GroupChat/g%2F1/messages/m%2F1", QJsonObject{{"text", "fixed"}}, ""},
      {"deleteMessage", [] { (void)runTask(GroupChatApi::deleteMessage("g/1", "m1", true)); }, "DELETE",
       "/GroupChat/g%2F1/messages/m1", {}, "deleteForEveryone=true"},
      {"deleteMessage for me", [] { (void)runTask(GroupChatApi::deleteMessage("g/1", "m1", false)); }, "DELETE",
       "/GroupChat/g%2F1/messages/m1", {}, "deleteForEveryone=false"},
      {"setPinned", [] { (void)runTask(GroupChatApi::setPinned("g/1", "m1", false)); }, "POST",
       "/GroupChat/g%2F1/messages/m1/pin", QJsonObject{{"pinned", false}}, ""},
      {"addReaction", [] { (void)runTask(GroupChatApi::addReaction("g/1", "m1", "👍")); }, "POST",
       "/GroupChat/g%2F1/messages/m1/reactions", QJsonObject{{"emoji", "👍"}}, ""},
      {"removeReaction", [] { (void)runTask(GroupChatApi::removeReaction("g/1", "m1", "👍")); }, "DELETE",
       "/GroupChat/g%2F1/messages/m1/reactions", {}, "emoji=%F0%9F%91%8D"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count below shows that one call makes exactly one request.
    seen.clear();
    c.call();
    // An assertion that stops the test, because the lines below read the first element.
    ASSERT_EQ(seen.size(), 1) << c.name;
    EXPECT_EQ(seen[0].method, c.method) << c.name;
    EXPECT_EQ(seen[0].path, c.path) << c.name;
    EXPECT_EQ(seen[0].json(), c.body) << c.name;
    // Compared in its encoded form, since a decoded query would hide whether the emoji was
    // escaped.
    EXPECT_EQ(seen[0].query.toString(QUrl::FullyEncoded), c.query) << c.name;
  }
}

TEST_F(GroupChatData, AnswersInEitherCaseAndTheGuardsThatSendNothing) {
  // The order of the tests matters. The list's exact path comes first, and reading messages is
  // told from sending one before the general messages answer. Whatever is left gets the group.
  answer = [](const RecordedRequest& r) {
    if (r.path == u"/GroupChat") return envelope(QJsonArray{kGroupPascal, QJsonObject{{"name", "no id"}}, 3});
    if (r.path.endsWith(u"/messages") && r.method == u"GET")
      return envelope(QJsonObject{{"items", QJsonArray{kMessageCamel, QJsonObject{{"text", "no id"}}}}});
    if (r.path.endsWith(u"/messages")) return envelope(kMessageCamel);
    if (r.path == u"/GroupChat/only-underscore") return envelope(QJsonObject{{"_id", "x"}, {"name", "n"}});
    return envelope(kGroupPascal);
  };
  const auto mine = runTask(GroupChatApi::listMine());
  ASSERT_TRUE(mine);
  // Of the three entries, the one without an id and the bare number are dropped without failing
  // the whole list.
  ASSERT_EQ(mine->size(), 1);
  EXPECT_EQ(mine->first().name, "Trip");
  const auto one = runTask(GroupChatApi::get("g/1"));
  // Two layers are checked: the task gave a result, and that result holds a group.
  ASSERT_TRUE(one && *one);
  EXPECT_EQ((*one)->id, "g/1");
  const auto none = runTask(GroupChatApi::get("only-underscore"));
  ASSERT_TRUE(none);
  // The record has _id but no id, so it is not taken for a group. The call itself succeeds and
  // yields nothing.
  EXPECT_EQ(*none, std::nullopt);
  const auto history = runTask(GroupChatApi::history("g/1"));
  ASSERT_TRUE(history);
  // The second item has no id and is left out, as in the list of groups.
  ASSERT_EQ(history->size(), 1);
  EXPECT_EQ(history->first().from, "u2");
  const auto sent = runTask(GroupChatApi::sendMessage("g/1", {QStringLiteral("hi @all"), std::nullopt, std::nullopt}));
  ASSERT_TRUE(sent && *sent);
  // The text is read from the message the server sends back.
  EXPECT_EQ((*sent)->text, "hi @all");

  // Forgets the requests made so far, so that the last check covers the guarded calls alone.
  seen.clear();
  // Each entry lacks either the message id or the emoji. They are functions, so that a task is
  // created only when its turn comes.
  const std::vector<std::function<QCoro::Task<bool>()>> guarded = {
      [] { return GroupChatApi::setPinned("g/1", "", true); },
      [] { return GroupChatApi::addReaction("g/1", "", "👍"); },
      [] { return GroupChatApi::addReaction("g/1", "m1", ""); },
      [] { return GroupChatApi::removeReaction("g/1", "", "👍"); },
      [] { return GroupChatApi::removeReaction("g/1", "m1", ""); },
  };
  for (const auto& call : guarded) {
    const auto answered = runTask(call());
    ASSERT_TRUE(answered);
    // A guarded call ends normally with false, so the caller has no failed task to deal with.
    EXPECT_FALSE(*answered);
  }
  // The false answers alone could have come from the server. The empty record shows that no
  // request went out.
  EXPECT_TRUE(seen.isEmpty());
}
