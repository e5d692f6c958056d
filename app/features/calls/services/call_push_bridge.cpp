#include "features/calls/services/call_push_bridge.h"

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/services/app_lock/app_lock.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

CallPushInvite& bridge() { return AccountSession::current().get<CallPushInvite>(); }

QString textOf(const QVariant& value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

bool onCallRoute() { return LoggingNavigatorObserver::currentRouteName() == QLatin1String(CallPushBridge::callRoute); }

void pushCallRoute() {
  if (AppNavigator* nav = AppNavigator::key()) nav->pushNamed(CallPushBridge::callRoute, {{"callRestore", true}});
}

QCoro::Task<bool> signedInWithToken() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    co_return !session.token.value_or(QString()).isEmpty();
  } catch (...) {
    // An unreadable session is no session: the push waits for a sign-in.
    co_return false;
  }
}

}  // namespace

// ---- pushes

bool CallPushBridge::looksLikeCallInvite(const QVariantMap& data) {
  if (data.isEmpty()) return false;
  QVariantMap lower;
  for (auto it = data.constBegin(); it != data.constEnd(); ++it) lower.insert(it.key().toLower(), it.value());
  QString type = textOf(lower.value(QStringLiteral("type")));
  if (type.isEmpty()) type = textOf(lower.value(QStringLiteral("event")));
  type = type.toLower();
  const QString notificationType = textOf(lower.value(QStringLiteral("notification_type"))).toLower();
  for (const char* ended : {"missed_call", "call_ended", "call_handled"})
    if (type == QLatin1String(ended) || notificationType == QLatin1String(ended)) return false;
  if (type == u"call" || type == u"call.invite") return true;
  for (const char* key : {"callid", "callerid", "call_id", "caller_id"})
    if (lower.contains(QLatin1String(key))) return true;
  return false;
}

QString CallPushBridge::pickKey(const QVariantMap& data, const QStringList& keys) {
  for (const QString& key : keys)
    for (const QString& form : {key, key.toLower()}) {
      const QString text = textOf(data.value(form));
      if (!text.isEmpty()) return text;
    }
  return {};
}

std::optional<CallNotificationPayload> CallPushBridge::payloadFromMessage(const QVariantMap& data) {
  if (!looksLikeCallInvite(data)) return std::nullopt;
  CallNotificationPayload p;
  p.callerId = pickKey(data, {"callerId", "caller_id", "fromUserId", "from_user_id", "userId"});
  if (p.callerId.isEmpty()) return std::nullopt;
  p.callId = pickKey(data, {"callId", "call_id", "id"});
  p.callerName = pickKey(data, {"callerName", "caller_name", "caller", "displayName", "display_name"});
  const QString video = pickKey(data, {"isVideo", "is_video", "video", "call_type", "callType"}).toLower();
  p.isVideo = video == u"true" || video == u"1" || video == u"yes" || video == u"video";
  const QString sent = pickKey(data, {"sentAt", "sent_at", "timestamp", "ts"});
  const QDateTime at = sent.isEmpty() ? QDateTime() : QDateTime::fromString(sent, Qt::ISODateWithMs);
  p.receivedAt = at.isValid() ? at.toUTC() : Clock::instance().nowUtc();
  if (p.callId.isEmpty()) p.callId = p.callerId + u'_' + QString::number(p.receivedAt.toMSecsSinceEpoch());
  return p;
}

bool CallPushBridge::isMissed(const CallNotificationPayload& payload) {
  return payload.receivedAt.msecsTo(Clock::instance().nowUtc()) > qint64(missedAfterSeconds) * 1000;
}

QString CallPushBridge::pendingKey(const QString& userScope) { return QStringLiteral("halvix:call:pending:") + userScope; }

QCoro::Task<> CallPushBridge::handleBackgroundMessage(const RemoteMessage& message) {
  const std::optional<CallNotificationPayload> payload = payloadFromMessage(message.data);
  if (!payload) co_return;
  const QString scope = userScopeFor(AccountSession::current().userId());
  try {
    Preferences::instance().setString(
        pendingKey(scope), QString::fromUtf8(QJsonDocument(payload->toJson()).toJson(QJsonDocument::Compact)));
  } catch (...) {
    // The invitation is lost; the caller's own timeout ends it.
  }
}

QCoro::Task<std::optional<CallNotificationPayload>> CallPushBridge::consumeStoredPayload() {
  const QString scope = userScopeFor(AccountSession::current().userId());
  std::optional<QString> stored;
  try {
    stored = Preferences::instance().getString(pendingKey(scope));
  } catch (...) {
    // Unreadable: nothing to restore.
  }
  try {
    Preferences::instance().remove(pendingKey(scope));
  } catch (...) {
    // A value left behind is dropped at the next start.
  }
  if (!stored || stored->trimmed().isEmpty()) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
  if (!doc.isObject()) co_return std::nullopt;
  const std::optional<CallNotificationPayload> payload = CallNotificationPayload::fromJson(doc.object().toVariantMap());
  if (!payload) co_return std::nullopt;
  if (isMissed(*payload)) {
    co_await recordTerminatedMissed(*payload);
    co_return std::nullopt;
  }
  bridge().invite.setValue(payload);
  co_return payload;
}

void CallPushBridge::clearStoredPayload() {
  try {
    Preferences::instance().remove(pendingKey(userScopeFor(AccountSession::current().userId())));
  } catch (...) {
    // A value left behind is dropped at the next start.
  }
}

