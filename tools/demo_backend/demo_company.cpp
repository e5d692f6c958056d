/*
 * Sets up a fake company service with two demo users and fills each newly created company with
 * sample data through its creation hook. The hook is built in two layers: the first adds members
 * and a server, the second runs the first and then adds a phone line and past calls. The caller
 * owns the returned object.
 */
#include "demo_company.h"

#include <QJsonArray>
#include <QJsonObject>

std::unique_ptr<CompanyRuntimeFake> addCompanyDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  auto company = std::make_unique<CompanyRuntimeFake>(backend, std::move(userOf));
  company->addUser(DemoUsers::firstId, QStringLiteral("demo-space"));
  company->addUser(DemoUsers::secondId, QStringLiteral("demo-space-2"));
  // The hook is stored inside the object it points to, so a plain pointer is enough; the object's
  // address stays the same when the unique_ptr is returned.
  company->onCreated = [raw = company.get()](CompanyRuntimeFake::Company& created) {
    const QString id = created.id;
    raw->addMember(id, QStringLiteral("riley@example.com"), {QStringLiteral("admin")});
    raw->addMember(id, QStringLiteral("sam@example.com"), {QStringLiteral("operator")});
    raw->addMember(id, QStringLiteral("alex@example.com"), {QStringLiteral("viewer")}, QStringLiteral("invited"));
    // The server goes to the company looked up by id after the members are added; if the lookup
    // finds none, this step is skipped.
    CompanyRuntimeFake::Company* c = raw->company(id);
    if (!c) return;
    c->servers.append(QJsonObject{{"id", id + "-srv-c"}, {"label", "Dublin-1"}, {"endpoint", "10.2.0.4:8093"},
                                  {"region", "Ireland"}, {"capacity", 6}, {"state", "provisioning"}});
  };
  // Outbound calls and dialling
  // A second line and two launched requests beside the new company's draft;
  // a launch rings every number but the one nobody answers. The live
  // dialler reaches the demo's call friends by their user ids ("demo-friend").
  company->unreachableNumbers = {QStringLiteral("+44 7700 900999")};
  // The earlier hook is moved into the new one's capture before the assignment replaces it.
  // Assigning without this would lose the members and the server.
  company->onCreated = [before = std::move(company->onCreated)](CompanyRuntimeFake::Company& created) {
    if (before) before(created);
    const QString id = created.id;
    // The id is derived from the company's, so companies do not share line ids; the failed call
    // below names this line as its origin.
    created.landlines.append(QJsonObject{{"id", id + "-line-2"}, {"label", "Support softphone"},
                                         {"sipUri", "sip:support@demo-works.example"}, {"kind", "softphone"}});
    created.outbound.append(QJsonObject{
        {"id", id + "-call-2"}, {"title", "Service window reminder"},
        {"intent", "Tell customers about tonight's maintenance window"},
        {"message", "Hi, this is Demo Works. Your hub will briefly update tonight at 2am."},
        {"mode", "announcement"}, {"fromConnectorId", id + "-line"}, {"status", "completed"},
        {"createdAt", "2026-12-30T18:00:00Z"},
        {"targets", QJsonArray{QJsonObject{{"number", "+44 7700 900100"}, {"name", "Amelia"}},
                               QJsonObject{{"number", "+44 7700 900101"}, {"name", "Noah"}}}},
        {"results", QJsonArray{QJsonObject{{"number", "+44 7700 900100"}, {"state", "delivered"}, {"disposition", "answered"}},
                               QJsonObject{{"number", "+44 7700 900101"}, {"state", "delivered"}}}}});
    // Its single target is the number listed as unreachable above, so the stored failure agrees
    // with what a new launch to it would meet.
    created.outbound.append(QJsonObject{
        {"id", id + "-call-3"}, {"title", "Renewal check-in"},
        {"intent", "Ask if the customer wants to renew their plan"},
        {"message", "Hi {name}, can we talk about your renewal?"}, {"mode", "conversational"},
        {"fromConnectorId", id + "-line-2"}, {"status", "failed"}, {"createdAt", "2026-12-29T09:30:00Z"},
        {"targets", QJsonArray{QJsonObject{{"number", "+44 7700 900999"}, {"name", "Isla"}}}},
        {"results", QJsonArray{QJsonObject{{"number", "+44 7700 900999"}, {"state", "FAILED"}}}}});
  };
  return company;
}
