/*
 * Builds the demo accounts' messages in memory at startup and serves them two ways: HTTP routes
 * give the conversation list, personas and stars, and the chat hub takes history requests, sends
 * and read marks. Both reach the same inbox objects, one for each account, so what the hub changes
 * is what the list route reads. The asking account decides which inbox is used: HTTP handlers take
 * it from the request, hub handlers from the current caller. The hub and the inboxes belong to one
 * owner object, which has to outlive the traffic that uses them.
 */
#include "demo_messages.h"

#include "demo_chat_media.h"
#include "demo_hub_pings.h"
#include "demo_hub_users.h"
#include "demo_inbox.h"
#include "demo_thread_history.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString& me = DemoUsers::firstId;
const QString peer = QStringLiteral("demo-friend");

// Counts back from the moment of the call, so a value computed at startup stays fixed while one
// computed inside a handler moves with the clock. The text is UTC with milliseconds.
QString minutesAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

// Makes one message between the first account and demo-friend; `mine` sets the direction and with
// it the sender's name. The result is marked delivered and read unless `extra` says otherwise.
QJsonObject message(const QString& id, bool mine, const QString& body, int minutes, QJsonObject extra = {}) {
  QJsonObject m{{"id", id},
                {"from", mine ? me : peer},
                {"to", mine ? peer : me},
                {"body", body},
                {"timestamp", minutesAgo(minutes)},
                {"isDelivered", true},
                {"isRead", true},
                {"fromName", mine ? QStringLiteral("Demo") : QStringLiteral("Sam Example")}};
  // Runs last, so a key in `extra` replaces the default of the same name as well as adding new
  // ones.
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

// `guideUrl` is the backend's page with a preview's tags (served by the groups demo).
QJsonArray buildConversation(const QString& guideUrl) {
  const QString fence = QStringLiteral("```");
  // These rows run oldest first, from 50 minutes ago down to 10. Ids have to stay distinct,
  // because other data points at them: demo-m7 replies to demo-m6, and the first account's starred
  // list names demo-m3.
  QJsonArray rows{
      message("demo-m1", false, "Hi! *Bold*, _italic_, ~struck~, `inline code` and a ||spoiler||.", 50),
      message("demo-m2", true, "Code too:\n" + fence + "json\n{\"on\": true}\n" + fence, 48),
      message("demo-m3", false, "The manual is at https://www.halvix.test/manual (page 3). Mail help@halvix.test", 45),
      message("demo-m3b", false, "Cabin guide for the weekend: " + guideUrl, 44),
      // A host written in another script, so the link opens only from its sheet.
      message("demo-m3c", false, "Pay the deposit here: https://xn--hlvix-sra.test/pay", 43),
      message("demo-m4", true, "@sam call me on +1 (555) 123-4567 tonight", 40,
              {{"reactions", QJsonArray{QJsonObject{{"userId", peer}, {"emoji", "👍"}, {"reactedAt", minutesAgo(39)}},
                                        QJsonObject{{"userId", me}, {"emoji", "❤"}, {"reactedAt", minutesAgo(38)}}}}}),
      // A forwarded body: the header line names the first sender.
      message("demo-m5", false, QString(QChar(0x21AA)) + " Riley" + QChar(0x2063) + "\nThe heating schedule is set.", 30),
      message("demo-m6", false, "Photo of the hallway sensor", 20,
              {{"attachment", QJsonObject{{"url", "https://www.halvix.test/media/sensor.jpg"},
                                          {"fileName", "sensor.jpg"},
                                          {"mimeType", "image/jpeg"},
                                          {"sizeBytes", 48213},
                                          {"kind", "image"},
                                          {"width", 640},
                                          {"height", 480}}}}),
      message("demo-m7", true, "Escaped \\*stars\\* stay literal.", 10, {{"reply", QJsonObject{{"id", "demo-m6"}}}}),
  };
  // The media and history rows are added after the fixed ones, in the order their builders return
  // them and not sorted by time here.
  for (const QJsonValue& m : chatMediaDemoMessages(me, peer)) rows.append(m);
  for (const QJsonValue& m : threadHistoryDemoMessages(me, peer)) rows.append(m);
  return rows;
}

// The conversation is dated once, when the demo starts: every later fetch
// gives the same messages at the same times.
FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// A round-faced picture in one colour, served as PNG.
QString servePicture(FakeBackend& backend, const QString& name, const QColor& color) {
  QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 210));
  p.drawEllipse(QPointF(48, 38), 18, 18);
  // The shoulders: the centre lies below the 96 pixel edge, so just the top of the ellipse, from y
  // = 70 down, is seen.
  p.drawEllipse(QPointF(48, 100), 36, 30);
  // Ends the painting before the image is encoded, so the painter no longer holds it.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QString path = QStringLiteral("/demo-pictures/") + name + QStringLiteral(".png");
  backend.on("GET", path, FakeReply::raw(200, png, "image/png"));
  return backend.url(path).toString();
}

