#include "demo_call_logs.h"

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

FakeReply callLogsOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QString callLogAt(qint64 secondsAgo) {
  return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

QJsonObject friendCall(const QString& id, qint64 secondsAgo, const char* direction, const char* type,
                       const char* outcome, int duration = 0) {
  QJsonObject record{{"id", id},
                     {"peerUserId", "demo-friend"},
                     {"peerFirstName", "Sam"},
                     {"peerLastName", "Example"},
                     {"peerEmail", "sam@halvix.test"},
                     {"direction", direction},
                     {"callType", type},
                     {"outcome", outcome},
                     {"startedAt", callLogAt(secondsAgo)}};
  if (duration > 0) {
    record.insert("durationSeconds", duration);
    record.insert("endedAt", callLogAt(secondsAgo - duration));
  }
  return record;
}

}  // namespace

void addCallLogsDemo(FakeBackend& backend) {
  auto logs = std::make_shared<QJsonArray>(QJsonArray{
      friendCall("demo-call-01", 20 * 60, "incoming", "voice", "missed"),
      friendCall("demo-call-02", 2 * 3600, "outgoing", "video", "connected", 754),
      friendCall("demo-call-03", 5 * 3600, "incoming", "voice", "declined"),
      // One call the server recorded twice, three seconds apart.
      friendCall("demo-call-04", 26 * 3600, "incoming", "voice", "connected", 40),
      friendCall("demo-call-05", 26 * 3600 + 3, "incoming", "voice", "connected"),
      friendCall("demo-call-06", 2 * 86400, "outgoing", "voice", "cancelled"),
      friendCall("demo-call-07", 3 * 86400, "outgoing", "voice", "connected", 59),
      friendCall("demo-call-08", 4 * 86400, "incoming", "video", "missed"),
      friendCall("demo-call-09", 6 * 86400, "outgoing", "video", "declined"),
      friendCall("demo-call-10", 9 * 86400, "incoming", "voice", "ended", 3725),
      friendCall("demo-call-11", 15 * 86400, "outgoing", "voice", "connected", 8),
      friendCall("demo-call-12", 40 * 86400, "incoming", "voice", "missed"),
      // A call the server never heard the end of.
      friendCall("demo-call-13", 60 * 86400, "outgoing", "video", "pending"),
  });
  auto next = std::make_shared<int>(100);

  backend.on("GET", "/Call/logs", [logs](const RecordedRequest& request) {
    const int limit = std::clamp(request.query.queryItemValue("limit").toInt(), 1, 200);
    return callLogsOk(QJsonArray::fromVariantList(logs->toVariantList().mid(0, limit)));
  });
  backend.on("POST", "/Call/logs", [logs, next](const RecordedRequest& request) {
    const QJsonObject body = request.json();
    QJsonObject record{{"id", QStringLiteral("demo-call-%1").arg((*next)++)},
                       {"peerUserId", body.value("PeerUserId")},
                       {"peerFirstName", body.value("PeerFirstName")},
                       {"peerLastName", body.value("PeerLastName")},
                       {"peerEmail", body.value("PeerEmail")},
                       {"direction", body.value("Direction")},
                       {"callType", body.value("CallType")},
                       {"outcome", body.value("Outcome")},
                       {"startedAt", body.value("StartedAt")}};
    logs->prepend(record);
    return callLogsOk(record);
  });
  backend.on("DELETE", "/Call/logs/*", [logs](const RecordedRequest& request) {
    const QString id = QUrl::fromPercentEncoding(request.path.mid(QStringLiteral("/Call/logs/").size()).toUtf8());
    for (qsizetype i = 0; i < logs->size(); ++i) {
      if (logs->at(i).toObject().value("id").toString() == id) {
        logs->removeAt(i);
        return callLogsOk(QJsonValue());
      }
    }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such call log"}}, 404);
  });
}
