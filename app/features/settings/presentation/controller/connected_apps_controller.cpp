/*
 * Lists the granted apps and revokes one after a confirmation, loading the list again when that
 * succeeded. Errors from the API are reported and turned into page state or a message, so they
 * don't reach the caller. Loads are numbered, and one that a newer load overtook leaves the state
 * alone.
 */
#include "features/settings/presentation/controller/connected_apps_controller.h"

#include "core/observability/app_errors.h"
#include "core/shared/utils/clock_text.h"
#include "l10n/keys/settings.h"

#include <QPointer>

#include <utility>

ConnectedAppsController::ConnectedAppsController(ConnectedAppsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

QString ConnectedAppsController::friendlyDate(const QString& iso) { return ClockText::backendDateTime(iso, iso); }

QCoro::Task<> ConnectedAppsController::load() {
  QPointer<ConnectedAppsController> self(this);
  const quint64 generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  try {
    const QList<ConnectedApp> apps = co_await OauthGrantsApi::listGrants();
    if (!self || generation != m_generation) co_return;
    m_apps = apps;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connected_apps.load"));
    // An overtaken load returns with m_loading still true on purpose: the newer load is running
    // and ends it. On failure the earlier apps stay in m_apps beside the error.
    if (!self || generation != m_generation) co_return;
    m_error = AppLocalizations::of(parent()).text(tx::settingsConnectedAppsLoadError);
  }
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> ConnectedAppsController::revoke(ConnectedApp app) {
  if (m_revoking || !m_ports.confirmRevoke) co_return;
  QPointer<ConnectedAppsController> self(this);
  const bool yes = co_await m_ports.confirmRevoke(app);
  // m_revoking is tested again because another revocation may have begun while this confirmation
  // was open.
  if (!self || !yes || m_revoking) co_return;
  m_revoking = app.id;
  Q_EMIT changed();
  bool ok = false;
  try {
    const QString id = app.id;
    ok = co_await OauthGrantsApi::revokeGrant(id);
  } catch (...) {
    // Leaves ok false, so an exception and a refusal by the backend give the same message.
    AppErrors::reportCaught(QStringLiteral("connected_apps.revoke"));
  }
  if (!self) co_return;
  m_revoking.reset();
  Q_EMIT changed();
  const AppLocalizations& t = AppLocalizations::of(parent());
  if (m_ports.showMessage)
    m_ports.showMessage(ok ? t.text(tx::settingsConnectedAppsRevoked, app.clientName) : t.text(tx::settingsConnectedAppsRevokeFailed));
  if (ok) co_await load();
}
