#pragma once

// The connectors that link the user's assistant to outside services: the
// catalogue, the user's links, linking with a key or through a browser
// sign-in that the server prepares, switching a link and unlinking it.
// Stateless REST calls; none of them raises.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

struct ConnectorCatalogItem {
  QString id;
  QString name;
  std::optional<QString> description;
  // "oauth2" (also when missing), "apikey", "none" or what the server sends.
  QString authKind = QStringLiteral("oauth2");
  bool alwaysAvailable = false;
  QStringList tools;

  static constexpr const char* halvixId = "halvix";

  bool isOauth() const { return authKind == u"oauth2"; }
  bool needsApiKey() const { return authKind == u"apikey"; }
  bool isHalvix() const { return id == QLatin1String(halvixId); }
  // The name, else the id: what the page calls the connector.
  QString displayName() const { return name.isEmpty() ? id : name; }
  QString localizedAuthLabel(const AppLocalizations& t) const;

  static ConnectorCatalogItem fromJson(const QJsonObject& json);
};

struct UserConnector {
  QString id;
  QString connectorId;
  QString name;
  QString status;
  QStringList scopes;
  QStringList surfaces;
  std::optional<QDateTime> linkedAt;
  bool enabled = true;

  bool isActive() const { return status.compare(QLatin1String("active"), Qt::CaseInsensitive) == 0; }
  UserConnector copyWith(bool enabledValue) const {
    UserConnector copy = *this;
    copy.enabled = enabledValue;
    return copy;
  }
  static UserConnector fromJson(const QJsonObject& json);
};

enum class ConnectorLinkOutcome { linked, authorize, notConfigured };

struct ConnectorLinkResult {
  ConnectorLinkOutcome outcome = ConnectorLinkOutcome::linked;
  std::optional<QString> authorizationUrl;
  std::optional<QString> message;

  static ConnectorLinkResult fromJson(const QJsonObject& json);
};

enum class ConnectorAuthStatus { linked, cancelled, failed, unsupportedProduct };

struct ConnectorAuthResult {
  ConnectorAuthStatus status = ConnectorAuthStatus::failed;
  std::optional<QString> detail;
};

QString toString(ConnectorLinkOutcome outcome);
QString toString(ConnectorAuthStatus status);

class ConnectorsApi {
public:
  static constexpr const char* callbackPath = "connectors-callback";

  // Empty on any failure.
  static QCoro::Task<QList<ConnectorCatalogItem>> getCatalog();
  static QCoro::Task<QList<UserConnector>> getMine();
  // None when the server could not be reached or refused.
  static QCoro::Task<std::optional<ConnectorLinkResult>> link(std::optional<QString> apiKey, QString connectorId,
                                                              QStringList surfaces);
  // `id` is the link's id, not the catalogue's.
  static QCoro::Task<bool> unlink(QString id);
  static QCoro::Task<bool> setEnabled(QString id, bool enabled);

  // The body `link` sends.
  static QJsonObject linkBody(const std::optional<QString>& apiKey, const QString& connectorId,
                              const QStringList& surfaces);
  // The items of a list answer: under "value" (a bare list arrives there), else "Value".
  static QJsonArray listOf(const std::optional<QJsonObject>& data);
};

class ConnectorOAuthLauncher {
public:
  // Runs the browser sign-in for `authorizationUrl`; never raises.
  static QCoro::Task<ConnectorAuthResult> authorize(QString authorizationUrl);
  // The end of a sign-in read from the return link, or from the error the
  // browser session raised.
  static ConnectorAuthResult fromCallback(const QUrl& link);
  static ConnectorAuthResult fromSessionError(const QString& errorText);
};
