#pragma once

// The app lock: hides the signed-in application behind a lock screen when it
// starts after a long pause or comes back after a long time in the
// background, and behind a plain cover while it is in the background or the
// start-up decision is still open. The decision fails closed: until it is
// taken nothing of the app shows, and a decision that does not come in time
// shows the lock screen.
//
// A lock holds across starts and across accounts: from the moment it comes
// up until a password or biometric unlock, a start opens locked and every
// saved account that becomes the live one is locked too, unless it signed
// in with its own password since. A sign-out from the lock therefore opens
// none of the other saved accounts.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class AppLock : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static constexpr const char* enabledKey = "applock_enabled";
  static constexpr const char* lastActiveKey = "applock_last_active_ms";
  // Set while a lock is on (it outlives the process), and the accounts that
  // signed in with their password since it came up.
  static constexpr const char* lockedKey = "applock_locked";
  static constexpr const char* signedInSinceLockKey = "applock_signed_in_since_lock";
  // Time away after which the app locks.
  static constexpr Millis idleLimit = std::chrono::minutes(30);
  // How long the start-up decision may take before the lock screen shows.
  static constexpr Millis coldStartLimit{5000};
  static constexpr Millis profileLookupLimit{8000};

  static AppLock& instance();

  ValueNotifier<bool>& locked() { return m_locked; }
  ValueNotifier<bool>& coldStartPending() { return m_coldStartPending; }
  ValueNotifier<bool>& obscured() { return m_obscured; }
  ValueNotifier<bool>& callOverLock() { return m_callOverLock; }

  QCoro::Task<bool> isEnabled();
  QCoro::Task<bool> shouldGate();
  QCoro::Task<> lockIfNeeded();
  // Once, after the gate's first frame.
  QCoro::Task<> lockOnColdStart();
  // The start-up decision did not come within `coldStartLimit`.
  void onColdStartTimeout();
  bool shouldLockOnColdStart(std::optional<qint64> lastActiveMs) const;
  void markBackgrounded();
  QCoro::Task<> onResume();

  // An error text, or nothing once unlocked.
  QCoro::Task<std::optional<QString>> unlockWithPassword(QString password);
  QCoro::Task<bool> tryBiometricUnlock();
  // A sign-in name of the locked account, and only of that account.
  QCoro::Task<std::optional<QString>> currentUsername();
  // The error text when the locked account could not be signed out, which
  // leaves it locked; nothing once it is out.
  QCoro::Task<std::optional<QString>> signOutFromLock();

  // The saved account `userId` has just become the live one: while a lock
  // is on it comes up at once, unless that account signed in since.
  void switchedTo(const QString& userId);
  // `userId` signed in with its own credentials.
  void signedIn(const QString& userId);
  // A lock is on for `userId` (kept across starts).
  bool lockHoldsFor(const QString& userId) const;

  // True while the lock screen is up or, with a gate on screen, the start-up
  // decision is still open: nothing of the app may show or act above it then.
  bool holdsTheApp() const;
  // Runs `run` now when nothing holds the app, else once the hold ends
  // (skipped when `context` went meanwhile). A sign-out from the lock drops
  // what is held: `dropped` runs instead.
  void whenOpen(QObject* context, std::function<void()> run, std::function<void()> dropped = {});
  // The gate on screen, whose start-up decision holds the app.
  void setGate(QObject* gate);

private:
  AppLock();

  QCoro::Task<bool> hasSession();
  QCoro::Task<bool> deviceHasNoLock();
  void touchLastActive();
  void onCallStateChanged();
  void unlock();
  void releaseHeld();
  void rememberLocked();

  struct Held {
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> run;
    std::function<void()> dropped;
  };

  ValueNotifier<bool> m_locked{false};
  ValueNotifier<bool> m_coldStartPending{true};
  ValueNotifier<bool> m_obscured{false};
  ValueNotifier<bool> m_callOverLock{false};
  bool m_enabled = true;
  bool m_sessionKnown = false;
  // The session read of the start-up decision answered (either way).
  bool m_sessionChecked = false;
  std::optional<QDateTime> m_backgroundedAt;
  std::optional<bool> m_noDeviceLock;
  bool m_biometricInFlight = false;
  QPointer<QObject> m_gate;
  std::vector<Held> m_held;
};
