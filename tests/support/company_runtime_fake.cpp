/*
 * Plays the company part of a backend in memory: handlers registered on the fake backend turn a
 * request into a user, the user into a company and roles, and answer from that company's JSON.
 * Tests fill it through addUser, addCompany and addMember, and all handlers share the one list of
 * companies, so a write shows in later reads. Runtime requests act on a single company per user,
 * while the space and organisation lists show every company the user has a role in. The handlers
 * capture this object, so it must live as long as the backend may call them.
 */
#include "support/company_runtime_fake.h"

#include <QUrl>

namespace {

FakeReply companyOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// `code` is left out of the body when empty, so a caller can tell a plain refusal from one with a
// code.
FakeReply companyRefusal(int status, const QString& message, const QString& code = QString()) {
  QJsonObject body{{"success", false}, {"message", message}};
  if (!code.isEmpty()) body.insert("code", code);
  return FakeReply::json(body, status);
}

// The token itself serves as the user id: "Bearer u1" gives "u1". A header without that prefix is
// taken whole.
QString companyBearerOf(const RecordedRequest& request) {
  const QByteArray auth = request.header("Authorization");
  return QString::fromUtf8(auth.startsWith("Bearer ") ? auth.mid(7) : auth);
}

bool companyMayManage(const QStringList& roles) {
  return roles.contains(QStringLiteral("owner")) || roles.contains(QStringLiteral("admin"));
}

// Wider than companyMayManage: someone with only "operator" may write outbound calls but not
// servers or members.
bool companyMayCall(const QStringList& roles) {
  return companyMayManage(roles) || roles.contains(QStringLiteral("operator"));
}

}  // namespace

// Without a `userOf` the bearer token names the user, so tests must then add users under the same
// text they sign in with.
CompanyRuntimeFake::CompanyRuntimeFake(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf)
    : m_backend(backend), m_userOf(userOf ? std::move(userOf) : companyBearerOf) {
  const QString base = QString::fromLatin1(kBase) + QLatin1Char('*');
  for (const char* method : {"GET", "POST", "PUT", "DELETE"})
    m_backend.on(QString::fromLatin1(method), base, [this](const RecordedRequest& r) { return runtime(r); });
  m_backend.on("GET", "/spaces", [this](const RecordedRequest& r) { return spaces(r); });
  m_backend.on("GET", "/orgs", [this](const RecordedRequest& r) { return orgs(r); });
  m_backend.on("POST", "/spaces/org", [this](const RecordedRequest& r) { return createOrg(r); });
}

// Only the list of spaces reads this. A user who was not added here can still belong to a company,
// but gets no personal space.
void CompanyRuntimeFake::addUser(const QString& user, const QString& personalSpaceId) {
  m_personal.insert(user, personalSpaceId.isEmpty() ? QStringLiteral("personal-") + user : personalSpaceId);
}

// The reference points into the list of companies, so use it before adding another one. Ids must
// be unique, as lookups stop at the first match.
CompanyRuntimeFake::Company& CompanyRuntimeFake::addCompany(const QString& id, const QString& name,
                                                            const QString& owner, const QString& planKey) {
  Company c;
  c.id = id;
  c.name = name;
  c.planKey = planKey;
  c.ownerUserId = owner;
  // The percentage is stored, not worked out: 1200 of 5000 is 24, so change the three together.
  c.plan = QJsonObject{{"tier", planKey},
                       {"package", QJsonObject{{"tier", planKey},
                                               {"priceMonthlyGBP", 49},
                                               {"features", QJsonArray{"AI agents", "VoIP & calls"}},
                                               {"maxMembers", 10},
                                               {"maxServers", 3}}},
                       {"usage", QJsonObject{{"used", 1200}, {"cap", 5000}, {"percent", 24}}}};
  // Ids derive from the company's, so they differ between companies: "acme" gets "acme-srv-a",
  // active, and "acme-srv-b", only registered.
  c.servers = QJsonArray{
      QJsonObject{{"id", id + "-srv-a"}, {"label", "Primary"}, {"endpoint", "10.1.0.2:8093"}, {"capacity", 8},
                  {"state", "active"}},
      QJsonObject{{"id", id + "-srv-b"}, {"label", "Spare"}, {"endpoint", "10.1.0.3:8093"}, {"capacity", 4},
                  {"state", "registered"}},
  };
  c.landlines = QJsonArray{QJsonObject{{"id", id + "-line"}, {"label", "Reception"}, {"number", "+44 20 7946 0101"},
                                       {"kind", "pstn-trunk"}, {"online", true}}};
  c.outbound = QJsonArray{QJsonObject{{"id", id + "-call"}, {"title", "Welcome call"}, {"status", "draft"},
                                      {"targets", QJsonArray{QJsonObject{{"number", "+44 7700 900300"}}}}}};
  // Must come before addMember, which finds the company by id in this list and would otherwise do
  // nothing.
  m_companies.append(c);
  addMember(id, owner, {QStringLiteral("owner")});
  return m_companies.last();
}

