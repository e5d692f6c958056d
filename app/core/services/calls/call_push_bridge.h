#pragma once

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "platform/backend_client.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Keeps a call invitation that arrived by push for the next start, and hands
// it to the call console once the app is up.
class CallPushBridge {
public:
  static constexpr const char* pendingKey = "halvix:call:pending";
  static QCoro::Task<> handleBackgroundMessage(const RemoteMessage& message);

  // Takes the stored invitation out of the preferences. A missed call, a
  // missing or unreadable one gives nothing; otherwise it becomes the active
  // invitation and is returned.
  static QCoro::Task<std::optional<QVariantMap>> consumeStoredPayload();
  // Brings the call console up ("/dashboard/messages" with callRestore)
  // while an invitation is active and the console is not on top.
  static QCoro::Task<> ensureCallConsoleVisible();
  // The app bar's "return to call": brings the call console back from the
  // minimised picture-in-picture ("/dashboard/messages" with callRestore)
  // unless it is already on top.
  static void expandCall();

  static const std::optional<QVariantMap>& activeInvite();
  static void clearActiveInvite();

  // A live call (calling, connecting, in call, or an unanswered offer or
  // group invite) or an active invitation: the call console has to stay
  // reachable, so the app is neither locked nor covered.
  static bool hasReasonToShowCallConsole();
  // The app lock's answer; false while no lock installed its provider.
  static bool appLocked();
  static void setLockProvider(std::function<bool()> provider);

  // Whether the in-app call page is on screen. Shown ends the minimised
  // state; hidden while not minimised, with a live call or an invitation that
  // is not a missed call, brings the call console back.
  static void markCallPageVisible(bool visible);
  static ValueNotifier<bool>& callPageVisibleNotifier();
  // True while the call is minimised to the floating overlay.
  static ValueNotifier<bool>& minimizedNotifier();
  static void minimizeCall();
  // The overlay's incoming card asks for the incoming-call page.
  static ValueNotifier<bool>& incomingCallPageRequested();
  static void requestIncomingCallPage();
  static void clearIncomingCallPageRequest();
};

// An invitation is for the account it arrived for.
class CallPushInvite {
public:
  explicit CallPushInvite(AccountSession::Key) {}
  std::optional<QVariantMap> invite;
  ValueNotifier<bool> pageVisible{false};
  ValueNotifier<bool> minimized{false};
  ValueNotifier<bool> incomingPageRequested{false};
};
