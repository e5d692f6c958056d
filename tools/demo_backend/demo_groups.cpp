/*
 * Plays the server side of group chat from one in-memory store, filled with two groups at
 * registration. HTTP requests under the group path go to a single handler that picks the action
 * from the number of path parts and the method, checks the demo user's role, then reads or changes
 * the store. Messages sent over the hub land in the same store and come back as events, so a later
 * HTTP listing shows them too. The call log stands apart: it is rebuilt for each request and
 * shares nothing with the groups.
 */
#include "demo_groups.h"

#include "demo_users.h"
#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include "features/messages/data/message_text_markup.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

FakeReply groupsOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString groupsMinutesAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

// The demo's groups as they stand: the one the demo user owns and one in
// which the demo user is a plain member, their rosters and messages. Every
// request of the group screens is answered from it and changes it, and the
// roles are checked the way the real backend checks them.
struct DemoGroupMember {
  // The role is one of "owner", "admin" and "member", compared as plain text. The name is a copy
  // taken when the member is added.
  QString userId, role, name;
};
struct DemoGroup {
  // The owner is kept twice, here and as the "owner" role in members, and both are read: deleting
  // a group looks at the role, removing a member or changing a role looks at this field. They have
  // to agree.
  QString id, name, owner;
  QString createdDate;
  QList<DemoGroupMember> members;
  QList<QJsonObject> messages;  // oldest first
};
struct DemoGroupStore {
  QList<DemoGroup> groups;
  // Shared by new groups and new messages and raised before use: a group created first is
  // demo-group-new-1 and the next message gm-live-2. It never goes back, so the id of something
  // deleted is not given out again.
  int nextId = 0;

