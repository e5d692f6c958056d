/*
 * Answers the app's sharing requests from maps held in memory. The constructor registers a handler
 * for each path, and the handlers read the maps when a request arrives, so a test may change the
 * data between two requests. They capture this object's address, so it has to live as long as
 * requests can reach them. Reads go through answer() and take the set delay, while writes reply at
 * once through ok() or refused(). Sharing by e-mail takes two calls: the first stores a pending
 * entry with a code, the second turns that entry into a person.
 */
#include "sharing/fake_sharing_backend.h"

FakeReply FakeSharingBackend::ok(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// The delay is looked up for each request, so setDelay() also affects handlers registered long
// before it.
FakeReply FakeSharingBackend::answer(const QJsonValue& data) const {
  return m_delay.count() > 0 ? ok(data).after(m_delay) : ok(data);
}

FakeReply FakeSharingBackend::refused(const QString& message, int status) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
}

// Keyed by device: naming the same device again replaces its owner.
void FakeSharingBackend::shareWithMe(const QString& id, const QString& owner, const QString& ownerEmail) {
  m_sharedWithMe[id] = {owner, ownerEmail};
}

// Leaves the used figure alone; a test that needs the two to agree sets it with setUsage().
void FakeSharingBackend::addPerson(const QString& userId, const QString& email, const QStringList& ids,
                                   const QString& group) {
  m_people[userId] = {email, ids, group};
}

// Gives the first id outside m_owned, for use in the refusal's message. An empty result tells the
// callers that nothing foreign was found.
QString FakeSharingBackend::notOwned(const QJsonArray& ids) const {
  for (const QJsonValue& v : ids)
    if (!m_owned.contains(v.toString())) return v.toString();
  return {};
}

// QMap iterates by key, so people come sorted by user id, not in the order they were added. A
// person without a group has no "groups" key at all.
QJsonArray FakeSharingBackend::shares() const {
  QJsonArray out;
  for (auto it = m_people.begin(); it != m_people.end(); ++it) {
    QJsonObject p{{"sharedUserId", it.key()}, {"sharedEmail", it->email}, {"deviceIds", QJsonArray::fromStringList(it->ids)}};
    if (!it->group.isEmpty())
      p.insert("groups", QJsonArray{QJsonObject{{"groupName", it->group}, {"deviceIds", QJsonArray::fromStringList(it->ids)}}});
    out.append(p);
  }
  return out;
}

