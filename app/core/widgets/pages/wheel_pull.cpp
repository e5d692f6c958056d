#include "core/widgets/pages/wheel_pull.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <utility>

WheelPull::WheelPull(QWidget* area, std::function<void()> onPull)
    : QObject(area), m_area(area), m_onPull(std::move(onPull)) {
  area->installEventFilter(this);
  // Wheel steps reach the page's own widgets first; only a shown area listens.
  if (area->isVisible()) qApp->installEventFilter(this);
}

bool WheelPull::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_area && event->type() == QEvent::Show) qApp->installEventFilter(this);
  else if (watched == m_area && event->type() == QEvent::Hide) qApp->removeEventFilter(this);
  else if (event->type() == QEvent::Wheel) step(qobject_cast<QWidget*>(watched), event);
  return QObject::eventFilter(watched, event);
}

void WheelPull::step(QWidget* target, QEvent* event) {
  if (!target || !(target == m_area || m_area->isAncestorOf(target))) return;
  auto* wheel = static_cast<QWheelEvent*>(event);
  // One wheel step counts once, however many widgets it is handed to (a scroll area passes it on to
  // its scroll bar) before the event loop turns again.
  const bool sameStep = event == m_lastWheel && m_lastWheelTarget && wheel->timestamp() == m_lastWheelStamp;
  if (sameStep) return;
  if (!m_lastWheelTarget) {
    QTimer::singleShot(0, this, [this] {
      m_lastWheel = nullptr;
      m_lastWheelTarget = nullptr;
    });
  }
  m_lastWheel = event;
  m_lastWheelTarget = target;
  m_lastWheelStamp = wheel->timestamp();
  const QPoint pixels = wheel->pixelDelta();
  // Touchpads give pixels, wheels give eighths of a degree (120 a notch).
  const int up = pixels.isNull() ? wheel->angleDelta().y() : pixels.y() * 2;
  // Only at the top: a page that can still scroll up takes the wheel itself.
  bool atTop = true;
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
      atTop = atTop && area->verticalScrollBar()->value() <= area->verticalScrollBar()->minimum();
    if (w == m_area) break;
  }
  const qint64 now = Clock::instance().monotonicMs();
  if (up <= 0 || !atTop || now - m_lastPullMs > pause.count()) m_pulled = 0;
  if (up <= 0 || !atTop) return;
  m_lastPullMs = now;
  m_pulled += up;
  if (m_pulled < distance) return;
  m_pulled = 0;
  if (m_pullQueued) return;
  // The pull runs once the wheel step has been delivered: a page that
  // rebuilds on it would otherwise free the widget the step is still on its
  // way to.
  m_pullQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_pullQueued = false;
    if (m_onPull) m_onPull();
  });
}
