#pragma once

// The state of the connectors page: the catalogue in pinned order, the
// user's active links by catalogue id, the model on this computer, and the
// connectors whose action runs. Each connector is busy on its own, so a
// sign-in on one card keeps that card's controls off while another card
// works. Questions to the user and snack bars go through the ports.

#include "features/settings/data/connectors_api.h"
#include "features/settings/data/local_ai_capability.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct AiConnectorsPorts {
  // The key as typed, trimmed; none when the sheet was closed.
  std::function<QCoro::Task<std::optional<QString>>(ConnectorCatalogItem)> promptApiKey;
  // None when the sheet was closed.
  std::function<QCoro::Task<std::optional<QStringList>>(ConnectorCatalogItem)> chooseSurfaces;
  std::function<QCoro::Task<>(QString title, QString body)> explain;
  std::function<QCoro::Task<>(ConnectorCatalogItem)> showNotConfigured;
  std::function<QCoro::Task<bool>(ConnectorCatalogItem)> confirmUnlink;
  std::function<void(const QString& text)> showMessage;
};

class AiConnectorsController : public QObject {
  Q_OBJECT
public:
  explicit AiConnectorsController(AiConnectorsPorts ports, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const QList<ConnectorCatalogItem>& catalogue() const { return m_catalogue; }
  std::optional<UserConnector> linkOf(const QString& connectorId) const;
  bool isBusy(const QString& connectorId) const { return m_busy.contains(connectorId); }
  const LocalAiCapability& capability() const { return m_capability; }

  QCoro::Task<> load();
  QCoro::Task<> connectConnector(ConnectorCatalogItem connector);
  // Asks first; the unlink runs only on yes.
  QCoro::Task<> unlink(ConnectorCatalogItem connector, UserConnector link);
  QCoro::Task<> setEnabled(ConnectorCatalogItem connector, UserConnector link, bool value);

  // Always-on connectors and the product's own first, each group in the server's order.
  static QList<ConnectorCatalogItem> pinned(QList<ConnectorCatalogItem> list);
  // Each surface by its shown name ("Cloud", "This device", "Hub"), an unknown
  // one as it came, joined with the language's list separator.
  static QString surfacesLabel(const QStringList& surfaces, const AppLocalizations& t);
  // Name of the icon that stands for the connector.
  static QString iconFor(const ConnectorCatalogItem& connector);

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> runOAuthConsent(ConnectorCatalogItem connector, ConnectorLinkResult result);
  QCoro::Task<> doUnlink(ConnectorCatalogItem connector, UserConnector link);
  void setBusy(const QString& connectorId, bool busy);
  void say(const QString& text);

  AiConnectorsPorts m_ports;
  bool m_loading = true;
  QList<ConnectorCatalogItem> m_catalogue;
  QHash<QString, UserConnector> m_linked;
  LocalAiCapability m_capability;
  QSet<QString> m_busy;
};
