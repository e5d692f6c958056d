/*
 * Plays the other side of the composer: hub calls and HTTP requests are answered as a server
 * would, and demo-friend shows some life on timers. Voice notes, attachments and edits go to the
 * DemoInbox first and then return to the client as hub events, while deletions change the store
 * without an event. The handlers outlive the call that registers them, so their counters and flags
 * sit in shared pointers and they reach the hub and the inbox through QPointers, which turn null
 * once the object is destroyed.
 */
#include "demo_compose.h"

#include "demo_inbox.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

const QString composeMe = QStringLiteral("demo-user");
const QString composeFriend = QStringLiteral("demo-friend");

// UTC with milliseconds, so the text ends in "Z" and messages sent within one second still get
// different times.
QString composeNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Without an argument the reply still has a "data" field, holding JSON null.
FakeReply composeOk(const QJsonValue& data = QJsonValue::Null) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

}  // namespace

void addComposeDemo(FakeBackend& backend, FakeHub& hub, DemoInbox& inbox) {
  // One counter serves voice notes and attachments, so a note followed by a file gets
  // "demo-note-1" and "demo-file-2".
  auto count = std::make_shared<int>(0);
  QPointer<FakeHub> echoes(&hub);
  QPointer<DemoInbox> store(&inbox);
  // Arguments are the peer's id and the audio text. A missing argument reads as an empty string,
  // because QJsonArray::at gives an undefined value past the end.
  hub.onInvoke(QStringLiteral("SendVoice"), [echoes, store, count](const QJsonArray& args) {
    const QJsonObject note{{"id", QStringLiteral("demo-note-%1").arg(++*count)},
                           {"from", composeMe},
                           {"to", args.at(0).toString()},
                           {"type", "voice"},
                           {"audio", args.at(1).toString()},
                           {"timestamp", composeNow()},
                           {"isDelivered", true}};
    // The store gets the note before the event goes out, and both get the same object, so the id
    // in the echo matches the stored one.
    if (store) store->append(args.at(0).toString(), note);
    if (echoes) echoes->sendEvent(QStringLiteral("DirectVoiceSent"), QJsonArray{note});
    return HubAnswer::ok();
  });
  hub.onInvoke(QStringLiteral("SendAttachment"), [echoes, store, count](const QJsonArray& args) {
    // The attachment arrives as JSON text inside a string argument. Text that does not parse gives
    // an empty object, and the message is sent all the same.
    const QJsonObject attachment = QJsonDocument::fromJson(args.at(1).toString().toUtf8()).object();
    const QJsonObject sent{{"id", QStringLiteral("demo-file-%1").arg(++*count)},
                           {"from", composeMe},
                           {"to", args.at(0).toString()},
                           {"body", args.at(2).toString()},
                           {"attachment", attachment},
                           {"timestamp", composeNow()},
                           {"isDelivered", true}};
    if (store) store->append(args.at(0).toString(), sent);
    if (echoes) echoes->sendEvent(QStringLiteral("DirectAttachmentSent"), QJsonArray{sent});
    return HubAnswer::ok();
  });
  // Edits and deletions are kept in the store: a reload shows the new words,
  // and a deleted message stays gone, in the thread and the inbox's preview.
  hub.onInvoke(QStringLiteral("EditMessage"), [echoes, store](const QJsonArray& args) {
    const QString id = args.at(0).toString();
    const QString text = args.at(1).toString();
    // Taken once, so the stored edit and the event carry the same time.
    const QString at = composeNow();
    // The call names only the message, so the peer comes from the store. Without a store or a
    // peer, the event below falls back to demo-friend.
    const QString peer = store ? store->edit(id, text, at) : QString();
    if (echoes)
      echoes->sendEvent(QStringLiteral("DirectMessageEdited"),
                        QJsonArray{QJsonObject{{"id", id},
                                               {"text", text},
                                               {"from", composeMe},
                                               {"to", peer.isEmpty() ? composeFriend : peer},
                                               {"editedAt", at}}});
    return HubAnswer::ok();
  });
  // Removes by message id, as the DELETE route further down does for clients that use HTTP.
  hub.onInvoke(QStringLiteral("DeleteMessage"), [store](const QJsonArray& args) {
    if (store) store->remove(args.at(0).toString());
    return HubAnswer::ok();
  });
  hub.onInvoke(QStringLiteral("AcknowledgeReceived"), HubAnswer::ok());

  // demo-friend types back while the user types, and stops three seconds later.
  auto friendTyping = std::make_shared<bool>(false);
  hub.onInvoke(QStringLiteral("Typing"), [echoes, friendTyping](const QJsonArray& args) {
    // Reacts only to "typing started" towards demo-friend. The flag swallows repeats: typing at 0,
    // 1 and 2 s gives one start and one stop at 3 s, and typing at 4 s starts a new round.
    if (!echoes || args.at(0).toString() != composeFriend || !args.at(1).toBool() || *friendTyping)
      return HubAnswer::ok();
    *friendTyping = true;
    echoes->sendEvent(QStringLiteral("DirectTyping"), QJsonArray{QJsonObject{{"from", composeFriend}, {"isTyping", true}}});
    // The hub is the timer's context object, so the callback is dropped if the hub goes away
    // within the three seconds.
    QTimer::singleShot(3000, echoes.data(), [echoes, friendTyping] {
      *friendTyping = false;
      if (echoes)
        echoes->sendEvent(QStringLiteral("DirectTyping"),
                          QJsonArray{QJsonObject{{"from", composeFriend}, {"isTyping", false}}});
    });
    return HubAnswer::ok();
  });
  // Online for a while, then away: every 30 s the other way round.
  auto online = std::make_shared<bool>(false);
  // Owned by the hub and stopped with it. The flag starts false and flips before sending, so the
  // first event, after 30 s, says online and the one at 60 s says away.
  auto* presence = new QTimer(&hub);
  presence->setInterval(30000);
  QObject::connect(presence, &QTimer::timeout, &hub, [echoes, online] {
    *online = !*online;
    if (echoes)
      echoes->sendEvent(QStringLiteral("PresenceChanged"),
                        QJsonArray{QJsonObject{{"userId", composeFriend}, {"online", *online}, {"lastSeenIso", composeNow()}}});
  });
  presence->start();

  backend.on("POST", "/messages/schedule", [](const RecordedRequest& r) {
    // A body that is not JSON reads as an empty object and so ends in the 400 below, as does a
    // text of spaces only.
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    if (body.value("text").toString().trimmed().isEmpty())
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "Nothing to schedule"}}, 400);
    // The id comes from the clock and "whenUtc" goes back as it was sent. The text is not put in
    // the inbox and no timer is set to deliver it.
    return composeOk(QJsonObject{{"id", "demo-scheduled-" + QString::number(QDateTime::currentMSecsSinceEpoch())},
                                 {"whenUtc", body.value("whenUtc")}});
  });
  backend.on("DELETE", "/DirectMessage/message", [store](const RecordedRequest& r) {
    if (store) store->remove(r.query.queryItemValue(QStringLiteral("messageId")));
    return composeOk();
  });
}
