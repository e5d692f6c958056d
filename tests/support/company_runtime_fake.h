#pragma once

// The company runtime under "/api/agent/api/…" and the spaces it lives in,
// on a FakeBackend: companies with their members and roles, servers, plan,
// phone lines and outbound requests; "/spaces", "/orgs" and "/spaces/org",
// which really adds an org space (names taken per account, at most five
// owned companies). The backend checks roles itself: a write is refused with
// 403 unless the caller's role in the company allows it, whatever the
// client showed. A caller works in the first company they belong to.

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CompanyRuntimeFake {
public:
  struct Company {
    QString id;
    QString name;
    QString planKey;
    QString ownerUserId;
    // user id → roles, in the order given
    QMap<QString, QStringList> roles;
    QJsonArray members;  // as the backend lists them
    QJsonArray servers;
    QJsonObject plan;
    QJsonArray landlines;
    QJsonArray outbound;
  };

  static constexpr int kCompanyLimit = 5;
  static constexpr const char* kBase = "/api/agent/api/";

  // `userOf` names the caller of a request; by default its bearer token.
  explicit CompanyRuntimeFake(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf = {});

  // The user's personal space.
  void addUser(const QString& user, const QString& personalSpaceId = QString());
  // A company owned by `owner`, with the owner as an active member; a plan,
  // two servers, a line and a request of its own.
  Company& addCompany(const QString& id, const QString& name, const QString& owner,
                      const QString& planKey = QStringLiteral("team"));
  void addMember(const QString& companyId, const QString& user, const QStringList& roles,
                 const QString& status = QStringLiteral("active"));
  Company* company(const QString& id);
  // The company the user works in; null when none.
  Company* companyOf(const QString& user);

  // Called with each company "/spaces/org" creates, after its defaults.
  std::function<void(Company&)> onCreated;

  // Every request under the runtime's base, in order.
  QList<RecordedRequest> runtimeRequests() const;

  // Outbound calls and dialling
  // A launch rings every target at once and answers with one result each:
  // "delivered" and "answered", or "FAILED" without a disposition for the
  // numbers listed here; completed unless every target failed. A request
  // naming a line the company does not have is refused with 400.
  QStringList unreachableNumbers;
  // The next launch is refused with `status`, once.
  void failNextLaunch(int status = 500);

private:
  FakeReply runtime(const RecordedRequest& r);
  FakeReply spaces(const RecordedRequest& r);
  FakeReply orgs(const RecordedRequest& r);
  FakeReply createOrg(const RecordedRequest& r);

  FakeBackend& m_backend;
  std::function<QString(const RecordedRequest&)> m_userOf;
  QMap<QString, QString> m_personal;  // user → personal space id
  QList<Company> m_companies;
  int m_nextId = 1;

  // Outbound calls and dialling
  std::optional<FakeReply> takeLaunchFailure();
  std::optional<FakeReply> refuseUnknownLine(const Company& company, const QJsonObject& body) const;
  QJsonObject launched(QJsonObject request) const;
  std::optional<int> m_launchFailure;
};