// 45 conversations: unread counts on some, a server name that is only an
// id, a voice note and a call as previews. Each conversation holds the
// messages its row previews; the first is the long one with demo-friend.
void fillInbox(FakeBackend& backend, DemoInbox& inbox, const QJsonArray& withFriend) {
  static const QStringList names = {"Sam Example", "Ana Lima", "Ben Okafor", "Chen Wei", "Dana Cruz", "Emre Kaya",
                                    "Farah Haddad", "Goran Petrov", "Hana Sato", "Ivo Marin"};
  const QStringList pictures = {servePicture(backend, "ana", QColor(0x3A, 0x8F, 0xB7)),
                                servePicture(backend, "ben", QColor(0xC0, 0x6C, 0x84))};
  // The voice note is looked up by id among the friend's messages and reused for contact 3 below,
  // so that row previews a complete voice message without building a second one.
  QJsonObject voice;
  for (const QJsonValue& m : withFriend)
    if (m["id"].toString() == u"demo-voice-1") voice = m.toObject();
  inbox.addConversation(QJsonObject{{"otherUserId", peer}, {"displayName", names.first()}}, withFriend);
  // Starts at 1 because the friend's conversation above is the first of the 45. The index alone
  // decides what a contact gets, so the inbox has the same shape on each run.
  for (int i = 1; i < 45; ++i) {
    // Padded to two digits, as in demo-peer-01, an id the demo notifications also use for Ana
    // Lima.
    const QString id = QStringLiteral("demo-peer-%1").arg(i, 2, 10, QChar('0'));
    QString name = i < names.size() ? names.at(i) : QStringLiteral("Contact %1").arg(i);
    // Has to come before `row` and `line` use the name, so the id also shows as the sender's name
    // and in the greeting.
    if (i == 7) name = QStringLiteral("64b7f0c2a1e4d5f6a7b8c9d0");  // the server only knows the id
    QJsonObject row{{"otherUserId", id}, {"displayName", name}};
    // Contacts 1 and 2 are Ana and Ben, matching the order of `pictures`.
    if (i == 1 || i == 2) row.insert("pictureUrl", pictures.at(i - 1));
    // Minutes since the contact's last message, 47 more for each row: contact 1 is at 52 and
    // contact 44 at 2073, about a day and a half ago. Later contacts are therefore older.
    const int at = 5 + i * 47;
    // Builds one message of this contact's conversation. The contact's id is part of the message
    // id, so keys such as "hello" and "last" can repeat from one conversation to the next.
    const auto line = [&](const QString& key, bool mine, const QString& body, int minutes, bool read) {
      return QJsonObject{{"id", QStringLiteral("demo-%1-%2").arg(id, key)}, {"from", mine ? me : id}, {"to", mine ? id : me},
                         {"body", body},  {"timestamp", minutesAgo(minutes)},  {"isDelivered", true},
                         {"isRead", read}, {"fromName", mine ? QStringLiteral("Demo") : name}};
    };
    // The greeting is ten hours older than the last message, which keeps it first. It uses the
    // name up to the first space: "Ana Lima" gives "Hi, it's Ana."
    QJsonArray messages{line("hello", false, QStringLiteral("Hi, it's %1.").arg(name.section(' ', 0, 0)), at + 600, true)};
    // Contacts 1, 6, 11 and so on get from one to seven unread messages. Contact 1 gets 1 % 7 + 1
    // = 2, contact 6 gets 7 and contact 21 gets 1.
    const int unread = i % 5 == 1 ? i % 7 + 1 : 0;
    // Each is a minute newer than the one before, and all are older than the last message: for
    // contact 1 they are 54 and 53 minutes old, with the last at 52.
    for (int k = 0; k < unread; ++k)
      messages.append(line(QStringLiteral("new-%1").arg(k), false, QStringLiteral("Are you there? (%1)").arg(k + 1),
                           at + unread - k, false));
    if (i == 3) {
      // A copy, so the friend's own voice message keeps its id, sender and time. The fields not
      // replaced below carry over.
      QJsonObject note = voice;
      note.insert("id", QStringLiteral("demo-%1-voice").arg(id));
      note.insert("from", id);
      note.insert("to", me);
      note.insert("timestamp", minutesAgo(at));
      note.insert("isRead", true);
      messages.append(note);
    } else {
      const QString body = i == 4 ? QStringLiteral("Tried to video call you, ring me back when you can") : QStringLiteral("Message %1 of the demo inbox").arg(i + 1);
      // For every third contact the last message is the account's own, so the list also has rows
      // that preview a sent text.
      messages.append(line(QStringLiteral("last"), i % 3 == 0, body, at, true));
    }
    inbox.addConversation(row, messages);
  }
}

