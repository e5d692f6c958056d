// What each access call sends and how its answer is read: methods, paths,
// queries and bodies on the wire, ids kept to one path segment, blank ids
// and odd tokens refused unsent, lenient reading of the records, and the
// invitation token kept out of reports.

#include "sharing_access_world.h"

#include "core/observability/redact_sensitive.h"
#include "core/shared/services/api/api_exceptions.h"
#include "features/sharing/access/advanced_access_api.h"
#include "features/sharing/access/sharing_access_api.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <functional>

namespace {

class AccessCallsTest : public SharingAccessWorld {
protected:
  // Runs `call` against a backend answering every access route with `data`.
  RecordedRequest sent(const std::function<QCoro::Task<>()>& call, const QJsonValue& data = QJsonObject{}) {
    backend.clearLog();
    for (const char* method : {"GET", "POST", "PUT", "DELETE"})
      for (const char* path : {"/access/*", "/ownership/*", "/invitations/*", "/homes*"})
        backend.on(method, path, FakeReply::json(QJsonObject{{"success", true}, {"data", data}}));
    taskResult(call());
    const QList<RecordedRequest> all = accessRequests();
    return all.isEmpty() ? RecordedRequest{} : all.last();
  }
};

template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
  T value = co_await std::move(task);
  (void)value;
}

