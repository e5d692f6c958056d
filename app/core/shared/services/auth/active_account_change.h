#pragma once

// The one routine for every change of the signed-in account: a switch, an
// added account, the sign-out fallback and the session-expiry fallback.
// The connections of the account being left close first, then the change
// runs, then per-account state is forgotten and calls start again for the
// new account. Owners of connections and per-account state register their
// step here; an unregistered step does nothing.

#include <qcoro/qcorotask.h>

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
  // Per-account state forgotten after the change.
  enum class Reset {
    userProfile,
    companyAccess,
    identityScope,
    contextSwitcher,
    accountCaches,
  };
  using Step = std::function<QCoro::Task<>()>;

  // Replaces the step; an empty one clears it.
  static void setTeardown(Teardown slot, Step step);
  static void setReset(Reset slot, Step step);

  // Every teardown step in order; failures are ignored.
  static QCoro::Task<> teardown();
  // Every reset step in order; failures are ignored.
  static QCoro::Task<> resetAccountState();

  struct Options {
    // Start the call manager for the new account afterwards.
    bool restartCalls = true;
  };
  // teardown, then `change` (true when another account is now the live one),
  // then, when it changed, the resets and the call manager. Gives what
  // `change` gave; a failing change counts as no change.
  static QCoro::Task<bool> run(std::function<QCoro::Task<bool>()> change, Options options);
  static QCoro::Task<bool> run(std::function<QCoro::Task<bool>()> change) { return run(std::move(change), Options{}); }

  // Tests: only the built-in steps again.
  static void resetForTests();
};
