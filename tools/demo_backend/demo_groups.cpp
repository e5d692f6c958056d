#include "demo_groups.h"

#include "demo_users.h"
#include "support/fake_backend.h"

#include "features/messages/data/message_text_markup.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace {

FakeReply groupsOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString groupsMinutesAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

QJsonObject demoGroup(const QString& name) {
  const QJsonArray members{
      QJsonObject{{"userId", DemoUsers::firstId}, {"role", "owner"}, {"name", "Demo User"}},
      QJsonObject{{"userId", "demo-friend"}, {"role", "admin"}, {"name", "Sam Example"}},
      QJsonObject{{"userId", "demo-friend-2"}, {"role", "member"}, {"name", "Noor Example"}},
      QJsonObject{{"userId", "demo-riley"}, {"role", "member"}, {"name", "Riley Stone"}},
      QJsonObject{{"userId", "demo-kit"}, {"role", "member"}, {"name", ""}},
  };
  return QJsonObject{{"id", "demo-group-1"},
                     {"name", name},
                     {"ownerUserId", DemoUsers::firstId},
                     {"myRole", "owner"},
                     {"createdDate", groupsMinutesAgo(60 * 24 * 3)},
                     {"updatedDate", groupsMinutesAgo(30)},
                     {"members", members}};
}

QJsonArray demoGroupHistory(const QString& pageUrl) {
  const auto message = [](const char* id, const QString& from, const char* name, const QString& text, int minutesAgo) {
    return QJsonObject{{"id", id},       {"groupId", "demo-group-1"}, {"from", from},
                       {"fromName", name}, {"text", text},             {"kind", "text"},
                       {"createdDate", groupsMinutesAgo(minutesAgo)}};
  };
  QJsonObject plan = message("gm-1", QStringLiteral("demo-friend"), "Sam Example",
                             QStringLiteral("*Trip plan* is in: %1 — @Demo User can you book the cabin?").arg(pageUrl), 50);
  plan.insert("reactions", QJsonArray{QJsonObject{{"userId", DemoUsers::firstId}, {"emoji", "👍"}, {"reactedAt", groupsMinutesAgo(45)}},
                                      QJsonObject{{"userId", "demo-riley"}, {"emoji", "👍"}, {"reactedAt", groupsMinutesAgo(44)}},
                                      QJsonObject{{"userId", "demo-kit"}, {"emoji", "🎉"}, {"reactedAt", groupsMinutesAgo(43)}}});
  plan.insert("isPinned", true);
  plan.insert("pinnedAt", groupsMinutesAgo(40));
  plan.insert("pinnedByUserId", DemoUsers::firstId);
  QJsonObject reply = message("gm-2", QStringLiteral("demo-riley"), "Riley Stone", QStringLiteral("Booked ||the lake view one||!"), 35);
  reply.insert("reply", QJsonObject{{"id", "gm-1"}, {"senderUserId", "demo-friend"}, {"text", "Trip plan is in"}, {"kind", "text"}});
  return QJsonArray{
      plan,
      reply,
      message("gm-3", QStringLiteral("demo-kit"), "", QStringLiteral("@all leaving at `07:30` sharp"), 20),
      message("gm-4", QStringLiteral("demo-friend"), "Sam Example",
              encodeForwardedBody(QStringLiteral("Road closed after the bridge, take the north exit"), QStringLiteral("Traffic Desk")), 10),
      message("gm-5", QString(DemoUsers::firstId), "Demo User", QStringLiteral("Thanks @Sam Example, noted"), 5),
  };
}

// The demo user's call log: a voice call from demo-friend that nobody took,
// for the missed-call badge of that conversation, and an older one that was.
QJsonArray demoCallLogs() {
  const auto log = [](const char* id, const char* outcome, int minutesAgo, int seconds) {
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
    if (seconds > 0) row.insert("durationSeconds", seconds);
    return row;
  };
  return QJsonArray{log("demo-call-2", "missed", 15, 0), log("demo-call-1", "connected", 60 * 26, 340)};
}

}  // namespace

void addGroupsDemo(FakeBackend& backend) {
  const QString pageUrl = backend.url(QStringLiteral("/demo/trip-guide")).toString();
  backend.on("GET", "/demo/trip-guide",
             FakeReply::raw(200,
                            "<html><head><title>Trip guide</title>"
                            "<meta property=\"og:title\" content=\"Lakeside cabins &amp; trails\">"
                            "<meta property=\"og:description\" content=\"Three nights by the lake: cabins, trail maps and the "
                            "best spots for a sunrise.\">"
                            "</head><body>Trip guide</body></html>",
                            "text/html; charset=utf-8"));
  auto name = std::make_shared<QString>(QStringLiteral("Weekend trip"));
  backend.on("GET", "/GroupChat", [name](const RecordedRequest&) { return groupsOk(QJsonArray{demoGroup(*name)}); });
  backend.on("GET", "/GroupChat/demo-group-1", [name](const RecordedRequest&) { return groupsOk(demoGroup(*name)); });
  // Renaming keeps the new name for later answers.
  backend.on("PATCH", "/GroupChat/demo-group-1", [name](const RecordedRequest& r) {
    const QString wanted = r.json().value("name").toString().trimmed();
    if (!wanted.isEmpty()) *name = wanted;
    return groupsOk(demoGroup(*name));
  });
  backend.on("GET", "/GroupChat/demo-group-1/messages",
             [pageUrl](const RecordedRequest&) { return groupsOk(demoGroupHistory(pageUrl)); });
  backend.on("GET", "/Call/logs", [](const RecordedRequest&) { return groupsOk(QJsonObject{{"items", demoCallLogs()}}); });
}