TEST_F(AccessCallsTest, EachCallSendsItsMethodPathAndBody) {
  struct Case {
    const char* what;
    std::function<QCoro::Task<>()> call;
    const char* method;
    const char* path;
    const char* body;  // compact JSON, or "" for none
  };
  const QDateTime from(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
  const QList<Case> cases{
      {"incoming", [] { return dropResult(AdvancedAccessApi::incomingRequests()); }, "GET", "/access/requests/incoming", ""},
      {"outgoing", [] { return dropResult(AdvancedAccessApi::outgoingRequests()); }, "GET", "/access/requests/outgoing", ""},
      {"request", [] { return dropResult(AdvancedAccessApi::requestAccess("control", "d1")); }, "POST", "/access/requests",
       R"({"requestedAccess":"control","resourceId":"d1","resourceType":"device"})"},
      {"approve", [] { return AdvancedAccessApi::approveRequest("7"); }, "POST", "/access/requests/7/approve", ""},
      {"reject", [] { return AdvancedAccessApi::rejectRequest("7"); }, "POST", "/access/requests/7/reject", ""},
      {"cancel", [] { return AdvancedAccessApi::cancelRequest("7"); }, "POST", "/access/requests/7/cancel", ""},
      {"emergency", [] { return dropResult(AdvancedAccessApi::activeEmergency()); }, "GET", "/access/emergency/active", ""},
      {"grant", [] { return dropResult(AdvancedAccessApi::grantEmergency("d1", "", "a@b.c", "fire", 30)); }, "POST",
       "/access/emergency",
       R"({"granteeEmail":"a@b.c","minutes":30,"reason":"fire","resourceId":"d1","resourceType":"device"})"},
      {"revoke grantee first", [] { return AdvancedAccessApi::revokeEmergency("g1", "d1"); }, "POST",
       "/access/emergency/g1/d1/revoke", ""},
      {"transfers in", [] { return dropResult(AdvancedAccessApi::incomingTransfers()); }, "GET", "/ownership/incoming", ""},
      {"transfers out", [] { return dropResult(AdvancedAccessApi::outgoingTransfers()); }, "GET", "/ownership/outgoing", ""},
      {"propose", [] { return dropResult(AdvancedAccessApi::proposeTransfer("d1", "u2", "")); }, "POST",
       "/ownership/transfer", R"({"resourceId":"d1","resourceType":"device","toUserId":"u2"})"},
      {"accept transfer", [] { return AdvancedAccessApi::acceptTransfer("t1"); }, "POST", "/ownership/t1/accept", ""},
      {"decline transfer", [] { return AdvancedAccessApi::declineTransfer("t1"); }, "POST", "/ownership/t1/decline", ""},
      {"cancel transfer", [] { return AdvancedAccessApi::cancelTransfer("t1"); }, "POST", "/ownership/t1/cancel", ""},
      {"simulate", [] { return dropResult(AdvancedAccessApi::simulate("view", "d1", "u2")); }, "POST", "/access/simulate",
       R"({"action":"view","resourceId":"d1","resourceType":"device","subjectUserId":"u2"})"},
      {"homes", [] { return dropResult(SharingAccessApi::myHomes()); }, "GET", "/homes", ""},
      {"create home", [] { return dropResult(SharingAccessApi::createHome("Flat")); }, "POST", "/homes", R"({"name":"Flat"})"},
      {"members", [] { return dropResult(SharingAccessApi::homeMembers("h1")); }, "GET", "/homes/h1/members", ""},
      {"add member", [from] {
         NewHomeMember m;
         m.email = "kid@example.com";
         m.role = "guest";
         m.validFromUtc = from;
         return SharingAccessApi::addHomeMember("h1", m);
       }, "POST", "/homes/h1/members",
       R"({"email":"kid@example.com","role":"guest","validFromUtc":"2026-03-01T10:00:00.000Z"})"},
      {"member role", [] { return SharingAccessApi::updateHomeMember("h1", "u2", "child", std::nullopt, std::nullopt); }, "PUT",
       "/homes/h1/members/u2", R"({"role":"child"})"},
      {"remove member", [] { return SharingAccessApi::removeHomeMember("h1", "u2"); }, "DELETE", "/homes/h1/members/u2", ""},
      {"preview", [] { return dropResult(SharingAccessApi::previewInvitation("demo-invite")); }, "GET",
       "/invitations/demo-invite", ""},
      {"accept invitation", [] { return SharingAccessApi::acceptInvitation("demo-invite"); }, "POST",
       "/invitations/demo-invite/accept", ""},
      {"decline invitation", [] { return SharingAccessApi::declineInvitation("demo-invite"); }, "POST",
       "/invitations/demo-invite/decline", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedRequest r = sent(c.call);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    if (*c.body)
      EXPECT_EQ(QJsonDocument(r.json()).toJson(QJsonDocument::Compact), QByteArray(c.body));
    else
      EXPECT_TRUE(r.body.isEmpty()) << r.body.toStdString();
  }
}

TEST_F(AccessCallsTest, AuditQueryNamesOnlyTheFiltersGivenWithTimesInUtc) {
  const AccessZone tehran("Asia/Tehran");  // UTC+03:30 all year
  const QDateTime since(QDate(2026, 3, 2), QTime(0, 0, 0), Qt::LocalTime);
  RecordedRequest r = sent([&] { return dropResult(AdvancedAccessApi::queryAudit(since, "  d1 ", " ", std::nullopt)); });
  EXPECT_EQ(r.query.toString(QUrl::FullyDecoded), "sinceUtc=2026-03-01T20:30:00.000Z&resource=d1");
  r = sent([] { return dropResult(AdvancedAccessApi::queryAudit(std::nullopt, "", "", std::nullopt)); });
  EXPECT_TRUE(r.query.isEmpty());
}

TEST_F(AccessCallsTest, AuditRefusalIsNotPermittedWhileOtherFailuresPassOn) {
  backend.on("GET", "/access/audit", FakeReply::json(QJsonObject{{"message", "no"}}, 403));
  const AuditPage page = taskResult(AdvancedAccessApi::queryAudit(std::nullopt, "", "", std::nullopt));
  EXPECT_TRUE(page.notPermitted);
  EXPECT_TRUE(page.entries.isEmpty());
  backend.on("GET", "/access/audit", FakeReply::json(QJsonObject{{"message", "boom"}}, 500));
  EXPECT_THROW(taskResult(AdvancedAccessApi::queryAudit(std::nullopt, "", "", std::nullopt)), ApiException);
}

TEST_F(AccessCallsTest, IdsStayOneSegmentAndBlankIdsOrOddTokensAreNeverSent) {
  EXPECT_EQ(sent([] { return AdvancedAccessApi::approveRequest("a/b c"); }).path, "/access/requests/a%2Fb%20c/approve");
  EXPECT_EQ(sent([] { return AdvancedAccessApi::revokeEmergency("g/1", "../d"); }).path,
            "/access/emergency/g%2F1/..%2Fd/revoke");
  EXPECT_EQ(sent([] { return SharingAccessApi::removeHomeMember("h/1", "u?2"); }).path, "/homes/h%2F1/members/u%3F2");

  backend.clearLog();
  const QList<std::function<QCoro::Task<>()>> refused{
      [] { return AdvancedAccessApi::approveRequest("  "); },
      [] { return AdvancedAccessApi::cancelTransfer(""); },
      [] { return AdvancedAccessApi::revokeEmergency("g1", " "); },
      [] { return SharingAccessApi::removeHomeMember("h1", ""); },
      [] { return SharingAccessApi::acceptInvitation("x/../../access/requests/1/approve?"); },
      [] { return SharingAccessApi::declineInvitation(".."); },
      [] { return SharingAccessApi::declineInvitation("%2F"); },
      [] { return SharingAccessApi::acceptInvitation(QString(300, QLatin1Char('a'))); },
      [] { return SharingAccessApi::acceptInvitation(QStringLiteral("ab\u202Ecd")); },
  };
  for (const auto& call : refused) EXPECT_THROW(taskResult(call()), ApiException);
  EXPECT_TRUE(accessRequests().isEmpty());
}

TEST_F(AccessCallsTest, ListsAndRecordsAreReadLeniently) {
  // Only the first present wrapper counts; elements that are no objects are skipped.
  QJsonObject wrapped{{"items", QJsonArray{QJsonObject{{"Id", 7}, {"DeviceId", "d1"}, {"Status", "Approved"}}, 3, "x"}}};
  QList<AccessRequest> got;
  sent([&]() -> QCoro::Task<> { got = co_await AdvancedAccessApi::incomingRequests(); }, wrapped);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].id, "7");
  EXPECT_EQ(got[0].resourceId, "d1");
  EXPECT_EQ(got[0].requestedAccess, "view");
  EXPECT_FALSE(got[0].isPending());
  sent([&]() -> QCoro::Task<> { got = co_await AdvancedAccessApi::incomingRequests(); },
       QJsonObject{{"data", QJsonObject{}}, {"items", QJsonArray{QJsonObject{{"id", "1"}}}}});
  EXPECT_TRUE(got.isEmpty());

  const AccessRequest r = AccessRequest::fromMap(QJsonObject{
      {"requesterEmail", ""}, {"requesterName", "Ann"}, {"requestedAccess", " VIEW "}, {"status", " Pending "}});
  EXPECT_EQ(r.requester, "Ann");
  EXPECT_EQ(r.requestedAccess, "view");
  EXPECT_TRUE(r.isPending());
  EXPECT_EQ(RequestedAccess::normalize(""), "control");
  EXPECT_EQ(AccessRequest::fromMap(QJsonObject{{"requestedAccess", "admin"}}).requestedAccess, "control");

  const EmergencyGrant g = EmergencyGrant::fromMap(QJsonObject{{"expiresAt", "2026-03-01T10:00:00+02:00"}});
  ASSERT_TRUE(g.expiresAt);
  EXPECT_EQ(g.expiresAt->toString(Qt::ISODate), "2026-03-01T08:00:00Z");
  EXPECT_FALSE(EmergencyGrant::fromMap(QJsonObject{{"expiresAt", "soon"}}).expiresAt);

  const AuditEntry e = AuditEntry::fromMap(QJsonObject{{"resourceType", ""}, {"resourceId", "d1"}});
  EXPECT_EQ(e.effect, "NotApplicable");
  EXPECT_EQ(e.resourceLabel(), "d1");
  EXPECT_THROW(SimulateResult::fromMap(QJsonObject{{"obligations", "log"}}), std::invalid_argument);

  const HomeMember m = HomeMember::fromMap(QJsonObject{{"userId", " 1234567890 "}, {"role", "PARENT"}});
  EXPECT_EQ(m.displayName, "567890");
  EXPECT_EQ(m.role, "parent");
  EXPECT_EQ(HomeMember::fromMap(QJsonObject{{"role", "Butler"}}).role, "Butler");
  EXPECT_EQ(HomeMember::fromMap(QJsonObject{}).role, "guest");
  EXPECT_EQ(Home::fromMap(QJsonObject{{"homeId", "h9"}}).id, "h9");
  EXPECT_EQ(HomeRoles::label(AppLocalizations::of(nullptr), " OWNER "), "Owner");
}

