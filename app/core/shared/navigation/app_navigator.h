#pragma once

// The global navigator through which services push routes without a screen
// of their own, and the routing that follows an expired session. Nothing
// happens while no navigator is attached.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

enum class RecoveryOutcome {
  recovered,  // the token is valid or a refresh succeeded
  transient,  // tokens kept; the refresh failed for now
  routed,     // the session-end flow started or was already running, or
              // the account changed under the caller
};

class AppNavigator {
public:
  virtual ~AppNavigator() = default;
  virtual void pushNamed(const QString& route, const QVariantMap& arguments = {}) = 0;
  // Pushes `route` with an argument of any type (text, list, map).
  virtual void pushNamedWith(const QString& route, const QVariant& argument) { pushNamed(route, argument.toMap()); }
  // Pushes `route` and drops every route above the first one.
  virtual void pushNamedAboveFirst(const QString& route, const QVariantMap& arguments = {}) {
    pushNamed(route, arguments);
  }
  // Opens `route` and drops every earlier route.
  virtual void pushNamedAndRemoveAll(const QString& route, const QVariant& arguments = {}) {
    pushNamed(route, arguments.toMap());
  }

  // The attached navigator, or null.
  static AppNavigator* key();
  static void setKey(AppNavigator* navigator);

  // Opens `route` as the only route; nothing without a navigator.
  static void goRoot(const QString& route);
  // The REST client's session-expired notice: the guarded session-end flow.
  static void toLoginClearingHistory();
  // After an authorisation failure: is the session still good, can it be
  // refreshed, or does the user have to leave?
  static QCoro::Task<RecoveryOutcome> recoverSessionOrRoute();

  // Starts the session-end flow unless one runs or a fallback to another
  // account happened less than 10 s ago. True when it started.
  static bool routeSessionEndGuarded();
  // Completes when the session-end flow in progress (if any) is over.
  static QCoro::Task<> sessionEndSettled();
  static bool isSessionEnding();

  static constexpr qint64 fallbackQuietMs = 10000;

  // The session-end flow itself: falls back to another saved account that
  // can still be entered, else opens "/login" with the history cleared.
  static QCoro::Task<> handleSessionExpiredForRouting();
};
