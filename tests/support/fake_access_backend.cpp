/*
 * Answers the access-control part of the app's HTTP API from memory for tests: access requests,
 * emergency grants, audit, simulation, ownership transfers, invitations, homes and two share
 * edits. The constructor routes these paths to one handler, which names the caller, splits the
 * path and passes both to the method for that area. Seeding methods and requests write to the same
 * containers, so a change made by one call shows in the next. Rules are checked against the caller
 * and the stored state, and a refusal comes back as an envelope with a message and an HTTP status.
 * Nothing is locked or persisted.
 */
#include "support/fake_access_backend.h"

#include <QUrl>

namespace {

FakeReply accessOk(const QJsonValue& data = QJsonObject{}) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Sends the failure envelope with a matching HTTP status, so a client can read the refusal from
// either the status or the `success` field.
FakeReply accessRefused(int status, const QString& message) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
}

FakeReply accessForbidden(const QString& message) { return accessRefused(403, message); }
FakeReply accessNotFound() { return accessRefused(404, QStringLiteral("Not found")); }

}  // namespace

// The registered handlers capture `this`, so this object must stay alive and at the same address
// as long as the backend can still deliver requests. An empty `userOf` falls back to the bearer
// token.
FakeAccessBackend::FakeAccessBackend(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf)
    : m_backend(backend), m_userOf(userOf ? std::move(userOf) : bearerOf) {
  // Four methods times four patterns register sixteen routes. "/invitations*" and "/homes*" have
  // no slash before the star because their bare paths are used too: POST /invitations creates one,
  // GET /homes lists them. Combinations that mean nothing end in the 404 at the bottom of each
  // area's method.
  for (const char* method : {"GET", "POST", "PUT", "DELETE"})
    for (const char* path : {"/access/*", "/ownership/*", "/invitations*", "/homes*"})
      m_backend.on(QLatin1String(method), QLatin1String(path), [this](const RecordedRequest& r) { return handle(r); });
  // Only the two share routes of this fake: the others under "/Sharing" are the sharing screen's.
  for (const char* path : {"/Sharing/access-level", "/Sharing/expiry"})
    m_backend.on(QStringLiteral("PUT"), QLatin1String(path), [this](const RecordedRequest& r) { return handle(r); });
}

// Takes the token itself as the user id: "Bearer amy" gives "amy", as the prefix is seven
// characters long. A header without that prefix is used whole.
QString FakeAccessBackend::bearerOf(const RecordedRequest& request) {
  const QByteArray auth = request.header("Authorization");
  return QString::fromUtf8(auth.startsWith("Bearer ") ? auth.mid(7) : auth);
}

// Ids draw on `m_next`, the counter shared with transfers, homes and invitation tokens. With the
// counter at 4, a request becomes "r4" and a transfer added after it "t5", so tests should use the
// returned id and not count per kind.
QString FakeAccessBackend::addRequest(const QString& requester, const QString& deviceId, const QString& level,
                                      const QString& status) {
  const QString id = QStringLiteral("r") + QString::number(m_next++);
  m_requests[id] = {id, requester, deviceId, level, status};
  return id;
}

// Records the proposal and leaves the device's owner as it is; ownership moves when the receiver
// accepts.
QString FakeAccessBackend::addTransfer(const QString& from, const QString& to, const QString& deviceId,
                                       const QString& status) {
  const QString id = QStringLiteral("t") + QString::number(m_next++);
  m_transfers[id] = {id, from, to, deviceId, status};
  return id;
}

// Appends without checks, so a test can seed a grant the POST route would refuse, such as one with
// an odd duration or one already past. A second grant for the same person and device stays as its
// own entry.
void FakeAccessBackend::addEmergency(const QString& granter, const QString& grantee, const QString& deviceId,
                                     const QString& reason, const QDateTime& expiresAt) {
  m_emergency.append({granter, grantee, deviceId, reason, expiresAt});
}