TEST_F(AccessCallsTest, InvitationsReadTheirOwnWay) {
  struct Case {
    const char* what;
    QJsonObject json;
    bool acceptable;
    std::optional<InviteFailure> failure;
  };
  const QList<Case> cases{
      {"text false", {{"acceptable", "false"}, {"reason", " NotPending "}}, false, InviteFailure::notPending},
      {"text true", {{"acceptable", "true"}}, true, std::nullopt},
      {"no reason", {{"acceptable", false}}, false, std::nullopt},
      {"reason none", {{"acceptable", false}, {"reason", "none"}}, false, std::nullopt},
      {"other reason", {{"acceptable", false}, {"reason", "Revoked"}}, false, InviteFailure::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Invitation i = Invitation::fromMap(c.json);
    EXPECT_EQ(i.acceptable, c.acceptable);
    EXPECT_EQ(InviteFailureReader::fromPreviewReason(i.reason), c.failure);
  }
  const Invitation i = Invitation::fromMap(QJsonObject{{"deviceIds", QJsonArray{"d1", 2}}, {"proposedAccessLevel", "VIEW"},
                                                       {"kind", " Org "}, {"id", ""}, {"Id", "ignored"}});
  EXPECT_EQ(i.resourceRefs, (QStringList{"d1", "2"}));
  EXPECT_EQ(i.proposedAccessLevel, "view");
  EXPECT_TRUE(i.isCompanyInvite());
  EXPECT_EQ(i.id, "") << "an empty text does not fall through";
  EXPECT_EQ(Invitation::fromMap(QJsonObject{}).proposedAccessLevel, "control");
  EXPECT_THROW(Invitation::fromMap(QJsonObject{{"resourceRefs", "d1"}}), std::invalid_argument);

  EXPECT_EQ(InviteFailureReader::fromAcceptError("You cannot accept your own invitation", 400), InviteFailure::ownInvitation);
  EXPECT_EQ(InviteFailureReader::fromAcceptError("Invitation cannot be accepted (exhausted)", 409), InviteFailure::exhausted);
  EXPECT_EQ(InviteFailureReader::fromAcceptError("The space can no longer be accepted", 409), InviteFailure::cannotBeHonoured);
  EXPECT_EQ(InviteFailureReader::fromAcceptError("gone", 404), InviteFailure::notFound);
  EXPECT_EQ(InviteFailureReader::fromAcceptError("gone (later)", 500), InviteFailure::unknown);
}

TEST(InvitationRedaction, TheTokenAfterInviteOrInvitationsIsRedacted) {
  EXPECT_EQ(redactSensitive(QStringLiteral("push /dashboard/invite/abc-123")), "push /dashboard/invite/«redacted»");
  EXPECT_EQ(redactSensitive(QStringLiteral("POST https://api.test/invitations/abc.1/accept failed")),
            "POST https://api.test/invitations/«redacted»/accept failed");
  EXPECT_EQ(redactSensitive(QStringLiteral("halvix://invite/tok?x=1")), "halvix://invite/«redacted»?x=1");
  EXPECT_EQ(redactSensitive(QStringLiteral("POST /invitations")), "POST /invitations");
}

}  // namespace
