/*
 * Carries out the page, scroll and AI provider actions for the registry. Each name is bound to a
 * coroutine that takes its arguments by value and answers with a JSON value: a bool for success,
 * or an object when a provider has to be set up by hand. Page changes go through
 * AppNavigator::key(), which may be null or no Navigator.
 */
#include "core/voice_assist/navigation_action_executors.h"

#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/voice_assist/scroll_controller_registry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <optional>

namespace {

// Opens `route` and completes when that page is closed again; false
// without a navigator.
QCoro::Task<bool> pushAndWait(QString route) {
  AppNavigator* key = AppNavigator::key();
  if (!key) co_return false;
  // Only a Navigator's push can be awaited. With another kind of AppNavigator the page is opened
  // and the task completes at once, without waiting for it to close.
  if (auto* navigator = dynamic_cast<Navigator*>(key)) {
    (void)co_await navigator->push(route);
    co_return true;
  }
  key->pushNamed(route);
  co_return true;
}

QCoro::Task<QJsonValue> navigate(QJsonObject args, ActionContext) {
  const bool opened = co_await pushAndWait(args.value("route").toString());
  co_return QJsonValue(opened);
}

QCoro::Task<QJsonValue> goBack(QJsonObject, ActionContext) {
  auto* navigator = dynamic_cast<Navigator*>(AppNavigator::key());
  if (!navigator) co_return QJsonValue(false);
  const bool popped = co_await navigator->maybePop();
  co_return QJsonValue(popped);
}

QCoro::Task<QJsonValue> scroll(QJsonObject args, ActionContext) {
  // Only a missing amount means "page"; a null one counts as present and becomes an empty string.
  const QString amount = args.contains("amount") ? args.value("amount").toString() : QStringLiteral("page");
  const bool done = co_await ScrollControllerRegistry::instance().scrollActive(args.value("direction").toString(), amount);
  co_return QJsonValue(done);
}

QCoro::Task<QJsonValue> scrollTo(QJsonObject args, ActionContext) {
  const bool done = co_await ScrollControllerRegistry::instance().scrollToAnchor(args.value("section").toString());
  co_return QJsonValue(done);
}

struct BackendProvider {
  const char* provider;
  bool useDeviceControl;
};

// Translates the action's provider names into those the config stores: "qov_ai" is saved as
// "halvix" without device control, "computer" as "local" with it.
QCoro::Task<QJsonValue> setAiProvider(QJsonObject args, ActionContext) {
  const QString wanted = args.value("provider").toString();
  std::optional<BackendProvider> mapped;
  if (wanted == u"qov_ai") mapped = BackendProvider{"halvix", false};
  else if (wanted == u"hub") mapped = BackendProvider{"hub", true};
  else if (wanted == u"computer") mapped = BackendProvider{"local", true};
  // Nothing is saved for a name outside the three above. With a Navigator, the needsSetup answer
  // comes after the settings page is closed.
  if (!mapped) {
    // Keys and endpoints are typed by the user on the settings page.
    (void)co_await pushAndWait(QStringLiteral("/dashboard/settings"));
    co_return QJsonValue(QJsonObject{{"needsSetup", wanted}});
  }
  const bool saved = co_await AiProviderApi::saveConfig(QString::fromLatin1(mapped->provider), mapped->useDeviceControl);
  // Done after a successful save only; a failed one leaves the routing's config alone.
  if (saved) AiChatRouting::forgetConfig();
  co_return QJsonValue(saved);
}

}  // namespace

void installNavigationActionExecutors(AppActionRegistry& registry) {
  registry.setExecutor(QStringLiteral("navigate"), navigate);
  registry.setExecutor(QStringLiteral("go_back"), goBack);
  registry.setExecutor(QStringLiteral("scroll"), scroll);
  registry.setExecutor(QStringLiteral("scroll_to"), scrollTo);
  registry.setExecutor(QStringLiteral("set_ai_provider"), setAiProvider);
}
