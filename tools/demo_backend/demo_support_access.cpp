// The demo account's support access pages: "/support/access/…" for the
// member's own account and "/support/transparency/my-account" with
// "/support/consent/objections" for the companies' consents.

#include "demo_support_access.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <memory>

namespace {

FakeReply supportDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// What the handlers share: a pending request, a live session and the objections to companies. The
// deadlines count from the moment the state is created, not from a request.
struct SupportDemoState {
  QDateTime codeEnds = QDateTime::currentDateTimeUtc().addSecs(600);
  // Both flags start true and revoking clears them; nothing here opens them again.
  bool pendingOpen = true;
  bool liveOpen = true;
  QDateTime liveEnds = QDateTime::currentDateTimeUtc().addSecs(45 * 60);
  // The set decides whether a company is objected to and the hash holds when. Both are keyed by
  // company and must change together, or the list would show an objection without its time.
  QSet<QString> objections{QStringLiteral("demo-company-bluebird")};
  QHash<QString, QString> objectedAt{{QStringLiteral("demo-company-bluebird"),
                                      QDateTime::currentDateTimeUtc().addDays(-12).toString(Qt::ISODate)}};
};

// Builds the fields each grant has and then adds the extra ones. The objection flag is looked up
// in the state at the time of the call, so a grant reflects objections made or withdrawn since the
// last request.
QJsonObject supportDemoGrant(const SupportDemoState& state, const QString& id, const QString& company,
                             const QJsonObject& extra) {
  QJsonObject g{{"grantId", id}, {"tenantRootId", company}, {"excludedByYourObjection", state.objections.contains(company)}};
  // Copied after the common fields, so an extra field with the same key would replace one of them.
  for (auto it = extra.begin(); it != extra.end(); ++it) g.insert(it.key(), it.value());
  return g;
}

}  // namespace

