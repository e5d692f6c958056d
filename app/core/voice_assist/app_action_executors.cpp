/*
 * Applies changes of theme, design, language and user settings, and holds the shared registry that
 * such actions are run from. The look and language executors read the current value before they
 * await the change and answer with it as "previous"; toggleSetting answers with the key and value
 * it wrote. What they throw is turned into a failed result by AppActionRegistry::perform. The
 * shared registry installs its executors in its constructor, so nobody gets hold of it half
 * filled.
 */
#include "core/voice_assist/app_action_executors.h"

#include "core/design_system/halvix_tokens.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/settings_service.h"
#include "core/shared/services/settings_store.h"
#include "core/theme/app_theme.h"
#include "core/voice_assist/call_action_executors.h"
#include "core/voice_assist/navigation_action_executors.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace {

QCoro::Task<QJsonValue> setThemeMode(QJsonObject args, ActionContext) {
  const QString previous = halvixName(AppTheme::mode());
  const QString wanted = args.value("mode").toString();
  // Anything but "light" or "dark", a missing mode included, selects the system mode; unlike
  // setDesign, this executor does not throw for an unknown word.
  const HalvixThemeMode mode = wanted == u"light"  ? HalvixThemeMode::light
                               : wanted == u"dark" ? HalvixThemeMode::dark
                                                   : HalvixThemeMode::system;
  co_await AppTheme::setMode(mode);
  co_return QJsonValue(QJsonObject{{"previous", previous}});
}

QCoro::Task<QJsonValue> setDesign(QJsonObject args, ActionContext) {
  const QString previous = halvixName(AppTheme::design());
  const std::optional<HalvixDesign> design = halvixDesignFromName(args.value("design").toString());
  // Thrown before anything has changed. perform puts the action's name in front: "set_design
  // failed: Invalid argument(s): unknown design: x".
  if (!design) throw ActionArgumentError(QStringLiteral("unknown design: ") + args.value("design").toString());
  co_await AppTheme::setDesign(*design);
  co_return QJsonValue(QJsonObject{{"previous", previous}});
}

QCoro::Task<QJsonValue> setLanguage(QJsonObject args, ActionContext) {
  const std::optional<AppLocale> before = LocaleController::instance().locale();
  // When there is no locale, "previous" is an explicit JSON null, so the key is still present in
  // the answer.
  const QJsonValue previous = before ? QJsonValue(before->toString(u'-')) : QJsonValue(QJsonValue::Null);
  co_await LocaleController::instance().setLanguageTag(args.value("lang").toString());
  co_return QJsonValue(QJsonObject{{"previous", previous}});
}

QCoro::Task<QJsonValue> toggleSetting(QJsonObject args, ActionContext) {
  const QString key = args.value("key").toString();
  const bool value = args.value("value").toBool();
  const AuthSession session = co_await AuthStorage::read();
  const QString userId = session.userId.value_or(QString()).trimmed();
  // Settings are stored per user, so a missing or blank id stops here, before any write.
  if (userId.isEmpty()) throw ActionStateError(QStringLiteral("not signed in"));
  // The switches the store keeps go through it, so the pages showing them follow.
  SettingsStore& store = SettingsStore::current();
  // Keys are matched exactly, case included, and an unlisted one ends in the throw without
  // writing. Each write is awaited, so the answer below is given only once it has finished without
  // throwing.
  if (key == u"saveLog") co_await SettingsService::setSaveLog(userId, value);
  else if (key == u"allowPush") co_await store.set(userId, UserSetting::allowPush, value);
  else if (key == u"showVoiceButton") co_await store.set(userId, UserSetting::showVoiceButton, value);
  else if (key == u"allowChatNotification") co_await store.set(userId, UserSetting::allowChatNotification, value);
  else if (key == u"trackUserLocation") co_await store.set(userId, UserSetting::trackUserLocation, value);
  else if (key == u"allowSearch") co_await SettingsService::setAllowSearch(userId, value);
  else throw ActionArgumentError(QStringLiteral("unsupported setting key: ") + key);
  co_return QJsonValue(QJsonObject{{"key", key}, {"value", value}});
}

struct SharedActionRegistry {
  AppActionRegistry registry;
  SharedActionRegistry() { installAppActionExecutors(registry); }
};

}  // namespace

void installAppActionExecutors(AppActionRegistry& registry) {
  registry.setExecutor(QStringLiteral("set_theme_mode"), setThemeMode);
  registry.setExecutor(QStringLiteral("set_design"), setDesign);
  registry.setExecutor(QStringLiteral("set_language"), setLanguage);
  registry.setExecutor(QStringLiteral("toggle_setting"), toggleSetting);
  // These installers write to the same table, where a later executor replaces an earlier one of
  // the same name.
  installNavigationActionExecutors(registry);
  installCallActionExecutors(registry);
}

AppActionRegistry& appActionRegistry() { return AppRoot::current().get<SharedActionRegistry>().registry; }
