#include "features/hubs/presentation/controller/hub_switcher_controller.h"

#include "core/services/devices/active_hub_store.h"
#include "l10n/keys/ext.h"

#include <QPointer>

#include <exception>

HubSwitcherController::HubSwitcherController(QObject* parent) : QObject(parent) {}

QCoro::Task<> HubSwitcherController::load() {
  QPointer<HubSwitcherController> self(this);
  m_loading = true;
  m_failed = false;
  emit changed();
  try {
    QString stored;
    try {
      const std::optional<QString> read = co_await ActiveHubStore::instance().getActiveHubId();
      stored = read.value_or(QString());
    } catch (const std::exception&) {
      // An unreadable choice marks no hub; the list still loads.
    }
    if (!self) co_return;
    const QList<MyHub> hubs = co_await HubDevicesService::listMine();
    if (!self) co_return;
    m_hubs = hubs;
    m_activeId = stored;
  } catch (const std::exception&) {
    if (!self) co_return;
    m_failed = true;
  }
  m_loading = false;
  emit changed();
}

std::optional<QString> HubSwitcherController::errorText() const {
  if (!m_failed) return std::nullopt;
  return AppLocalizations::of(this).text(tx::extHubsLoadError);
}

QCoro::Task<> HubSwitcherController::switchTo(MyHub hub) {
  if (isActive(hub)) co_return;
  QPointer<HubSwitcherController> self(this);
  bool ok = false;
  try {
    ok = co_await ActiveHubStore::instance().setActive(hub.id);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!self) co_return;
  if (!ok) {
    emit message(AppLocalizations::of(this).text(tx::extHubsSwitchError));
    co_return;
  }
  m_activeId = hub.id;
  emit changed();
  emit message(AppLocalizations::of(this).text(tx::extHubsSwitchedTo, hub.name));
}
