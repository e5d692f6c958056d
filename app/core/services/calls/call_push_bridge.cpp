/*
 * Carries a pushed call invitation from the preferences to the call console and tracks how the
 * call page is shown. handleBackgroundMessage writes the payload under pendingKey,
 * consumeStoredPayload later moves it into the account's CallPushInvite, and
 * ensureCallConsoleVisible opens the console while that invitation is set. The page, minimised and
 * request flags live in the same account object, so they change with the session. The lock
 * provider hangs on AppRoot instead and does not depend on the account.
 */
#include "core/services/calls/call_push_bridge.h"

#include "core/app_root/account_session.h"
#include "core/services/calls/call_manager.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

// The app lock's answer, which the lock installs.
class CallPushLockPort {
public:
  // Empty until setLockProvider fills it, and appLocked then answers false.
  std::function<bool()> provider;
};

namespace {
std::optional<QVariantMap>& callPushActiveInvite() { return AccountSession::current().get<CallPushInvite>().invite; }
}  // namespace

QCoro::Task<> CallPushBridge::handleBackgroundMessage(const RemoteMessage& message) {
  const auto& d = message.data;
  const bool isCall = d.contains("callId") || d.contains("call_id") || d.contains("callerId") || d.contains("caller_id");
  if (!isCall) co_return;
  // The whole payload is kept, not just the ids, and there is one slot: a newer call push replaces
  // one not yet consumed.
  const auto bytes = QJsonDocument(QJsonObject::fromVariantMap(d)).toJson(QJsonDocument::Compact);
  Preferences::instance().setString(pendingKey, QString::fromUtf8(bytes));
}

QCoro::Task<std::optional<QVariantMap>> CallPushBridge::consumeStoredPayload() {
  auto& prefs = Preferences::instance();
  const auto stored = prefs.getString(pendingKey);
  if (!stored) co_return std::nullopt;
  // Removed before it is parsed, so an unreadable or missed-call payload is dropped once and not
  // met again at the next start.
  prefs.remove(pendingKey);
  const auto doc = QJsonDocument::fromJson(stored->toUtf8());
  if (!doc.isObject()) co_return std::nullopt;
  const QVariantMap payload = doc.object().toVariantMap();
  // "notification_type" counts only when "type" is absent; a "type" that is present but empty
  // still wins.
  const QString type = payload.value("type", payload.value("notification_type")).toString();
  if (type == QLatin1String("missed_call")) co_return std::nullopt;
  callPushActiveInvite() = payload;
  co_return payload;
}

QCoro::Task<> CallPushBridge::ensureCallConsoleVisible() {
  if (!callPushActiveInvite()) co_return;
  if (LoggingNavigatorObserver::currentRouteName() == QLatin1String("/dashboard/messages")) co_return;
  if (auto* nav = AppNavigator::key()) nav->pushNamed("/dashboard/messages", {{"callRestore", true}});
}

void CallPushBridge::expandCall() {
  if (LoggingNavigatorObserver::currentRouteName() == QLatin1String("/dashboard/messages")) return;
  // Unlike ensureCallConsoleVisible, this asks for no active invitation. Without a navigator the
  // request is dropped, not queued.
  if (auto* nav = AppNavigator::key()) nav->pushNamed("/dashboard/messages", {{"callRestore", true}});
}

const std::optional<QVariantMap>& CallPushBridge::activeInvite() { return callPushActiveInvite(); }

void CallPushBridge::clearActiveInvite() { callPushActiveInvite().reset(); }

namespace {
std::function<bool()>& lockProvider() { return AppRoot::current().get<CallPushLockPort>().provider; }
}  // namespace

bool CallPushBridge::hasReasonToShowCallConsole() {
  const CallManager& calls = CallManager::instance();
  if (calls.isCallLive() || calls.hasPendingIncomingOffer() || calls.hasPendingGroupInvite()) return true;
  return callPushActiveInvite().has_value();
}

bool CallPushBridge::appLocked() {
  const auto& provider = lockProvider();
  return provider ? provider() : false;
}

void CallPushBridge::setLockProvider(std::function<bool()> provider) { lockProvider() = std::move(provider); }

namespace {
CallPushInvite& callPage() { return AccountSession::current().get<CallPushInvite>(); }
}  // namespace

ValueNotifier<bool>& CallPushBridge::callPageVisibleNotifier() { return callPage().pageVisible; }
ValueNotifier<bool>& CallPushBridge::minimizedNotifier() { return callPage().minimized; }
ValueNotifier<bool>& CallPushBridge::incomingCallPageRequested() { return callPage().incomingPageRequested; }

void CallPushBridge::markCallPageVisible(bool visible) {
  CallPushInvite& page = callPage();
  page.pageVisible.setValue(visible);
  if (visible) {
    page.minimized.setValue(false);
    return;
  }
  // A minimised call has left its page on purpose, so hiding the page must not push the console
  // again.
  if (page.minimized.value()) return;
  const CallManager& calls = CallManager::instance();
  // The invite field is public and can be set without the filter in consumeStoredPayload, so the
  // type is tested here too.
  const bool invited = page.invite && page.invite->value("type", page.invite->value("notification_type")).toString() !=
                                          QLatin1String("missed_call");
  if (calls.isCallLive() || invited) expandCall();
}

void CallPushBridge::minimizeCall() {
  CallPushInvite& page = callPage();
  // While this flag is set, a markCallPageVisible(false) that follows returns early instead of
  // reopening the console.
  page.minimized.setValue(true);
  page.pageVisible.setValue(false);
}

void CallPushBridge::requestIncomingCallPage() { callPage().incomingPageRequested.setValue(true); }

void CallPushBridge::clearIncomingCallPageRequest() { callPage().incomingPageRequested.setValue(false); }