  // The pointer leads into the list itself, so changes through it are kept, but adding or removing
  // a group can make it dangle. Look the group up again rather than hold on to it.
  DemoGroup* find(const QString& id) {
    for (DemoGroup& g : groups)
      if (g.id == id) return &g;
    return nullptr;
  }
  // An empty result means the user is not in the group; the group listing uses it as its
  // membership test.
  static QString roleOf(const DemoGroup& g, const QString& userId) {
    for (const DemoGroupMember& m : g.members)
      if (m.userId == userId) return m.role;
    return {};
  }
  static bool manages(const DemoGroup& g, const QString& userId) {
    const QString role = roleOf(g, userId);
    return role == QLatin1String("owner") || role == QLatin1String("admin");
  }
  // Written from the demo user's point of view: myRole is that user's role, or "member" once the
  // user has left the roster. Messages are left out, as they have a request of their own.
  static QJsonObject toJson(const DemoGroup& g) {
    QJsonArray members;
    for (const DemoGroupMember& m : g.members)
      members.append(QJsonObject{{"userId", m.userId}, {"role", m.role}, {"name", m.name}});
    return QJsonObject{{"id", g.id},
                       {"name", g.name},
                       {"ownerUserId", g.owner},
                       {"myRole", roleOf(g, DemoUsers::firstId).isEmpty() ? QStringLiteral("member") : roleOf(g, DemoUsers::firstId)},
                       {"createdDate", g.createdDate},
                       {"updatedDate", groupsMinutesAgo(30)},
                       {"members", members}};
  }
  // Stores the message and returns a copy. A caller that adds fields to the copy has to write it
  // back over the last message, or later listings will lack them.
  QJsonObject post(DemoGroup& g, const QString& from, const QString& fromName, const QString& text) {
    QJsonObject m{{"id", QStringLiteral("gm-live-%1").arg(++nextId)},
                  {"groupId", g.id},
                  {"from", from},
                  {"fromName", fromName},
                  {"text", text},
                  {"kind", "text"},
                  {"createdDate", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    g.messages.append(m);
    return m;
  }
};

// The name the demo knows each of its people by (the connections' names):
// a member added to a group is stored with it.
QString demoPersonName(const QString& userId) {
  // An id that is not listed gives an empty name. The names repeat those in the starting rosters,
  // so keep the two in step.
  static const QHash<QString, QString> names{{DemoUsers::firstId, QStringLiteral("Demo User")},
                                             {QStringLiteral("demo-friend"), QStringLiteral("Sam Example")},
                                             {QStringLiteral("demo-friend-2"), QStringLiteral("Noor Example")},
                                             {QStringLiteral("demo-friend-3"), QStringLiteral("Lea Brun")},
                                             {QStringLiteral("demo-riley"), QStringLiteral("Riley Stone")},
                                             {QStringLiteral("demo-kit"), QStringLiteral("Kit Rowe")},
                                             {QStringLiteral("demo-asker"), QStringLiteral("Ines Sample")},
                                             {QStringLiteral("demo-invitee"), QStringLiteral("Lee Sample")}};
  return names.value(userId);
}

// The demo user has to be "owner" here because the trip group is created with that user as its
// owner.
QList<DemoGroupMember> demoTripMembers() {
  return {{DemoUsers::firstId, "owner", "Demo User"},
          {"demo-friend", "admin", "Sam Example"},
          {"demo-friend-2", "member", "Noor Example"},
          {"demo-riley", "member", "Riley Stone"},
          {"demo-kit", "member", "Kit Rowe"}};
}

// Listed oldest first, from 50 down to 5 minutes ago, because the store keeps its messages in that
// order.
QJsonArray demoGroupHistory(const QString& pageUrl) {
  const auto message = [](const char* id, const QString& from, const char* name, const QString& text, int minutesAgo) {
    return QJsonObject{{"id", id},       {"groupId", "demo-group-1"}, {"from", from},
                       {"fromName", name}, {"text", text},             {"kind", "text"},
                       {"createdDate", groupsMinutesAgo(minutesAgo)}};
  };
  QJsonObject plan = message("gm-1", QStringLiteral("demo-friend"), "Sam Example",
                             QStringLiteral("*Trip plan* is in: %1 — @Demo User can you book the cabin?").arg(pageUrl), 50);
  // A reaction is one entry per user and emoji, so the two thumbs up are two entries and a reader
  // has to count them together.
  plan.insert("reactions", QJsonArray{QJsonObject{{"userId", DemoUsers::firstId}, {"emoji", "👍"}, {"reactedAt", groupsMinutesAgo(45)}},
                                      QJsonObject{{"userId", "demo-riley"}, {"emoji", "👍"}, {"reactedAt", groupsMinutesAgo(44)}},
                                      QJsonObject{{"userId", "demo-kit"}, {"emoji", "🎉"}, {"reactedAt", groupsMinutesAgo(43)}}});
  plan.insert("isPinned", true);
  plan.insert("pinnedAt", groupsMinutesAgo(40));
  plan.insert("pinnedByUserId", DemoUsers::firstId);
  QJsonObject reply = message("gm-2", QStringLiteral("demo-riley"), "Riley Stone", QStringLiteral("Booked ||the lake view one||!"), 35);
  // This quote carries its sender and a shortened text, while replies sent during the demo carry
  // just the id of the message they answer.
  reply.insert("reply", QJsonObject{{"id", "gm-1"}, {"senderUserId", "demo-friend"}, {"text", "Trip plan is in"}, {"kind", "text"}});
  return QJsonArray{
      plan,
      reply,
      message("gm-3", QStringLiteral("demo-kit"), "Kit Rowe", QStringLiteral("@all leaving at `07:30` sharp"), 20),
      message("gm-4", QStringLiteral("demo-friend"), "Sam Example",
              encodeForwardedBody(QStringLiteral("Road closed after the bridge, take the north exit"), QStringLiteral("Traffic Desk")), 10),
      message("gm-5", QString(DemoUsers::firstId), "Demo User", QStringLiteral("Thanks @Sam Example, noted"), 5),
  };
}

// The demo user's call log: a voice call from demo-friend that nobody took,
// for the missed-call badge of that conversation, and an older one that was.
QJsonArray demoCallLogs() {
  const auto log = [](const char* id, const char* outcome, int minutesAgo, int seconds) {
    // Taken once so that both times rest on the same instant and lie exactly the given number of
    // seconds apart.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    QJsonObject row{{"id", id},
                    {"peerUserId", "demo-friend"},
                    {"peerFirstName", "Sam"},
                    {"peerLastName", "Example"},
                    {"direction", "incoming"},
                    {"callType", "voice"},
                    {"outcome", outcome},
                    {"startedAt", started.toString(Qt::ISODateWithMs)},
                    {"endedAt", started.addSecs(seconds).toString(Qt::ISODateWithMs)}};
    // A missed call ends the moment it starts and has no duration key at all, rather than a zero.
    if (seconds > 0) row.insert("durationSeconds", seconds);
    return row;
  };
  // Newest first: 15 minutes ago, then 60 * 26 minutes, which is 26 hours, with a talk of 340
  // seconds.
  return QJsonArray{log("demo-call-2", "missed", 15, 0), log("demo-call-1", "connected", 60 * 26, 340)};
}

}  // namespace

