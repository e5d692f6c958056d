#include "background_task.h"
#include "realtime_fixture.h"

#include "core/services/realtime/unread_service.h"
#include "core/services/connections/connections_api.h"

#include <QJsonArray>

namespace {

class UnreadTest : public RealtimeFixture {
protected:
  void SetUp() override {
    RealtimeFixture::SetUp();
    backend.on("GET", "/connections/list", [this](const RecordedRequest&) {
      if (failing) return FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500);
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"Data", incoming}}}});
    });
  }
  bool refresh() {
    BackgroundTask<> task(ConnectionNotificationService::refreshIncomingCount());
    return task.wait(15000) && !task.failed();
  }
  int listCalls() const { return static_cast<int>(backend.requestsTo("/connections/list").size()); }

  QJsonArray incoming{QJsonObject{{"connectionId", "c1"}}, QJsonObject{{"ConnectionId", "c2"}}, 7};
  bool failing = false;
};

TEST_F(UnreadTest, CountsNeverGoNegativeAndAnnounceOnlyChanges) {
  UnreadService& u = UnreadService::instance();
  int changes = 0;
  QObject::connect(&u.dmCount(), &ChangeNotifier::changed, &hub, [&] { ++changes; });
  EXPECT_EQ(u.setDmCount(-5), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(u.incrementDmCount(), 1);
  EXPECT_EQ(u.incrementDmCount(), 2);
  EXPECT_EQ(u.setDmCount(2), 2);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(u.setIncomingConnCount(-1), 0);

  ConnectionNotificationService::syncIncomingCount(3);
  EXPECT_TRUE(ConnectionNotificationService::hasNewConnectionEvent().value());
  ConnectionNotificationService::markRequestsViewed();
  EXPECT_TRUE(ConnectionNotificationService::hasNewConnectionEvent().value());
  ConnectionNotificationService::syncIncomingCount(0);
  EXPECT_FALSE(ConnectionNotificationService::hasNewConnectionEvent().value());

  u.setDmCount(4);
  ConnectionNotificationService::syncIncomingCount(2);
  QObject::disconnect(&u.dmCount(), nullptr, &hub, nullptr);
  AuthStorage::bumpEpoch();  // the account changed: its counts went with its session
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 0);
  EXPECT_EQ(UnreadService::instance().incomingConnCount().value(), 0);
  EXPECT_FALSE(ConnectionNotificationService::hasNewConnectionEvent().value());
}

TEST_F(UnreadTest, TheRequestCountIsFetchedAtMostEveryThirtySecondsAfterASuccess) {
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listCalls(), 0);  // signed out

  signIn();
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listCalls(), 1);
  EXPECT_EQ(backend.requestsTo("/connections/list").last().query.queryItemValue("type"), "incoming");
  EXPECT_EQ(UnreadService::instance().incomingConnCount().value(), 2);
  EXPECT_TRUE(ConnectionNotificationService::hasNewConnectionEvent().value());

  clock.advance(Millis(29000));
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listCalls(), 1);
  clock.advance(Millis(1000));
  failing = true;
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listCalls(), 2);
  // A failure records no time: the next call asks again at once.
  failing = false;
  incoming = QJsonArray{};
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listCalls(), 3);
  EXPECT_EQ(UnreadService::instance().incomingConnCount().value(), 0);
  EXPECT_FALSE(ConnectionNotificationService::hasNewConnectionEvent().value());
}

