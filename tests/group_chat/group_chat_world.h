/*
 * Four HTTP methods under "/GroupChat" lead into answerGroups, which reads and changes the
 * `groups` and `messages` maps, so a change made by one request shows in the next answer. The
 * hub's "SendGroupMessage" stores through storeMessage as the POST route does, so messages sent
 * either way land in the same list. Tests seed or alter these maps directly, and groupOf turns a
 * group into the client's type through the JSON the backend sends. SetUp has to run first, since
 * it signs in "me", installs the presenter and registers the handlers.
 */
#pragma once

// A signed-in "me" in groups held by a small backend of their own: the
// groups, their members with roles, their messages, reactions and pins,
// the connections and the stars on the TLS fake backend, enforcing roles
// the way the real one does (renames, members and roles, deleting
// another's message for everyone, deleting the group); the direct-message
// hub on "/ConnectionsChatHub", whose "SendGroupMessage" comes back as
// "GroupMessageReceived"; a real chat database.

#include "support/fake_hub.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/group_message.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

inline FakeReply groupOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
// Passes no status, so the refusal lies in the body alone; groupForbidden has the same shape but
// sets 403.
inline FakeReply groupFalse() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}); }
inline FakeReply groupForbidden() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "Forbidden"}}, 403); }

// Answers the group panels by name: a fixed value, or nothing (dismissed).
class AnsweringPresenter : public HalvixOverlayPresenter {
public:
  QMap<QString, QVariant> answers;
  QStringList asked;
  // The name is logged before the answer is looked up, so `asked` also shows panels that had no
  // answer. An answer stays in the map after use and serves each later panel of that name.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    asked.append(request.name);
    co_return answers.value(request.name);
  }
  // Nothing will show the bar, so it is deleted here and the caller must not use it afterwards.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