// A token seeded twice replaces the earlier invitation, along with its status and the list of who
// accepted it. The code is not a parameter; `createInvitation` fills it in afterwards for the code
// channel.
void FakeAccessBackend::addInvitation(const QString& token, const QString& creator, const QStringList& deviceIds,
                                      const QString& level, const QString& kind, const QDateTime& expiresAt) {
  Invitation i;
  i.token = token;
  i.creator = creator;
  i.deviceIds = deviceIds;
  i.level = level;
  i.kind = kind;
  i.expiresAt = expiresAt;
  m_invitations[token] = i;
}

// The owner is also entered as the first member with the role "owner". Permission checks read the
// member list through `roleIn`, so without that entry the owner would be refused as a stranger.
QString FakeAccessBackend::addHome(const QString& name, const QString& owner) {
  const QString id = QStringLiteral("h") + QString::number(m_next++);
  m_homes.append({id, name, owner, {{owner, QStringLiteral("owner"), emailOf(owner), {}, {}}}});
  return id;
}

// An unknown home id changes nothing. A user already in the home is appended again, and `roleIn`
// then answers with the earlier entry's role. An empty email is filled from the user id.
void FakeAccessBackend::addMember(const QString& homeId, const QString& userId, const QString& role,
                                  const QString& email, const QString& validFromUtc, const QString& expiresAtUtc) {
  for (Home& h : m_homes)
    if (h.id == homeId)
      h.members.append({userId, role, email.isEmpty() ? emailOf(userId) : email, validFromUtc, expiresAtUtc});
}

// An empty string stands for "not a member", which `homes` uses both to hide a home from the list
// and to refuse access to it.
QString FakeAccessBackend::roleIn(const Home& home, const QString& user) const {
  for (const Member& m : home.members)
    if (m.userId == user) return m.role;
  return {};
}

// An unknown home gives an empty array, the same as a home without members.
QJsonArray FakeAccessBackend::membersJson(const QString& homeId) const {
  QJsonArray out;
  for (const Home& h : m_homes) {
    if (h.id != homeId) continue;
    for (const Member& m : h.members) {
      QJsonObject o{{"userId", m.userId}, {"email", m.email}, {"role", m.role}};
      // An unset bound is left out of the object, not sent as null or as an empty string.
      if (!m.validFrom.isEmpty()) o.insert("validFromUtc", m.validFrom);
      if (!m.expiresAt.isEmpty()) o.insert("expiresAtUtc", m.expiresAt);
      out.append(o);
    }
  }
  return out;
}

// Reads the device with `value`, which does not insert, so describing a request for an unlisted
// device leaves `m_devices` unchanged.
QJsonObject FakeAccessBackend::requestJson(const Request& r) const {
  return {{"id", r.id},
          {"resourceId", r.deviceId},
          {"resourceName", m_devices.value(r.deviceId).name},
          {"requesterEmail", emailOf(r.requester)},
          {"requestedAccess", r.level},
          {"status", r.status}};
}

// Both parties appear by email; their user ids are not part of the answer.
QJsonObject FakeAccessBackend::transferJson(const Transfer& t) const {
  return {{"id", t.id},
          {"resourceId", t.deviceId},
          {"resourceName", m_devices.value(t.deviceId).name},
          {"fromEmail", emailOf(t.from)},
          {"toEmail", emailOf(t.to)},
          {"status", t.status}};
}

