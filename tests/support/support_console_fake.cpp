/*
 * Answers the support console's requests from state kept in memory, so a grant, a wrong code or a
 * suspension made by one request shows in the next. The constructor registers the grant, step-up
 * and customer routes; the staff and tenant routes join when `serveTeam` first runs. Handlers take
 * the user from the request and refuse anyone not added as staff before they look at the path. A
 * grant is requested, verified with its code, then opens reads until it expires or is revoked, and
 * supervising a call needs a recent step-up as well.
 */
#include "support/support_console_fake.h"

#include "core/runtime/clock.h"

#include <QJsonArray>
#include <QUrl>

namespace {

// Without an argument `data` is an empty object rather than null, so a reply with nothing to tell
// still has the same shape.
FakeReply consoleOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// `code` is left out when empty. The grant and step-up refusals set it, which lets a client tell
// them from a plain 403 such as "Forbidden".
FakeReply consoleRefusal(int status, const QString& message, const QString& code = {}) {
  QJsonObject body{{"success", false}, {"message", message}};
  if (!code.isEmpty()) body.insert("code", code);
  return FakeReply::json(body, status);
}

// The token itself serves as the user's key: "Bearer u1" gives "u1". A header without that exact
// prefix is used whole, and the result must match a key given to `addStaff`.
QString consoleBearerOf(const RecordedRequest& request) {
  const QByteArray auth = request.header("Authorization");
  return QString::fromUtf8(auth.startsWith("Bearer ") ? auth.mid(7) : auth);
}

}  // namespace

// An empty `userOf` falls back to `consoleBearerOf`. The handlers capture `this`, so the object
// must stay at one address for as long as the backend may call them.
SupportConsoleFake::SupportConsoleFake(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf)
    : m_backend(backend), m_userOf(userOf ? std::move(userOf) : consoleBearerOf) {
  // Only the console's own paths: the member's side of support lives under "/support/" too.
  const auto route = [this](const char* method, const char* path) {
    m_backend.on(QLatin1String(method), QLatin1String(path), [this](const RecordedRequest& r) { return handle(r); });
  };
  route("GET", "/support/me");
  route("GET", "/support/access/active");
  for (const char* path : {"/support/access/request", "/support/access/verify", "/support/access/revoke",
                           "/support/stepup/challenge", "/support/stepup/verify", "/support/customers/*"})
    route("POST", path);
  route("GET", "/support/customers/*");
  // Company reads go to `companyRead`, which takes one grant by the ID in the query, while the
  // "/support/customers/" routes search the user's grants for one that covers the customer.
  for (const char* path : {"/support/companies/agents*", "/support/companies/connectors*", "/support/companies/lines*"})
    m_backend.on(QStringLiteral("GET"), QLatin1String(path), [this](const RecordedRequest& r) { return companyRead(r); });
  m_backend.on(QStringLiteral("GET"), QStringLiteral("/support/content/users/*"),
               [this](const RecordedRequest& r) { return customerRead(r); });
  m_backend.on(QStringLiteral("POST"), QStringLiteral("/support/act-as/users/*"),
               [this](const RecordedRequest& r) { return customerRead(r); });
}

// Expiry checks and new end times all use this one clock, so moving it carries grants, codes and
// step-ups past their end together.
QDateTime SupportConsoleFake::now() const { return Clock::instance().nowUtc(); }

void SupportConsoleFake::addStaff(const QString& user, const QString& role, const QString& name, const QString& email) {
  m_staff.insert(user, Staff{role, name, email});
}

// Overwrites `grant.staff` and makes an ID only when none is given; own IDs do not use up a
// number, so the first made one is "grant-1" even after them. The reference points into
// `m_grants`: finish with it before another grant is added, since growing the list can move its
// elements.
SupportConsoleFake::Grant& SupportConsoleFake::addGrant(const QString& staff, Grant grant) {
  if (grant.id.isEmpty()) grant.id = QStringLiteral("grant-%1").arg(++m_made);
  grant.staff = staff;
  // The AI set-up is read by grant; an exact route leaves the rest of "/support/access/" alone.
  m_backend.on(QStringLiteral("GET"), QStringLiteral("/support/access/") + QUrl::toPercentEncoding(grant.id) + QStringLiteral("/ai/overview"),
               [this](const RecordedRequest& r) { return customerRead(r); });
  // Moved only after the route above has read `grant.id`.
  m_grants.append(std::move(grant));
  return m_grants.last();
}

// Looks by ID alone, whatever the owner or state, so `verify` and `revoke` compare `staff`
// themselves. Gives nullptr when nothing matches.
SupportConsoleFake::Grant* SupportConsoleFake::grant(const QString& id) {
  for (Grant& g : m_grants)
    if (g.id == id) return &g;
  return nullptr;
}

