#include "signed_in_world.h"

#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <QDateTime>
#include <QJsonObject>

SignedInWorld::SignedInWorld(const QString& token, const QJsonObject& extra) {
  settings = std::make_unique<ScopedBackendSettings>(backend, extra);
  AppEnv::reset();
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  FakeSecureStore::install();
  CertPinning::setPinTable(QHash<QString, QStringList>{});
  AuthSessionSave save;
  save.token = token;
  save.refreshToken = QStringLiteral("refresh-1");
  save.userId = QStringLiteral("me");
  // The expiry is one hour ahead in UTC, so a world built at 12:00 holds a session until
  // 13:00:00.000Z.
  save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  (void)runTask(AuthStorage::save(save));
}

void useTidalTheme(HalvixThemeMode mode) {
  auto& host = HalvixThemeHost::instance();
  // Motion is turned off before the themes are set, so the change of theme happens with animations
  // already disabled.
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), mode);
}

void serveFrameAnswers(FakeBackend& backend) {
  // Wraps a payload in the reply envelope: an unread count goes out as {"success": true, "data":
  // {"unreadCount": 0}}.
  const auto ok = [](const QJsonObject& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); };
  // The id matches the userId the constructor saves.
  backend.on("GET", "/User/get", ok(QJsonObject{{"id", "me"}, {"firstName", "Ann"}, {"lastName", "Lee"}}));
  backend.on("GET", "/AiSelection", ok(QJsonObject{{"source", "managed"}}));
  backend.on("GET", "/AiProvider/credits", ok(QJsonObject{{"planKey", "pro"}, {"monthlyTotal", 2000}, {"totalRemaining", 1500}}));
  backend.on("GET", "/notification/inbox/unread-count", ok(QJsonObject{{"unreadCount", 0}}));
}
