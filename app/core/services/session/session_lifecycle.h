#pragma once

// Lets long-lived services start work when a user's session begins and stop
// it when the session ends or another user takes over, without the session
// store knowing them. Static members only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SessionLifecycle {
public:
  using Hook = std::function<QCoro::Task<>(QString userId)>;

  // Registering a name again replaces its hooks and keeps its place.
  static void registerHooks(const QString& name, Hook onStart, Hook onEnd);
  static void unregisterHooks(const QString& name);

  // Ignored for an empty id and for the current user. Otherwise ends the
  // previous user's session first. Hook failures never reach the caller.
  static QCoro::Task<> started(QString userId);
  static QCoro::Task<> ended();

  static std::optional<QString> currentUserId();
};