class GroupChatWorld : public TestWorld {
protected:
  struct Member {
    QString userId, role, name;
  };
  struct Group {
    QString id, name, owner;
    QList<Member> members;
  };

  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
    HalvixOverlayPresenter::setInstance(&presenter);
    // One member of each role, with "me" as the owner. The slash in the id is deliberate: it has
    // to travel percent-encoded, which puts the path handling of both sides to the test.
    addGroup("g/1", "Trip", "me", {{"me", "owner", "Me"}, {"u2", "admin", "Sam"}, {"u3", "member", "Noor"}});
    for (const char* method : {"GET", "POST", "PATCH", "DELETE"})
      backend.on(method, "/GroupChat*", [this](const RecordedRequest& r) { return answerGroups(r); });
    // The list is built from `connections` at each request, so a test can change that field
    // between two loads.
    backend.on("GET", "/connections/list", [this](const RecordedRequest&) {
      QJsonArray list;
      for (const QJsonObject& user : std::as_const(connections))
        list.append(QJsonObject{{"connectionId", "c-" + user.value("userId").toString()}, {"status", "connected"}, {"user", user}});
      return groupOk(list);
    });
    backend.on("POST", "/message/star", groupOk(QJsonValue::Null));
    backend.on("DELETE", "/message/star", groupOk(QJsonValue::Null));
    // Arguments are group id, text and replied-to id. A prepared error returns before anything is
    // stored, so a failed send leaves no message behind; with `echo` off the message is stored but
    // no event tells the client.
    chatHub.onInvoke("SendGroupMessage", [this](const QJsonArray& args) {
      if (!hubAnswer.error.isEmpty()) return hubAnswer;
      const QJsonObject m = storeMessage(args[0].toString(), "me", args[1].toString(), args[2].toString());
      if (echo) chatHub.sendEvent("GroupMessageReceived", QJsonArray{m});
      return HubAnswer::ok();
    });
    chatHub.onInvoke("SendMessage", HubAnswer::ok());
    chatHub.onInvoke("SendAttachment", HubAnswer::ok());
  }
  void TearDown() override {
    // The presenter is a member of this fixture, so the global pointer to it is cleared before the
    // fixture is destroyed.
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  // An id already present is replaced whole, which lets a test reseed "g/1". Messages are kept in
  // their own map and are not touched.
  void addGroup(const QString& id, const QString& name, const QString& owner, QList<Member> members) {
    groups.insert(id, Group{id, name, owner, std::move(members)});
  }
  // `myRole` depends on the reader: for "g/1" as seeded, "me" gets "owner" and "u2" gets "admin".
  // A reader outside the group is reported as "member".
  QJsonObject groupJson(const Group& g, const QString& reader = "me") const {
    QJsonArray members;
    QString myRole = "member";
    for (const Member& m : g.members) {
      members.append(QJsonObject{{"userId", m.userId}, {"role", m.role}, {"name", m.name}});
      if (m.userId == reader) myRole = m.role;
    }
    return QJsonObject{{"id", g.id}, {"name", g.name}, {"ownerUserId", g.owner}, {"myRole", myRole}, {"members", members}};
  }
  GroupChat groupOf(const QString& id) const { return GroupChat::fromMap(groupJson(groups.value(id))); }
  // Empty for a stranger or an unknown group, which makes manages() false for both.
  QString roleOf(const QString& groupId, const QString& userId) const {
    for (const Member& m : groups.value(groupId).members)
      if (m.userId == userId) return m.role;
    return {};
  }
  bool manages(const QString& groupId, const QString& userId) const {
    const QString role = roleOf(groupId, userId);
    return role == "owner" || role == "admin";
  }

  // A message stored as the server would; `minutes` before now.
  QJsonObject storeMessage(const QString& groupId, const QString& from, const QString& text,
                           const QString& replyTo = {}, int minutesAgo = 0) {
    // The counter also numbers new groups, so message ids rise but may skip numbers. It is added
    // to the date as milliseconds too, so messages stored at the same instant still differ: with 5
    // minutes ago and a counter of 3, the date is now minus 300 s plus 3 ms.
    const QString id = "m" + QString::number(++nextId);
    // A sender who isn't a member of the group goes by the id.
    QString fromName = from;
    for (const Member& member : groups.value(groupId).members)
      if (member.userId == from) fromName = member.name;
    QJsonObject m{{"id", id}, {"groupId", groupId}, {"from", from}, {"fromName", fromName}, {"text", text},
                  {"createdDate", clock.nowUtc().addSecs(-60 * minutesAgo).addMSecs(nextId).toString(Qt::ISODateWithMs)}};
    if (!replyTo.isEmpty()) {
      // The quote holds just the id unless the earlier message is found in this group, in which
      // case its sender and text are added.
      QJsonObject quoted{{"id", replyTo}};
      for (const QJsonObject& earlier : std::as_const(messages[groupId]))
        if (earlier.value("id").toString() == replyTo)
          quoted = QJsonObject{{"id", replyTo}, {"senderUserId", earlier.value("from")}, {"text", earlier.value("text")}};
      m.insert("reply", quoted);
    }
    messages[groupId].append(m);
    return m;
  }
  // Builds a message without storing it or using up an id, for tests that pick the id themselves;
  // it carries no `fromName`.
  QJsonObject messageJson(const QString& id, const QString& from, const QString& text, int minutesAgo,
                          const QString& groupId = "g/1") const {
    return QJsonObject{{"id", id}, {"groupId", groupId}, {"from", from}, {"text", text},
                       {"createdDate", clock.nowUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)}};
  }

  FakeReply answerGroups(const RecordedRequest& r) {
    QStringList parts;
    // Splitting comes before decoding, so an encoded slash stays inside its part:
    // "/GroupChat/g%2F1/members/me" gives "GroupChat", "g/1", "members", "me". Decoding first
    // would cut the id in two.
    for (const QString& p : r.path.split('/', Qt::SkipEmptyParts)) parts.append(QUrl::fromPercentEncoding(p.toUtf8()));
    // parts[0] == "GroupChat"
    if (override) {
      if (auto reply = override(r, parts)) return *reply;
    }
    const QString method = r.method;
    if (parts.size() == 1) {
      if (method == "GET") {
        QJsonArray list;
        // Only groups that "me" belongs to are listed, in the order of their ids, as QMap sorts
        // its keys.
        for (const Group& g : std::as_const(groups))
          for (const Member& m : g.members)
            if (m.userId == "me") list.append(groupJson(g));
        return groupOk(QJsonObject{{"value", list}});
      }
      if (method == "POST") {
        const QJsonObject body = r.json();
        const QString id = "new-" + QString::number(++nextId);
        // The creator comes first as owner; the picked people follow as plain members in the order
        // sent.
        QList<Member> members{{"me", "owner", "Me"}};
        for (const QJsonValue& v : body.value("memberUserIds").toArray())
          members.append({v.toString(), "member", namelessJoins ? QString() : v.toString()});
        addGroup(id, body.value("name").toString(), "me", members);
        return groupOk(groupJson(groups.value(id)));
      }
    }
    // A missing part reads as an empty id, which no seeded group has, so an unhandled method on
    // the bare path ends in the 404 below.
    const QString gid = parts.value(1);
    if (!groups.contains(gid)) return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404);
    Group& g = groups[gid];
    if (parts.size() == 2) {
      if (method == "GET") return groupOk(groupJson(g));
      if (method == "PATCH") {
        if (!manages(gid, "me")) return groupForbidden();
        g.name = r.json().value("name").toString();
        return groupOk(groupJson(g));
      }
      if (method == "DELETE") {
        if (roleOf(gid, "me") != "owner") return groupForbidden();
        // `g` refers into the map and is dead after this removal, so the branch returns without
        // reading it.
        groups.remove(gid);
        return groupOk(true);
      }
    }
    if (parts.value(2) == "members") {
      const QString uid = parts.value(3);
      if (method == "POST") {
        if (!manages(gid, "me")) return groupForbidden();
        const QString joining = r.json().value("userId").toString();
        g.members.append({joining, "member", namelessJoins ? QString() : joining});
        return groupOk(groupJson(g));
      }
      if (method == "DELETE") {
        // Removing oneself is leaving and is open to every role; removing another needs an owner
        // or admin. The answer is a bare true, not the group, so a client that wants the new
        // member list has to fetch it.
        if (uid != "me" && !manages(gid, "me")) return groupForbidden();
        g.members.removeIf([&](const Member& m) { return m.userId == uid; });
        return groupOk(true);
      }
      if (method == "PATCH" && parts.value(4) == "role") {
        // Stricter than manages(): an admin may add and remove people but gets 403 here.
        if (roleOf(gid, "me") != "owner") return groupForbidden();
        for (Member& m : g.members)
          if (m.userId == uid) m.role = r.json().value("role").toString();
        return groupOk(groupJson(g));
      }
    }
    if (parts.value(2) == "messages") {
      QList<QJsonObject>& list = messages[gid];
      if (parts.size() == 3 && method == "GET") {
        QJsonArray out;
        // Storing appends, so walking backwards answers with the last stored first: m1, m2, m3
        // come out as m3, m2, m1.
        for (qsizetype i = list.size() - 1; i >= 0; --i) out.append(list[i]);
        return groupOk(QJsonObject{{"value", out}});
      }
      if (parts.size() == 3 && method == "POST") {
        const QJsonObject body = r.json();
        // storeMessage returns a copy, so the attachment is put on the copy and written back over
        // the last entry. `list` stays valid meanwhile because its key already exists in the hash.
        QJsonObject m = storeMessage(gid, "me", body.value("text").toString(), body.value("replyToMessageId").toString());
        if (body.contains("attachment")) {
          m.insert("attachment", body.value("attachment"));
          list.last() = m;
        }
        return groupOk(m);
      }
      const QString mid = parts.value(3);
      qsizetype at = -1;
      for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].value("id").toString() == mid) at = i;
      // Placed ahead of the branches below, so editing, deleting, reacting to or pinning an
      // unknown message all give 404.
      if (at < 0) return FakeReply::json(QJsonObject{{"success", false}}, 404);
      if (parts.size() == 4 && method == "PATCH") {
        // Editing is for the sender alone; even the owner is refused on another's message.
        if (list[at].value("from").toString() != "me") return groupForbidden();
        list[at].insert("text", r.json().value("text"));
        list[at].insert("isEdited", true);
        return groupOk(list[at]);
      }
      if (parts.size() == 4 && method == "DELETE") {
        const bool everyone = r.query.queryItemValue("deleteForEveryone") == "true";
        // The role counts only when another's message is deleted for everyone.
        if (everyone && list[at].value("from").toString() != "me" && !manages(gid, "me")) return groupForbidden();
        list.removeAt(at);
        return groupOk(true);
      }
      // Acknowledged for any method, but nothing is recorded; tests can look at the requests
      // instead.
      if (parts.value(4) == "reactions" || parts.value(4) == "pin") return groupOk(true);
    }
    return FakeReply::json(QJsonObject{{"success", false}}, 404);
  }

  QList<HubInvocation> hubCalls(const QString& target) const {
    QList<HubInvocation> out;
    for (const auto& i : chatHub.invocations())
      if (i.target == target) out << i;
    return out;
  }
  bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // The hub up for "me".
  void connectHub() {
    // The assertion below leaves just this helper, so a test goes on after a failed connection
    // with the failure recorded.
    taskResult(DMSSignalRService::instance().connect(), Millis(10000));
    ASSERT_TRUE(DMSSignalRService::instance().connected());
  }

  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  AnsweringPresenter presenter;
  QMap<QString, Group> groups;
  QHash<QString, QList<QJsonObject>> messages;
  // Three ways to be named: first and last name, e-mail only, account name only. "u2" is already
  // in "g/1", while "u4" and "u5" are free to be added.
  QList<QJsonObject> connections{QJsonObject{{"userId", "u2"}, {"firstName", "Sam"}, {"lastName", "Lee"}},
                                 QJsonObject{{"userId", "u4"}, {"email", "kim@example.com"}},
                                 QJsonObject{{"userId", "u5"}, {"accountName", "ray"}}};
  // Asked first; a reply it gives answers the request.
  std::function<std::optional<FakeReply>(const RecordedRequest&, const QStringList& parts)> override;
  HubAnswer hubAnswer = HubAnswer::ok();
  bool echo = true;
  // People who join keep no name on the server, as the real one stores them.
  bool namelessJoins = false;
  int nextId = 0;
};
