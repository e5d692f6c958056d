// The inbox's records read leniently, and the gateway's requests and
// failures against the fake backend.

#include "inbox_world.h"

#include "features/notifications/data/http_notification_inbox_gateway.h"
#include "features/notifications/data/inbox_read.h"

#include <QJsonDocument>

#include <functional>

namespace {

// Text that does not parse gives an empty object, so a slip in a case's JSON is read like {} and
// does not stop the test.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(InboxReadTest, KeysInOrderWithLenientValues) {
  struct Case {
    const char* json;
    std::function<void(const InboxNotification&)> check;
  };
  // The camelCase key is tried before the Pascal one, but what ends the search depends on the
  // field. A null "count" ends it and gives 1, while a blank "title" gives way to "Title". A count
  // is cut to a whole number and held between 1 and 1 << 30, so 3.9 gives 3, -3 gives 1 and
  // 5000000000 gives 1073741824.
  const std::vector<Case> cases{
      {R"({"Count": "7"})", [](const auto& n) { EXPECT_EQ(n.count, 7); }},
      {R"({"count": 0})", [](const auto& n) { EXPECT_EQ(n.count, 1); }},
      {R"({})", [](const auto& n) { EXPECT_EQ(n.count, 1); }},
      {R"({"count": null, "Count": 5})", [](const auto& n) { EXPECT_EQ(n.count, 1) << "a present null stops the search"; }},
      {R"({"count": "12.5"})", [](const auto& n) { EXPECT_EQ(n.count, 1) << "12.5 is no integer, so 0, clamped"; }},
      {R"({"count": 5000000000})", [](const auto& n) { EXPECT_EQ(n.count, 1 << 30); }},
      {R"({"count": -3})", [](const auto& n) { EXPECT_EQ(n.count, 1); }},
      {R"({"count": 3.9})", [](const auto& n) { EXPECT_EQ(n.count, 3); }},
      {R"({"title": "  ", "Title": " Smoke "})", [](const auto& n) { EXPECT_EQ(n.title, "Smoke"); }},
      {R"({"title": 42})", [](const auto& n) { EXPECT_EQ(n.title, "42"); }},
      {R"({"Id": "n1", "Message": "m", "Type": "dm", "Category": "calls"})",
       [](const auto& n) {
         EXPECT_EQ(n.id, "n1");
         EXPECT_EQ(n.message, "m");
         EXPECT_EQ(n.type, "dm");
         EXPECT_EQ(n.category, "calls");
       }},
      {R"({"isRead": "1"})", [](const auto& n) { EXPECT_TRUE(n.isRead); }},
      {R"({"IsRead": true})", [](const auto& n) { EXPECT_TRUE(n.isRead); }},
      {R"({"isRead": "TrUe"})", [](const auto& n) { EXPECT_TRUE(n.isRead); }},
      {R"({"isRead": "yes"})", [](const auto& n) { EXPECT_FALSE(n.isRead); }},
      {R"({"isRead": 1})", [](const auto& n) { EXPECT_TRUE(n.isRead); }},
      {R"({"route": "   "})", [](const auto& n) { EXPECT_EQ(n.route, std::nullopt); }},
      {R"({"Route": "/dashboard/devices"})", [](const auto& n) { EXPECT_EQ(n.route, "/dashboard/devices"); }},
      {R"({"spaceId": " ", "TenantRootId": "t1", "products": ["a", "", 3]})",
       [](const auto& n) {
         // Blank is the same as absent for an optional field. In the list the empty entry is
         // dropped and the number 3 becomes text.
         EXPECT_EQ(n.spaceId, std::nullopt);
         EXPECT_EQ(n.tenantRootId, "t1");
         EXPECT_EQ(n.products, QStringList({"a", "3"}));
       }},
      {R"({"at": "2026-03-01T10:00:00Z"})",
       [](const auto& n) {
         // Compared in UTC so that the machine's zone does not matter; the next check holds that
         // the record itself keeps local time.
         EXPECT_EQ(n.at.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
         EXPECT_EQ(n.at.timeSpec(), Qt::LocalTime);
       }},
      {R"({"at": " ", "NotificationDate": "2026-03-01T10:00:00Z"})",
       [](const auto& n) { EXPECT_EQ(n.at.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC)); }},
      {R"({"at": "yesterday"})", [](const auto& n) { EXPECT_EQ(n.at, InboxNotification::epoch()); }},
      {R"({"readAt": "2026-03-01T10:00:00Z"})", [](const auto& n) { EXPECT_TRUE(n.readAt.has_value()); }},
      {R"({"type": "missed_call", "data": {"deviceId": 12, "room": null}})",
       [](const auto& n) {
         // Values become text, 12 as "12", and a null entry is left out. resolverData() adds the
         // type to them.
         EXPECT_EQ(n.data, (QMap<QString, QString>{{"deviceId", "12"}}));
         EXPECT_EQ(n.resolverData(), (QVariantMap{{"deviceId", "12"}, {"type", "missed_call"}}));
       }},
      {R"({"data": [1, 2], "route": "/x"})",
       [](const auto& n) {
         // A list where an object belongs counts as no data. The absent type is not added as an
         // empty entry either.
         EXPECT_TRUE(n.data.isEmpty());
         EXPECT_EQ(n.resolverData(), (QVariantMap{{"route", "/x"}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(InboxNotification::fromJson(obj(c.json)));
  }
}

TEST(InboxReadTest, PagesSettingsAndTheTextPicker) {
  // The 3 and the "x" are not objects and are skipped without failing the page, so b is the second
  // item.
  const InboxPage bare = InboxPage::fromJson(obj(R"({"Items": [{"id": "a"}, 3, "x", {"id": "b"}], "UnreadCount": "4"})"));
  ASSERT_EQ(bare.items.size(), 2);
  EXPECT_EQ(bare.items[1].id, "b");
  EXPECT_EQ(bare.unreadCount, 4);
  EXPECT_EQ(bare.categories, InboxCategories::defaults());
  EXPECT_EQ(bare.categories.size(), 8);
  // An empty list that was sent is kept; the defaults stand in only when the key is absent, as in
  // the page above.
  EXPECT_EQ(InboxPage::fromJson(obj(R"({"categories": []})")).categories, QStringList());
  EXPECT_EQ(InboxPage::fromJson(obj(R"({"categories": [" a ", ""]})")).categories, QStringList({" a "})) << "not trimmed";
  const InboxPage paged = InboxPage::fromJson(obj(R"({"hasMore": "true", "nextBefore": "2026-03-01T10:00:00Z"})"));
  EXPECT_TRUE(paged.hasMore);
  EXPECT_TRUE(paged.nextBefore.has_value());

  // Muted is a set, so the repeated "calls" counts once.
  const InboxSettings s = InboxSettings::fromJson(obj(R"({"Muted": ["calls", "calls", "billing"]})"));
  EXPECT_EQ(s.muted, (QSet<QString>{"calls", "billing"}));
  EXPECT_EQ(s.categories, InboxCategories::defaults());
  // The flag says whether a category is received: true takes "calls" out of the muted set, false
  // puts "tasks" in.
  const InboxSettings on = s.toggled("calls", true).toggled("tasks", false);
  EXPECT_EQ(on.muted, (QSet<QString>{"billing", "tasks"}));
  EXPECT_EQ(s.muted.size(), 2) << "toggled makes a copy";

  // The picker passes over null and blank values, so a and b are skipped and c gives "12". When no
  // key has a text the result is empty.
  const QJsonObject o = obj(R"({"a": null, "b": "  ", "c": 12, "d": true})");
  EXPECT_EQ(InboxRead::text(o, {"a", "b", "c"}), "12");
  EXPECT_EQ(InboxRead::text(o, {"d"}), "true");
  EXPECT_EQ(InboxRead::text(o, {"a", "b", "zz"}), "");
  EXPECT_EQ(InboxFailure("gone", 503, "inbox_off").toString(), "InboxFailure(503, inbox_off): gone");
  // A status or code that was not given is printed as null.
  EXPECT_EQ(InboxFailure("x").toString(), "InboxFailure(null, null): x");
}

class InboxGatewayTest : public InboxWorld {
protected:
  HttpNotificationInboxGateway& gateway = HttpNotificationInboxGateway::shared();

  InboxFailure failureOf(QCoro::Task<int> task) {
    try {
      (void)taskResult(std::move(task), Millis(10000));
    } catch (const InboxFailure& f) {
      return f;
    }
    ADD_FAILURE() << "no failure";
    return InboxFailure("none");
  }
};

TEST_F(InboxGatewayTest, ListSendsOnlyTheGivenFiltersAndTheCursorInUtc) {
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1")}, 1));
  const QByteArray previous = qgetenv("TZ");
  // A fixed zone makes the expected text the same on every machine: Berlin is one hour ahead of
  // UTC in January, so 10:00 local is sent as 09:00Z. The zone belongs to the whole process and is
  // put back at the end.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  // Made after tzset(), so that local time already means the zone set above.
  const QDateTime tenLocal(QDate(2026, 1, 15), QTime(10, 0), Qt::LocalTime);
  struct Case {
    std::optional<QString> category, space;
    bool unreadOnly;
    std::optional<QDateTime> before;
    QString query;
  };
  // The whole query is compared as text, so the order of the parameters counts too. An empty
  // category or space is left out just like an absent one, and take=100 is in every request.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, false, std::nullopt, "take=100"},
      {QString(""), QString(""), false, std::nullopt, "take=100"},
      {QString("calls"), std::nullopt, false, std::nullopt, "category=calls&take=100"},
      {std::nullopt, QString("s1"), true, std::nullopt, "spaceId=s1&unreadOnly=true&take=100"},
      {QString("calls"), QString("s1"), true, tenLocal,
       "spaceId=s1&category=calls&unreadOnly=true&before=2026-01-15T09:00:00.000Z&take=100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    // Forgets the earlier cases' requests, so that the one list counted below is this case's.
    backend.clearLog();
    const InboxPage p = taskResult(gateway.list(c.category, c.space, c.unreadOnly, c.before));
    EXPECT_EQ(p.items.size(), 1);
    const auto sent = inboxLists();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.toString(QUrl::FullyDecoded), c.query);
  }
  // qgetenv() gives an empty value for a variable that is not set, so an empty one is put back by
  // unsetting it.
  if (previous.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", previous);
  tzset();
}

TEST_F(InboxGatewayTest, ReadMarksCountsAndSettings) {
  // One answer for both kinds of mark. read-all is checked first and gives a number as text; the
  // single marks give true, "true" or no "changed" at all, and the first two have to read as a
  // change.
  backend.on("POST", "/notification/inbox/*", [](const RecordedRequest& r) {
    if (r.path.endsWith("/read-all")) return ok(QJsonObject{{"Changed", "4"}});
    if (r.path.contains("a%2Fb")) return ok(QJsonObject{{"changed", true}});
    if (r.path.contains("/t2/")) return ok(QJsonObject{{"changed", "true"}});
    return ok(QJsonObject{});
  });
  EXPECT_TRUE(taskResult(gateway.markRead("a/b")));
  EXPECT_TRUE(taskResult(gateway.markRead("t2")));
  EXPECT_FALSE(taskResult(gateway.markRead("t3"))) << "no \"changed\" is no change";
  const auto reads = backend.requests();
  ASSERT_GE(reads.size(), 1);
  // Unencoded, the slash in the id would split it into two path segments and name another address.
  EXPECT_EQ(reads[0].path, "/notification/inbox/a%2Fb/read") << "one encoded segment";
  EXPECT_EQ(reads[0].body, "{}");
  EXPECT_EQ(taskResult(gateway.markAllRead(QString("s1"))), 4);
  EXPECT_EQ(backend.requestsTo("/notification/inbox/read-all").value(0).query.toString(), "spaceId=s1");

  backend.on("GET", "/notification/inbox/unread-count", ok(QJsonObject{{"UnreadCount", "3"}}));
  EXPECT_EQ(taskResult(gateway.unreadCount(std::nullopt)), 3);
  // The fraction is cut off, not rounded: 2.9 gives 2.
  backend.on("GET", "/notification/inbox/unread-count", ok(QJsonObject{{"unreadCount", 2.9}}));
  EXPECT_EQ(taskResult(gateway.unreadCount(QString("s1"))), 2);
  EXPECT_EQ(backend.requestsTo("/notification/inbox/unread-count").last().query.toString(), "spaceId=s1");
  // Unlike the count of a single row, where a present null ends the search.
  backend.on("GET", "/notification/inbox/unread-count", ok(QJsonObject{{"unreadCount", QJsonValue::Null}, {"UnreadCount", 6}}));
  EXPECT_EQ(taskResult(gateway.unreadCount(std::nullopt)), 6) << "a null first key gives way to the Pascal one";
  backend.on("GET", "/notification/inbox/unread-count", ok(QJsonObject{}));
  EXPECT_EQ(taskResult(gateway.unreadCount(std::nullopt)), 0);

  backend.on("GET", "/notification/inbox/settings", ok(QJsonObject{{"value", QJsonObject{{"muted", QJsonArray{"calls"}}}}}));
  EXPECT_EQ(taskResult(gateway.settings()).muted, QSet<QString>{"calls"}) << "a payload wrapped once more is unwrapped";
  backend.on("PUT", "/notification/inbox/settings", [](const RecordedRequest& r) { return ok(r.json()); });
  const InboxSettings saved = taskResult(gateway.setSettings(QSet<QString>{"tasks", "billing"}));
  EXPECT_EQ(saved.muted, (QSet<QString>{"tasks", "billing"}));
  // A QSet has no order of its own, so the names have to be sorted before they are sent for this
  // comparison to hold: "tasks", "billing" goes out as billing, tasks.
  EXPECT_EQ(backend.requestsTo("/notification/inbox/settings").last().json().value("muted").toArray(),
            (QJsonArray{"billing", "tasks"}));
}

TEST_F(InboxGatewayTest, EveryFailureIsAnInboxFailureWithStatusAndCode) {
  // The status comes from the HTTP reply, the code and the message from its body.
  backend.on("GET", "/notification/inbox/unread-count",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "Inbox off"}, {"code", "inbox_off"}}, 503));
  const InboxFailure off = failureOf(gateway.unreadCount(std::nullopt));
  EXPECT_EQ(off.status(), 503);
  EXPECT_EQ(off.code(), "inbox_off");
  EXPECT_EQ(off.message(), "Inbox off");

  // The reply begins as a 200 and breaks off in the middle of its JSON. That has to end as a
  // failure with status 0, not as a count of 0 changed rows.
  backend.on("POST", "/notification/inbox/read-all",
             FakeReply::stream(200, "application/json", {FakePiece{Millis(0), "{\"succ"}}, FakeStreamEnd::cut));
  const InboxFailure cut = failureOf(gateway.markAllRead(std::nullopt));
  EXPECT_EQ(cut.status(), 0) << cut.toString().toStdString();

  // A 429 still becomes an InboxFailure, but without a status, so a caller cannot tell it by the
  // number.
  backend.on("GET", "/notification/inbox/unread-count", FakeReply::json(QJsonObject{{"message", "slow"}}, 429));
  const InboxFailure limited = failureOf(gateway.unreadCount(std::nullopt));
  EXPECT_EQ(limited.status(), std::nullopt) << "not a REST status";

  // An empty id is refused before a request is made. The path checked after the block, with its
  // two slashes, is the one such an id would have given.
  try {
    (void)taskResult(gateway.markRead(""));
    ADD_FAILURE() << "an empty id is not sent";
  } catch (const InboxFailure& f) {
    EXPECT_EQ(f.status(), std::nullopt);
  }
  EXPECT_TRUE(backend.requestsTo("/notification/inbox//read").isEmpty());
}

}  // namespace
