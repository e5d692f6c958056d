#include "features/privacy/presentation/controller/what_leaves_controller.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/services/location/location_consent_gate.h"
#include "core/services/location/user_location_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/settings_store.h"
#include "features/privacy/services/analytics_consent_gate.h"

#include <QPointer>

WhatLeavesController::WhatLeavesController(QObject* parent) : QObject(parent) {
  connect(&SettingsStore::current(), &SettingsStore::changed, this, [this] {
    if (m_loaded) Q_EMIT changed();
  });
}

const std::optional<UserSettings>& WhatLeavesController::settings() const {
  static const std::optional<UserSettings> none;
  return m_loaded ? SettingsStore::current().settings() : none;
}

WhatLeavesController::Push WhatLeavesController::push() const {
  // No push token is registered where push does not exist, whatever the account allows.
  if (pushPermissionOutcome().value() == PushPermissionOutcome::unsupported) return Push::off;
  if (!m_loaded) return Push::checking;
  if (!settings()) return Push::managedInSettings;
  return settings()->allowPushNotification ? Push::on : Push::off;
}

QCoro::Task<> WhatLeavesController::loadSettings() {
  QPointer<WhatLeavesController> self(this);
  try {
    const AuthSession stored = co_await AuthStorage::read();
    const QString userId = stored.userId.value_or(QString()).trimmed();
    if (!userId.isEmpty()) {
      (void)co_await SettingsStore::current().load(userId);
    }
  } catch (...) {
    // Without the settings the push row says where it is managed.
    AppErrors::reportCaught(QStringLiteral("privacy.what_leaves_settings"));
  }
  if (!self) co_return;
  m_loaded = true;
  Q_EMIT changed();
}

QCoro::Task<> WhatLeavesController::setAnalytics(bool enabled) { co_await AnalyticsConsentGate::setEnabled(enabled); }

QCoro::Task<> WhatLeavesController::setTracking(bool enabled) {
  QPointer<WhatLeavesController> self(this);
  const SessionGuard account;
  co_await LocationConsentGate::setEnabled(enabled);
  if (!self || !account) co_return;
  if (!settings()) {
    // Nothing to save to: off still stops here, on waits for the server's setting.
    if (!enabled) UserLocationService::instance().stopHere();
    co_return;
  }
  // The saved choice reaches this page through the settings store.
  (void)co_await UserLocationService::instance().setTrackingEnabledByUser(enabled);
}
