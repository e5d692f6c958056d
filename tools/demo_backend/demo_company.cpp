#include "demo_company.h"

#include <QJsonArray>
#include <QJsonObject>

std::unique_ptr<CompanyRuntimeFake> addCompanyDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  auto company = std::make_unique<CompanyRuntimeFake>(backend, std::move(userOf));
  company->addUser(DemoUsers::firstId, QStringLiteral("demo-space"));
  company->addUser(DemoUsers::secondId, QStringLiteral("demo-space-2"));
  company->onCreated = [raw = company.get()](CompanyRuntimeFake::Company& created) {
    const QString id = created.id;
    raw->addMember(id, QStringLiteral("riley@example.com"), {QStringLiteral("admin")});
    raw->addMember(id, QStringLiteral("sam@example.com"), {QStringLiteral("operator")});
    raw->addMember(id, QStringLiteral("alex@example.com"), {QStringLiteral("viewer")}, QStringLiteral("invited"));
    // Servers and team: five members, two servers with their regions.
    raw->addMember(id, QStringLiteral("jordan@example.com"), {QStringLiteral("operator")});
    CompanyRuntimeFake::Company* c = raw->company(id);
    if (!c) return;
    c->servers = QJsonArray{
        QJsonObject{{"id", id + "-srv-a"}, {"label", "London-1"}, {"endpoint", "10.1.0.2:8093"},
                    {"region", "United Kingdom"}, {"capacity", 8}, {"state", "active"}},
        QJsonObject{{"id", id + "-srv-c"}, {"label", "Dublin-1"}, {"endpoint", "10.2.0.4:8093"},
                    {"region", "Ireland"}, {"capacity", 6}, {"state", "provisioning"}}};
  };
  return company;
}
