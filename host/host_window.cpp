#include "host_window.h"

#include "window_fit.h"
#include "windows/title_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

HostWindow::HostWindow() {
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

HostWindow::~HostWindow() { Close(); }

bool HostWindow::Open(const QString& title, QPoint origin, QSize size) {
  Close();
  setWindowTitle(title);
  // Qt works in logical pixels and applies the monitor's scale itself.
  QScreen* screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
  setGeometry(fitWindowIntoScreen(QRect(origin, size), screen ? screen->availableGeometry() : QRect()));
  winId();  // makes the native window now, still hidden
  if (!windowHandle()) return false;
  m_open = true;
  ApplyTitleBarTheme();
  return OnCreate();
}

void HostWindow::Close() {
  if (!m_open) return;
  m_open = false;
  OnDestroy();
  hide();
}

void HostWindow::ShowNormal() { showNormal(); }

void HostWindow::EmbedContent(QWidget* content) {
  m_child = content;
  content->setParent(this);
  layout()->addWidget(content);
  content->show();
  FocusContent();
}

// The keyboard goes back to the control of the content that had it last:
// the sign-in page's field, or the one a user left for another window. Only
// a content no control of which had it takes it itself.
void HostWindow::FocusContent() {
  if (!m_child) return;
  const auto inContent = [this](QWidget* w) { return w && (w == m_child || m_child->isAncestorOf(w)); };
  QWidget* last = focusWidget();
  // Given before the content came into this window, which does not know it then.
  if (!inContent(last)) last = m_child->focusWidget();
  if (!inContent(last)) last = m_child;
  if (last != focusWidget()) last->setFocus();
}

void HostWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!m_quitOnClose) {
    Close();
    return;
  }
  // The content goes with the window after the event loop has stopped, not
  // now: the rest of this turn of the loop (timers that are due, queued
  // calls) still runs and may reach for what the content owns.
  hide();
  QCoreApplication::quit();
}

bool HostWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      FocusContent();
      break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
      ApplyTitleBarTheme();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void HostWindow::ApplyTitleBarTheme() { applyTitleBarTheme(this); }