// Grants and step-ups draw from the same supply. Queued codes go first and leave the counter
// alone: with "111111" queued, the first call gives "111111" and the next 100001, if none was
// counted before.
QString SupportConsoleFake::issueCode() {
  if (!nextCodes.isEmpty()) return nextCodes.takeFirst();
  return QString::number(100000 + ++m_codes);
}

// Cuts the prefix by its length and splits the rest, so "/support/access/verify" becomes "access"
// and "verify". The staff check precedes the path checks, so an outsider gets 403 even for an
// unknown path.
FakeReply SupportConsoleFake::handle(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  const QString method = r.method.toUpper();
  const QStringList parts = r.path.mid(QStringLiteral("/support/").size()).split(u'/', Qt::SkipEmptyParts);
  if (!m_staff.contains(user)) return consoleRefusal(403, QStringLiteral("Support staff only."));
  const QString path = parts.join(u'/');
  if (method == u"GET" && path == u"me") return me(user);
  if (method == u"GET" && path == u"access/active") return active(user);
  if (method == u"POST" && path == u"access/request") return request(user, r.json());
  if (method == u"POST" && path == u"access/verify") return verify(user, r.json());
  if (method == u"POST" && path == u"access/revoke") return revoke(user, r.json());
  if (method == u"POST" && path == u"stepup/challenge") return challenge(user);
  if (method == u"POST" && path == u"stepup/verify") return stepUpVerify(user, r.json());
  if (!parts.isEmpty() && parts.first() == u"customers") return customer(user, method, parts);
  return consoleRefusal(404, QStringLiteral("Not found"));
}

FakeReply SupportConsoleFake::me(const QString& user) {
  const Staff s = m_staff.value(user);
  QJsonObject me{{"role", s.role}};
  if (!s.name.isEmpty()) me.insert("name", s.name);
  if (!s.email.isEmpty()) me.insert("email", s.email);
  return consoleOk(me);
}

// Lists the user's own active grants. One past its end is skipped but keeps its `active` state,
// which is why `gate` and `liveGrant` repeat the time check; a grant without `expires` does not
// lapse. The end is exclusive: at exactly that moment the grant is gone.
FakeReply SupportConsoleFake::active(const QString& user) {
  QJsonArray list;
  for (const Grant& g : m_grants) {
    if (g.staff != user || g.state != Grant::State::active) continue;
    if (g.expires && *g.expires <= now()) continue;
    QJsonObject o{{"id", g.id}, {"scope", g.scope}};
    if (!g.targetUserId.isEmpty()) o.insert("targetUserId", g.targetUserId);
    if (!g.tenantRootId.isEmpty()) o.insert("tenantRootId", g.tenantRootId);
    if (!g.delegatedPermissions.isEmpty()) o.insert("delegatedPermissions", QJsonArray::fromStringList(g.delegatedPermissions));
    if (g.expires) o.insert("sessionExpiresUtc", g.expires->toString(Qt::ISODateWithMs));
    if (g.noConsent) o.insert("noConsent", *g.noConsent);
    if (!g.grantedByUserId.isEmpty()) o.insert("grantedByUserId", g.grantedByUserId);
    list.append(o);
  }
  return consoleOk(list);
}

// Makes a pending grant, which opens nothing until `verify` accepts its code. A scope that is
// absent or not text becomes "full".
FakeReply SupportConsoleFake::request(const QString& user, const QJsonObject& body) {
  const QString target = body.value("targetUserId").toString().trimmed();
  if (target.isEmpty()) return consoleRefusal(400, QStringLiteral("A customer is needed."));
  Grant g;
  g.targetUserId = target;
  g.scope = body.value("scope").toString(QStringLiteral("full"));
  g.state = Grant::State::pending;
  g.code = issueCode();
  // The code itself lasts a few minutes; the grant's own end is set when it is read back.
  g.expires = now().addSecs(qint64(codeMinutes) * 60);
  Grant& made = addGrant(user, std::move(g));
  // The code goes out through this callback, and the reply names only the grant. A test that sets
  // no callback can queue the code in `nextCodes` or read it from the grant.
  if (onCodeIssued) onCodeIssued(made.targetUserId, made.code);
  return consoleOk(QJsonObject{{"grantId", made.id}, {"sentTo", QStringLiteral("the customer's app")},
                               {"expiresInMinutes", codeMinutes}});
}