// Splits the path before decoding it, so an encoded slash inside an id stays in its part:
// "/homes/h3/members/a%2Fb" ends in the single part "a/b". Empty parts are dropped, so a trailing
// slash makes no difference.
FakeReply FakeAccessBackend::handle(const RecordedRequest& request) {
  const QString user = m_userOf(request);
  QStringList parts;
  for (const QString& p : request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    parts << QUrl::fromPercentEncoding(p.toUtf8());
  if (parts.isEmpty()) return accessNotFound();
  if (parts[0] == u"access") return access(user, request, parts);
  if (parts[0] == u"ownership") return ownership(user, request, parts);
  if (parts[0] == u"invitations") return invitations(user, request, parts);
  if (parts[0] == u"homes") return homes(user, request, parts);
  if (parts[0] == u"Sharing") return sharing(user, request, parts);
  return accessNotFound();
}

// Shares are keyed "device|person", where the person is a user id or an email. A request must name
// the person in the form seeded here or the share is not found. Seeding the same pair again
// replaces the share; an empty expiry is stored as null.
void FakeAccessBackend::addShare(const QString& deviceId, const QString& person, const QString& level,
                                 const QString& expiresAtUtc) {
  m_shares[deviceId + QLatin1Char('|') + person] =
      QJsonObject{{"level", level},
                  {"validFromUtc", QJsonValue::Null},
                  {"expiresAtUtc", expiresAtUtc.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(expiresAtUtc)}};
}

// Lets a test read what the PUT routes stored; an unknown pair gives an empty object.
QJsonObject FakeAccessBackend::shareJson(const QString& deviceId, const QString& person) const {
  return m_shares.value(deviceId + QLatin1Char('|') + person);
}

// Edits an existing share and does not create one. Ownership is checked first, so someone else
// gets 403 whether or not the share exists, while the owner gets 404 for a missing one.
FakeReply FakeAccessBackend::sharing(const QString& user, const RecordedRequest& r, const QStringList& parts) {
  if (r.method != u"PUT" || parts.size() != 2) return accessNotFound();
  const QJsonObject body = r.json();
  const QString device = body.value("deviceId").toString();
  if (ownerOf(device) != user)
    return accessForbidden(QStringLiteral("Only the device owner can change this share"));
  // The user id wins when both are sent; the email is used when the id is missing or empty.
  const QString person = body.value("sharedUserId").toString().isEmpty() ? body.value("sharedEmail").toString()
                                                                          : body.value("sharedUserId").toString();
  const QString key = device + QLatin1Char('|') + person;
  // This check has to come before the `m_shares[key]` below, which would otherwise insert an empty
  // share for an unknown person.
  if (person.isEmpty() || !m_shares.contains(key)) return accessNotFound();
  QJsonObject& share = m_shares[key];
  if (parts[1] == u"access-level") {
    const QString level = body.value("accessLevel").toString();
    if (level != u"view" && level != u"control") return accessRefused(400, QStringLiteral("Unknown access level"));
    share["level"] = level;
    return accessOk();
  }
  if (parts[1] == u"expiry") {
    // Tests for the keys, not their values: null is a valid bound and clears it, while leaving a
    // key out is refused with 400. A client that changes one bound must therefore send the other
    // along.
    if (!body.contains("validFromUtc") || !body.contains("expiresAtUtc"))
      return accessRefused(400, QStringLiteral("Both bounds are required"));
    share["validFromUtc"] = body.value("validFromUtc");
    share["expiresAtUtc"] = body.value("expiresAtUtc");
    return accessOk();
  }
  return accessNotFound();
}

// `parts.value(1)` gives an empty string when the part is absent, so a bare "/access" reaches the
// final 404 without an out-of-range read.
FakeReply FakeAccessBackend::access(const QString& user, const RecordedRequest& r, const QStringList& parts) {
  const QString method = r.method;
  if (parts.value(1) == u"requests") {
    if (parts.size() == 3 && method == u"GET") {
      QJsonArray out;
      for (const Request& q : m_requests) {
        // "incoming" selects requests for devices the caller owns; any other word in that place
        // selects the requests the caller made.
        const bool mine = parts[2] == u"incoming" ? ownerOf(q.deviceId) == user : q.requester == user;
        if (mine) out.append(requestJson(q));
      }
      return accessOk(out);
    }
    if (parts.size() == 2 && method == u"POST") {
      const QJsonObject body = r.json();
      const QString device = body.value("resourceId").toString();
      // A device counts as known if it is listed or has an owner, so a request can be made for one
      // that has an owner but no entry of its own.
      if (!m_devices.contains(device) && ownerOf(device).isEmpty()) return accessRefused(404, QStringLiteral("No such device"));
      const QString id = addRequest(user, device, body.value("requestedAccess").toString());
      return accessOk(requestJson(m_requests[id]));
    }
    if (parts.size() == 4 && method == u"POST") {
      auto it = m_requests.find(parts[2]);
      if (it == m_requests.end()) return accessNotFound();
      const QString action = parts[3];
      // Cancelling belongs to the requester, so it is settled before the owner check below, which
      // would turn the requester away.
      if (action == u"cancel") {
        if (it->requester != user) return accessForbidden(QStringLiteral("Only the requester can cancel this request"));
        it->status = QStringLiteral("cancelled");
        return accessOk();
      }
      if (ownerOf(it->deviceId) != user)
        return accessForbidden(QStringLiteral("Only the device owner can decide on this request"));
      // A request is decided once: rejecting one that is already approved gives 409 and keeps
      // "approved". This is tested before the action word, so an unknown action gives 409 on a
      // decided request and 404 on a pending one.
      if (it->status != u"pending") return accessRefused(409, QStringLiteral("This request is no longer pending"));
      if (action == u"approve") it->status = QStringLiteral("approved");
      else if (action == u"reject") it->status = QStringLiteral("rejected");
      else return accessNotFound();
      return accessOk();
    }
  }
  if (parts.value(1) == u"emergency") {
    if (parts.size() == 3 && parts[2] == u"active" && method == u"GET") {
      QJsonArray out;
      for (const Emergency& e : m_emergency)
        if (e.granter == user)
          out.append(QJsonObject{{"resourceId", e.deviceId},
                                 {"resourceName", m_devices.value(e.deviceId).name},
                                 {"granteeUserId", e.grantee},
                                 {"granteeEmail", emailOf(e.grantee)},
                                 {"reason", e.reason},
                                 {"expiresAtUtc", e.expiresAt.toUTC().toString(Qt::ISODate)}});
      return accessOk(out);
    }
    if (parts.size() == 2 && method == u"POST") {
      const QJsonObject body = r.json();
      const QString device = body.value("resourceId").toString();
      if (ownerOf(device) != user)
        return accessForbidden(QStringLiteral("Only the device owner can grant emergency access"));
      if (body.value("reason").toString().trimmed().isEmpty())
        return accessForbidden(QStringLiteral("Emergency access needs a reason"));
      // A missing value, a string such as "30" or a fraction such as 15.5 becomes -1, which is not
      // among the allowed durations and so is refused below.
      const int asked = body.value("minutes").toInt(-1);
      if (!QList<int>{15, 30, 60, 120, 240}.contains(asked) || !body.value("minutes").isDouble())
        return accessForbidden(QStringLiteral("Emergency access lasts 15 minutes to 4 hours"));
      // The duration is given in minutes and added in seconds: 30 minutes adds 1800.
      const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(60 * body.value("minutes").toInt());
      addEmergency(user, body.value("granteeUserId").toString(), device, body.value("reason").toString(), until);
      return accessOk(QJsonObject{{"resourceId", device}, {"granteeUserId", body.value("granteeUserId")}});
    }
    // The path is /access/emergency/<grantee>/<device>/revoke; the first entry matching both
    // decides the answer.
    if (parts.size() == 5 && parts[4] == u"revoke" && method == u"POST") {
      for (int i = 0; i < m_emergency.size(); ++i) {
        const Emergency& e = m_emergency[i];
        if (e.grantee != parts[2] || e.deviceId != parts[3]) continue;
        if (e.granter != user) return accessForbidden(QStringLiteral("Only the granter can revoke this access"));
        // Must be followed by the return: `e` refers into the list, and the removal shifts the
        // entries the loop index counts.
        m_emergency.removeAt(i);
        return accessOk();
      }
      return accessNotFound();
    }
  }
  if (parts.value(1) == u"audit" && method == u"GET") {
    if (!m_admins.contains(user)) return accessForbidden(QStringLiteral("Administrators only"));
    // Both filters are optional and combine: an empty one lets every entry through, and with both
    // set an entry must match both. Full decoding lets an escaped value compare equal to the
    // stored plain text.
    const QString subject = r.query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    const QString resource = r.query.queryItemValue(QStringLiteral("resource"), QUrl::FullyDecoded);
    QJsonArray out;
    for (const QJsonValue& v : m_audit) {
      const QJsonObject e = v.toObject();
      if (!subject.isEmpty() && e.value("subject").toString() != subject) continue;
      if (!resource.isEmpty() && e.value("resourceId").toString() != resource) continue;
      out.append(e);
    }
    return accessOk(out);
  }
  if (parts.value(1) == u"simulate" && method == u"POST") {
    if (!m_admins.contains(user)) return accessForbidden(QStringLiteral("Administrators only"));
    const QJsonObject body = r.json();
    const QString device = body.value("resourceId").toString();
    // The verdict rests on ownership alone. Shares, approved requests and emergency grants are not
    // consulted, so a person holding one of those is still answered "Deny".
    const bool owner = ownerOf(device) == body.value("subjectUserId").toString();
    return accessOk(QJsonObject{
        {"effect", owner ? "Allow" : "Deny"},
        {"reason", owner ? "Owner of the device" : "No grant for this subject"},
        {"obligations", owner ? QJsonArray{"audit-log"} : QJsonArray{}}});
  }
  return accessNotFound();
}

// In the GET listing, "incoming" selects transfers offered to the caller; any other word selects
// those the caller proposed.
FakeReply FakeAccessBackend::ownership(const QString& user, const RecordedRequest& r, const QStringList& parts) {
  if (parts.size() == 2 && r.method == u"GET") {
    QJsonArray out;
    for (const Transfer& t : m_transfers)
      if ((parts[1] == u"incoming" ? t.to : t.from) == user) out.append(transferJson(t));
    return accessOk(out);
  }
  if (parts.size() == 2 && parts[1] == u"transfer" && r.method == u"POST") {
    const QJsonObject body = r.json();
    const QString device = body.value("resourceId").toString();
    if (ownerOf(device) != user)
      return accessForbidden(QStringLiteral("Only the device owner can hand it over"));
    const QString id = addTransfer(user, body.value("toUserId").toString(), device);
    return accessOk(transferJson(m_transfers[id]));
  }
  if (parts.size() == 3 && r.method == u"POST") {
    auto it = m_transfers.find(parts[1]);
    if (it == m_transfers.end()) return accessNotFound();
    const QString action = parts[2];
    // Comes before the receiver check because the proposer, not the receiver, may cancel.
    if (action == u"cancel") {
      if (it->from != user) return accessForbidden(QStringLiteral("Only the proposer can cancel this transfer"));
      it->status = QStringLiteral("cancelled");
      return accessOk();
    }
    if (it->to != user) return accessForbidden(QStringLiteral("Only the receiver can answer this transfer"));
    if (it->status != u"pending") return accessRefused(409, QStringLiteral("This transfer is no longer pending"));
    if (action == u"accept") {
      it->status = QStringLiteral("accepted");
      // The one place where a request changes a device's owner. The receiver then passes the owner
      // checks that the previous owner passed before.
      m_devices[it->deviceId].owner = user;
    } else if (action == u"decline") {
      it->status = QStringLiteral("declined");
    } else {
      return accessNotFound();
    }
    return accessOk();
  }
  return accessNotFound();
}

// Every device is checked before anything is stored, so one device of another owner refuses the
// whole invitation and leaves no trace of it.
FakeReply FakeAccessBackend::createInvitation(const QString& user, const RecordedRequest& r) {
  const QJsonObject body = r.json();
  const QJsonValue refs = body.value("resourceRefs");
  if (!refs.isArray() || refs.toArray().isEmpty()) return accessRefused(400, QStringLiteral("Name at least one device"));
  QStringList ids;
  for (const QJsonValue& v : refs.toArray()) {
    const QString id = v.toString();
    if (ownerOf(id) != user)
      return accessForbidden(QStringLiteral("You can only invite people to your own devices"));
    ids << id;
  }
  const QString channel = body.value("channel").toString(QStringLiteral("link"));
  const QString level = body.value("proposedAccessLevel").toString(QStringLiteral("view"));
  // Stays invalid when no expiry is sent or the text does not parse; an invalid date means the
  // invitation does not expire.
  QDateTime expiresAt;
  if (body.contains("expiresAtUtc")) expiresAt = QDateTime::fromString(body.value("expiresAtUtc").toString(), Qt::ISODateWithMs);
  // With the counter at 7 and the user "amy" the token is "inv-7-amy".
  const QString token = QStringLiteral("inv-%1-%2").arg(m_next++).arg(user);
  addInvitation(token, user, ids, level, QStringLiteral("device"), expiresAt);
  m_lastCreated = token;
  QJsonObject o{{"id", token},
                {"token", token},
                {"kind", "device"},
                {"proposedAccessLevel", level},
                {"channel", channel},
                {"resourceRefs", QJsonArray::fromStringList(ids)}};
  // A code invitation carries the code and leaves the link to the app.
  if (channel == u"code") {
    // Codes have six digits: the remainder is below 900000, so the sum lies between 100000 and
    // 999999. With `m_next` at 8, 8 * 7919 = 63352 gives "163352"; at 200, 1583800 leaves 683800
    // and gives "783800". If another invitation holds the code, the next salt is tried. The empty
    // start value forces the first pass.
    QString code;
    for (int salt = m_next; code.isEmpty() || invitationByCode(code) != m_invitations.end(); ++salt)
      code = QString::number(100000 + (salt * 7919) % 900000);
    m_invitations[token].code = code;
    o.insert("code", code);
  } else
    o.insert("link", QStringLiteral("halvix://invite/") + token);
  if (expiresAt.isValid()) o.insert("expiresAt", expiresAt.toUTC().toString(Qt::ISODateWithMs));
  // Runs last so that a test's overrides win over the fields above: null removes a field, any
  // other value replaces or adds it. The stored invitation is untouched, so later lookups still
  // follow the real values.
  for (auto it = m_createdOverrides.begin(); it != m_createdOverrides.end(); ++it) {
    if (it.value().isNull())
      o.remove(it.key());
    else
      o.insert(it.key(), it.value());
  }
  return accessOk(o);
}

// Skips invitations without a code, so an empty search text cannot match a link invitation. The
// iterator is mutable because callers change the status through it; `end()` means no match.
QMap<QString, FakeAccessBackend::Invitation>::iterator FakeAccessBackend::invitationByCode(const QString& code) {
  for (auto it = m_invitations.begin(); it != m_invitations.end(); ++it)
    if (!it->code.isEmpty() && it->code == code) return it;
  return m_invitations.end();
}

FakeReply FakeAccessBackend::invitations(const QString& user, const RecordedRequest& r, const QStringList& parts) {
  if (parts.size() == 1 && r.method == u"POST") return createInvitation(user, r);
  if (parts.size() < 2) return accessNotFound();
  // A code is redeemed where its token would be.
  auto it = m_invitations.find(parts[1]);
  // The token is tried first, the code second; from here on both lead to the same entry, so
  // preview, accept and decline work with either.
  if (it == m_invitations.end()) it = invitationByCode(parts[1]);
  if (it == m_invitations.end()) return accessNotFound();
  // Worked out at each request and not stored, so an invitation can expire between its preview and
  // its acceptance.
  const bool expired = it->expiresAt.isValid() && it->expiresAt < QDateTime::currentDateTimeUtc();
  QString reason;
  // The order decides which reason is shown: an accepted invitation past its date is "Exhausted",
  // not "Expired", and a declined one is "NotPending". The preview reports this reason and both
  // actions refuse on it with 409, so the three agree.
  if (it->status == u"accepted") reason = QStringLiteral("Exhausted");
  else if (it->status != u"pending") reason = QStringLiteral("NotPending");
  else if (expired) reason = QStringLiteral("Expired");
  if (parts.size() == 2 && r.method == u"GET") {
    // This id is for display; the lookup above goes by token or code, so later calls need one of
    // those in the path.
    QJsonObject o{{"id", QStringLiteral("inv-") + it->token},
                  {"kind", it->kind},
                  {"proposedAccessLevel", it->level},
                  {"resourceRefs", QJsonArray::fromStringList(it->deviceIds)},
                  {"acceptable", reason.isEmpty()}};
    if (it->expiresAt.isValid()) o.insert("expiresAt", it->expiresAt.toUTC().toString(Qt::ISODate));
    if (!reason.isEmpty()) o.insert("reason", reason);
    return accessOk(o);
  }
  if (parts.size() == 3 && r.method == u"POST") {
    if (parts[2] == u"accept") {
      // Checked before the reason, so creators get 400 for their own invitation even when it has
      // expired or been used.
      if (it->creator == user) return accessRefused(400, QStringLiteral("You cannot accept your own invitation"));
      if (!reason.isEmpty())
        return accessRefused(409, QStringLiteral("Invitation cannot be accepted (%1)").arg(reason.toLower()));
      // Makes the invitation single use: the next attempt finds "Exhausted". Acceptance records
      // the user here and adds no share.
      it->status = QStringLiteral("accepted");
      it->acceptedBy << user;
      return accessOk();
    }
    if (parts[2] == u"decline") {
      if (!reason.isEmpty())
        return accessRefused(409, QStringLiteral("Invitation cannot be declined (%1)").arg(reason.toLower()));
      it->status = QStringLiteral("declined");
      return accessOk();
    }
  }
  return accessNotFound();
}

// Access narrows step by step: an unknown home is 404, a caller outside it 403, any member may
// list the members, and changes need the owner or a parent.
FakeReply FakeAccessBackend::homes(const QString& user, const RecordedRequest& r, const QStringList& parts) {
  if (parts.size() == 1) {
    if (r.method == u"GET") {
      QJsonArray out;
      for (const Home& h : m_homes) {
        const QString role = roleIn(h, user);
        if (!role.isEmpty()) out.append(QJsonObject{{"id", h.id}, {"name", h.name}, {"role", role}});
      }
      return accessOk(out);
    }
    if (r.method == u"POST") {
      // Trimmed first, so a name of spaces alone is refused. The caller becomes the new home's
      // owner.
      const QString name = r.json().value("name").toString().trimmed();
      if (name.isEmpty()) return accessRefused(400, QStringLiteral("A home needs a name"));
      const QString id = addHome(name, user);
      return accessOk(QJsonObject{{"id", id}, {"name", name}, {"role", "owner"}});
    }
  }
  // Points into `m_homes` so that the edits below change the stored home and not a copy; nothing
  // after this adds or removes a home, which would invalidate it.
  Home* home = nullptr;
  for (Home& h : m_homes)
    if (h.id == parts.value(1)) home = &h;
  if (!home || parts.value(2) != u"members") return accessNotFound();
  const QString myRole = roleIn(*home, user);
  if (myRole.isEmpty()) return accessForbidden(QStringLiteral("You are not a member of this home"));
  if (parts.size() == 3 && r.method == u"GET") return accessOk(membersJson(home->id));
  const bool mayChange = myRole == u"owner" || myRole == u"parent";
  if (!mayChange) return accessForbidden(QStringLiteral("Only the home's owner or a parent can change its members"));
  const QJsonObject body = r.json();
  if (parts.size() == 3 && r.method == u"POST") {
    const QString email = body.value("email").toString();
    // Someone added by email alone gets the email as their user id, so later PUT and DELETE paths
    // must name them by it.
    const QString id = body.value("userId").toString().isEmpty() ? email : body.value("userId").toString();
    home->members.append({id, body.value("role").toString(), email, body.value("validFromUtc").toString(),
                          body.value("expiresAtUtc").toString()});
    return accessOk();
  }
  if (parts.size() == 4) {
    for (int i = 0; i < home->members.size(); ++i) {
      Member& m = home->members[i];
      if (m.userId != parts[3]) continue;
      // Replaces the role and both bounds together. A field left out of the body becomes empty, so
      // sending a new role alone also drops the member's time limits.
      if (r.method == u"PUT") {
        m.role = body.value("role").toString();
        m.validFrom = body.value("validFromUtc").toString();
        m.expiresAt = body.value("expiresAtUtc").toString();
        return accessOk();
      }
      if (r.method == u"DELETE") {
        // Return right after this, as `m` refers into the list being changed.
        home->members.removeAt(i);
        return accessOk();
      }
    }
    // Reached for an unknown member as well as for a method other than PUT or DELETE.
    return accessNotFound();
  }
  return accessNotFound();
}
