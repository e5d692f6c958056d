#pragma once

// The company runtime's REST calls under "/api/agent", one static operation
// each. Every failure of a request arrives as CompanyApiUnavailable; reading
// an answer fails only on a mistyped "tenant", "package" or "usage"
// (CompanyRecordTypeError). The facade keeps nothing between calls.

#include "features/company/domain/company_models.h"

#include "core/shared/services/api/api_response.h"
#include "core/shared/utils/ordered_json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>

class CompanyApiUnavailable : public std::exception {
public:
  // `status`: the HTTP status, 0 for no connection or a timeout, none when
  // the failure did not come from the REST client's answer.
  explicit CompanyApiUnavailable(QString message, std::optional<int> status = std::nullopt);
  const QString& message() const { return m_message; }
  const std::optional<int>& status() const { return m_status; }
  // "CompanyApiUnavailable(<status>): <message>".
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::optional<int> m_status;
  std::string m_what;
};

class CompanyApi {
public:
  static constexpr const char* basePath = "/api/agent";

  static QCoro::Task<CompanyMe> getMe();
  static QCoro::Task<CompanyPlan> getPlan();
  static QCoro::Task<QList<CompanyServer>> getServers();
  static QCoro::Task<QList<Member>> getMembers();
  static QCoro::Task<QList<Landline>> getLandlines();
  static QCoro::Task<QList<OutboundRequest>> getOutbound();

  static QCoro::Task<CompanyServer> setServerState(QString serverId, ServerState state);
  static QCoro::Task<CompanyServer> addServer(QString label, QString endpoint, QString region, qint64 capacity);
  static QCoro::Task<> removeMember(QString userId);
  static QCoro::Task<Member> setMemberRole(QString userId, CompanyRole role);
  static QCoro::Task<Member> inviteMember(QString userIdOrEmail, CompanyRole role);
  static QCoro::Task<OutboundRequest> createOutbound(QString title, QString intent, QString message, CallMode mode,
                                                     QString fromLineId, QList<CompanyCallTarget> targets);
  static QCoro::Task<OutboundRequest> launchOutbound(QString requestId);

  // The base joined with `path`: a blank or "/" base leaves the path alone.
  static QString path(const QString& path, const QString& base = QString::fromLatin1(basePath));
  // The answer's list: "value", else "data", else the first present list
  // key; its object elements in order. Anything that is not a list: empty.
  static QList<QJsonObject> list(const std::optional<QJsonObject>& data, std::initializer_list<const char*> keys);

private:
  // One call through the REST client: the client's one token refresh and
  // retry on 401 kept, failures reported.
  static QCoro::Task<ApiResponse> request(QString path, QString method, std::optional<OrderedJson> body);
  // "/api/servers/" + id + suffix with the id as one encoded segment; an
  // unusable id fails as CompanyApiUnavailable before anything is sent.
  static QString entryPath(const QString& collection, const QString& id, const QString& suffix = QString());
};