// The order of the checks decides the answer. Someone else's grant looks the same as an unknown
// one, and a locked request is caught before the general state check so that it answers 423 rather
// than 409.
FakeReply SupportConsoleFake::verify(const QString& user, const QJsonObject& body) {
  Grant* g = grant(body.value("grantId").toString());
  if (!g || g->staff != user) return consoleRefusal(404, QStringLiteral("No such request."));
  if (g->state == Grant::State::dead)
    return consoleRefusal(423, QStringLiteral("Too many wrong codes. This request is locked; ask the customer again."));
  if (g->state != Grant::State::pending) return consoleRefusal(409, QStringLiteral("This request is no longer open."));
  // Checked before the code is compared, so a late but correct code gets 410 and a late wrong one
  // uses up no try. The grant stays pending.
  if (g->expires && *g->expires <= now()) return consoleRefusal(410, QStringLiteral("This code has expired."));
  if (body.value("code").toString() != g->code) {
    // Counts the try before comparing. With a cap of 3, the first two wrong codes answer 2 and 1
    // tries left, and the third locks the grant for good, the right code included.
    if (++g->attempts >= kAttemptCap) {
      g->state = Grant::State::dead;
      return consoleRefusal(423, QStringLiteral("Too many wrong codes. This request is locked; ask the customer again."));
    }
    return consoleRefusal(400, QStringLiteral("That code is not right. %1 tries left.").arg(kAttemptCap - g->attempts));
  }
  g->state = Grant::State::active;
  // The same field held the end of the code until now. From here it is the end of the session,
  // counted from the moment of verification.
  g->expires = now().addSecs(qint64(grantMinutes) * 60);
  return consoleOk(QJsonObject{{"grantId", g->id}, {"targetUserId", g->targetUserId}, {"scope", g->scope},
                               {"sessionExpiresUtc", g->expires->toString(Qt::ISODateWithMs)}});
}

// Works from any state and can be repeated. The grant stays in the list, but the access checks
// accept only `active`, and a later `verify` answers 409.
FakeReply SupportConsoleFake::revoke(const QString& user, const QJsonObject& body) {
  Grant* g = grant(body.value("grantId").toString());
  if (!g || g->staff != user) return consoleRefusal(404, QStringLiteral("No such grant."));
  g->state = Grant::State::revoked;
  return consoleOk();
}

// There is one open step-up for the whole fake, not one per user. A new challenge replaces the
// code, its owner and the count of tries, so the previous user's `stepUpVerify` then answers 409
// if someone else asked.
FakeReply SupportConsoleFake::challenge(const QString& user) {
  if (!stepUpRoles.contains(m_staff.value(user).role)) return consoleRefusal(403, QStringLiteral("Forbidden"));
  m_stepUpCode = issueCode();
  m_stepUpFor = user;
  m_stepUpAttempts = 0;
  if (onStepUpCode) onStepUpCode(m_stepUpCode);
  QJsonObject answer;
  // Sent only when set; `stepUpVerify` otherwise falls back to its own default.
  if (stepUpWindowSeconds) answer.insert("windowSeconds", *stepUpWindowSeconds);
  return consoleOk(answer);
}

FakeReply SupportConsoleFake::stepUpVerify(const QString& user, const QJsonObject& body) {
  if (m_stepUpFor != user || m_stepUpCode.isEmpty())
    return consoleRefusal(409, QStringLiteral("Ask for a code first."));
  // Stands before the comparison so that the right code no longer helps once the cap is reached.
  // Unlike in `verify`, the wrong try that reaches the cap still answers 400, and the one after it
  // gets 423.
  if (m_stepUpAttempts >= kAttemptCap)
    return consoleRefusal(423, QStringLiteral("Too many wrong codes. Ask for a new one."));
  if (body.value("code").toString() != m_stepUpCode) {
    ++m_stepUpAttempts;
    return consoleRefusal(400, QStringLiteral("That code is not right."));
  }
  // A code works once: with it cleared, sending it again answers 409. The window opens now, not at
  // the challenge, and lasts 300 seconds unless `stepUpWindowSeconds` says otherwise.
  m_stepUpCode.clear();
  m_steppedUpUntil.insert(user, now().addSecs(stepUpWindowSeconds.value_or(300)));
  return consoleOk();
}

// Returns the refusal to send, or nullopt when the request may go on. The grant is checked before
// the step-up, so a user lacking both is told about the grant first.
std::optional<FakeReply> SupportConsoleFake::gate(const QString& user, const QString& target,
                                                  const QString& capability, bool acting) {
  bool covered = false;
  for (const Grant& g : m_grants) {
    if (g.staff != user || g.state != Grant::State::active || g.targetUserId != target) continue;
    if (g.expires && *g.expires <= now()) continue;
    // A "full" grant covers every capability and any other scope only "ai". One fitting grant
    // among several is enough.
    if (g.scope == u"full" || capability == u"ai") covered = true;
  }
  if (!covered) return consoleRefusal(403, QStringLiteral("support_grant_required"), QStringLiteral("support_grant_required"));
  // A user who never stepped up has no entry, and the invalid QDateTime that `value` then gives
  // sorts before every valid one, so the refusal covers that case too.
  if (acting && m_steppedUpUntil.value(user) <= now())
    return consoleRefusal(403, QStringLiteral("step_up_required"), QStringLiteral("step_up_required"));
  return std::nullopt;
}

