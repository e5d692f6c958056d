/*
 * Answers the people pages from one set of lists in memory: connections, requests each way,
 * contacts and device shares. The handlers share a DemoPeople through a shared pointer, so a
 * change made by one request shows in the next list that is read, and the lists live as long as a
 * handler holds them. Accepting a request moves it from one list to another, and removals go by id
 * through removeById or by label for whole groups of contacts. The search answers are fixed and do
 * not look at the lists.
 */
#include "demo_connections.h"

#include "demo_users.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

FakeReply connOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The account name is the id without its "demo-" part, so "demo-friend-2" becomes "friend-2".
QJsonObject connPerson(const char* id, const char* first, const char* last, const char* email) {
  return {{"userId", id}, {"firstName", first}, {"lastName", last}, {"email", email}, {"accountName", QString(id).remove("demo-")}};
}

// The lists hold the JSON objects just as the replies send them, so a handler can return a list
// without converting it.
struct DemoPeople {
  QJsonArray connected, outgoing, incoming, contacts, shares;
};

// Removes the first entry whose `key` equals `id` and stops there, as the indexes after it have
// shifted. The result says whether something was removed; an unknown id leaves the list as it was.
bool removeById(QJsonArray& list, const QString& key, const QString& id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].toObject().value(key).toString() == id) {
      list.removeAt(i);
      return true;
    }
  return false;
}

}  // namespace