TEST(ConnectionModels, DisplayNamesAndHandles) {
  struct Case {
    QJsonObject json;
    QString user, userHandle, search;
  };
  const QList<Case> cases = {
      {{}, "User", "", "User"},
      {{{"accountName", "kit"}}, "User", "@kit", "@kit"},
      {{{"AccountName", "kit"}, {"UserId", "u9"}}, "u9", "@kit", "@kit"},
      {{{"accountName", "   "}, {"phone", "555"}}, "User", "", "555"},
      {{{"FirstName", " Ada"}, {"lastName", "Lovelace "}, {"email", "a@x"}}, "Ada Lovelace", "", "Ada Lovelace"},
      {{{"email", "a@x"}, {"userId", "u1"}}, "a@x", "", "a@x"},
  };
  for (const Case& c : cases) {
    const ConnectionUser u = ConnectionUser::fromJson(c.json);
    const ConnectionSearchResult r = ConnectionSearchResult::fromJson(c.json);
    EXPECT_EQ(u.displayName(), c.user);
    EXPECT_EQ(u.atHandle().value_or(QString()), c.userHandle);
    EXPECT_EQ(r.displayName(), c.search);
  }
  EXPECT_THROW(ConnectionListItem::fromJson(QJsonObject{{"user", 5}}), std::invalid_argument);
  const auto item = ConnectionListItem::fromJson(QJsonObject{{"Status", "pending"}, {"User", QJsonObject{{"UserId", "p"}}}});
  EXPECT_EQ(item.status, "pending");
  EXPECT_EQ(item.user.userId, "p");
  // The camel name wins over the Pascal one, a null camel one gives way to it, and a number reads as its text.
  const ConnectionUser both = ConnectionUser::fromJson(
      QJsonObject{{"userId", QJsonValue::Null}, {"UserId", 42}, {"email", "a@x"}, {"Email", "b@x"}, {"pictureUrl", true}});
  EXPECT_EQ(both.userId, "42");
  EXPECT_EQ(both.email.value_or(QString()), "a@x");
  EXPECT_EQ(both.pictureUrl.value_or(QString()), "true");
  EXPECT_FALSE(both.firstName.has_value());
  EXPECT_EQ(ConnectionListItem::fromJson(QJsonObject{{"user", QJsonValue::Null}, {"User", QJsonObject{{"userId", "q"}}}}).user.userId, "q");
}

TEST_F(UnreadTest, ConnectionCallsEncodeIdsAndReadBothAnswerShapes) {
  signIn();
  backend.on("GET", "/connections/search",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"data", QJsonArray{QJsonObject{{"Email", "e@x"}}}}}}}));
  BackgroundTask<QList<ConnectionSearchResult>> found(ConnectionsApi::search("a b&c"));
  ASSERT_TRUE(found.wait());
  ASSERT_TRUE(found.value());
  ASSERT_EQ(found.value()->size(), 1);
  EXPECT_EQ(found.value()->first().email.value_or(QString()), "e@x");
  EXPECT_EQ(backend.requestsTo("/connections/search").last().query.queryItemValue("q", QUrl::FullyDecoded), "a b&c");

  BackgroundTask<QList<ConnectionListItem>> connected(ConnectionsApi::list("connected"));
  ASSERT_TRUE(connected.wait());
  ASSERT_TRUE(connected.value());
  EXPECT_EQ(connected.value()->size(), 2);

  backend.on("POST", "*", FakeReply::json(QJsonObject{{"success", true}}));
  backend.on("DELETE", "*", FakeReply::json(QJsonObject{{"success", true}}));
  BackgroundTask<> accept(ConnectionsApi::accept("../a/b?c"));
  BackgroundTask<> remove(ConnectionsApi::remove(".."));
  BackgroundTask<> request(ConnectionsApi::request("t@x"));
  ASSERT_TRUE(accept.wait() && remove.wait() && request.wait());
  EXPECT_TRUE(remove.failed());  // never sent to where ".." leads
  QStringList paths;
  for (const RecordedRequest& r : backend.requests())
    if (r.method != "GET") paths << r.method + " " + r.path;
  EXPECT_TRUE(paths.contains("POST /connections/..%2Fa%2Fb%3Fc/accept")) << paths.join(", ").toStdString();
  EXPECT_EQ(paths.filter("DELETE").size(), 0) << paths.join(", ").toStdString();
  EXPECT_EQ(backend.requestsTo("/connections/request").last().json().value("targetEmail").toString(), "t@x");
}

}  // namespace
