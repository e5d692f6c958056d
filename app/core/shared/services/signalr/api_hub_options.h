#pragma once

// Options of a hub on the API endpoint for the signed-in user: the hub's
// address with the user id (escaped) as its query and, when the session
// holds a token, a provider that hands out a freshly refreshed one.

#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QString>

HubConnectionOptions apiHubOptions(const QString& baseUrl, const QString& hubPath, const AuthSession& session);
