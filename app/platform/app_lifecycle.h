#pragma once

// The application's foreground state in the five words screens react to,
// read from Qt's application state and the state of the top-level windows:
// active is resumed; a window that lost focus is inactive; every window
// minimised or hidden is hidden; a suspended application is paused.

#include <QObject>

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static AppLifecycle& instance();

  AppLifecycleState state() const { return m_state; }
  // Recomputes the state from the application and its windows now.
  void refresh();
  // Tests and the host: move to `state` (nothing when it is current).
  void report(AppLifecycleState state);

  // A change to resumed that counts as a return to the foreground: only from
  // hidden, paused or detached, never from inactive.
  static bool isResume(AppLifecycleState previous, AppLifecycleState next);

Q_SIGNALS:
  void stateChanged(AppLifecycleState state);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  AppLifecycle();
  AppLifecycleState computed() const;

  AppLifecycleState m_state = AppLifecycleState::resumed;
  bool m_refreshQueued = false;
};
