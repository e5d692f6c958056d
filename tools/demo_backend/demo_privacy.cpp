// The demo account's privacy pages: the location grants under
// "/UserLocation/share", changed by grant and revoke, and the blocked
// people under "/Report/blocked", changed by unblock.

#include "demo_privacy.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace {

// The envelope the handlers below share: the payload sits under "data" beside a success flag.
FakeReply privacyOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Takes fractions and negative values: 1.5 becomes 5400 seconds ahead, and -5 gives a moment five
// hours ago.
QString hoursAhead(double hours) {
  return QDateTime::currentDateTimeUtc().addSecs(qint64(hours * 3600)).toString(Qt::ISODateWithMs);
}

}  // namespace

void addDemoPrivacy(FakeBackend& backend) {
  // The handlers capture this pointer by value, so the array outlives this function and a change
  // made by one is seen by the others. The expiry times are worked out once, here, so the first
  // grant runs out an hour and a half after setup.
  auto grants = std::make_shared<QJsonArray>(QJsonArray{
      QJsonObject{{"id", "demo-grant-1"}, {"consumerKind", "user"}, {"consumerId", "demo-friend-mia"},
                  {"displayName", "Mia Novak"}, {"precision", "exact"}, {"expiresAtUtc", hoursAhead(1.5)}},
      QJsonObject{{"id", "demo-grant-2"}, {"consumerKind", "user"}, {"consumerId", "demo-friend-omar"},
                  {"displayName", "Omar Haddad"}, {"precision", "approximate"}},
      QJsonObject{{"id", "demo-grant-3"}, {"consumerKind", "user"}, {"consumerId", "demo-friend-lea"},
                  {"displayName", "Lea Brun"}, {"precision", "exact"}, {"expiresAtUtc", hoursAhead(-5)}},
  });
  backend.on("GET", "/UserLocation/share", [grants](const RecordedRequest&) { return privacyOk(*grants); });
  backend.on("POST", "/UserLocation/share/grant", [grants](const RecordedRequest& r) {
    QJsonObject grant = r.json();
    const QString consumer = grant.value("consumerId").toString();
    // The id follows from the consumer: "demo-friend-mia" gets "demo-grant-demo-friend-mia", which
    // takes the place of the seeded "demo-grant-1".
    grant.insert("id", "demo-grant-" + consumer);
    QJsonArray kept;
    // A consumer holds one grant at a time. The old one is left out and the new one goes to the
    // end, so granting again changes the precision or expiry instead of adding a second row.
    for (const QJsonValue& g : *grants)
      if (g.toObject().value("consumerId").toString() != consumer) kept.append(g);
    kept.append(grant);
    *grants = kept;
    return privacyOk(grant);
  });
  backend.on("DELETE", "/UserLocation/share/*", [grants](const RecordedRequest& r) {
    // The last path segment is cut out before decoding, so an encoded slash inside an id would not
    // split it.
    const QString id = QUrl::fromPercentEncoding(r.path.section('/', -1).toUtf8());
    QJsonArray kept;
    // An id that matches nothing leaves the list as it was, and the answer is still a success.
    for (const QJsonValue& g : *grants)
      if (g.toObject().value("id").toString() != id) kept.append(g);
    *grants = kept;
    return privacyOk(QJsonValue(true));
  });

  // The three entries carry fewer and fewer fields: name and email, email alone, then just the
  // user id.
  auto blocked = std::make_shared<QJsonArray>(QJsonArray{
      QJsonObject{{"userId", "demo-blocked-1"}, {"name", "Victor Lang"}, {"email", "victor@example.test"}},
      QJsonObject{{"userId", "demo-blocked-2"}, {"email", "spam.sender@example.test"}},
      QJsonObject{{"userId", "a3f9c2d17be4"}},
  });
  // This list is wrapped once more under "value", while the grants are answered as a plain array.
  backend.on("GET", "/Report/blocked", [blocked](const RecordedRequest&) { return privacyOk(QJsonObject{{"value", *blocked}}); });
  backend.on("POST", "/Report/unblock", [blocked](const RecordedRequest& r) {
    const QString id = r.json().value("userId").toString();
    // Rebuilt without the given user. A body with no "userId" yields an empty id, which matches
    // none of the seeded entries.
    QJsonArray kept;
    for (const QJsonValue& u : *blocked)
      if (u.toObject().value("userId").toString() != id) kept.append(u);
    *blocked = kept;
    return privacyOk(QJsonValue(true));
  });
}
