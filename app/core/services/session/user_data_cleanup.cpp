#include "core/services/session/user_data_cleanup.h"

#include "core/config/app_config.h"
#include "core/observability/app_errors.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/session/sign_out_steps.h"
#include "core/services/vision/training_draft_file.h"
#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"

#include <QFile>
#include <QFileInfo>

const QStringList& UserDataCleanup::purgedKeys() {
  static const QStringList keys = {"push_notification_token", "halvix:call:pending", "halvix:callHistory:v1",
                                   "scheduleClipboard",       "uploads_labels",      "uploads_last",
                                   "uploads_draft",           "uploads_pending_v1",  "last_model_folder"};
  return keys;
}

const QStringList& UserDataCleanup::purgedPrefixes() {
  static const QStringList prefixes = [] {
    QStringList list = {"schedule:",          "tempRules:",
                        "halvix:app_cache:",  "halvix:callHistory:v1:", "halvix:call:pending:",
                        "halvix:callerNameCache:v1:", "chat_room_title_",
                        // the training queue's pictures, one key each
                        "uploads_pending_v1:"};
    // The detector rules' copies hold phone numbers and e-mail addresses, and
    // their keys name only the device.
    for (const DetectorTypeMeta& type : kDetectorTypes()) list.append(type.controller + QStringLiteral("Rules:"));
    return list;
  }();
  return prefixes;
}

void UserDataCleanup::clearPreferences() {
  try {
    auto& prefs = Preferences::instance();
    // A large value still on its way to the store lands before the keys go.
    prefs.flushWrites();
    for (const auto& key : prefs.keys()) {
      bool listed = purgedKeys().contains(key);
      for (const auto& prefix : purgedPrefixes()) listed = listed || key.startsWith(prefix);
      if (!listed) continue;
      if (!prefs.remove(key)) return;  // the keys after a failure stay
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("sign_out.preferences"));
  }
}

QCoro::Task<> UserDataCleanup::removeOfflineSnapshot() {
  try {
    const auto path = co_await getOfflineHtmlPath();
    if (path && QFileInfo::exists(*path)) QFile::remove(*path);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("sign_out.offline_snapshot"));
  }
}

QCoro::Task<SecureWipeResult> UserDataCleanup::purge(QString signedOutUserId) {
  clearPreferences();
  // The unfinished drawing's picture goes with its preference.
  TrainingDraftFile::remove();
  try {
    OfflineCopyStore::instance().removeWithPrefix(QString::fromLatin1(AppDataCache::prefix));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("sign_out.offline_copies"));
  }
  co_await removeOfflineSnapshot();
  // Unscoped entries are what older builds stored; they belong to whoever was signed in.
  QStringList lanKeys{QStringLiteral("lan_psk_id"), QStringLiteral("lan_psk")};
  if (!signedOutUserId.trimmed().isEmpty()) lanKeys << lanPskIdKey(signedOutUserId) << lanPskKey(signedOutUserId);
  // What the features keep for the account goes too (the subscription token is a bearer credential).
  lanKeys << SignOutSteps::secureKeys();
  try {
    co_return co_await secureWipe(SecureStore::instance(), lanKeys);
  } catch (...) {
    co_return SecureWipeResult{lanKeys, GuardedZone::describe(std::current_exception())};
  }
}

QCoro::Task<SecureWipeResult> UserDataCleanup::purgeForUser(QString userId) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) co_return SecureWipeResult{};
  AppDataCache::instance().clearForUser(id);
  ApiClient::clearOfflineCopies(id);
  try {
    auto& prefs = Preferences::instance();
    for (const char* prefix : {"halvix:callHistory:v1:", "halvix:callerNameCache:v1:", "halvix:call:pending:"}) {
      const QString own = QString::fromLatin1(prefix) + id;
      for (const auto& key : prefs.keysWithPrefix(own))
        if (key == own || key.startsWith(own + QLatin1Char(':'))) prefs.remove(key);
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("account_removal.preferences"));
  }
  const QStringList lanKeys{lanPskIdKey(id), lanPskKey(id)};
  try {
    co_return co_await secureWipe(SecureStore::instance(), lanKeys);
  } catch (...) {
    co_return SecureWipeResult{lanKeys, GuardedZone::describe(std::current_exception())};
  }
}
