/*
 * Turns show and hide events and window visibility changes into one queued check, which calls the
 * callback when the on-screen answer differs from the last one. The event filter and the window
 * signal merely ask for a check through lookSoon; look does the comparing. followWindow keeps the
 * signal tied to the window the widget is in now.
 */
#include "core/shared/navigation/while_shown.h"

#include "core/runtime/memory_return.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

WhileShown* WhileShown::attach(QWidget* widget, Run run) {
  if (!widget || !run) return nullptr;
  return new WhileShown(widget, std::move(run));
}

WhileShown::WhileShown(QWidget* widget, Run run) : QObject(widget), m_widget(widget), m_run(std::move(run)) {
  widget->installEventFilter(this);
  followWindow();
  if (onScreen(widget)) lookSoon();
}

bool WhileShown::onScreen(const QWidget* widget) {
  if (!widget || !widget->isVisible()) return false;
  // The handle is null until the top-level widget has a native window; that counts as off screen.
  const QWindow* window = widget->window()->windowHandle();
  if (!window) return false;
  const QWindow::Visibility visibility = window->visibility();
  return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

bool WhileShown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_widget) {
    switch (event->type()) {
      case QEvent::Show:
        // The window may be another one now, or made only just.
        followWindow();
        lookSoon();
        break;
      case QEvent::Hide:
        lookSoon();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WhileShown::followWindow() {
  QWindow* window = m_widget->window()->windowHandle();
  if (window == m_window) return;
  // Without this, a widget moved to another window would still react to the one it left.
  disconnect(m_windowWatch);
  m_window = window;
  if (window) m_windowWatch = connect(window, &QWindow::visibilityChanged, this, [this] { lookSoon(); });
}

void WhileShown::lookSoon() {
  if (m_looking) return;
  m_looking = true;
  QMetaObject::invokeMethod(this, [this] { look(); }, Qt::QueuedConnection);
}

void WhileShown::look() {
  // Cleared before the callback runs, so a hide or show that m_run causes queues another look.
  m_looking = false;
  const bool shown = onScreen(m_widget);
  if (shown == m_shown) return;
  m_shown = shown;
  m_run(shown);
  // What the work let go of goes back to the system.
  if (!shown) MemoryReturn::soon();
}
