#include "core/shared/navigation/frame_callbacks.h"

#include "core/runtime/guarded_zone.h"

#include <QEvent>
#include <QMetaObject>

FrameCallbacks& FrameCallbacks::instance() {
  static auto* callbacks = new FrameCallbacks;
  return *callbacks;
}

void FrameCallbacks::setFrameSource(QWidget* root) {
  if (m_window) m_window->removeEventFilter(this);
  m_root = root;
  m_window = root ? root->window() : nullptr;
  if (m_window) m_window->installEventFilter(this);
}

void FrameCallbacks::addPostFrameCallback(QObject* context, std::function<void()> callback) {
  if (!callback) return;
  m_pending.push_back(Pending{context, context != nullptr, std::move(callback)});
  schedule();
}

void FrameCallbacks::schedule() {
  if (m_scheduled) return;
  m_scheduled = true;
  if (m_root && m_root->isVisible()) {
    m_waitingForFrame = true;
    m_root->update();
    return;
  }
  QMetaObject::invokeMethod(this, [this] { runAll(); }, Qt::QueuedConnection);
}

bool FrameCallbacks::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && m_waitingForFrame && event->type() == QEvent::UpdateRequest) {
    m_waitingForFrame = false;
    // The frame is drawn while this event is handled; run right after it.
    QMetaObject::invokeMethod(this, [this] { runAll(); }, Qt::QueuedConnection);
  }
  return false;
}

void FrameCallbacks::runAll() {
  m_scheduled = false;
  m_waitingForFrame = false;
  auto pending = std::exchange(m_pending, {});
  for (auto& p : pending) {
    if (p.hasContext && !p.context) continue;
    try {
      p.callback();
    } catch (...) {
      GuardedZone::report(std::current_exception(), QStringLiteral("post_frame"));
    }
  }
}
