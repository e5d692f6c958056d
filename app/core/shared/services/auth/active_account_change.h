#pragma once

// The one routine for every change of the signed-in account: a switch, an
// added account, the sign-out fallback, the session-expiry fallback and the
// dashboard's fallback to another saved account. The account being left
// ends first: its session is destroyed, which closes its connections in a
// fixed order (device hubs, camera frames, MQTT, the call hub with any call,
// the direct-message hub, the AI host; then the caller names, call history,
// missed calls and unread counts) and forgets everything else it kept. Then
// the change runs, and calls start again for the new account.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QVariantMap>

#include <functional>

class ActiveAccountChange {
public:
  // Ends the live account's session (see above); a session of no account
  // follows until the change stores the next one. Never throws.
  static QCoro::Task<> teardown();

  struct Options {
    // Start the call manager for the new account afterwards.
    bool restartCalls = true;
    // When the change fails and the account that stayed is still signed in,
    // open its connections again (calls and the direct-message hub), since
    // the teardown closed them. Off where a failure leads to sign-in.
    bool recoverOnFailure = false;
  };
  // teardown, then `change` (true when another account is now the live one),
  // then, when it changed, the new account's session (unless the change
  // already began it) and the call manager. Gives what `change` gave; a
  // failing change counts as no change.
  static QCoro::Task<bool> run(std::function<QCoro::Task<bool>()> change, Options options);
  static QCoro::Task<bool> run(std::function<QCoro::Task<bool>()> change) { return run(std::move(change), Options{}); }

  // Adding an account: the current one stays saved and its tokens are kept,
  // its connections close and its per-account state goes, no account is
  // made active, and the sign-in screen opens in add-account mode as the
  // only route.
  static QCoro::Task<> addAccount();

  // The whole switch to the saved account `userId`: the change above (calls
  // and the direct-message hub reopened for the account that stays when it
  // fails, which also drops accounts that can no longer be restored), then
  // the new session judged enterable; entered, the profile and company
  // caches go and the call manager starts for it. Where the app goes next
  // (the dashboard, or sign-in again) is the caller's.
  enum class SwitchOutcome { notSwitched, signInAgain, entered };
  static QCoro::Task<SwitchOutcome> switchToSaved(QString userId);

  // After another account's session became live: the REST client's
  // cold-start grace starts, the session is refreshed when it can be, and it
  // is judged enterable or not; the grace ends again when it is not.
  static QCoro::Task<bool> enterSwitchedSession();

};

// The breadcrumb that marks where an account change or sign-out went
// (category "auth", type "navigation", level info).
void accountChangeBreadcrumb(const QString& message, const QVariantMap& data = {});
