#include "features/ai_models/presentation/widgets/detector_thumb.h"

#include "core/design_system/halvix_context.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DetectorThumb::DetectorThumb(QImage image, Region region, QSize size, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_region(std::move(region)) {
  setFixedSize(size);
}

void DetectorThumb::setImage(QImage image) {
  m_image = std::move(image);
  update();
}

void DetectorThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 6, 6);
  p.setClipPath(clip);
  p.fillRect(rect(), c.surfaceAlt);
  const QRectF box(rect());
  if (m_image.isNull()) {
    p.setPen(c.textMuted);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_empty);
  } else {
    const RegionMapping m = RegionMapping::of(RegionFit::contain, box.size(), QSizeF(m_image.size()));
    p.drawImage(QRectF(m.dx, m.dy, m_image.width() * m.sx, m_image.height() * m.sy), m_image);
    if (m_region.box)
      RegionOverlay::paintBox(p, box, m_region.points, m_region.imageSize, m_region.style);
    else
      RegionOverlay::paintPolyline(p, box, m_region.points, m_region.imageSize, m_region.style);
  }
  if (!m_badge.isEmpty()) {
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    p.setFont(f);
    const QRectF badge = QRectF(4, 4, p.fontMetrics().horizontalAdvance(m_badge) + 10, p.fontMetrics().height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c.warning);
    p.drawRoundedRect(badge, 4, 4);
    p.setPen(Qt::black);
    p.drawText(badge, Qt::AlignCenter, m_badge);
  }
}

void DetectorThumb::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
}
