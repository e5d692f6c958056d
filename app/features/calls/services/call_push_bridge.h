#pragma once

// Between pushes, the call screens and navigation: a call invitation that a
// push announced is kept for the next start and then restored (or recorded
// as missed when it is older than 90 s); the facts the call screens share
// (the call minimised to the floating window, the call page on screen, the
// overlay asking for the incoming-call page); and bringing the call console
// back whenever a call needs it and neither the call page shows nor the call
// is minimised, retrying until navigation is possible. It never builds a
// screen: the console lives in the Messages screen ("/dashboard/messages").

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_notification_payload.h"
#include "platform/backend_client.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class CallPushBridge {
public:
  // Where an account's invitation waits for the next start: under the
  // account's own key, so that another account never takes it up.
  static QString pendingKey(const QString& userScope);
  static constexpr const char* callRoute = "/dashboard/messages";
  static constexpr int missedAfterSeconds = 90;
  static constexpr Millis retryDelay{350};
  static constexpr Millis signedOutRetryDelay{600};

  // A push whose data is a call invitation is stored for the next start of
  // the signed-in account, in place of any stored before.
  static QCoro::Task<> handleBackgroundMessage(const RemoteMessage& message);
  // Takes the signed-in account's stored invitation out (the key is gone
  // whatever it held). One
  // older than 90 s is recorded as a missed call; a missing or malformed one
  // gives nothing; otherwise it becomes the active invitation.
  static QCoro::Task<std::optional<CallNotificationPayload>> consumeStoredPayload();
  static void clearStoredPayload();

  // Push data of a call invitation, and its payload.
  static bool looksLikeCallInvite(const QVariantMap& data);
  static QString pickKey(const QVariantMap& data, const QStringList& keys);
  static std::optional<CallNotificationPayload> payloadFromMessage(const QVariantMap& data);
  static bool isMissed(const CallNotificationPayload& payload);

  static const std::optional<CallNotificationPayload>& activeInvite();
  static ValueNotifier<std::optional<CallNotificationPayload>>& activeInviteNotifier();
  // The call is over: no active invitation, not minimised, nothing stored.
  static void clearActivePayload();
  static void clearActiveInvite() { clearActivePayload(); }

  // Brings the call console up when a call needs it (see above). Waits only
  // for the session's read; navigation follows after the next frame, or a
  // retry in 350 ms (no navigator yet) or 600 ms (not signed in yet), one at
  // a time.
  static QCoro::Task<> ensureCallConsoleVisible();
  // Out of the floating window, back to the console.
  static void expandCall();
  // The user answered from the overlay: the console at once when possible.
  static QCoro::Task<> showCallConsoleForAccept();

  // A live call (calling, connecting, in call, or an unanswered offer or
  // group invite) or an active invitation that is not a missed call: the call
  // console has to stay reachable, so the app is neither locked nor covered.
  static bool hasReasonToShowCallConsole();
  // The app lock's answer; false while there is no lock.
  static bool appLocked();

  // Whether the in-app call page is on screen. Shown ends the minimised
  // state; hidden while not minimised and with a reason brings the console
  // back.
  static void markCallPageVisible(bool visible);
  static ValueNotifier<bool>& callPageVisibleNotifier();
  static bool isCallPageVisible();
  // True while the call is minimised to the floating window.
  static ValueNotifier<bool>& minimizedNotifier();
  static bool isMinimized();
  static void minimizeCall();
  // The overlay's incoming card asks for the incoming-call page.
  static ValueNotifier<bool>& incomingCallPageRequested();
  static bool requestIncomingCallPage();
  static bool clearIncomingCallPageRequest();
  // A retry or a navigation after the frame is waiting.
  static bool isNavigationPending();

private:
  static void scheduleRetry(Millis delay);
  static QCoro::Task<> recordTerminatedMissed(CallNotificationPayload payload);
};

// What the bridge keeps of the account's calls.
class CallPushInvite : public QObject {
  Q_OBJECT
public:
  explicit CallPushInvite(AccountSession::Key) {}
  ValueNotifier<std::optional<CallNotificationPayload>> invite;
  ValueNotifier<bool> pageVisible{false};
  ValueNotifier<bool> minimized{false};
  ValueNotifier<bool> incomingPageRequested{false};
  // Beside the notifiers: minimising clears only the flag of the page.
  bool pageVisibleFlag = false;
  bool minimizedFlag = false;
  bool navigationPending = false;
  ClockTimer retry;
};
HALVIX_ACCOUNT_SERVICE(CallPushInvite)
