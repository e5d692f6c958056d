#include "core/services/devices/active_hub_store.h"

#include "core/shared/services/storage/preferences.h"

ActiveHubStore& ActiveHubStore::instance() {
  static ActiveHubStore store;
  return store;
}

QCoro::Task<bool> ActiveHubStore::setActive(QString hubId) {
  if (hubId.isEmpty()) co_return false;
  try {
    if (!Preferences::instance().setString(QString::fromLatin1(prefsKey), hubId)) co_return false;
  } catch (...) {
    co_return false;
  }
  m_hubId = hubId;
  m_notifier.setValue(hubId);
  co_return true;
}

QCoro::Task<std::optional<QString>> ActiveHubStore::getActiveHubId() {
  try {
    m_hubId = Preferences::instance().getString(QString::fromLatin1(prefsKey)).value_or(QString());
  } catch (...) {
    // The held id stays.
  }
  if (m_hubId.isEmpty()) co_return std::nullopt;
  co_return QString(m_hubId);
}

void ActiveHubStore::resetForTests() {
  m_hubId.clear();
  m_notifier.setValue(QString());
}