QCoro::Task<> CallPushBridge::recordTerminatedMissed(CallNotificationPayload payload) {
  const SessionGuard session;
  try {
    co_await IncomingCallNotificationService::instance().showMissedCall(payload.callId, payload.callerId,
                                                                        payload.displayLabel(), payload.isVideo);
  } catch (...) {
    // No missed-call notification on this platform; the history has it.
  }
}

const std::optional<CallNotificationPayload>& CallPushBridge::activeInvite() { return bridge().invite.value(); }

ValueNotifier<std::optional<CallNotificationPayload>>& CallPushBridge::activeInviteNotifier() { return bridge().invite; }

void CallPushBridge::clearActivePayload() {
  CallPushInvite& b = bridge();
  b.invite.setValue(std::nullopt);
  b.minimizedFlag = false;
  b.minimized.setValue(false);
  clearStoredPayload();
}

// ---- the call console

bool CallPushBridge::hasReasonToShowCallConsole() {
  const CallManager& calls = CallManager::instance();
  if (calls.isCallLive() || calls.hasPendingIncomingOffer() || calls.hasPendingGroupInvite()) return true;
  const std::optional<CallNotificationPayload>& invite = activeInvite();
  return invite && !isMissed(*invite);
}

QCoro::Task<> CallPushBridge::ensureCallConsoleVisible() {
  const SessionGuard session;
  {
    const CallPushInvite& b = bridge();
    if (b.minimizedFlag || b.pageVisibleFlag) co_return;
  }
  if (!hasReasonToShowCallConsole()) co_return;
  if (!AppNavigator::key()) {
    scheduleRetry(retryDelay);
    co_return;
  }
  if (onCallRoute()) co_return;
  const bool signedIn = co_await signedInWithToken();
  if (!session) co_return;
  if (!signedIn) {
    scheduleRetry(signedOutRetryDelay);
    co_return;
  }
  CallPushInvite& b = bridge();
  if (b.navigationPending) co_return;
  b.navigationPending = true;
  FrameCallbacks::instance().addPostFrameCallback(&b, [] {
    CallPushInvite& b = bridge();
    b.navigationPending = false;
    if (b.pageVisibleFlag || onCallRoute() || !hasReasonToShowCallConsole()) return;
    pushCallRoute();
  });
}

void CallPushBridge::scheduleRetry(Millis delay) {
  CallPushInvite& b = bridge();
  if (b.navigationPending) return;
  b.navigationPending = true;
  b.retry = Clock::instance().startTimer(delay, false, &b, [] {
    CallPushInvite& b = bridge();
    b.retry = ClockTimer();
    b.navigationPending = false;
    fireAndForget(ensureCallConsoleVisible(), QStringLiteral("call.console.retry"));
  });
}

void CallPushBridge::expandCall() {
  CallPushInvite& b = bridge();
  b.minimizedFlag = false;
  b.minimized.setValue(false);
  fireAndForget(ensureCallConsoleVisible(), QStringLiteral("call.console.expand"));
}

QCoro::Task<> CallPushBridge::showCallConsoleForAccept() {
  const SessionGuard session;
  {
    CallPushInvite& b = bridge();
    b.minimizedFlag = false;
    b.minimized.setValue(false);
  }
  if (!hasReasonToShowCallConsole()) co_return;
  if (!AppNavigator::key()) {
    scheduleRetry(retryDelay);
    co_return;
  }
  if (onCallRoute()) {
    markCallPageVisible(true);
    co_return;
  }
  const bool signedIn = co_await signedInWithToken();
  if (!session) co_return;
  if (signedIn)
    pushCallRoute();
  else
    scheduleRetry(signedOutRetryDelay);
}

bool CallPushBridge::appLocked() {
  AppLock* lock = AppRoot::current().find<AppLock>();
  return lock && lock->locked().value();
}

ValueNotifier<bool>& CallPushBridge::callPageVisibleNotifier() { return bridge().pageVisible; }
bool CallPushBridge::isCallPageVisible() { return bridge().pageVisibleFlag; }
ValueNotifier<bool>& CallPushBridge::minimizedNotifier() { return bridge().minimized; }
bool CallPushBridge::isMinimized() { return bridge().minimizedFlag; }
ValueNotifier<bool>& CallPushBridge::incomingCallPageRequested() { return bridge().incomingPageRequested; }
bool CallPushBridge::isNavigationPending() { return bridge().navigationPending; }

void CallPushBridge::markCallPageVisible(bool visible) {
  CallPushInvite& b = bridge();
  b.pageVisibleFlag = visible;
  b.pageVisible.setValue(visible);
  if (visible) {
    if (b.minimizedFlag || b.minimized.value()) {
      b.minimizedFlag = false;
      b.minimized.setValue(false);
    }
    return;
  }
  if (!b.minimizedFlag && hasReasonToShowCallConsole())
    fireAndForget(ensureCallConsoleVisible(), QStringLiteral("call.console.page_hidden"));
}

void CallPushBridge::minimizeCall() {
  CallPushInvite& b = bridge();
  b.minimizedFlag = true;
  b.minimized.setValue(true);
  b.pageVisibleFlag = false;
}

bool CallPushBridge::requestIncomingCallPage() {
  bridge().incomingPageRequested.setValue(true);
  return true;
}

bool CallPushBridge::clearIncomingCallPageRequest() {
  bridge().incomingPageRequested.setValue(false);
  return false;
}
