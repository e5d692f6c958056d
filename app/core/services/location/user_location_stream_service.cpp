#include "core/services/location/user_location_stream_service.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

UserLocationStreamService::UserLocationStreamService(QObject* parent) : QObject(parent) {}

UserLocationStreamService::~UserLocationStreamService() {
  if (m_connection) m_connection->deleteLater();
}

bool UserLocationStreamService::isConnected() const { return m_connection && m_connection->isConnected(); }

QCoro::Task<> UserLocationStreamService::start() {
  if (m_connection || m_disposed) co_return;
  QPointer<UserLocationStreamService> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self || m_connection || m_disposed) co_return;
  if (session.token.value_or(QString()).isEmpty()) co_return;

  HubConnectionOptions options;
  QUrl url(AppEnv::apiBaseUrl());
  url.setPath(url.path() + QString::fromLatin1(hubPath));
  options.url = url;
  options.accessTokenProvider = []() -> QCoro::Task<QString> {
    const QString token = co_await ApiClient::freshAccessToken();
    co_return token;
  };
  // The client's default schedule.
  options.reconnectDelay = &DMSSignalRService::defaultRetryDelay;
  auto* connection = new HubConnection(options, this);
  m_connection = connection;
  connection->onArguments(QString::fromLatin1(eventName), this, [this](const QJsonArray& arguments) { onUpdate(arguments); });
  connect(connection, &HubConnection::closed, this, [this, connection](const QString&) {
    if (m_connection == connection) m_connection = nullptr;
    connection->deleteLater();
  });
  try {
    co_await connection->start();
  } catch (...) {
    // The hub is unreachable: the stream stays off until started again.
    if (self && m_connection == connection) {
      m_connection = nullptr;
      connection->deleteLater();
    }
  }
}

QCoro::Task<> UserLocationStreamService::stop() {
  QPointer<HubConnection> connection = m_connection;
  m_connection = nullptr;
  if (!connection) co_return;
  try {
    co_await connection->stop();
  } catch (...) {
    // The connection is deleted either way; a failed stop leaves nothing to undo.
  }
  if (connection) connection->deleteLater();
}

QCoro::Task<> UserLocationStreamService::dispose() {
  co_await stop();
  m_disposed = true;
}

void UserLocationStreamService::onUpdate(const QJsonArray& arguments) {
  if (arguments.isEmpty()) return;
  QJsonValue first = arguments.first();
  if (first.isString()) {
    const QJsonDocument decoded = QJsonDocument::fromJson(first.toString().toUtf8());
    if (decoded.isObject()) first = decoded.object();
  }
  if (!first.isObject()) return;
  Q_EMIT locationUpdated(UserLocation::fromMap(first.toObject()));
}