// `parts` still starts with "customers", so the customer is at 1 and the section at 2; fewer than
// three parts would make the `at` calls below run past the end.
FakeReply SupportConsoleFake::customer(const QString& user, const QString& method, const QStringList& parts) {
  if (parts.size() < 3) return consoleRefusal(404, QStringLiteral("Not found"));
  // Decoded after the split, so an encoded slash within an ID does not break it into two parts.
  const QString target = QUrl::fromPercentEncoding(parts.at(1).toUtf8());
  if (method == u"GET" && parts.size() == 3 && parts.at(2) == u"ai") {
    if (auto refused = gate(user, target, QStringLiteral("ai"), false)) return *refused;
    return consoleOk(QJsonObject{{"userId", target}, {"provider", "halvix"}, {"model", "standard"}});
  }
  if (method == u"GET" && parts.size() == 3 && parts.at(2) == u"calls") {
    // "account" has no exception in `gate`, so calls need a "full" grant, while the AI read above
    // passes with a narrower one.
    if (auto refused = gate(user, target, QStringLiteral("account"), false)) return *refused;
    return consoleOk(QJsonArray{QJsonObject{{"id", "call-1"}, {"live", true}}});
  }
  // Supervising counts as acting, hence the `true` for `gate`. For
  // "customers/u1/calls/call-1/supervise" the room is "room-call-1".
  if (method == u"POST" && parts.size() == 5 && parts.at(2) == u"calls" && parts.at(4) == u"supervise") {
    if (auto refused = gate(user, target, QStringLiteral("account"), true)) return *refused;
    return consoleOk(QJsonObject{{"room", "room-" + parts.at(3)}, {"canSpeak", false}});
  }
  return consoleRefusal(404, QStringLiteral("Not found"));
}

// ---- A company's content and a customer's AI set-up and calls ----

const SupportConsoleFake::Grant* SupportConsoleFake::liveGrant(const QString& user, const QString& id) const {
  // Stricter than `grant`: the ID must belong to this user and be active. An expired match ends
  // the search with nullptr, as does an ID nobody has.
  for (const Grant& g : m_grants) {
    if (g.id != id || g.staff != user || g.state != Grant::State::active) continue;
    if (g.expires && *g.expires <= now()) return nullptr;
    return &g;
  }
  return nullptr;
}

