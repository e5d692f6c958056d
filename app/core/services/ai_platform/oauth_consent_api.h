#pragma once

// An outside application's pending request for access to the account, and
// the answer the user gives it.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// A data category the client asks for.
struct ConsentResource {
  QString resource;
  QString label;
  QString description;
  bool supportsWrite = false;

  static ConsentResource fromJson(const QJsonObject& json);
};

struct OAuthSessionInfo {
  bool valid = false;
  QString clientName;
  QStringList scopes;
  std::optional<QString> googleStart;
  QList<ConsentResource> resources;

  // Without data: not valid, no client name, no scopes or resources.
  static OAuthSessionInfo fromJson(const std::optional<QJsonObject>& json);
};

struct OAuthConsentAnswer {
  QString sid;
  QString method;
  QString code;
  QStringList deviceIds;
  bool fullAccess = true;
  QStringList resourceKeys;
  bool fullResourceAccess = true;
};

class OAuthConsentApi {
public:
  // Asked without the bearer token; request failures reach the caller.
  static QCoro::Task<OAuthSessionInfo> sessionInfo(QString sid);
  // The address to send the browser back to; an ApiException of status 0
  // "The connection could not be completed." when the answer has none.
  static QCoro::Task<QString> authorizeComplete(OAuthConsentAnswer answer);
};
