/*
 * Serves the demo's call history from one in-memory book and keeps it in step with the call hub.
 * Requests to list, add and delete calls read and change the book directly. Alongside them, a
 * listener on the hub's "send..." signals remembers the call in progress between each pair of
 * users and writes the outcome into the caller's newest matching record. That only works when the
 * app has already posted its record, since the listener does not create one for the caller. The
 * request handlers and the listener share the book through a shared_ptr, which keeps it alive
 * after the setup function returns.
 */
#include "demo_call_logs.h"

#include "support/fake_backend.h"
#include "support/fake_call_hub.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

FakeReply callLogsOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// UTC with milliseconds, the format openRecord() parses back when it checks how old a record is.
QString callLogAt(qint64 secondsAgo) {
  return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

// Without a duration the record has neither "durationSeconds" nor "endedAt".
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
    // The end lies closer to now than the start: a call begun 7200 s ago that lasted 754 s ended
    // 6446 s ago.
    record.insert("endedAt", callLogAt(secondsAgo - duration));
  }
  return record;
}

// One account's calls, newest first.
struct CallLogBook {
  // New records go to the front. openRecord() relies on this, as it takes the first match for the
  // newest.
  QHash<QString, QJsonArray> byUser;
  // Shared by all accounts, so ids do not repeat between them. The first one handed out is
  // "demo-call-100", clear of the seeded 01 to 13.
  int next = 100;
};

// A one-to-one call the hub is carrying between a caller and a callee.
struct CarriedCall {
  QString caller;
  QString callee;
  // May be empty when the offer carried none; a later offer that does carry an id then counts as a
  // new call.
  QString callId;
  // Set from the first offer, by an "m=video" line in its SDP. Later offers of the same call leave
  // it alone, so a voice call that gains video stays "voice" here.
  bool video = false;
  QDateTime startedAt;
  QDateTime answeredAt;  // invalid until answered
};

// The first and last names the server knows the people of the demo by.
std::pair<QString, QString> namesOf(const QString& userId) {
  // An id that matches none of these gives two empty names, not an error.
  if (userId == u"demo-friend") return {QStringLiteral("Sam"), QStringLiteral("Example")};
  if (userId == u"demo-friend-2") return {QStringLiteral("Noor"), QStringLiteral("Example")};
  if (userId == DemoUsers::secondId) return {QStringLiteral("Riley"), QStringLiteral("Park")};
  if (userId == DemoUsers::firstId) return {QStringLiteral("Demo"), QStringLiteral("User")};
  return {};
}

// The callee's own record of a call it turned away while in another.
void recordTurnedAway(CallLogBook& book, const CarriedCall& call) {
  if (!DemoUsers::isDemoAccount(call.callee)) return;
  const auto [firstName, lastName] = namesOf(call.caller);
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  book.byUser[call.callee].prepend(QJsonObject{{"id", QStringLiteral("demo-call-%1").arg(book.next++)},
                                               {"peerUserId", call.caller},
                                               {"peerFirstName", firstName},
                                               {"peerLastName", lastName},
                                               {"direction", "incoming"},
                                               {"callType", call.video ? "video" : "voice"},
                                               {"outcome", "busy"},
                                               {"startedAt", call.startedAt.toString(Qt::ISODateWithMs)},
                                               {"endedAt", now}});
}

// Where in the caller's list the newest record of a call to the callee
// is, when the hub has not completed it yet and it started in the last two
// minutes; -1 otherwise.
qsizetype openRecord(const QJsonArray& logs, const CarriedCall& call) {
  const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-120);
  for (qsizetype i = 0; i < logs.size(); ++i) {
    const QJsonObject record = logs.at(i).toObject();
    // The search ends at the first outgoing record to this callee, whatever its state. If the
    // newest is complete and an older one is still pending, the result is -1 and the older one
    // stays as it is.
    if (record.value("peerUserId").toString() != call.callee || record.value("direction").toString().toLower() != u"outgoing")
      continue;
    const QString outcome = record.value("outcome").toString().toLower();
    // A call ended with its length is complete.
    const bool open = (outcome == u"pending" || outcome == u"connected") && !record.contains("durationSeconds");
    const bool recent = QDateTime::fromString(record.value("startedAt").toString(), Qt::ISODateWithMs) >= since;
    return open && recent ? i : -1;
  }
  return -1;
}

