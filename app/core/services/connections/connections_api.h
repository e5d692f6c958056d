#pragma once

// Connections: the server-side links between two accounts that allow
// direct messages, calls and sharing. Failures are the REST client's
// ApiException.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct ConnectionUser {
  QString userId;
  std::optional<QString> email, firstName, lastName, accountName, pictureUrl;

  // Throws std::invalid_argument for a value that is not an object.
  static ConnectionUser fromJson(const QJsonObject& json);
  QString displayName() const;
  std::optional<QString> atHandle() const;
};

struct ConnectionListItem {
  QString connectionId;
  QString status;
  ConnectionUser user;

  // Throws std::invalid_argument when user is present and not an object.
  static ConnectionListItem fromJson(const QJsonObject& json);
};

struct ConnectionSearchResult {
  std::optional<QString> email, phone, firstName, lastName, accountName, status, connectionId, pictureUrl;

  static ConnectionSearchResult fromJson(const QJsonObject& json);
  QString displayName() const;
  std::optional<QString> atHandle() const;
};

class ConnectionsApi {
public:
  // "connected", "incoming" or "outgoing".
  static QCoro::Task<QList<ConnectionListItem>> list(QString kind);
  static QCoro::Task<QList<ConnectionSearchResult>> search(QString query);
  static QCoro::Task<> request(QString targetEmail);
  static QCoro::Task<> accept(QString connectionId);
  static QCoro::Task<> remove(QString connectionId);

  // The objects of a list answer: under data.data, data.Data or, for a bare
  // list, data.value.
  static QList<QJsonObject> extractList(const std::optional<QJsonObject>& data);
};