void addGroupsDemo(FakeBackend& backend, FakeHub& hub) {
  // The link in the first trip message leads to this backend, so its preview can be loaded without
  // the internet. The page's og:title holds an escaped ampersand, which a preview has to decode to
  // show "Lakeside cabins & trails".
  const QString pageUrl = backend.url(QStringLiteral("/demo/trip-guide")).toString();
  backend.on("GET", "/demo/trip-guide",
             FakeReply::raw(200,
                            "<html><head><title>Trip guide</title>"
                            "<meta property=\"og:title\" content=\"Lakeside cabins &amp; trails\">"
                            "<meta property=\"og:description\" content=\"Three nights by the lake: cabins, trail maps and the "
                            "best spots for a sunrise.\">"
                            "</head><body>Trip guide</body></html>",
                            "text/html; charset=utf-8"));
  // The HTTP handler, the hub handler and the delayed answer each hold this pointer, so the store
  // outlives this function and they all see the same groups.
  auto store = std::make_shared<DemoGroupStore>();
  DemoGroup trip{"demo-group-1", "Weekend trip", DemoUsers::firstId, groupsMinutesAgo(60 * 24 * 3), demoTripMembers(), {}};
  for (const QJsonValue& v : demoGroupHistory(pageUrl)) trip.messages.append(v.toObject());
  DemoGroup club{"demo-group-2",
                 "Book club",
                 "demo-friend",
                 groupsMinutesAgo(60 * 24 * 10),
                 {{"demo-friend", "owner", "Sam Example"},
                  {"demo-friend-2", "admin", "Noor Example"},
                  {DemoUsers::firstId, "member", "Demo User"}},
                 {}};
  const auto clubMessage = [](const char* id, const char* from, const char* name, const char* text, int minutesAgo) {
    return QJsonObject{{"id", id},       {"groupId", "demo-group-2"}, {"from", from},
                       {"fromName", name}, {"text", text},             {"kind", "text"},
                       {"createdDate", groupsMinutesAgo(minutesAgo)}};
  };
  club.messages = {clubMessage("bc-1", "demo-friend", "Sam Example", "Next book: pick one by Friday", 200),
                   clubMessage("bc-2", "demo-friend-2", "Noor Example", "@all meeting moved to Thursday", 90)};
  // The lists are copied here: from now on changes belong in the store, and touching trip or club
  // has no effect on the answers.
  store->groups = {trip, club};

  // Splits before decoding, so an id holding %2F stays one part. "/GroupChat/demo-group-1/members"
  // gives three parts, and a trailing slash adds none.
  const auto split = [](const RecordedRequest& r) {
    QStringList parts;
    for (const QString& p : r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
      parts.append(QUrl::fromPercentEncoding(p.toUtf8()));
    return parts;
  };
  const auto forbidden = [] { return FakeReply::json(QJsonObject{{"success", false}, {"message", "Forbidden"}}, 403); };
  const auto notFound = [] { return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404); };
  const QString me = DemoUsers::firstId;
  // Every request is taken as coming from the demo user. A branch that matches returns at once;
  // what matches none falls through to the 404 at the end.
  const FakeBackend::Handler answer = [store, split, forbidden, notFound, me](const RecordedRequest& r) -> FakeReply {
    const QStringList parts = split(r);
    const QString method = r.method.toUpper();
    if (parts.size() == 1) {
      if (method == "GET") {
        QJsonArray list;
        // A group the demo user has left stays in the store but drops out of this list.
        for (const DemoGroup& g : std::as_const(store->groups))
          if (!DemoGroupStore::roleOf(g, me).isEmpty()) list.append(DemoGroupStore::toJson(g));
        return groupsOk(QJsonObject{{"value", list}});
      }
      if (method == "POST") {
        // The creator goes in first as owner, the chosen people follow as plain members, and the
        // name loses its outer spaces.
        DemoGroup g{QStringLiteral("demo-group-new-%1").arg(++store->nextId), r.json().value("name").toString().trimmed(),
                    me, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), {{me, "owner", "Demo User"}}, {}};
        for (const QJsonValue& v : r.json().value("memberUserIds").toArray())
          g.members.append({v.toString(), "member", demoPersonName(v.toString())});
        store->groups.append(g);
        return groupsOk(DemoGroupStore::toJson(g));
      }
    }
    // value() gives an empty string for a part that is not there, so a PATCH on the bare list path
    // finds no group and ends as 404.
    DemoGroup* g = store->find(parts.value(1));
    if (!g) return notFound();
    if (parts.size() == 2) {
      if (method == "GET") return groupsOk(DemoGroupStore::toJson(*g));
      if (method == "PATCH") {
        if (!DemoGroupStore::manages(*g, me)) return forbidden();
        const QString wanted = r.json().value("name").toString().trimmed();
        // A name of nothing but spaces is ignored: the group keeps its old one and the reply is
        // still a success.
        if (!wanted.isEmpty()) g->name = wanted;
        return groupsOk(DemoGroupStore::toJson(*g));
      }
      if (method == "DELETE") {
        // Stricter than renaming: an admin may rename the group but not delete it.
        if (DemoGroupStore::roleOf(*g, me) != QLatin1String("owner")) return forbidden();
        // Copied first because g points into the list being changed, and comparing with g->id
        // while entries move could read another group's id.
        const QString id = g->id;
        store->groups.removeIf([&](const DemoGroup& x) { return x.id == id; });
        return groupsOk(true);
      }
    }
    if (parts.value(2) == QLatin1String("members")) {
      const QString uid = parts.value(3);
      if (method == "POST" && parts.size() == 3) {
        if (!DemoGroupStore::manages(*g, me)) return forbidden();
        const QString added = r.json().value("userId").toString();
        g->members.append({added, "member", demoPersonName(added)});
        return groupsOk(DemoGroupStore::toJson(*g));
      }
      if (method == "DELETE" && parts.size() == 4) {
        // Removing oneself needs no special role; removing someone else takes an owner or admin.
        // The owner is refused in both cases by the next check, so the demo user can leave the
        // book club but not the trip group.
        if (uid != me && !DemoGroupStore::manages(*g, me)) return forbidden();
        if (uid == g->owner) return forbidden();
        g->members.removeIf([&](const DemoGroupMember& m) { return m.userId == uid; });
        return groupsOk(true);
      }
      if (method == "PATCH" && parts.value(4) == QLatin1String("role")) {
        if (!DemoGroupStore::manages(*g, me) || uid == g->owner) return forbidden();
        // Whatever is asked for other than "admin" becomes "member", so a second owner cannot be
        // made this way.
        for (DemoGroupMember& m : g->members)
          if (m.userId == uid) m.role = r.json().value("role").toString() == QLatin1String("admin") ? "admin" : "member";
        return groupsOk(DemoGroupStore::toJson(*g));
      }
    }
    if (parts.value(2) == QLatin1String("messages")) {
      if (parts.size() == 3 && method == "GET") {
        QJsonArray newestFirst;
        // Walks back from the end and stops at 50: with 60 messages stored it sends indexes 59
        // down to 10. The index is signed, so an empty list starts at -1 and the loop does not
        // run.
        for (qsizetype i = g->messages.size() - 1; i >= 0 && newestFirst.size() < 50; --i) newestFirst.append(g->messages[i]);
        return groupsOk(QJsonObject{{"value", newestFirst}});
      }
      if (parts.size() == 3 && method == "POST") {
        QJsonObject m = store->post(*g, me, QStringLiteral("Demo User"), r.json().value("text").toString());
        if (r.json().contains("attachment")) m.insert("attachment", r.json().value("attachment"));
        if (r.json().contains("replyToMessageId"))
          m.insert("reply", QJsonObject{{"id", r.json().value("replyToMessageId")}});
        // m is a copy, so without this the attachment and the reply would be in this answer but
        // missing from the next listing.
        g->messages.last() = m;
        return groupsOk(m);
      }
      // Everything below works on one message through this pointer into the list, so it must not
      // be used once a message has been removed.
      QJsonObject* m = nullptr;
      for (QJsonObject& x : g->messages)
        if (x.value("id").toString() == parts.value(3)) m = &x;
      if (!m) return notFound();
      if (parts.size() == 4 && method == "PATCH") {
        // Editing is for the author alone; even the group's owner is refused on someone else's
        // message.
        if (m->value("from").toString() != me) return forbidden();
        m->insert("text", r.json().value("text"));
        m->insert("isEdited", true);
        return groupsOk(*m);
      }
      if (parts.size() == 4 && method == "DELETE") {
        const bool everyone = r.query.queryItemValue("deleteForEveryone") == QLatin1String("true");
        // Deleting for everyone takes the author or a manager, deleting for oneself takes no role.
        // Both drop the message from the store, as the demo user is the one reader it answers.
        if (everyone && m->value("from").toString() != me && !DemoGroupStore::manages(*g, me)) return forbidden();
        const QString id = m->value("id").toString();
        g->messages.removeIf([&](const QJsonObject& x) { return x.value("id").toString() == id; });
        return groupsOk(true);
      }
      if (parts.value(4) == QLatin1String("reactions")) {
        QJsonArray reactions = m->value("reactions").toArray();
        // A DELETE names the emoji in the query, the other methods in the body.
        const QString emoji = method == "DELETE" ? r.query.queryItemValue("emoji") : r.json().value("emoji").toString();
        // The demo user's same reaction is taken out whatever the method, so sending 👍 twice
        // leaves one entry with the later time, while other emojis stay. Going backwards keeps
        // removeAt from shifting entries not yet looked at.
        for (qsizetype i = reactions.size() - 1; i >= 0; --i) {
          const QJsonObject e = reactions[i].toObject();
          if (e.value("userId").toString() == me && e.value("emoji").toString() == emoji) reactions.removeAt(i);
        }
        if (method == "POST")
          reactions.append(QJsonObject{{"userId", me}, {"emoji", emoji},
                                       {"reactedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        // The array read above is a copy, so it has to be put back into the message.
        m->insert("reactions", reactions);
        return groupsOk(true);
      }
      if (parts.value(4) == QLatin1String("pin")) {
        // A body without "pinned" counts as false and unpins. Unpinning leaves the old pinnedAt in
        // place, so isPinned is the field that decides.
        const bool pinned = r.json().value("pinned").toBool();
        m->insert("isPinned", pinned);
        m->insert("pinnedByUserId", pinned ? me : QString());
        if (pinned) m->insert("pinnedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        return groupsOk(true);
      }
    }
    return notFound();
  };
  // One handler serves all four methods and tells the paths apart by itself, so a new group
  // request needs a branch there rather than another registration.
  for (const char* method : {"GET", "POST", "PATCH", "DELETE"}) backend.on(method, "/GroupChat*", answer);

  // Sent over the hub, a message comes back as the group's event; in the
  // trip group Sam answers a moment later, naming the sender.
  QPointer<FakeHub> live(&hub);
  // The arguments are the group's id, the text and the id of the message replied to. The last may
  // be missing: at() then gives an undefined value, which reads as an empty string and means no
  // reply.
  hub.onInvoke(QStringLiteral("SendGroupMessage"), [store, live, me](const QJsonArray& args) {
    DemoGroup* g = store->find(args.at(0).toString());
    if (!g || !live) return HubAnswer::fail(QStringLiteral("No such group"));
    QJsonObject m = store->post(*g, me, QStringLiteral("Demo User"), args.at(1).toString());
    if (!args.at(2).toString().isEmpty()) {
      m.insert("reply", QJsonObject{{"id", args.at(2).toString()}});
      // Written back before the event goes out, so the event and a later listing show the same
      // message.
      g->messages.last() = m;
    }
    live->sendEvent(QStringLiteral("GroupMessageReceived"), QJsonArray{m});
    if (g->id == QLatin1String("demo-group-1")) {
      // The id is kept instead of g because the group may be deleted or moved in memory during the
      // two seconds; the timer looks it up again and stays silent if it is gone.
      const QString groupId = g->id;
      // With the hub as context the timer is dropped when the hub is destroyed.
      QTimer::singleShot(2000, live, [store, live, groupId] {
        DemoGroup* trip = store->find(groupId);
        if (!trip || !live) return;
        const QJsonObject reply = store->post(*trip, QStringLiteral("demo-friend"), QStringLiteral("Sam Example"),
                                              QStringLiteral("Got it, @Demo User 👍"));
        live->sendEvent(QStringLiteral("GroupMessageReceived"), QJsonArray{reply});
      });
    }
    return HubAnswer::ok();
  });
  // A handler rather than a fixed reply, so the times are worked out anew and the missed call is
  // 15 minutes old whenever the log is asked for.
  backend.on("GET", "/Call/logs", [](const RecordedRequest&) { return groupsOk(QJsonObject{{"items", demoCallLogs()}}); });
}