// The handlers hold the state jointly, so it outlives this call and changes made by one show in
// the others.
void addDemoSupportAccess(FakeBackend& backend) {
  auto state = std::make_shared<SupportDemoState>();

  // For a company, id and tenantRootId are the same string. The objection routes receive a spaceId
  // and the grants compare a tenantRootId, so the two must stay equal for an objection to take
  // effect.
  backend.on("GET", "/spaces", supportDemoOk(QJsonArray{
                                   QJsonObject{{"id", "demo-space"}, {"kind", "personal"}, {"name", "Personal"}},
                                   QJsonObject{{"id", "demo-company-northwind"}, {"kind", "org"},
                                               {"tenantRootId", "demo-company-northwind"}, {"name", "Northwind Clinics"}},
                                   QJsonObject{{"id", "demo-company-bluebird"}, {"kind", "org"},
                                               {"tenantRootId", "demo-company-bluebird"}, {"name", "Bluebird Logistics"}},
                               }));

  backend.on("GET", "/support/access/my-pending-code", [state](const RecordedRequest&) {
    QJsonArray codes;
    if (state->pendingOpen) {
      // Counts down from 600 and stops at 0; a request past its end stays listed with 0 seconds
      // left until it is revoked.
      const qint64 left = std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(state->codeEnds));
      codes.append(QJsonObject{{"grantId", "demo-support-request"},
                               {"code", "482913"},
                               {"codeDelivery", "app"},
                               {"requestedBy", "lena.berg@support.halvix.test"},
                               {"reason", "You asked why your hallway camera goes offline at night"},
                               {"scopeDescription", "See your devices and their connection history"},
                               {"expiresInSeconds", double(left)}});
    }
    // After a revoke the reply is still a success, with an empty list.
    return supportDemoOk(QJsonObject{{"codes", codes}});
  });
  backend.on("GET", "/support/access/my-active", [state](const RecordedRequest&) {
    QJsonArray sessions;
    // The flag alone decides whether the session is listed; its end time is just reported.
    if (state->liveOpen)
      sessions.append(QJsonObject{{"grantId", "demo-support-live"},
                                  {"supportEmail", "omar.haddad@support.halvix.test"},
                                  {"reason", "Billing question from your ticket"},
                                  {"scopeDescription", "Read your invoices and plan"},
                                  {"sessionExpiresUtc", state->liveEnds.toString(Qt::ISODate)}});
    return supportDemoOk(QJsonObject{{"sessions", sessions}});
  });
  // One wildcard route serves both grants, told apart by the full path. Revoking the same grant
  // twice succeeds both times, and a path other than the two gets 404.
  backend.on("POST", "/support/access/my-grants/*", [state](const RecordedRequest& r) {
    if (r.path == u"/support/access/my-grants/demo-support-request/revoke") state->pendingOpen = false;
    else if (r.path == u"/support/access/my-grants/demo-support-live/revoke") state->liveOpen = false;
    else return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such grant"}}, 404);
    // A default QJsonValue is null, so the reply has a data key without content.
    return supportDemoOk(QJsonValue());
  });

  backend.on("GET", "/support/transparency/my-account", [state](const RecordedRequest&) {
    // The consents' dates are taken from each request, so Northwind's approval is always two days
    // back and its end five days ahead.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The two grants differ on purpose-relevant fields: Northwind's has a reason, an end and a
    // second authority with nothing but its permission, while Bluebird's has neither reason nor
    // end. Bluebird's also starts out excluded, since the state begins with an objection to it.
    const QJsonArray grants{
        supportDemoGrant(*state, "demo-consent-northwind", "demo-company-northwind",
                         QJsonObject{{"supportEmail", "ana.lima@support.halvix.test"},
                                     {"grantedByUserId", "it-admin@northwind.test"},
                                     {"reason", "Calls to the front desk drop after six in the evening"},
                                     {"approvedUtc", now.addDays(-2).toString(Qt::ISODate)},
                                     {"sessionExpiresUtc", now.addDays(5).toString(Qt::ISODate)},
                                     {"delegatedPermissions", QJsonArray{"calls.read", "routing.read"}},
                                     {"delegatedAuthorities",
                                      QJsonArray{QJsonObject{{"permission", "calls.read"},
                                                             {"title", "Call history"},
                                                             {"whatSupportMaySee", "Who called the clinic, when, and how long each call took."},
                                                             {"whatStaysHidden", "What was said, recordings and transcripts."},
                                                             {"limitedBandMayUseIt", true},
                                                             {"limitedBandTier", "t2"},
                                                             {"limitedBandTask", "To see at which step the calls are dropped."}},
                                                 QJsonObject{{"permission", "routing.read"}}}}}),
        supportDemoGrant(*state, "demo-consent-bluebird", "demo-company-bluebird",
                         QJsonObject{{"supportEmail", "support-team@halvix.test"},
                                     {"grantedByUserId", "ops@bluebird.test"},
                                     {"approvedUtc", now.addDays(-20).toString(Qt::ISODate)},
                                     {"delegatedPermissions", QJsonArray{"agents.read"}},
                                     {"delegatedAuthorities",
                                      QJsonArray{QJsonObject{{"permission", "agents.read"},
                                                             {"title", "AI agents"},
                                                             {"whatSupportMaySee", "Your company's agents and their instructions."},
                                                             {"whatStaysHidden", "Conversations with the agents."}}}}}),
    };
    return supportDemoOk(QJsonObject{{"tenantGrants", grants}});
  });
  // Built from the set, whose order is unspecified, so the order of the list can't be relied on.
  backend.on("GET", "/support/consent/objections", [state](const RecordedRequest&) {
    QJsonArray list;
    for (const QString& company : state->objections)
      list.append(QJsonObject{{"tenantRootId", company}, {"createdUtc", state->objectedAt.value(company)}});
    return supportDemoOk(list);
  });
  backend.on("POST", "/support/consent/objections", [state](const RecordedRequest& r) {
    const QString company = r.query.queryItemValue("spaceId");
    // Checked before the state is touched, so a request without a space changes nothing.
    if (company.isEmpty()) return FakeReply::json(QJsonObject{{"success", false}, {"message", "spaceId is required"}}, 400);
    // A repeated objection leaves the set as it is, but the line below replaces its time with the
    // newer one.
    state->objections.insert(company);
    // Same format as the starting entry: UTC with whole seconds.
    state->objectedAt.insert(company, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return supportDemoOk(QJsonValue());
  });
  // Withdraws an objection, so the company's grant is no longer marked as excluded in the next
  // my-account reply.
  backend.on("DELETE", "/support/consent/objections", [state](const RecordedRequest& r) {
    const QString company = r.query.queryItemValue("spaceId");
    // Removing a company that isn't in the set or the hash does nothing, and the reply is a
    // success all the same.
    state->objections.remove(company);
    state->objectedAt.remove(company);
    return supportDemoOk(QJsonValue());
  });
}
