/*
 * Links, unlinks and switches AI connectors and keeps the lists their page draws. An action turns
 * away a connector that is already busy, marks its id busy while the server call runs, then tells
 * the result. After a link or unlink that worked it calls load to fetch the links afresh, while
 * switching on or off edits the stored link itself. The controller may be destroyed during a wait,
 * so a QPointer taken beforehand is tested before members are touched again.
 */
#include "features/settings/presentation/controller/ai_connectors_controller.h"

#include "l10n/keys/conn.h"
#include "l10n/keys/connectors.h"

#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <utility>

AiConnectorsController::AiConnectorsController(AiConnectorsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

// Hands out a copy, so the caller's link stays valid when load clears the hash.
std::optional<UserConnector> AiConnectorsController::linkOf(const QString& connectorId) const {
  const auto it = m_linked.constFind(connectorId);
  if (it == m_linked.constEnd()) return std::nullopt;
  return *it;
}

// Splits in one pass without sorting, so the order inside both groups survives. With b always
// available and d the product's own, a, b, c, d becomes b, d, a, c.
QList<ConnectorCatalogItem> AiConnectorsController::pinned(QList<ConnectorCatalogItem> list) {
  QList<ConnectorCatalogItem> first;
  QList<ConnectorCatalogItem> rest;
  for (const ConnectorCatalogItem& item : list) (item.isHalvix() || item.alwaysAvailable ? first : rest).append(item);
  first.append(rest);
  return first;
}

QString AiConnectorsController::surfacesLabel(const QStringList& surfaces, const AppLocalizations& t) {
  QStringList names;
  for (const QString& s : surfaces) {
    if (s == u"cloud")
      names.append(t.text(tx::connectorsSurfaceCloud));
    else if (s == u"local")
      names.append(t.text(tx::connectorsSurfaceThisDevice));
    else if (s == u"hub")
      names.append(t.text(tx::connectorsSurfaceHub));
    else
      names.append(s);
  }
  return names.join(t.text(tx::connectorsSurfaceSeparator));
}

QString AiConnectorsController::iconFor(const ConnectorCatalogItem& connector) {
  if (connector.isHalvix()) return QStringLiteral("home");
  // Id and name are searched together in lower case, so the words below must be lower case too.
  // They match anywhere in the text and the first hit wins: id gdrive named Drive Search gives
  // folder, as drive is tested before search.
  const QString text = (connector.id + u' ' + connector.displayName()).toLower();
  const auto has = [&text](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&text](const char* w) { return text.contains(QLatin1String(w)); });
  };
  if (has({"calendar"})) return QStringLiteral("calendar");
  if (has({"mail", "gmail"})) return QStringLiteral("mail");
  if (has({"drive", "doc", "file"})) return QStringLiteral("folder");
  if (has({"search", "web"})) return QStringLiteral("search");
  if (has({"slack", "chat"})) return QStringLiteral("message");
  if (has({"git"})) return QStringLiteral("code");
  return QStringLiteral("grid");
}

void AiConnectorsController::setBusy(const QString& connectorId, bool busy) {
  if (busy)
    m_busy.insert(connectorId);
  else
    m_busy.remove(connectorId);
  Q_EMIT changed();
}