// Lays the given fields over the caller's open record: members of the same name are replaced, the
// others stay. Without an open record nothing happens.
void complete(CallLogBook& book, const CarriedCall& call, const QJsonObject& fields) {
  // find() instead of operator[], so a caller without calls does not gain an empty list.
  const auto it = book.byUser.find(call.caller);
  if (it == book.byUser.end()) return;
  const qsizetype at = openRecord(*it, call);
  if (at < 0) return;
  // QJsonArray hands out values, so the record is changed as a copy and put back in its place.
  QJsonObject record = it->at(at).toObject();
  for (auto f = fields.begin(); f != fields.end(); ++f) record.insert(f.key(), f.value());
  it->replace(at, record);
}

// Follows the hub's one-to-one signals between accounts and completes the
// caller's record as the call goes.
void followCalls(FakeCallHub& calls, const std::shared_ptr<CallLogBook>& book) {
  // Held by pointer because the lambda below is not mutable: a hash captured by value would be
  // const in it.
  auto carried = std::make_shared<QHash<QString, CarriedCall>>();  // by caller + callee
  // The smaller id goes first, so both directions give one key: ("b", "a") and ("a", "b") are both
  // "a|b". The callee's answer thus finds the call that the caller's offer opened.
  const auto keyOf = [](const QString& a, const QString& b) { return a < b ? a + '|' + b : b + '|' + a; };
  QObject::connect(&calls.hub(), &FakeHub::invoked, &calls, [&calls, book, carried, keyOf](const HubInvocation& inv) {
    const QString target = inv.target.toLower();
    if (!target.startsWith(u"send") || inv.arguments.size() < 2) return;
    const QString from = calls.userOf(inv.connection);
    const QString to = inv.arguments.at(0).toString();
    // The payload comes as an object or as JSON text. Text that does not parse becomes an empty
    // object, which still counts as a signal, only without a reason or call id.
    const QJsonObject payload = inv.arguments.at(1).isObject()
                                    ? inv.arguments.at(1).toObject()
                                    : QJsonDocument::fromJson(inv.arguments.at(1).toString().toUtf8()).object();
    // A payload with a "roomId" belongs to a group call, which is not followed here.
    if (from.isEmpty() || to.isEmpty() || payload.contains("roomId")) return;
    const QString key = keyOf(from, to);
    const auto live = carried->find(key);
    if (target == u"sendoffer") {
      // The caller's offer comes again every 3 s while it rings, and an
      // offer of the same call once answered renegotiates it; another call
      // id is a new call.
      const QString callId = payload.value("callId").toString();
      // An offer without an id does not replace a call in progress. One with the same id keeps the
      // entry even when the callee sends it, so caller and callee do not swap roles.
      if (live == carried->end() || (!callId.isEmpty() && callId != live->callId))
        carried->insert(key, CarriedCall{from, to, callId, payload.value("sdp").toString().contains("m=video"),
                                         QDateTime::currentDateTimeUtc(), {}});
      return;
    }
    if (live == carried->end()) return;
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Only the callee's answer connects the call; the caller may answer too, when the callee
    // renegotiates.
    if (target == u"sendanswer" && from == live->callee) {
      // The first answer fixes the time. Answers to later renegotiations would otherwise shorten
      // the measured length.
      if (!live->answeredAt.isValid()) live->answeredAt = QDateTime::currentDateTimeUtc();
      complete(*book, *live, QJsonObject{{"outcome", "connected"}});
    } else if (target == u"senddecline") {
      const bool busy = payload.value("reason").toString().toLower() == u"busy";
      complete(*book, *live, QJsonObject{{"outcome", busy ? "busy" : "declined"}, {"endedAt", now}});
      // A busy call leaves two traces: the caller's record is completed above, and the callee gets
      // a new incoming one. The entry is erased last because both calls read it.
      if (busy) recordTurnedAway(*book, *live);
      carried->erase(live);
    } else if (target == u"sendhangup") {
      QJsonObject fields{{"endedAt", now}};
      if (live->answeredAt.isValid()) {
        fields.insert("outcome", "connected");
        // Whole seconds: answered at 12:00:05 and ended at 12:00:45 gives 40. Even a 0 closes the
        // record, since openRecord() tests whether the member is present, not its value.
        fields.insert("durationSeconds", int(live->answeredAt.secsTo(QDateTime::currentDateTimeUtc())));
      } else {
        // Any reason other than "timeout", or none, counts as the caller giving up.
        const bool timedOut = payload.value("reason").toString().toLower() == u"timeout";
        fields.insert("outcome", timedOut ? "missed" : "cancelled");
      }
      complete(*book, *live, fields);
      carried->erase(live);
    }
  });
}

}  // namespace

