/*
 * Answers the requests for finding a person, asking to connect and deleting a conversation. It
 * keeps no state: each reply depends on the request alone, so a deletion or a request changes
 * nothing that a later call here would show. The handlers check the one field they need and refuse
 * with status 400 when it is missing, except the search, which then finds nobody.
 */
#include "demo_conversations_admin.h"

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The message goes in the body and the status in the HTTP reply, so a client can go by either.
FakeReply demoRefused(const QString& message, int status) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
}

}  // namespace

void addConversationsAdminDemo(FakeBackend& backend) {
  // Whatever is typed finds Noor, who is not a connection yet.
  backend.on("GET", "/connections/search", [](const RecordedRequest& request) {
    // The people sit in a second "data" inside the reply's own one. An empty query, or one of
    // spaces only, gets the same shape with an empty list.
    if (request.query.queryItemValue(QStringLiteral("q")).trimmed().isEmpty()) return demoOk(QJsonObject{{"data", QJsonArray{}}});
    return demoOk(QJsonObject{{"data", QJsonArray{QJsonObject{{"firstName", "Noor"},
                                                              {"lastName", "Haddad"},
                                                              {"email", "noor@halvix.test"},
                                                              {"phone", "+31 20 555 0147"},
                                                              {"status", "none"}}}}});
  });
  backend.on("POST", "/connections/request", [](const RecordedRequest& request) {
    if (request.json().value(QStringLiteral("targetEmail")).toString().trimmed().isEmpty())
      return demoRefused(QStringLiteral("targetEmail is required"), 400);
    return demoOk(QJsonObject{{"status", "pending"}});
  });
  // Both deletions: the inbox's (for me or for everyone) and the archive's (the peer only).
  backend.on("DELETE", "/DirectMessage/conversation", [](const RecordedRequest& request) {
    // Only the other person's id is checked, so one handler serves both kinds of deletion,
    // whatever else the query holds.
    if (request.query.queryItemValue(QStringLiteral("otherUserId")).isEmpty())
      return demoRefused(QStringLiteral("otherUserId is required"), 400);
    return demoOk(QJsonObject{{"deleted", true}});
  });
}
