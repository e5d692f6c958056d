/*
 * Brings a window forward and shows one desktop notification while a call rings. Each raise or
 * clear advances a turn counter, and the notification's id, which arrives later, is kept only if
 * its own turn is still the current one. The kept id is what the next raise replaces and what a
 * clear closes.
 */
#include "features/calls/services/window_call_attention.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/notifications/desktop_notification_presenter.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

void WindowCallAttention::install() { AppRoot::current().setPort<DesktopCallAttention>(std::make_unique<WindowCallAttention>()); }

void WindowCallAttention::bringWindowForward() {
  QWidget* window = QApplication::activeWindow();
  // Without an active window, the first visible top-level of the plain window type is taken, which
  // passes over dialogs, popups and tool tips.
  if (!window) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() == Qt::Window) {
        window = w;
        break;
      }
  }
  if (!window) return;
  window->raise();
  if (QWindow* handle = window->windowHandle()) handle->requestActivate();
  QApplication::alert(window);
}

void WindowCallAttention::raiseForIncomingCall(const QString& callerLabel, const QString& text) {
  try {
    bringWindowForward();
  } catch (...) {
    // A window that cannot come forward leaves the ringing to the card and chime.
  }
  const quint64 turn = ++m_turn;
  const uint replaces = m_shown.value_or(0);
  fireAndForget(
      [](WindowCallAttention* self, quint64 turn, uint replaces, QString title, QString body) -> QCoro::Task<> {
        // The presenter escapes the body: the caller's name is never markup.
        const std::optional<uint> id =
            co_await DesktopNotificationPresenter::instance().showReplacing(title, body, replaces);
        if (!id) co_return;
        // The address is compared before any member is read. If a raise takes turn 1 and a clear
        // makes it 2, the id arriving for turn 1 is closed.
        if (&DesktopCallAttention::instance() != self || self->m_turn != turn) {
          co_await DesktopNotificationPresenter::instance().close(*id);
          co_return;
        }
        self->m_shown = id;
      }(this, turn, replaces, text, callerLabel),
      QStringLiteral("call.attention.notify"));
}

void WindowCallAttention::clear() {
  ++m_turn;
  const std::optional<uint> shown = std::exchange(m_shown, std::nullopt);
  if (shown) fireAndForget(DesktopNotificationPresenter::instance().close(*shown), QStringLiteral("call.attention.close"));
}
