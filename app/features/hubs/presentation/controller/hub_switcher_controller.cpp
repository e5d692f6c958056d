#include "features/hubs/presentation/controller/hub_switcher_controller.h"

#include "core/services/devices/active_hub_store.h"
#include "l10n/keys/ext.h"

#include <QPointer>

#include <algorithm>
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
    // Without a choice among the listed hubs, the first (the user's own come
    // first) is the one in use: it is marked, as a hub is always in use.
    const bool listed = std::any_of(hubs.begin(), hubs.end(), [&stored](const MyHub& h) { return h.id == stored; });
    m_activeId = listed ? stored : hubs.isEmpty() ? QString() : hubs.first().id;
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