// Fills the lists before the routes are registered. `userId` becomes the owner of the sample
// contacts and of those added later.
void addDemoConnections(FakeBackend& backend, const QString& userId) {
  auto people = std::make_shared<DemoPeople>();
  people->connected = {
      QJsonObject{{"connectionId", "demo-connection"}, {"status", "accepted"},
                  {"user", connPerson("demo-friend", "Sam", "Example", "sam@halvix.test")}},
      QJsonObject{{"connectionId", "demo-connection-2"}, {"status", "accepted"},
                  {"user", connPerson("demo-friend-2", "Noor", "Example", "noor@halvix.test")}},
      QJsonObject{{"connectionId", "demo-connection-3"}, {"status", "accepted"},
                  {"user", connPerson("demo-friend-3", "Lea", "Brun", "lea@halvix.test")}},
      // The demo's second account, signed in from another window.
      QJsonObject{{"connectionId", "demo-connection-riley"}, {"status", "accepted"},
                  {"user", QJsonObject{{"userId", DemoUsers::secondId}, {"firstName", "Riley"}, {"lastName", "Park"},
                                       {"email", DemoUsers::secondLogin}, {"accountName", "riley"}}}}};
  people->outgoing = {QJsonObject{{"connectionId", "demo-sent"}, {"status", "pending"},
                                  {"user", connPerson("demo-invitee", "Lee", "Sample", "lee@halvix.test")}}};
  people->incoming = {QJsonObject{{"connectionId", "demo-received"}, {"status", "pending"},
                                  {"user", connPerson("demo-asker", "Ines", "Sample", "ines@halvix.test")}}};
  // The label splits the contacts in two groups: "api" for the account's own and "google" for
  // imported ones. The two bulk deletions below choose by it.
  people->contacts = {
      QJsonObject{{"id", "demo-contact"}, {"userId", userId}, {"name", "Robin Example"}, {"email", "robin@halvix.test"},
                  {"phone", "+1 555 0100"}, {"label", "api"}},
      QJsonObject{{"id", "demo-contact-g1"}, {"userId", userId}, {"name", "Kai Imported"}, {"email", "kai@gmail.test"},
                  {"label", "google"}, {"resourceName", "people/c1"}},
      QJsonObject{{"id", "demo-contact-g2"}, {"userId", userId}, {"name", "Mia Imported"}, {"phone", "+1 555 0199"},
                  {"label", "google"}, {"resourceName", "people/c2"}}};
  // Sam already has the garden camera and a power strip.
  people->shares = {QJsonObject{{"sharedUserId", "demo-friend"},
                                 {"sharedEmail", "sam@halvix.test"},
                                 {"deviceIds", QJsonArray{"demo-ipcam-1", "demo-strip-1"}}}};

  // A type other than "outgoing" or "incoming", or none at all, gets the accepted connections.
  backend.on("GET", "/connections/list", [people](const RecordedRequest& r) {
    const QString type = r.query.queryItemValue("type");
    return connOk(type == u"outgoing" ? people->outgoing : type == u"incoming" ? people->incoming : people->connected);
  });
  // A person is found when the typed text, in lower case, is part of the name and address string.
  // "ALE" finds Alex, "halvix" finds both people, and so does an empty query.
  backend.on("GET", "/connections/search", [](const RecordedRequest& r) {
    const QString q = r.query.queryItemValue("q").toLower();
    QJsonArray found;
    if (QStringLiteral("alex alex@halvix.test").contains(q))
      found.append(QJsonObject{{"email", "alex@halvix.test"}, {"firstName", "Alex"}, {"lastName", "Demo"}});
    // Ines carries the connectionId of the sample incoming request, so the accept route for
    // "demo-received" fits this search result too.
    if (QStringLiteral("ines ines@halvix.test").contains(q))
      found.append(QJsonObject{{"email", "ines@halvix.test"}, {"firstName", "Ines"}, {"lastName", "Sample"},
                               {"status", "Incoming"}, {"connectionId", "demo-received"}});
    return connOk(found);
  });
  backend.on("POST", "/connections/request", [people](const RecordedRequest& r) {
    // Only the address is known, so the new entry has no name, and both its connectionId and its
    // userId are built from the address.
    const QString email = r.json().value("targetEmail").toString();
    people->outgoing.append(QJsonObject{{"connectionId", "demo-sent-" + email}, {"status", "pending"},
                                        {"user", QJsonObject{{"userId", "demo-" + email}, {"email", email}}}});
    return connOk(QJsonValue());
  });
  backend.on("POST", "/connections/demo-received/accept", [people](const RecordedRequest&) {
    // The loop works on copies: each entry gets its new status and goes to the connected list, and
    // only then is the incoming list emptied. A second accept finds nothing to move and still
    // answers success.
    for (const QJsonValue& v : people->incoming) {
      QJsonObject item = v.toObject();
      item.insert("status", "accepted");
      people->connected.append(item);
    }
    people->incoming = {};
    return connOk(QJsonValue());
  });
  // One route per id, each with its own copy of the id. The same request ends a connection,
  // withdraws a sent request or declines a received one.
  for (const char* id : {"demo-connection", "demo-connection-2", "demo-connection-riley", "demo-sent", "demo-received"}) {
    const QString connectionId = QString::fromLatin1(id);
    backend.on("DELETE", "/connections/" + connectionId, [people, connectionId](const RecordedRequest&) {
      // All three lists are searched because an entry can move: after an accept, "demo-received"
      // is among the connected ones.
      for (QJsonArray* list : {&people->connected, &people->outgoing, &people->incoming})
        removeById(*list, "connectionId", connectionId);
      return connOk(QJsonValue());
    });
  }
  backend.on("PUT", "/Setting/update-allow-search-option", connOk(QJsonValue(true)));

  backend.on("GET", "/contacts", [people](const RecordedRequest&) {
    return connOk(QJsonObject{{"total", people->contacts.size()}, {"items", people->contacts}});
  });
  // Counts additions instead of using the list's size, so an id is not given out again after a
  // contact is deleted.
  auto added = std::make_shared<int>(0);
  backend.on("POST", "/contacts", [people, added, userId](const RecordedRequest& r) {
    // The id, owner and label are set after the body is read and so replace what the client sent.
    // The new contact goes to the front of the list.
    QJsonObject c = r.json();
    c.insert("id", QStringLiteral("demo-contact-new-%1").arg(++*added));
    c.insert("userId", userId);
    c.insert("label", "api");
    people->contacts.prepend(c);
    return connOk(c);
  });
  // The body replaces the whole contact, so a field it leaves out is gone afterwards. The contact
  // also moves to the end of the list.
  backend.on("PUT", "/contacts/demo-contact", [people](const RecordedRequest& r) {
    QJsonObject c = r.json();
    c.insert("id", "demo-contact");
    c.insert("label", "api");
    removeById(people->contacts, "id", "demo-contact");
    people->contacts.append(c);
    return connOk(c);
  });
  backend.on("DELETE", "/contacts/demo-contact", [people](const RecordedRequest&) {
    removeById(people->contacts, "id", "demo-contact");
    return connOk(QJsonValue());
  });
  // Clears the account's own contacts and keeps the imported ones. A contact without a label
  // counts as own, and the label's case does not matter.
  backend.on("DELETE", "/contacts", [people](const RecordedRequest&) {
    QJsonArray kept;
    for (const QJsonValue& v : people->contacts)
      if (v.toObject().value("label").toString().toLower() == u"google") kept.append(v);
    people->contacts = kept;
    return connOk(QJsonValue());
  });
  // The reverse of the route above: the imported contacts go, and those with another label or none
  // stay.
  backend.on("DELETE", "/contacts/google", [people](const RecordedRequest&) {
    QJsonArray kept;
    for (const QJsonValue& v : people->contacts)
      if (v.toObject().value("label").toString().toLower() != u"google") kept.append(v);
    people->contacts = kept;
    return connOk(QJsonValue());
  });

  backend.on("GET", "/Sharing/my-shares", [people](const RecordedRequest&) { return connOk(people->shares); });
  // The body becomes the person's whole share, not an addition to it. Sam starts with two devices;
  // a request that lists one leaves him with that one. Removing the old entry first keeps one
  // entry per person.
  backend.on("PUT", "/Sharing/share", [people](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    removeById(people->shares, "sharedUserId", body.value("sharedUserId").toString());
    people->shares.append(body);
    return connOk(QJsonValue());
  });
  // The person's id is read from the JSON body here, not from the query.
  backend.on("DELETE", "/Sharing/share", [people](const RecordedRequest& r) {
    removeById(people->shares, "sharedUserId", r.json().value("sharedUserId").toString());
    return connOk(QJsonValue());
  });
}