// An unknown company is ignored without a word. Add a user once per company: a second call
// replaces the roles but appends another entry to the member list.
void CompanyRuntimeFake::addMember(const QString& companyId, const QString& user, const QStringList& roles,
                                   const QString& status) {
  Company* c = company(companyId);
  if (!c) return;
  // Access is decided from this map; the `members` array below is what the app gets to list.
  c->roles.insert(user, roles);
  c->members.append(QJsonObject{{"userId", user}, {"roles", QJsonArray::fromStringList(roles)}, {"status", status}});
}

CompanyRuntimeFake::Company* CompanyRuntimeFake::company(const QString& id) {
  for (Company& c : m_companies)
    if (c.id == id) return &c;
  return nullptr;
}

// With roles in several companies the one added first wins, so runtime requests reach only that
// one.
CompanyRuntimeFake::Company* CompanyRuntimeFake::companyOf(const QString& user) {
  for (Company& c : m_companies)
    if (c.roles.contains(user)) return &c;
  return nullptr;
}

QList<RecordedRequest> CompanyRuntimeFake::runtimeRequests() const {
  QList<RecordedRequest> out;
  for (const RecordedRequest& r : m_backend.requests())
    if (r.path.startsWith(QLatin1String("/api/agent/"))) out.append(r);
  return out;
}

