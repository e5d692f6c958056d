/*
 * Derives one foreground state from Qt's application state and the top-level windows, and signals
 * it when it differs from the last. Application changes recompute it at once, window events
 * through a queued call, and both end in the same comparison.
 */
#include "platform/app_lifecycle.h"

#include "core/runtime/service_owner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

AppLifecycle& AppLifecycle::instance() { return AppRoot::current().get<AppLifecycle>(); }

AppLifecycle::AppLifecycle() {
  // Without a GUI application nothing is connected and the state keeps its initial value until it
  // is reported from outside.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState) { refresh(); });
    app->installEventFilter(this);
    m_state = computed();
  }
}

bool AppLifecycle::isResume(AppLifecycleState previous, AppLifecycleState next) {
  return next == AppLifecycleState::resumed &&
         (previous == AppLifecycleState::hidden || previous == AppLifecycleState::paused ||
          previous == AppLifecycleState::detached);
}

AppLifecycleState AppLifecycle::computed() const {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return m_state;
  switch (app->applicationState()) {
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    default:
      break;
  }
  bool anyShown = false;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible() && window->windowState() != Qt::WindowMinimized) anyShown = true;
  }
  bool anyWindow = false;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    // Popups and tool tips do not count here, so a program with no window or dialog yet is judged
    // by its application state. One minimised main window gives anyWindow true and anyShown false:
    // hidden, even if the application is active.
    if (window->type() == Qt::Window || window->type() == Qt::Dialog) anyWindow = true;
  }
  if (anyWindow && !anyShown) return AppLifecycleState::hidden;
  return app->applicationState() == Qt::ApplicationActive ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

void AppLifecycle::refresh() { report(computed()); }

void AppLifecycle::report(AppLifecycleState state) {
  if (state == m_state) return;
  // Stored before the signal, so a slot that asks for the state gets the new one.
  m_state = state;
  Q_EMIT stateChanged(state);
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Hide:
    case QEvent::Show:
      // Window events arrive in bursts: one recompute after them is enough.
      if (watched->isWindowType() && !m_refreshQueued) {
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
          // Cleared before the refresh, so a window event raised by a slot can queue another.
          m_refreshQueued = false;
          refresh();
        });
      }
      break;
    default:
      break;
  }
  return false;
}
