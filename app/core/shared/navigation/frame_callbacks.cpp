/*
 * Holds callbacks until a frame of the root's window has been drawn. Adding one asks a visible
 * root to repaint, the event filter sees the window's update request or expose, and a queued call
 * then runs the whole batch; with a hidden or missing root that call is queued at once. The filter
 * follows the root to its window and on to the native handle, since both can change.
 */
#include "core/shared/navigation/frame_callbacks.h"

#include "core/runtime/guarded_zone.h"
#include "core/runtime/service_owner.h"

#include <QEvent>
#include <QMetaObject>

#include <utility>

FrameCallbacks& FrameCallbacks::instance() { return AppRoot::current().get<FrameCallbacks>(); }

void FrameCallbacks::setFrameSource(QWidget* root) {
  if (m_root) m_root->removeEventFilter(this);
  if (m_window) m_window->removeEventFilter(this);
  if (m_handle) m_handle->removeEventFilter(this);
  m_root = root;
  m_window = nullptr;
  m_handle = nullptr;
  m_framed = false;
  // The root moves into the program's window after it is made: its
  // window is looked up again whenever it is reparented or shown.
  if (m_root) m_root->installEventFilter(this);
  watchWindow();
}

void FrameCallbacks::watchWindow() {
  QWidget* window = m_root ? m_root->window() : nullptr;
  if (window == m_window) return;
  // A root that is its own window keeps the filter: removing it here would also stop the root's
  // reparent and show events from arriving.
  if (m_window && m_window != m_root) m_window->removeEventFilter(this);
  m_window = window;
  if (m_window && m_window != m_root) m_window->installEventFilter(this);
  watchHandle();
}

// A window's first frame is drawn while its expose is handled, which comes
// without an update request.
void FrameCallbacks::watchHandle() {
  QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
  if (handle == m_handle) return;
  if (m_handle) m_handle->removeEventFilter(this);
  m_handle = handle;
  if (m_handle) m_handle->installEventFilter(this);
}

void FrameCallbacks::addAfterFirstFrame(std::function<void()> callback) {
  if (!callback) return;
  if (m_framed || !m_root) {
    addPostFrameCallback(nullptr, std::move(callback));
    return;
  }
  m_afterFirstFrame.push_back(std::move(callback));
}

void FrameCallbacks::addPostFrameCallback(QObject* context, std::function<void()> callback) {
  if (!callback) return;
  m_pending.push_back(Pending{context, context != nullptr, std::move(callback)});
  schedule();
}

void FrameCallbacks::schedule() {
  // One run serves every callback added before it, so further ones only join the list.
  if (m_scheduled) return;
  m_scheduled = true;
  if (m_root && m_root->isVisible()) {
    m_waitingForFrame = true;
    // An idle window may draw nothing by itself, and the callbacks would then wait without end.
    m_root->update();
    return;
  }
  QMetaObject::invokeMethod(this, [this] { runAll(); }, Qt::QueuedConnection);
}

bool FrameCallbacks::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (watched == m_root && (type == QEvent::ParentChange || type == QEvent::Show)) {
    watchWindow();
  } else if (watched == m_window && type == QEvent::Show) {
    watchHandle();
  } else if ((watched == m_window && type == QEvent::UpdateRequest) ||
             (watched == m_handle && type == QEvent::Expose && m_handle && m_handle->isExposed())) {
    frameDrawn();
  }
  return false;
}

void FrameCallbacks::frameDrawn() {
  if (!m_framed && m_root && m_root->isVisible()) {
    m_framed = true;
    for (auto& callback : std::exchange(m_afterFirstFrame, {})) m_pending.push_back(Pending{{}, false, std::move(callback)});
    // A run already scheduled takes these callbacks along; otherwise the frame being handled now
    // counts as the one they waited for.
    if (!m_pending.empty() && !m_scheduled) {
      m_scheduled = true;
      m_waitingForFrame = true;
    }
  }
  if (!m_waitingForFrame) return;
  m_waitingForFrame = false;
  // The frame is drawn while this event is handled; run right after it.
  QMetaObject::invokeMethod(this, [this] { runAll(); }, Qt::QueuedConnection);
}

void FrameCallbacks::runAll() {
  m_scheduled = false;
  m_waitingForFrame = false;
  // The flags are reset and the list is swapped out before the first call, so a callback that adds
  // another starts a new round instead of growing the vector being walked.
  auto pending = std::exchange(m_pending, {});
  for (auto& p : pending) {
    // A callback added without a context holds a null pointer too; the flag tells it apart from
    // one whose context has been destroyed.
    if (p.hasContext && !p.context) continue;
    try {
      p.callback();
    } catch (...) {
      GuardedZone::report(std::current_exception(), QStringLiteral("post_frame"));
    }
  }
}
