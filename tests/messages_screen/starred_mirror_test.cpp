// Stars here and on the server: the mirror's union, ids of unacknowledged
// messages kept at home, and an unstar that waits for the server across a
// restart.

#include "messages_screen_world.h"

#include "features/messages/data/starred_messages_api.h"
#include "features/messages/services/starred_mirror.h"

#include <QJsonArray>

namespace {

// The star set and the unstar status are held in shared pointers because the fake server's
// handlers keep copies of those pointers. A test can change either value after the routes are
// installed, and can serve the same state again after a restart.
class StarredMirrorTest : public MessagesScreenWorld {
protected:
  // The id sits in the JSON body of a POST but in the query of a DELETE, so both shapes become one
  // line such as "POST h1". A request that was answered with 500 is listed too.
  QStringList sentStars() const {
    QStringList ids;
    for (const RecordedRequest& r : backend.requestsTo("/message/star"))
      ids << r.method + " " + (r.method == "POST" ? r.json().value("messageId").toString()
                                                   : r.query.queryItemValue("messageId"));
    return ids;
  }
  // A read that gives no value becomes an empty set here, so compare it with a set that is not
  // empty to prove the read worked.
  QSet<QString> localStars() { return runTask(ChatLocalDb::getStarredMessageIds("me")).value_or(QSet<QString>{}); }
  // A server whose stars are `stars`; an unstar answers `unstarStatus`.
  void serveStars(std::shared_ptr<QSet<QString>> stars, std::shared_ptr<int> unstarStatus) {
    backend.on("GET", "/messages/starred", [stars](const RecordedRequest&) {
      QJsonArray list;
      for (const QString& id : *stars)
        list.append(QJsonObject{{"MessageId", id},
                                {"otherUserId", "p1"},
                                {"message", QJsonObject{{"Id", id}, {"text", "body of " + id}}}});
      // An entry with an empty id closes each answer. The sets the tests expect have no empty id,
      // so the mirror has to drop it.
      list.append(QJsonObject{{"messageId", ""}});
      return ok(list);
    });
    backend.on("POST", "/message/star", [stars](const RecordedRequest& r) {
      stars->insert(r.json().value("messageId").toString());
      return ok(QJsonObject{});
    });
    backend.on("DELETE", "/message/star", [stars, unstarStatus](const RecordedRequest& r) {
      // The failing answer comes before the removal, so a refused unstar leaves the star in the
      // next GET.
      if (*unstarStatus != 200) return failing();
      stars->remove(r.query.queryItemValue("messageId"));
      return ok(QJsonObject{});
    });
  }
};

}  // namespace

TEST(StarredContent, SnapshotsOfServerEntries) {
  EXPECT_FALSE(StarredMessage::fromJson(QJsonObject{{"messageId", ""}}));
  // The id is read under "MessageId" as well as "messageId", and an entry with no body still
  // counts as a star with its message unset.
  const auto bare = StarredMessage::fromJson(QJsonObject{{"MessageId", "m1"}});
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->message);
  const QVariantMap plain = StarredMessageContent::fromJson(QJsonObject{{"Id", "m2"}}).toSnapshot();
  // Missing fields take defaults: the type is "text", the body is empty, and the attachment key is
  // absent rather than empty.
  EXPECT_EQ(plain.value("type").toString(), "text");
  EXPECT_EQ(plain.value("body").toString(), "");
  EXPECT_FALSE(plain.contains("attachment"));
  const QVariantMap file =
      StarredMessageContent::fromJson(QJsonObject{{"id", "m3"}, {"AttachmentUrl", "https://x/a.pdf"}}).toSnapshot();
  EXPECT_EQ(file.value("attachment").toMap(),
            (QVariantMap{{"url", "https://x/a.pdf"}, {"fileName", ""}, {"type", ""}}));
}

TEST_F(StarredMirrorTest, TheMirrorJoinsBothSidesAndNeverSendsClientIds) {
  auto stars = std::make_shared<QSet<QString>>(QSet<QString>{"s1"});
  auto status = std::make_shared<int>(200);
  serveStars(stars, status);
  ASSERT_TRUE(runTask(ChatLocalDb::starMessage("me", "h1", "p1", {{"body", "here"}})));
  ASSERT_TRUE(runTask(ChatLocalDb::starMessage("me", "local-7", "p1", {{"body", "not sent yet"}})));
  // value_or(true) makes a call that never finished fail here, so only a real false for the blank
  // id passes.
  ASSERT_TRUE(runTask(StarredMessagesApi::star("   ")).value_or(true) == false);

  const auto union1 = drive(StarredMirror::sync("me"));
  // The outer optional says the task ended in time, the inner one that the sync had a result.
  ASSERT_TRUE(union1 && *union1);
  EXPECT_EQ(**union1, (QSet<QString>{"s1", "h1", "local-7"}));
  EXPECT_EQ(localStars(), (QSet<QString>{"s1", "h1", "local-7"}));
  // The server may hear of h1 only after the sync has returned, so the request is waited for.
  ASSERT_TRUE(driveUntil(clock, [&] { return stars->contains("h1"); }));
  EXPECT_EQ(sentStars(), QStringList{"POST h1"}) << "the client id stays at home";
}

TEST_F(StarredMirrorTest, AnUnstarTheServerMissedStaysAcrossARestartAndIsSentAgain) {
  auto stars = std::make_shared<QSet<QString>>(QSet<QString>{"s1", "s2"});
  auto status = std::make_shared<int>(500);
  serveStars(stars, status);
  ASSERT_TRUE(drive(StarredMirror::sync("me")));
  ASSERT_TRUE(drive(StarredMirror::unstar("me", "s1")));
  EXPECT_EQ(StarredMirror::pendingUnstars("me"), QStringList{"s1"});
  // The star goes from the local set at once, although the server answered 500 and still holds s1.
  EXPECT_EQ(localStars(), QSet<QString>{"s2"});

  restartApp();
  serveStars(stars, status);
  const auto stillDown = drive(StarredMirror::sync("me"));
  ASSERT_TRUE(stillDown && *stillDown);
  EXPECT_EQ(**stillDown, QSet<QString>{"s2"}) << "the server's copy does not bring it back";
  EXPECT_EQ(localStars(), QSet<QString>{"s2"});
  EXPECT_EQ(StarredMirror::pendingUnstars("me"), QStringList{"s1"});

  *status = 200;
  const auto up = drive(StarredMirror::sync("me"));
  ASSERT_TRUE(up && *up);
  EXPECT_EQ(**up, QSet<QString>{"s2"});
  EXPECT_TRUE(StarredMirror::pendingUnstars("me").isEmpty());
  EXPECT_EQ(*stars, QSet<QString>{"s2"});
  // One DELETE comes from the unstar itself, one from the sync that still met a 500, and one from
  // the sync that got through.
  EXPECT_EQ(sentStars().count("DELETE s1"), 3);
  EXPECT_TRUE(StarredMirror::pendingUnstars("other").isEmpty()) << "the marks are per user";
}
