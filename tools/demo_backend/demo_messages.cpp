#include "demo_messages.h"

#include "demo_chat_media.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace {

const QString me = QStringLiteral("demo-user");
const QString peer = QStringLiteral("demo-friend");

QString minutesAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

QJsonObject message(const QString& id, bool mine, const QString& body, int minutes, QJsonObject extra = {}) {
  QJsonObject m{{"id", id},
                {"from", mine ? me : peer},
                {"to", mine ? peer : me},
                {"body", body},
                {"timestamp", minutesAgo(minutes)},
                {"isDelivered", true},
                {"isRead", true},
                {"fromName", mine ? QStringLiteral("Demo") : QStringLiteral("Sam Example")}};
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

QJsonArray conversation() {
  const QString fence = QStringLiteral("```");
  QJsonArray rows{
      message("demo-m1", false, "Hi! *Bold*, _italic_, ~struck~, `inline code` and a ||spoiler||.", 50),
      message("demo-m2", true, "Code too:\n" + fence + "json\n{\"on\": true}\n" + fence, 48),
      message("demo-m3", false, "The manual is at https://www.halvix.test/manual (page 3). Mail help@halvix.test", 45),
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
  for (const QJsonValue& m : chatMediaDemoMessages(me, peer)) rows.append(m);
  return rows;
}

}  // namespace

std::unique_ptr<QObject> addMessagesDemo(FakeBackend& backend) {
  auto owner = std::make_unique<QObject>();
  auto* hub = new FakeHub(backend, QStringLiteral("/ConnectionsChatHub"), owner.get());
  hub->onInvoke(QStringLiteral("GetMessages"), [](const QJsonArray& args) {
    return HubAnswer::ok(args.at(0).toString() == peer ? conversation() : QJsonArray{});
  });
  hub->onInvoke(QStringLiteral("GetMessagesSince"), [](const QJsonArray& args) {
    const auto since = QDateTime::fromString(args.at(1).toString(), Qt::ISODateWithMs);
    QJsonArray newer;
    if (args.at(0).toString() == peer)
      for (const QJsonValue& m : conversation())
        if (!since.isValid() || QDateTime::fromString(m["timestamp"].toString(), Qt::ISODateWithMs) > since) newer.append(m);
    return HubAnswer::ok(newer);
  });
  hub->onInvoke(QStringLiteral("GetPresence"), [](const QJsonArray&) {
    return HubAnswer::ok(QJsonArray{QJsonObject{{"userId", peer}, {"online", false}, {"lastSeenIso", minutesAgo(5)}}});
  });
  auto sends = std::make_shared<int>(0);
  hub->onInvoke(QStringLiteral("SendMessage"), [hub, sends](const QJsonArray& args) {
    // The first send fails, so the queued text and its retry can be seen.
    if ((*sends)++ == 0) return HubAnswer::fail(QStringLiteral("The demo refuses the first send; it is retried."));
    QJsonObject echo{{"id", QStringLiteral("demo-sent-%1").arg(*sends)},
                     {"from", me},
                     {"to", args.at(0).toString()},
                     {"body", args.at(1).toString()},
                     {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (!args.at(2).toString().isEmpty()) echo.insert("reply", QJsonObject{{"id", args.at(2).toString()}});
    hub->sendEvent(QStringLiteral("DirectMessageSent"), QJsonArray{echo});
    return HubAnswer::ok();
  });
  for (const char* method : {"MarkAsRead", "AckReceived", "Typing", "AddReaction", "RemoveReaction"})
    hub->onInvoke(QString::fromLatin1(method), HubAnswer::ok());
  return owner;
}