void addCallLogsDemo(FakeBackend& backend, DemoUsers::UserOf userOf, FakeCallHub& calls) {
  auto book = std::make_shared<CallLogBook>();
  // Nothing sorts the list later, so the entries must be written newest first.
  book->byUser.insert(DemoUsers::firstId, QJsonArray{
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
  // A request that resolves to no user is served as the first account.
  const auto ownerOf = [userOf](const RecordedRequest& r) {
    const QString user = userOf(r);
    return user.isEmpty() ? DemoUsers::firstId : user;
  };
  followCalls(calls, book);

  backend.on("GET", "/Call/logs", [book, ownerOf](const RecordedRequest& request) {
    // A missing or unreadable limit converts to 0 and becomes 1, so it returns a single call; 500
    // becomes 200.
    const int limit = std::clamp(request.query.queryItemValue("limit").toInt(), 1, 200);
    return callLogsOk(QJsonArray::fromVariantList(book->byUser.value(ownerOf(request)).toVariantList().mid(0, limit)));
  });
  backend.on("POST", "/Call/logs", [book, ownerOf](const RecordedRequest& request) {
    const QJsonObject body = request.json();
    // The request's names start with a capital, the stored ones do not. A length or end time in
    // the body is not copied; complete() adds those from the hub's signals.
    QJsonObject record{{"id", QStringLiteral("demo-call-%1").arg(book->next++)},
                       {"peerUserId", body.value("PeerUserId")},
                       {"peerFirstName", body.value("PeerFirstName")},
                       {"peerLastName", body.value("PeerLastName")},
                       {"peerEmail", body.value("PeerEmail")},
                       {"direction", body.value("Direction")},
                       {"callType", body.value("CallType")},
                       {"outcome", body.value("Outcome")},
                       {"startedAt", body.value("StartedAt")}};
    book->byUser[ownerOf(request)].prepend(record);
    return callLogsOk(record);
  });
  backend.on("DELETE", "/Call/logs/*", [book, ownerOf](const RecordedRequest& request) {
    // The id is what follows the prefix, percent-decoded so that it compares equal to the stored
    // one.
    const QString id = QUrl::fromPercentEncoding(request.path.mid(QStringLiteral("/Call/logs/").size()).toUtf8());
    // A reference, so that removeAt() below changes the book and not a copy.
    QJsonArray& logs = book->byUser[ownerOf(request)];
    for (qsizetype i = 0; i < logs.size(); ++i) {
      if (logs.at(i).toObject().value("id").toString() == id) {
        logs.removeAt(i);
        return callLogsOk(QJsonValue());
      }
    }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such call log"}}, 404);
  });
}
