#pragma once

// What the hubs on the API endpoint share: the endpoint check, the options
// for the signed-in user (the hub's address with the user id, escaped, as its
// query and, when the session holds a token, a provider that hands out a
// freshly refreshed one), and a start that refreshes the token once.

#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class InsecureHubUrlError : public std::runtime_error {
public:
  explicit InsecureHubUrlError(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

// The API endpoint; throws InsecureHubUrlError unless it is HTTPS.
QString secureHubBaseUrl();

HubConnectionOptions apiHubOptions(const QString& baseUrl, const QString& hubPath, const AuthSession& session);

// Starts `hub`; when that fails and a token refresh succeeds, starts it once
// more. False when it did not come up, or when `wanted` says the attempt is
// no longer wanted before the second start. Never throws.
QCoro::Task<bool> startHubWithRefresh(HubConnection* hub, std::function<bool()> wanted);

// The first event argument as an object, JSON text decoded; nullopt for
// anything else and for an event without arguments.
std::optional<QJsonObject> hubPayloadObject(const QJsonArray& arguments);

// Stops `hub` (when there is one), ignoring its errors, and deletes it.
QCoro::Task<> stopHubQuietly(std::unique_ptr<HubConnection> hub);
