#pragma once

// The one routine for every change of the signed-in account: a switch, an
// added account, the sign-out fallback and the session-expiry fallback.
// The connections of the account being left close first, in a fixed order,
// then the change runs, then per-account state is forgotten and calls start
// again for the new account. Owners of connections register their closing
// step here (an unregistered step does nothing); per-account state is not
// listed here: its services register with AccountScope, whose resets run
// when the change moves the session epoch.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class ActiveAccountChange {
public:
  // Closing order before the change.
  enum class Teardown {
    deviceHubs,
    cameraFrames,
    mqtt,
    callHub,
    directMessageHub,
    cameraImageCaches,
    cameraStreamHub,
    aiHost,
    callerNames,
    callHistory,
    missedCalls,
    unreadCounts,
  };
  using Step = std::function<QCoro::Task<>()>;

  // Replaces the step; an empty one clears it.
  static void setTeardown(Teardown slot, Step step);

  // Every teardown step in order; failures are reported and skipped.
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
  // then, when it changed, the account-scope resets (unless the change
  // already ran them by moving the epoch) and the call manager. Gives what
  // `change` gave; a failing change counts as no change.
  static QCoro::Task<bool> run(std::function<QCoro::Task<bool>()> change, Options options);
  static QCoro::Task<bool> run(std::function<QCoro::Task<bool>()> change) { return run(std::move(change), Options{}); }

  // Adding an account: the current one stays saved and its tokens are kept,
  // its connections close and its per-account state goes, no account is
  // made active, and the sign-in screen opens in add-account mode as the
  // only route.
  static QCoro::Task<> addAccount();

  // After another account's session became live: the REST client's
  // cold-start grace starts, the session is refreshed when it can be, and it
  // is judged enterable or not; the grace ends again when it is not.
  static QCoro::Task<bool> enterSwitchedSession();

  // The slots that have a step, in order.
  static QList<Teardown> registeredTeardown();

  // Tests: only the built-in steps again.
  static void resetForTests();
};

// The breadcrumb that marks where an account change or sign-out went
// (category "auth", type "navigation", level info).
void accountChangeBreadcrumb(const QString& message, const QVariantMap& data = {});
