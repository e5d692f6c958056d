#pragma once

// The hub the user chose as active, kept in the preferences under
// "active_hub_id" and the user's id (one choice per account), with a
// notifier for the screens that follow it.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ActiveHubStore {
public:
  static constexpr const char* prefsKey = "active_hub_id";

  explicit ActiveHubStore(AccountSession::Key);
  static ActiveHubStore& instance();

  // False for an empty id, or when the preferences cannot be written (then
  // nothing held changes).
  QCoro::Task<bool> setActive(QString hubId);
  // Refreshes the held id from the preferences; null when it is empty. The
  // notifier is left alone.
  QCoro::Task<std::optional<QString>> getActiveHubId();

  QString activeHubId() const { return m_hubId; }
  ValueNotifier<QString>& notifier() { return m_notifier; }

private:
  // "active_hub_id:" and the signed-in user's scope.
  static QCoro::Task<QString> userKey();
  QString m_hubId;
  ValueNotifier<QString> m_notifier{QString()};
};