void AiConnectorsController::say(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

QCoro::Task<> AiConnectorsController::load() {
  QPointer<AiConnectorsController> self(this);
  // Both lists are fetched before a member changes and nothing waits after the second, so the page
  // never sees a new catalogue beside old links.
  const QList<ConnectorCatalogItem> catalogue = co_await ConnectorsApi::getCatalog();
  if (!self) co_return;
  const QList<UserConnector> mine = co_await ConnectorsApi::getMine();
  if (!self) co_return;
  const LocalAiCapability capability = LocalAiCapability::load();
  m_catalogue = pinned(catalogue);
  // Rebuilt from nothing, so links that are gone or no longer active drop out.
  m_linked.clear();
  for (const UserConnector& link : mine)
    if (link.isActive()) m_linked.insert(link.connectorId, link);
  m_capability = capability;
  m_loading = false;
  Q_EMIT changed();
}

// Takes the connector by value, as the coroutine can outlive the caller's argument once it waits.
// Both questions come before the busy mark, so closing a sheet leaves nothing to undo.
QCoro::Task<> AiConnectorsController::connectConnector(ConnectorCatalogItem connector) {
  if (isBusy(connector.id)) co_return;
  QPointer<AiConnectorsController> self(this);
  std::optional<QString> key;
  if (connector.needsApiKey()) {
    if (!m_ports.promptApiKey) co_return;
    key = co_await m_ports.promptApiKey(connector);
    if (!self || !key || key->isEmpty()) co_return;
  }
  if (!m_ports.chooseSurfaces) co_return;
  const std::optional<QStringList> surfaces = co_await m_ports.chooseSurfaces(connector);
  if (!self || !surfaces) co_return;
  // From here each way out has to clear the mark, or this connector would refuse further actions.
  setBusy(connector.id, true);
  const QString connectorId = connector.id;
  const QStringList chosen = *surfaces;
  const std::optional<ConnectorLinkResult> result = co_await ConnectorsApi::link(key, connectorId, chosen);
  if (!self) co_return;
  if (!result) {
    setBusy(connector.id, false);
    say(AppLocalizations::of(parent()).text(tx::connectorsUnreachable));
    co_return;
  }
  switch (result->outcome) {
    case ConnectorLinkOutcome::notConfigured:
      // Cleared before the dialog, so the connector is not held busy while the user reads it.
      setBusy(connector.id, false);
      if (m_ports.showNotConfigured) co_await m_ports.showNotConfigured(connector);
      co_return;
    case ConnectorLinkOutcome::authorize:
      // The busy mark stays on through the sign-in; runOAuthConsent clears it.
      co_await runOAuthConsent(connector, *result);
      co_return;
    case ConnectorLinkOutcome::linked:
      setBusy(connector.id, false);
      say(AppLocalizations::of(parent()).text(tx::connectorsLinked, connector.displayName()));
      co_await load();
      co_return;
  }
}

QCoro::Task<> AiConnectorsController::runOAuthConsent(ConnectorCatalogItem connector, ConnectorLinkResult result) {
  if (!result.authorizationUrl) {
    setBusy(connector.id, false);
    say(AppLocalizations::of(parent()).text(tx::connectorsNotSetUpSnack));
    co_return;
  }
  QPointer<AiConnectorsController> self(this);
  const QString url = *result.authorizationUrl;
  const ConnectorAuthResult auth = co_await ConnectorOAuthLauncher::authorize(url);
  if (!self) co_return;
  // Lifted before the status is looked at, so no outcome below can leave the connector busy.
  setBusy(connector.id, false);
  const AppLocalizations& t = AppLocalizations::of(parent());
  const QString detail = auth.detail.value_or(QString());
  switch (auth.status) {
    case ConnectorAuthStatus::linked:
      say(t.text(tx::connectorsConnected, connector.displayName()));
      co_await load();
      co_return;
    case ConnectorAuthStatus::cancelled:
      co_return;
    case ConnectorAuthStatus::failed:
      // Two causes are explained in a dialog. A detail of user_cancelled stays silent like the
      // cancelled status, and other details, or none, get the retry message.
      if (detail == u"provider_unverified") {
        const QString title = t.text(tx::connUnverifiedTitle);
        const QString body = t.text(tx::connUnverifiedBody);
        if (m_ports.explain) co_await m_ports.explain(title, body);
      } else if (detail == u"admin_blocked") {
        const QString title = t.text(tx::connAdminBlockedTitle);
        const QString body = t.text(tx::connAdminBlockedBody);
        if (m_ports.explain) co_await m_ports.explain(title, body);
      } else if (detail != u"user_cancelled") {
        say(t.text(tx::connFailedRetry, connector.displayName()));
      }
      co_return;
    case ConnectorAuthStatus::unsupportedProduct:
      say(t.text(tx::connectorsNoCallback));
      co_return;
  }
}

QCoro::Task<> AiConnectorsController::unlink(ConnectorCatalogItem connector, UserConnector link) {
  if (isBusy(connector.id) || !m_ports.confirmUnlink) co_return;
  QPointer<AiConnectorsController> self(this);
  const bool yes = co_await m_ports.confirmUnlink(connector);
  if (!self || !yes) co_return;
  co_await doUnlink(connector, link);
}

QCoro::Task<> AiConnectorsController::doUnlink(ConnectorCatalogItem connector, UserConnector link) {
  QPointer<AiConnectorsController> self(this);
  setBusy(connector.id, true);
  const QString id = link.id;
  const bool ok = co_await ConnectorsApi::unlink(id);
  if (!self) co_return;
  setBusy(connector.id, false);
  const AppLocalizations& t = AppLocalizations::of(parent());
  say(ok ? t.text(tx::connectorsUnlinked, connector.displayName()) : t.text(tx::connectorsUnlinkFailed, connector.displayName()));
  // A failed unlink skips the reload, so the link stays listed as it was.
  if (ok) co_await load();
}

QCoro::Task<> AiConnectorsController::setEnabled(ConnectorCatalogItem connector, UserConnector link, bool value) {
  if (isBusy(connector.id)) co_return;
  QPointer<AiConnectorsController> self(this);
  // The new value is shown before the server answers. The busy set is edited directly rather than
  // through setBusy, so the mark and the switch reach the page in one signal.
  m_busy.insert(connector.id);
  m_linked.insert(connector.id, link.copyWith(value));
  Q_EMIT changed();
  const QString id = link.id;
  const bool ok = co_await ConnectorsApi::setEnabled(id, value);
  if (!self) co_return;
  m_busy.remove(connector.id);
  // Puts back the link as the caller passed it; on success the edited copy stands without a
  // reload.
  if (!ok) m_linked.insert(connector.id, link);
  Q_EMIT changed();
  const AppLocalizations& t = AppLocalizations::of(parent());
  if (ok)
    say(value ? t.text(tx::connectorsIsOn, connector.displayName()) : t.text(tx::connectorsIsOff, connector.displayName()));
  else
    say(t.text(tx::connectorsChangeFailed, connector.displayName()));
}