// Checks go in a fixed order: membership (404), then reads, then the role for writes (403), and
// only then the path and the entry. A write to an unknown path by someone without the role
// therefore gets 403, not 404.
FakeReply CompanyRuntimeFake::runtime(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  Company* c = companyOf(user);
  if (!c) return companyRefusal(404, QStringLiteral("No company for this account"));
  const QStringList roles = c->roles.value(user);
  const QString rest = r.path.mid(int(qstrlen(kBase)));  // "me", "servers/a%2Fb/state", ...
  const QStringList parts = rest.split(QLatin1Char('/'));
  const QString method = r.method.toUpper();
  // Decoded only after the split, so an encoded slash stays inside its id: "servers/a%2Fb/state"
  // has three parts, and part 1 becomes "a/b". A part that is not there gives an empty id.
  auto entryId = [&](int at) { return QUrl::fromPercentEncoding(parts.value(at).toUtf8()); };

  if (method == QLatin1String("GET")) {
    if (rest == QLatin1String("me"))
      return companyOk(QJsonObject{
          {"tenant", QJsonObject{{"tenantId", c->id}, {"displayName", c->name}, {"type", "company"}}},
          {"tier", c->planKey},
          {"roles", QJsonArray::fromStringList(roles)}});
    if (rest == QLatin1String("members")) return companyOk(QJsonObject{{"members", c->members}});
    if (rest == QLatin1String("servers")) return companyOk(QJsonObject{{"servers", c->servers}});
    if (rest == QLatin1String("plan")) return companyOk(c->plan);
    if (rest == QLatin1String("calls/landlines")) return companyOk(QJsonObject{{"landlines", c->landlines}});
    if (rest == QLatin1String("calls/outbound")) return companyOk(QJsonObject{{"outbound", c->outbound}});
    return companyRefusal(404, QStringLiteral("Not found"));
  }

  // Writes: the caller's role decides, not what the app chose to show.
  const bool outboundWrite = rest.startsWith(QLatin1String("calls/outbound"));
  if (!(outboundWrite ? companyMayCall(roles) : companyMayManage(roles)))
    return companyRefusal(403, QStringLiteral("Your role does not allow this"));

  const QJsonObject body = r.json();
  if (parts.value(0) == QLatin1String("servers")) {
    if (method == QLatin1String("POST") && parts.size() == 1) {
      QJsonObject server = body;
      // Set after copying the body, so an id or state sent by the app is overwritten. The counter
      // is shared with calls and organisations, so numbers within one kind may skip.
      server.insert("id", QStringLiteral("srv-%1").arg(m_nextId++));
      server.insert("state", "registered");
      c->servers.append(server);
      return companyOk(server);
    }
    if (method == QLatin1String("PUT") && parts.size() == 3 && parts.value(2) == QLatin1String("state")) {
      const QString id = entryId(1);
      for (int i = 0; i < c->servers.size(); ++i) {
        QJsonObject s = c->servers.at(i).toObject();
        if (s.value("id").toString() != id) continue;
        // Stored as sent, with no check of the value; a body without "state" removes the key, as
        // inserting an undefined value does in QJsonObject.
        s.insert("state", body.value("state"));
        // `s` is a copy, so the change is lost unless it is put back.
        c->servers.replace(i, s);
        return companyOk(s);
      }
      return companyRefusal(404, QStringLiteral("No such server"));
    }
  }
  if (parts.value(0) == QLatin1String("members")) {
    if (method == QLatin1String("POST") && parts.size() == 1) {
      // An invitation only adds to the list: it grants no role, so the invited user's own requests
      // do not find this company through it.
      QJsonObject member{{"userId", body.value("userId")}, {"roles", body.value("roles")}, {"status", "invited"},
                         {"invitedBy", user}};
      c->members.append(member);
      return companyOk(member);
    }
    const QString id = entryId(1);
    for (int i = 0; i < c->members.size(); ++i) {
      QJsonObject m = c->members.at(i).toObject();
      if (m.value("userId").toString() != id) continue;
      if (method == QLatin1String("DELETE")) {
        c->members.removeAt(i);
        // Both records must go: with the role left behind, the removed user would still be let in
        // by companyOf.
        c->roles.remove(id);
        return companyOk(QJsonValue(true));
      }
      if (method == QLatin1String("PUT")) {
        m.insert("roles", body.value("roles"));
        c->members.replace(i, m);
        return companyOk(m);
      }
    }
    return companyRefusal(404, QStringLiteral("No such member"));
  }
  if (outboundWrite) {
    if (method == QLatin1String("POST") && parts.size() == 2) {
      // Checked before anything is stored, so a refused request leaves no draft and uses up no
      // number.
      if (const auto refused = refuseUnknownLine(*c, body)) return *refused;
      QJsonObject request = body;
      request.insert("id", QStringLiteral("call-%1").arg(m_nextId++));
      request.insert("status", "draft");
      // Newest first, unlike servers and members, which are appended.
      c->outbound.prepend(request);
      return companyOk(request);
    }
    // The parts are "calls", "outbound", the id and "launch", hence four parts with the id at 2;
    // creating has just the first two.
    if (method == QLatin1String("POST") && parts.size() == 4 && parts.value(3) == QLatin1String("launch")) {
      const QString id = entryId(2);
      for (int i = 0; i < c->outbound.size(); ++i) {
        QJsonObject o = c->outbound.at(i).toObject();
        if (o.value("id").toString() != id) continue;
        // Taken only once the request is found, so a launch with a wrong id does not use up the
        // planned failure. The refused request stays as it was and can be launched again.
        if (const auto refused = takeLaunchFailure()) return *refused;
        o = launched(o);
        c->outbound.replace(i, o);
        return companyOk(o);
      }
      return companyRefusal(404, QStringLiteral("No such request"));
    }
  }
  return companyRefusal(404, QStringLiteral("Not found"));
}