FakeSharingBackend::FakeSharingBackend(FakeBackend& backend, QString me) : m_backend(backend), m_me(std::move(me)) {
  for (const char* path : {"/Extension/getByUserId", "/Temperature/getByUserId", "/cameras", "/IR/devices",
                           "/Hub/getByUserId", "/FlameDetector/getByUserId", "/GasDetector/getByUserId",
                           "/SmokeDetector/getByUserId", "/Curtain/getByUserId", "/GarageDoor/getByUserId",
                           "/Window/getByUserId", "/DoorRail/getByUserId", "/Blind/getByUserId"}) {
    // Captured by value below, since the handler runs long after this loop has ended.
    const QString p = QString::fromLatin1(path);
    m_backend.on("GET", p, [this, p](const RecordedRequest&) {
      // A family the test never set still answers with success, as an empty list under "items".
      const auto family = m_families.value(p, {QStringLiteral("items"), QJsonArray()});
      return answer(QJsonObject{{family.first, family.second}});
    });
  }
  m_backend.on("GET", "/Sharing/my-shares", [this](const RecordedRequest&) { return answer(shares()); });
  // One entry per shared device, not per owner: two devices from u2 list u2 twice.
  m_backend.on("GET", "/Sharing/owners", [this](const RecordedRequest&) {
    QJsonArray out;
    for (const auto& [owner, email] : m_sharedWithMe) out.append(QJsonObject{{"userId", owner}, {"email", email}});
    return answer(out);
  });
  m_backend.on("GET", "/Sharing/accessible-device-ids", [this](const RecordedRequest&) {
    return answer(QJsonObject{{"deviceIds", QJsonArray::fromStringList(m_sharedWithMe.keys())}});
  });
  m_backend.on("GET", "/Sharing/usage-stats", [this](const RecordedRequest&) {
    return answer(QJsonObject{{"shares", QJsonObject{{"used", m_used}, {"limit", m_limit}}}, {"planKey", "basic"}});
  });
  m_backend.on("GET", "/socket/getByExtensionId", [this](const RecordedRequest& r) {
    return answer(QJsonObject{{"sockets", m_sockets.value(r.query.queryItemValue("extensionId"))}});
  });
  m_backend.on("GET", "/connections/list", [this](const RecordedRequest&) { return answer(m_connections); });
  m_backend.on("POST", "/Sharing/share/request-code", [this](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // Both refusals come before the counter moves, so a refused request leaves no pending entry
    // and keeps the last code.
    const QString foreign = notOwned(body.value("deviceIds").toArray());
    if (!foreign.isEmpty()) return refused(QStringLiteral("You do not own device %1").arg(foreign));
    const QString email = body.value("sharedEmail").toString();
    // A person who already has a share takes no new place in the plan. With 5 of 5 used, a known
    // address still passes and a new one is refused; a negative limit refuses nobody.
    bool known = false;
    for (const Person& p : m_people) known = known || p.email == email;
    if (!known && m_limit >= 0 && m_used >= m_limit) return refused(QStringLiteral("Your plan's share limit is reached"));
    const QString id = QStringLiteral("conf-%1").arg(++m_codes);
    // Codes follow from the counter: the first request gets conf-1 and 400137, the second conf-2
    // and 400274.
    m_lastCode = QStringLiteral("%1").arg(400000 + m_codes * 137);
    QStringList ids;
    for (const QJsonValue& v : body.value("deviceIds").toArray()) ids << v.toString();
    m_pending[id] = {email, body.value("groupName").toString(), m_lastCode, ids};
    return ok(QJsonObject{{"confirmationId", id}, {"sentTo", "your phone"}});
  });
  m_backend.on("POST", "/Sharing/share/confirm", [this](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // An unknown id, a used entry and a wrong code give the same answer. A wrong code does not use
    // up the entry, so the right one still works afterwards.
    auto it = m_pending.find(body.value("confirmationId").toString());
    if (it == m_pending.end() || it->used || it->code != body.value("code").toString())
      return refused(QStringLiteral("Wrong or expired code"));
    it->used = true;
    const QString userId = QStringLiteral("user-") + it->email.section('@', 0, 0);
    // Has to run before the assignment below, which creates the key. Confirming a second share for
    // the same person replaces the devices and counts nothing.
    if (!m_people.contains(userId)) ++m_used;
    m_people[userId] = {it->email, it->ids, it->group};
    return ok(QJsonObject{});
  });
  m_backend.on("PUT", "/Sharing/share", [this](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString foreign = notOwned(body.value("deviceIds").toArray());
    if (!foreign.isEmpty()) return refused(QStringLiteral("You do not own device %1").arg(foreign));
    const QString userId = body.value("sharedUserId").toString();
    QStringList ids;
    for (const QJsonValue& v : body.value("deviceIds").toArray()) ids << v.toString();
    // Replaces the whole list, so a device left out of the request is no longer shared; e-mail and
    // group stay.
    m_people[userId].ids = ids;
    return ok(QJsonObject{});
  });
  m_backend.on("DELETE", "/Sharing/share", [this](const RecordedRequest& r) {
    // The figure drops only when somebody was removed; an unknown id still gets a success.
    if (m_people.remove(r.json().value("sharedUserId").toString()) > 0) --m_used;
    return ok(QJsonObject{});
  });
  for (const char* path : {"/Sharing/access-level", "/Sharing/expiry"})
    m_backend.on("PUT", path, [this](const RecordedRequest& r) {
      // Both paths check ownership only. The level or the time in the body is not stored, so a
      // test has to look at the recorded request for it.
      const QString device = r.json().value("deviceId").toString();
      if (!m_owned.contains(device)) return refused(QStringLiteral("You do not own device %1").arg(device));
      return ok(QJsonObject{});
    });
  m_backend.on("POST", "/AiProvider/share", [this](const RecordedRequest& r) {
    QStringList emails;
    for (const QJsonValue& v : r.json().value("emails").toArray()) emails << v.toString();
    // One list per request, so a test can tell one request with two addresses from two requests.
    m_aiShares << emails;
    return ok(QJsonObject{{"id", "ai-share-1"}});
  });
}