// Needs a live grant tied to a company, and the company read is the grant's own; the path names
// only the section and an item in it. "/support/companies/agents/a1/instructions" splits into
// "agents", "a1" and "instructions".
FakeReply SupportConsoleFake::companyRead(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  if (!m_staff.contains(user)) return consoleRefusal(403, QStringLiteral("Support staff only."));
  const QStringList parts =
      r.path.mid(QStringLiteral("/support/companies/").size()).split(u'/', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return consoleRefusal(404, QStringLiteral("Not found"));
  const Grant* g = liveGrant(user, r.query.queryItemValue(QStringLiteral("grantId"), QUrl::FullyDecoded));
  if (!g || g->tenantRootId.isEmpty())
    return consoleRefusal(403, QStringLiteral("support_grant_required"), QStringLiteral("support_grant_required"));
  const QString kind = parts.first();
  // Each section asks for its own permission. Any kind other than these two takes the telephony
  // one, and unless it is "lines" it ends at the 404 below.
  const QString authority = kind == u"agents"       ? QStringLiteral("read.restricted")
                            : kind == u"connectors" ? QStringLiteral("connector.view")
                                                    : QStringLiteral("telephony.view");
  // Delegated permissions count only when the grant also names who gave them. This refusal carries
  // no code, since the grant itself is live and asking for another of the same kind would not
  // help.
  if (g->grantedByUserId.isEmpty() || !g->delegatedPermissions.contains(authority))
    return consoleRefusal(403, QStringLiteral("Forbidden"));
  // `value` returns a copy, which the const reference keeps alive to the end of the function. A
  // company never filled in reads as empty lists rather than an error.
  const Company& c = m_companies.value(g->tenantRootId);
  const QString id = parts.size() > 1 ? QUrl::fromPercentEncoding(parts.at(1).toUtf8()) : QString();
  if (kind == u"agents" && parts.size() == 1) return consoleOk(c.agents);
  if (kind == u"agents" && parts.size() == 3 && parts.at(2) == u"instructions") {
    if (!c.instructions.contains(id)) return consoleRefusal(404, QStringLiteral("Not found"));
    return consoleOk(c.instructions.value(id));
  }
  if (kind == u"connectors" && parts.size() == 1)
    return consoleOk(QJsonObject{{"tenantRootId", g->tenantRootId}, {"connectors", c.connectors}, {"redactions", c.redactions}});
  // A connector without tools answers with an empty `tools`, whereas an unknown agent or line in
  // the neighbouring branches gets 404.
  if (kind == u"connectors" && parts.size() == 3 && parts.at(2) == u"tools")
    return consoleOk(QJsonObject{{"connectorId", id}, {"tools", c.tools.value(id)}});
  if (kind == u"lines" && parts.size() == 1) return consoleOk(c.lines);
  if (kind == u"lines" && parts.size() == 3 && parts.at(2) == u"routing") {
    if (!c.routing.contains(id)) return consoleRefusal(404, QStringLiteral("No published routing for this line."));
    return consoleOk(c.routing.value(id));
  }
  return consoleRefusal(404, QStringLiteral("Not found"));
}

// Finds the grant in the path for the AI overview and in the `grantId` query item for the other
// two reads.
FakeReply SupportConsoleFake::customerRead(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  if (!m_staff.contains(user)) return consoleRefusal(403, QStringLiteral("Support staff only."));
  const QStringList parts = r.path.mid(QStringLiteral("/support/").size()).split(u'/', Qt::SkipEmptyParts);
  // `value` gives empty text for an index past the end, so a short path reaches the 404 at the
  // bottom.
  const auto decoded = [&](int i) { return QUrl::fromPercentEncoding(parts.value(i).toUtf8()); };
  const QString method = r.method.toUpper();
  const auto refusedGrant = [] {
    return consoleRefusal(403, QStringLiteral("support_grant_required"), QStringLiteral("support_grant_required"));
  };
  // GET access/<grant>/ai/overview: the AI set-up, for a grant of either scope.
  if (method == u"GET" && parts.size() == 4 && parts.at(0) == u"access" && parts.at(2) == u"ai" && parts.at(3) == u"overview") {
    const Grant* g = liveGrant(user, decoded(1));
    if (!g || g->targetUserId.isEmpty()) return refusedGrant();
    return consoleOk(m_customers.value(g->targetUserId).aiOverview);
  }
  // The grant must be for the very customer in the path, so a live grant for u1 opens nothing of
  // u2.
  const Grant* g = liveGrant(user, r.query.queryItemValue(QStringLiteral("grantId"), QUrl::FullyDecoded));
  const QString target = decoded(2);
  const bool covers = g && g->targetUserId == target && g->scope == u"full";
  // GET content/users/<user>/calls: the whole account.
  if (method == u"GET" && parts.size() == 4 && parts.at(0) == u"content" && parts.at(3) == u"calls") {
    if (!covers) return refusedGrant();
    return consoleOk(m_customers.value(target).calls);
  }
  // POST act-as/users/<user>/calls/<call>/supervise: acting, so a step-up too.
  if (method == u"POST" && parts.size() == 6 && parts.at(0) == u"act-as" && parts.at(3) == u"calls" &&
      parts.at(5) == u"supervise") {
    if (!covers) return refusedGrant();
    // Tested after the grant, in the same order as in `gate`; no entry means an invalid time,
    // which is refused.
    if (m_steppedUpUntil.value(user) <= now())
      return consoleRefusal(403, QStringLiteral("step_up_required"), QStringLiteral("step_up_required"));
    // Works on a copy, so the stored seat stays as the test set it. A preset `room` or `role` is
    // kept, while `callId` and `grantId` always come from the request: call "c1" with no preset
    // gets the room "call-c1".
    QJsonObject seat = m_customers.value(target).seat;
    if (!seat.contains("room")) seat.insert("room", "call-" + decoded(4));
    if (!seat.contains("role")) seat.insert("role", "supervisor-listen");
    seat.insert("callId", decoded(4));
    seat.insert("grantId", g->id);
    return consoleOk(seat);
  }
  return consoleRefusal(404, QStringLiteral("Not found"));
}

// ---- The support team and the tenants ----

void SupportConsoleFake::serveTeam() {
  // Runs on each added member or tenant, so the flag keeps the routes from being registered again.
  // A test that adds neither must call this itself to have them.
  if (m_servingTeam) return;
  m_servingTeam = true;
  const auto route = [this](const char* method, const char* path) {
    m_backend.on(QLatin1String(method), QLatin1String(path), [this](const RecordedRequest& r) { return team(r); });
  };
  for (const char* method : {"GET", "POST", "PUT", "DELETE"})
    for (const char* path : {"/support/staff*", "/support/spaces/tenants*"}) route(method, path);
  // Narrow, so the company sections' reads under "/support/companies/" keep their own routes.
  route("GET", "/support/companies/plans");
  route("PUT", "/support/companies/*");
}

// The made ID counts the members already there, own IDs included: after one with its own ID the
// next is "member-2". The reference points into the list, so use it before adding another.
SupportConsoleFake::RosterMember& SupportConsoleFake::addRosterMember(RosterMember member) {
  serveTeam();
  if (member.id.isEmpty()) member.id = QStringLiteral("member-%1").arg(m_roster.size() + 1);
  m_roster.append(std::move(member));
  return m_roster.last();
}

SupportConsoleFake::RosterMember* SupportConsoleFake::rosterMember(const QString& id) {
  for (RosterMember& m : m_roster)
    if (m.id == id) return &m;
  return nullptr;
}

// Follows the same rules for the ID and the returned reference as `addRosterMember`.
SupportConsoleFake::Tenant& SupportConsoleFake::addTenant(Tenant tenant) {
  serveTeam();
  if (tenant.id.isEmpty()) tenant.id = QStringLiteral("tenant-%1").arg(m_tenants.size() + 1);
  m_tenants.append(std::move(tenant));
  return m_tenants.last();
}

SupportConsoleFake::Tenant* SupportConsoleFake::tenant(const QString& id) {
  for (Tenant& t : m_tenants)
    if (t.id == id) return &t;
  return nullptr;
}

// An unknown role ranks 0 and so can change nobody. A change needs a strictly higher level: Admin
// (3) may change a Technician (2) but not a Lead (3), and a SuperAdmin cannot change another.
int SupportConsoleFake::levelOf(const QString& role) {
  static const QMap<QString, int> levels{{"SuperAdmin", 4}, {"Admin", 3}, {"Lead", 3}, {"Technician", 2},
                                         {"Support", 1},    {"Agent", 1}};
  return levels.value(role, 0);
}

FakeReply SupportConsoleFake::team(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  if (!m_staff.contains(user)) return consoleRefusal(403, QStringLiteral("Support staff only."));
  const QString method = r.method.toUpper();
  const QStringList parts = r.path.mid(QStringLiteral("/support/").size()).split(u'/', Qt::SkipEmptyParts);
  // Staff paths are split by method, and whatever no branch here takes goes to `tenantRequest`.
  // The plans read has to come before that, or "plans" would be looked up as a tenant's ID.
  if (parts.value(0) == u"staff") {
    if (method == u"GET") return staffRead(user, r);
    return staffWrite(user, method, parts, r);
  }
  if (parts.value(0) == u"spaces" && parts.size() == 2 && method == u"GET") return tenantsRead(r);
  if (parts.value(0) == u"companies" && parts.value(1) == u"plans" && method == u"GET")
    return consoleOk(QJsonObject{{"tiers", QJsonArray::fromStringList(planTiers)},
                                 {"subscriptionPlanKeys", QJsonArray::fromStringList(subscriptionPlanKeys)}});
  return tenantRequest(user, method, parts, r);
}

// The list is open to all staff, but the totals only to roles in `staffReportRoles`. The totals
// are counted from the roster on each request, so they follow every write; `removed` and
// `actionsLast24h` are fixed at 0.
FakeReply SupportConsoleFake::staffRead(const QString& user, const RecordedRequest& r) {
  const int actor = levelOf(m_staff.value(user).role);
  if (r.path == u"/support/staff/stats") {
    if (!staffReportRoles.contains(m_staff.value(user).role)) return consoleRefusal(403, QStringLiteral("Forbidden"));
    int suspended = 0, missing = 0, onCall = 0, online = 0;
    for (const RosterMember& m : m_roster) {
      suspended += m.status.toLower() == u"suspended";
      missing += !m.twoFactorEnrolled;
      onCall += m.onCall;
      online += m.online;
    }
    return consoleOk(QJsonObject{{"total", int(m_roster.size())}, {"onlineNow", online}, {"suspended", suspended},
                                 {"twoFactorMissing", missing}, {"onCall", onCall}, {"removed", 0},
                                 {"actionsLast24h", 0}});
  }
  if (r.path != u"/support/staff") return consoleRefusal(404, QStringLiteral("Not found"));
  // The filters combine, and an empty one lets everybody through. The role must match exactly,
  // including case.
  const QString role = r.query.queryItemValue("role");
  const QString search = r.query.queryItemValue("search", QUrl::FullyDecoded).toLower();
  const bool missingOnly = r.query.queryItemValue("twoFactorMissing") == u"true";
  QJsonArray list;
  for (const RosterMember& m : m_roster) {
    if (!role.isEmpty() && m.role != role) continue;
    if (missingOnly && m.twoFactorEnrolled) continue;
    // Joined with spaces so that a search can span fields: "al bo" finds first name Al with last
    // name Bo. `agentEmail` is not searched.
    const QString haystack =
        QStringList{m.firstName, m.lastName, m.email, m.title, m.department}.join(u' ').toLower();
    if (!search.isEmpty() && !haystack.contains(search)) continue;
    // `canModify` uses the same comparison as `staffWrite`, so a row marked false is also refused
    // there.
    QJsonObject o{{"id", m.id},         {"role", m.role},       {"staffStatus", m.status},
                  {"onCall", m.onCall}, {"twoFactorEnrolled", m.twoFactorEnrolled},
                  {"activeSessions", m.sessions}, {"canModify", levelOf(m.role) < actor}};
    for (const auto& [key, value] : {std::pair{"firstName", m.firstName}, {"lastName", m.lastName}, {"email", m.email},
                                     {"agentEmail", m.agentEmail}, {"suspendedReason", m.suspendedReason},
                                     {"title", m.title}, {"department", m.department}})
      if (!value.isEmpty()) o.insert(QLatin1String(key), value);
    list.append(o);
  }
  return consoleOk(list);
}

// Expects exactly "staff/<id>/<action>". An unknown member is reported before rank is checked, and
// rank before the action, so a bad action on a peer answers 403 rather than 404.
FakeReply SupportConsoleFake::staffWrite(const QString& user, const QString& method, const QStringList& parts,
                                         const RecordedRequest& r) {
  if (parts.size() != 3) return consoleRefusal(404, QStringLiteral("Not found"));
  RosterMember* m = rosterMember(QUrl::fromPercentEncoding(parts.at(1).toUtf8()));
  if (!m) return consoleRefusal(404, QStringLiteral("No such member."));
  // The server's own check, whatever the console showed.
  if (levelOf(m->role) >= levelOf(m_staff.value(user).role))
    return consoleRefusal(403, QStringLiteral("You cannot change someone at your own level or above."));
  const QString action = parts.at(2);
  if (method == u"PUT" && action == u"on-call") {
    // Anything but the exact text "true", an absent item included, takes the member off call.
    m->onCall = r.query.queryItemValue("onCall") == u"true";
    return consoleOk();
  }
  if (method == u"DELETE" && action == u"sessions") {
    // Here the reason comes from the query, while a suspension carries it in the body.
    if (r.query.queryItemValue("reason").trimmed().isEmpty()) return consoleRefusal(400, QStringLiteral("A reason is needed."));
    m->sessions = 0;
    m->online = false;
    return consoleOk();
  }
  if (method == u"POST" && action == u"suspend") {
    const QJsonObject body = r.json();
    const QString reason = body.value("reason").toString().trimmed();
    if (reason.isEmpty()) return consoleRefusal(400, QStringLiteral("A reason is needed."));
    // The reason is needed for lifting a suspension too, though only a suspension stores it. An
    // absent `suspend` reads as false and so makes the member active.
    const bool suspend = body.value("suspend").toBool();
    m->status = suspend ? QStringLiteral("Suspended") : QStringLiteral("Active");
    m->suspendedReason = suspend ? reason : QString();
    // Suspending alone leaves the sessions and the online mark as they were.
    if (body.value("killSessions").toBool()) {
      m->sessions = 0;
      m->online = false;
    }
    return consoleOk();
  }
  return consoleRefusal(404, QStringLiteral("Not found"));
}

// `memberCount` takes in every member, `effectiveMemberCount` only those with `isEffective` true;
// a member without that field is not effective.
QJsonObject SupportConsoleFake::tenantSummaryJson(const Tenant& t) const {
  int effective = 0;
  for (const QJsonObject& m : t.members) effective += m.value("isEffective").toBool();
  QJsonObject o{{"tenantRootId", t.id},        {"kind", t.kind},
                {"name", t.name},              {"isActive", t.isActive},
                {"spaceCount", t.spaceCount},  {"memberCount", int(t.members.size())},
                {"effectiveMemberCount", effective}};
  if (!t.ownerName.isEmpty()) o.insert("ownerName", t.ownerName);
  if (!t.createdAt.isEmpty()) o.insert("createdAt", t.createdAt);
  return o;
}

FakeReply SupportConsoleFake::tenantsRead(const RecordedRequest& r) {
  const QString kind = r.query.queryItemValue("kind");
  const QString q = r.query.queryItemValue("q", QUrl::FullyDecoded).toLower();
  const int limit = r.query.queryItemValue("limit").toInt();
  QJsonArray list;
  for (const Tenant& t : m_tenants) {
    if (!kind.isEmpty() && t.kind != kind) continue;
    if (!q.isEmpty() && !t.name.toLower().contains(q)) continue;
    // Comes after the filters, so only matching tenants count: with a limit of 2 and five matches,
    // the first two are returned. An absent or unreadable limit turns into 0, which means no
    // limit.
    if (limit > 0 && list.size() >= limit) break;
    list.append(tenantSummaryJson(t));
  }
  return consoleOk(list);
}

FakeReply SupportConsoleFake::tenantRequest(const QString& user, const QString& method, const QStringList& parts,
                                            const RecordedRequest& r) {
  // "spaces/tenants/<id>[/<what>]" or "companies/<id>".
  const bool company = parts.value(0) == u"companies";
  // Places the ID and what follows it: in "spaces/tenants/t1/members" they are at 2 and 3, in
  // "companies/t1" the ID is at 1 and `what` is empty.
  const int idAt = company ? 1 : 2;
  Tenant* t = tenant(QUrl::fromPercentEncoding(parts.value(idAt).toUtf8()));
  if (!t) return consoleRefusal(404, QStringLiteral("No such tenant."));
  const QString what = parts.value(idAt + 1);
  if (parts.size() > idAt + 2) return consoleRefusal(404, QStringLiteral("Not found"));
  if (method == u"GET" && !company) {
    if (what.isEmpty()) {
      QMap<QString, int> byStatus;
      // A member without a status counts as "active", and a status seen for the first time starts
      // from 0. Two members without one and one "invited" give active 2, invited 1.
      for (const QJsonObject& m : t->members) byStatus[m.value("status").toString(QStringLiteral("active"))] += 1;
      QJsonObject counts;
      for (auto it = byStatus.begin(); it != byStatus.end(); ++it) counts.insert(it.key(), it.value());
      QJsonObject detail{{"tenant", tenantSummaryJson(*t)}, {"roleCount", int(t->roles.size())}, {"membersByStatus", counts}};
      if (!t->commercials.isEmpty()) detail.insert("commercials", t->commercials);
      return consoleOk(detail);
    }
    QJsonArray list;
    if (what == u"members") {
      for (const QJsonObject& m : t->members) list.append(m);
      return consoleOk(list);
    }
    if (what == u"roles") {
      for (const QJsonObject& role : t->roles) list.append(role);
      return consoleOk(list);
    }
    if (what == u"grants") return consoleOk(QJsonObject{{"totalGrants", t->totalGrants}, {"denyGrants", t->denyGrants}});
    return consoleRefusal(404, QStringLiteral("Not found"));
  }
  if (method != u"PUT") return consoleRefusal(404, QStringLiteral("Not found"));
  // All staff may read tenants, but changes need a role in `tenantWriteRoles` and a reason that is
  // more than spaces.
  if (!tenantWriteRoles.contains(m_staff.value(user).role)) return consoleRefusal(403, QStringLiteral("Forbidden"));
  const QJsonObject body = r.json();
  if (body.value("reason").toString().trimmed().isEmpty()) return consoleRefusal(400, QStringLiteral("A reason is needed."));
  if (!company && what == u"suspension") {
    const bool active = body.value("isActive").toBool();
    // Compared before the new value is stored. Suspending an active tenant with 3 spaces answers
    // 3, and doing it again answers 0. An absent `isActive` reads as false, which suspends.
    const int changed = active == t->isActive ? 0 : t->spaceCount;
    t->isActive = active;
    return consoleOk(QJsonObject{{"spacesChanged", changed}});
  }
  if (company && what.isEmpty()) {
    // Only fields present in the body are changed; the others keep their value.
    if (body.contains("name")) t->name = body.value("name").toString();
    if (body.contains("isActive")) t->isActive = body.value("isActive").toBool();
    // A tenant set up without commercials does not gain any here: `seats` and `planKey` are then
    // ignored and stay out of the answer.
    if (!t->commercials.isEmpty()) {
      if (body.contains("seats")) t->commercials.insert("seats", body.value("seats"));
      if (body.contains("planKey")) t->commercials.insert("planKey", body.value("planKey"));
      // Saving brings the billing record into line.
      t->commercials.insert("hasCommercialDrift", false);
    }
    QJsonObject answer{{"id", t->id}, {"name", t->name},
                       {"governs", t->commercials.value("governsEnforcement").toBool()}};
    if (t->commercials.contains("planKey")) answer.insert("planKey", t->commercials.value("planKey"));
    if (t->commercials.contains("seats")) answer.insert("seats", t->commercials.value("seats"));
    return consoleOk(answer);
  }
  return consoleRefusal(404, QStringLiteral("Not found"));
}