// The two demo accounts' conversation with each other: a greeting each
// way, so either finds the other at the top of its inbox.
void addEachOther(DemoInbox& first, DemoInbox& second) {
  const auto line = [](const QString& id, const QString& from, const QString& to, const QString& body, int minutes) {
    return QJsonObject{{"id", id},
                       {"from", from},
                       {"to", to},
                       {"body", body},
                       {"timestamp", minutesAgo(minutes)},
                       {"isDelivered", true},
                       {"isRead", true},
                       {"fromName", DemoUsers::nameOf(from)}};
  };
  const QJsonArray hello{line("demo-pair-1", DemoUsers::secondId, me, "Hi, it's Riley. Try a call from the other window!", 3),
                         line("demo-pair-2", me, DemoUsers::secondId, "Hello Riley 👋", 2)};
  // Both inboxes get the same two messages, each filed under the other account's id and name. At
  // three and two minutes old they are newer than the last message of any numbered contact.
  first.addConversation(QJsonObject{{"otherUserId", DemoUsers::secondId}, {"displayName", DemoUsers::secondName}}, hello);
  second.addConversation(QJsonObject{{"otherUserId", me}, {"displayName", DemoUsers::firstName}}, hello);
}

}  // namespace

// Registers the routes and hub methods and fills both inboxes. The handlers keep bare pointers to
// objects owned by the returned object, so the caller has to hold on to it for as long as the
// backend may serve them.
std::unique_ptr<QObject> addMessagesDemo(FakeBackend& backend, bool refuseFirstSend, DemoUsers::UserOf userOf) {
  auto owner = std::make_unique<QObject>();
  const QString guideUrl = backend.url(QStringLiteral("/demo/trip-guide")).toString();
  // Dated once, so a catch-up finds the same messages at the same times.
  auto* inbox = new DemoInbox(me, owner.get());
  fillInbox(backend, *inbox, buildConversation(guideUrl));
  // The second account's own inbox holds only its conversation with the first.
  auto* secondInbox = new DemoInbox(DemoUsers::secondId, owner.get());
  addEachOther(*inbox, *secondInbox);
  // Any user other than the second account gets the first account's inbox, so there is no null
  // case for callers to handle.
  const auto inboxOf = [inbox, secondInbox](const QString& user) {
    return user == DemoUsers::secondId ? secondInbox : inbox;
  };
  backend.on("GET", "/DirectMessage/conversations", [inboxOf, userOf](const RecordedRequest& r) {
    return demoOk(inboxOf(userOf(r))->page(r.query.queryItemValue("from").toInt(), r.query.queryItemValue("to").toInt()));
  });
  // A fixed reply made once; both accounts see the same personas.
  backend.on("GET", "/Persona", demoOk(QJsonArray{
                                    QJsonObject{{"id", "demo-persona-1"}, {"name", "Kitchen Helper"}, {"kind", "device"},
                                                {"isActive", true}},
                                    QJsonObject{{"id", "demo-persona-2"}, {"name", "Night Guard"}, {"kind", "camera"},
                                                {"isActive", true}}}));
  // Each account's starred messages: the first starts with one of the
  // friend's; a star or unstar from any window is kept for the next load.
  auto starred = std::make_shared<QHash<QString, QJsonArray>>();
  (*starred)[me] = QJsonArray{QJsonObject{
      {"messageId", "demo-m3"},
      {"otherUserId", peer},
      {"starredAt", minutesAgo(44)},
      {"message", QJsonObject{{"id", "demo-m3"}, {"from", peer}, {"to", me}, {"createdDate", minutesAgo(45)},
                              {"text", "The manual is at https://www.halvix.test/manual (page 3). Mail help@halvix.test"}}}}};
  // Walks from the end so that a removal does not shift the items still to be checked. An id that
  // is not in the list changes nothing.
  const auto dropStar = [](QJsonArray& list, const QString& id) {
    for (qsizetype i = list.size() - 1; i >= 0; --i)
      if (list.at(i)["messageId"].toString() == id) list.removeAt(i);
  };
  backend.on("GET", "/messages/starred", [starred, userOf](const RecordedRequest& r) {
    return demoOk(starred->value(userOf(r)));
  });
  backend.on("POST", "/message/star", [starred, userOf, dropStar](const RecordedRequest& r) {
    const QString id = r.json().value("messageId").toString();
    if (id.isEmpty()) return FakeReply::json(QJsonObject{{"success", false}, {"message", "messageId is required"}}, 400);
    QJsonArray& list = (*starred)[userOf(r)];
    // Drops an earlier star first, so starring the same message twice leaves one entry, at the end
    // and with the new time.
    dropStar(list, id);
    list.append(QJsonObject{{"messageId", id}, {"starredAt", minutesAgo(0)}});
    return demoOk(QJsonValue());
  });
  backend.on("DELETE", "/message/star", [starred, userOf, dropStar](const RecordedRequest& r) {
    dropStar((*starred)[userOf(r)], r.query.queryItemValue("messageId"));
    return demoOk(QJsonValue());
  });
  auto* hub = new FakeHub(backend, QStringLiteral("/ConnectionsChatHub"), owner.get());
  auto* users = new DemoHubUsers(*hub, userOf, owner.get());
  DemoHubPings::keepAlive(*hub);
  // Every conversation pages newest first from the asker's store, and the
  // one with demo-friend changes while it is open.
  addThreadHistoryDemo(
      *hub, me, peer, [inboxOf, users](const QString& who) { return inboxOf(users->caller())->messagesWith(who); },
      *inbox);
  // The time is worked out at each call, so the friend was last seen five minutes ago whenever the
  // question comes.
  hub->onInvoke(QStringLiteral("GetPresence"), [](const QJsonArray&) {
    return HubAnswer::ok(QJsonArray{QJsonObject{{"userId", peer}, {"online", false}, {"lastSeenIso", minutesAgo(5)}}});
  });
  // A text is stamped with its sender, kept in the sender's store and echoed
  // to the sender's windows; to the other demo account it is also delivered.
  auto sends = std::make_shared<int>(0);
  hub->onInvoke(QStringLiteral("SendMessage"), [users, inboxOf, sends, refuseFirstSend](const QJsonArray& args) {
    // The counter goes up before the flag is looked at, so a refused send uses up number 1 and the
    // retry is stored as demo-sent-2. Without the refusal the first text is demo-sent-1.
    if ((*sends)++ == 0 && refuseFirstSend)
      return HubAnswer::fail(QStringLiteral("The demo refuses the first send; it is retried."));
    const QString from = users->caller();
    const QString to = args.at(0).toString();
    QJsonObject echo{{"id", QStringLiteral("demo-sent-%1").arg(*sends)},
                     {"from", from},
                     {"to", to},
                     {"body", args.at(1).toString()},
                     {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                     {"isDelivered", true},
                     {"fromName", DemoUsers::nameOf(from)}};
    // The third argument is the id of the message replied to. A missing one reads as an empty
    // string, and then no "reply" key is sent.
    if (!args.at(2).toString().isEmpty()) echo.insert("reply", QJsonObject{{"id", args.at(2).toString()}});
    // The sender's copy is filed under the recipient, and the recipient's copy below under the
    // sender, since each inbox names its conversations by the other side.
    inboxOf(from)->append(to, echo);
    users->sendTo(from, QStringLiteral("DirectMessageSent"), QJsonArray{echo});
    // A text to oneself stops at the echo; without the second test it would be stored twice in the
    // same inbox. Other recipients have no inbox of their own here, so nothing is delivered to
    // them.
    if (DemoUsers::isDemoAccount(to) && to != from) {
      QJsonObject received = echo;
      received.insert("isRead", false);
      inboxOf(to)->append(from, received);
      users->sendTo(to, QStringLiteral("DirectMessageReceived"), QJsonArray{received});
    }
    return HubAnswer::ok();
  });
  // Both method names do the same work, so a client may call either.
  for (const char* method : {"MarkAsRead", "MarkRead"}) {
    hub->onInvoke(QString::fromLatin1(method), [users, inboxOf](const QJsonArray& args) {
      const QString reader = users->caller();
      const QString other = args.at(0).toString();
      inboxOf(reader)->markRead(other);
      // The other demo account sees its texts read.
      if (DemoUsers::isDemoAccount(other) && other != reader)
        users->sendTo(other, QStringLiteral("DirectRead"), QJsonArray{QJsonObject{{"readerId", reader}}});
      return HubAnswer::ok();
    });
  }
  // These are answered with plain success; no message is changed.
  for (const char* method : {"AckReceived", "AddReaction", "RemoveReaction"})
    hub->onInvoke(QString::fromLatin1(method), HubAnswer::ok());
  // 20 s after the first account's first connection (the sign-in) Sam
  // writes once: the unread count grows and, away from the conversation,
  // an alert is made.
  auto wrote = std::make_shared<bool>(false);
  QObject::connect(hub, &FakeHub::handshaken, owner.get(), [users, inbox, wrote, owner = owner.get()](int connection) {
    // The flag is set as soon as the timer starts, not when it fires, so a reconnect within the 20
    // seconds does not start a second one. Connections of the second account leave it unset.
    if (*wrote || users->userOf(connection) != me) return;
    *wrote = true;
    // With the owner as the timer's context, destroying the owner cancels a pending message, so
    // the pointers are not used after their objects are gone. The message is made inside the
    // callback and so carries the time it is sent.
    QTimer::singleShot(20000, owner, [users, inbox] {
      QJsonObject m = message(QStringLiteral("demo-live-1"), false, QStringLiteral("Calling you about the heating now."), 0);
      m.insert("isRead", false);
      m.insert("isDelivered", false);
      // Stored before it is announced, so a window that fetches on the event already finds the
      // message.
      inbox->append(peer, m);
      users->sendTo(me, QStringLiteral("DirectMessageReceived"), QJsonArray{m});
    });
  });
  return owner;
}
