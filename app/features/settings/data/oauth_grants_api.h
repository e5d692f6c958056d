#pragma once

// Outside applications the user authorised to act on the account through
// the product's MCP server. Request failures reach the caller.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct ConnectedApp {
  QString id;
  QString clientName;
  QStringList scopes;
  // None when the answer has no list: the grant reaches every device.
  std::optional<QStringList> deviceIds;
  // As the server sent it; empty when it sent none.
  QString lastUsedDate;

  bool fullDeviceAccess() const { return !deviceIds || deviceIds->isEmpty(); }
  static ConnectedApp fromJson(const QJsonObject& json);
};

class OauthGrantsApi {
public:
  // In the server's order, without grants that have no id.
  static QCoro::Task<QList<ConnectedApp>> listGrants();
  static QCoro::Task<bool> revokeGrant(QString id);
  // The grants of a list answer: under "grants", else "value".
  static QList<ConnectedApp> grantsOf(const std::optional<QJsonObject>& data);
};
