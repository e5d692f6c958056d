/*
 * Keeps a shadow widget lined up beneath a sibling target and paints the target's shadows there.
 * The target's events, seen through an event filter, and changes to the shadows both lead to
 * follow(), which recomputes parent, geometry, stacking and visibility together. Painting then
 * reads the resulting geometry.
 */
#include "core/design_system/halvix_shadow_layer.h"

#include "core/design_system/halvix_paint.h"

#include <QEvent>
#include <QPainter>

HalvixShadowLayer::HalvixShadowLayer(QWidget* target) : QWidget(target->parentWidget()), m_target(target) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  target->installEventFilter(this);
  // The layer is the target's sibling, not its child: it goes with the target
  // rather than staying in the parent, or as a window of its own beside a
  // target that has none, after the target has gone.
  QObject::connect(target, &QObject::destroyed, [layer = QPointer<HalvixShadowLayer>(this)] { delete layer.data(); });
  follow();
}

HalvixShadowLayer::~HalvixShadowLayer() {
  if (m_target) m_target->removeEventFilter(this);
}

void HalvixShadowLayer::setShadows(const HalvixShadows& shadows, qreal radius) {
  // A change of radius alone leaves the geometry as it was, so the repaint is requested explicitly
  // below.
  if (m_shadows == shadows && m_radius == radius) return;
  m_shadows = shadows;
  m_radius = radius;
  follow();
  update();
}

bool HalvixShadowLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_target) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
      case QEvent::ParentChange:
        follow();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void HalvixShadowLayer::follow() {
  if (!m_target) return;
  if (parentWidget() != m_target->parentWidget()) {
    if (!m_target->parentWidget()) {
      hide();
      return;
    }
    // setParent() hides a widget, so the setVisible() at the end must come after it.
    setParent(m_target->parentWidget());
  }
  // isVisibleTo() ignores whether the parent itself is shown yet, so the layer is ready before its
  // window appears.
  const bool wanted = !m_shadows.isEmpty() && m_target->isVisibleTo(m_target->parentWidget());
  const QMarginsF extent = HalvixPaint::shadowExtent(m_shadows);
  setGeometry(m_target->geometry().marginsAdded(extent.toMargins()));
  stackUnder(m_target);
  setVisible(wanted);
}

void HalvixShadowLayer::paintEvent(QPaintEvent*) {
  if (!m_target || m_shadows.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // In the layer's own coordinates: a target at (20, 30) with the layer at (12, 26) gives a shape
  // at (8, 4).
  const QRectF shape(QPointF(m_target->geometry().topLeft() - geometry().topLeft()), QSizeF(m_target->size()));
  HalvixPaint::drawShadows(p, shape, m_radius, m_shadows);
}
