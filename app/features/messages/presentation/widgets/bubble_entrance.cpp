/*
 * Wraps a child widget and moves it from faded and lowered to opaque and in place. A repeating
 * clock timer drives step(), which derives progress from elapsed time, sets the opacity and calls
 * place(). The end of the run and the destructor both go through finish(), and size queries are
 * passed on to the child.
 */
#include "features/messages/presentation/widgets/bubble_entrance.h"

#include "core/design_system/widgets/halvix_motion.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>
#include <utility>

BubbleEntrance::BubbleEntrance(QWidget* child, bool animate, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), m_child(child), m_onDone(std::move(onDone)) {
  setObjectName(QStringLiteral("bubble-entrance"));
  setAttribute(Qt::WA_NoSystemBackground);
  if (child) {
    setSizePolicy(child->sizePolicy());
    child->setParent(this);
    child->show();
  }
  if (!animate || !child || HalvixMotion::reduced()) {
    // Shown as it is; the entrance is over before it began.
    m_progress = 1;
    // Here the callback runs inside the constructor, so it must not rely on the caller already
    // holding this object.
    if (animate) finish();
    return;
  }
  m_progress = 0;
  m_fade = new QGraphicsOpacityEffect(child);
  m_fade->setOpacity(0);
  child->setGraphicsEffect(m_fade);
  m_start = Clock::instance().monotonicMs();
  m_ticks = Clock::instance().startTimer(Millis(16), true, this, [this] { step(); });
}

BubbleEntrance::~BubbleEntrance() {
  // Gone before the end: the entrance still counts as done.
  m_ticks.cancel();
  finish();
}

void BubbleEntrance::step() {
  const qint64 elapsed = Clock::instance().monotonicMs() - m_start;
  // Measured from the clock, not by counting ticks, so a late tick jumps ahead instead of
  // stretching the entrance. At 90 of 180 ms progress is 0.5 and the opacity 0.875.
  m_progress = std::clamp(qreal(elapsed) / kDuration.count(), 0.0, 1.0);
  if (m_fade) m_fade->setOpacity(opacityAt(m_progress));
  place();
  if (m_progress >= 1) {
    m_ticks.cancel();
    if (m_child) m_child->setGraphicsEffect(nullptr);  // deletes the effect
    m_fade = nullptr;
    finish();
  }
}

void BubbleEntrance::finish() {
  // Emptied before it is called, so the destructor or a nested call finds nothing left to run.
  if (auto done = std::exchange(m_onDone, {})) done();
}

void BubbleEntrance::place() {
  if (!m_child) return;
  m_child->setGeometry(QRect(QPoint(0, riseAt(height(), m_progress)), size()));
}

qreal BubbleEntrance::opacityAt(qreal progress) {
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(progress, 0.0, 1.0));
}

// For a height of 60 the offset starts at 6 pixels and is down to 1 at half progress.
int BubbleEntrance::riseAt(int height, qreal progress) {
  // From a tenth of the height below.
  return int(std::round(height * 0.1 * (1 - opacityAt(progress))));
}

void BubbleEntrance::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool BubbleEntrance::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }
int BubbleEntrance::heightForWidth(int width) const { return m_child ? m_child->heightForWidth(width) : 0; }
QSize BubbleEntrance::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }
QSize BubbleEntrance::minimumSizeHint() const { return m_child ? m_child->minimumSizeHint() : QSize(); }