// A user known nowhere gets an empty list and success, where runtime requests would answer 404.
FakeReply CompanyRuntimeFake::spaces(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  QJsonArray list;
  if (m_personal.contains(user))
    list.append(QJsonObject{{"id", m_personal.value(user)}, {"kind", "personal"}, {"name", "Personal"}});
  for (const Company& c : m_companies)
    if (c.roles.contains(user))
      list.append(QJsonObject{{"id", c.id}, {"kind", "org"}, {"tenantRootId", c.id}, {"name", c.name}});
  return companyOk(list);
}

FakeReply CompanyRuntimeFake::orgs(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  QJsonArray list;
  for (const Company& c : m_companies)
    if (c.roles.contains(user))
      list.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"planKey", c.planKey}, {"ownerUserId", c.ownerUserId}});
  return companyOk(list);
}

FakeReply CompanyRuntimeFake::createOrg(const RecordedRequest& r) {
  const QString user = m_userOf(r);
  const QString name = r.json().value("name").toString();
  int owned = 0;
  for (const Company& c : m_companies) {
    // Only companies the user owns count towards the limit or clash by name; being a member of
    // others does not matter.
    if (c.ownerUserId != user) continue;
    ++owned;
    // Compared without regard to case, so "ACME" clashes with "Acme". Returning from inside the
    // loop puts this ahead of the limit: an owner at the limit who reuses a name gets 409, not
    // 403.
    if (c.name.compare(name, Qt::CaseInsensitive) == 0)
      return companyRefusal(409, QStringLiteral("A company with this name exists"), QStringLiteral("company_name_taken"));
  }
  if (owned >= kCompanyLimit)
    return companyRefusal(403, QStringLiteral("Company limit reached"), QStringLiteral("company_limit_reached"));
  const QString id = QStringLiteral("org-%1").arg(m_nextId++);
  Company& created = addCompany(id, name, user);
  // Runs before the reply is returned, so a test can adjust the seeded company before the app asks
  // for it.
  if (onCreated) onCreated(created);
  return companyOk(QJsonObject{{"id", id}, {"kind", "org"}, {"tenantRootId", id}, {"name", name}});
}

// Outbound calls and dialling

void CompanyRuntimeFake::failNextLaunch(int status) { m_launchFailure = status; }

// Works once: the planned status is cleared as it is handed out, so the next launch goes through.
// Planning twice before a launch keeps only the later status.
std::optional<FakeReply> CompanyRuntimeFake::takeLaunchFailure() {
  if (!m_launchFailure) return std::nullopt;
  const int status = *m_launchFailure;
  m_launchFailure.reset();
  return companyRefusal(status, QStringLiteral("The call could not be launched"));
}

// Returns a refusal, or nothing when the request may go on. Naming no line is fine; a named one
// must be among this company's: for a company seeded as "acme", "acme-line" passes and
// "other-line" gets 400.
std::optional<FakeReply> CompanyRuntimeFake::refuseUnknownLine(const Company& company, const QJsonObject& body) const {
  if (!body.contains("fromConnectorId")) return std::nullopt;
  const QString line = body.value("fromConnectorId").toString();
  for (const QJsonValue& l : company.landlines)
    if (l.toObject().value("id").toString() == line) return std::nullopt;
  return companyRefusal(400, QStringLiteral("No such line"), QStringLiteral("unknown_connector"));
}

// Works on its own copy and returns it, so the caller must store the result. Earlier results are
// replaced.
QJsonObject CompanyRuntimeFake::launched(QJsonObject request) const {
  QJsonArray results;
  bool anyDelivered = false;
  for (const QJsonValue& t : request.value("targets").toArray()) {
    const QString number = t.toObject().value("number").toString();
    if (unreachableNumbers.contains(number)) {
      results.append(QJsonObject{{"number", number}, {"state", "FAILED"}});
    } else {
      anyDelivered = true;
      results.append(QJsonObject{{"number", number}, {"state", "delivered"}, {"disposition", "answered"}});
    }
  }
  request.insert("results", results);
  // One delivered call is enough: of two numbers with one unreachable, the status is "completed",
  // and it is "failed" only when all of them fail. A request without targets has no results and
  // also counts as completed.
  request.insert("status", anyDelivered || results.isEmpty() ? "completed" : "failed");
  return request;
}
