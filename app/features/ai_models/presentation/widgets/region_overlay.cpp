#include "features/ai_models/presentation/widgets/region_overlay.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

RegionMapping RegionMapping::of(RegionFit fit, const QSizeF& box, const QSizeF& imageSize) {
  RegionMapping m;
  const double iw = imageSize.width() > 0 ? imageSize.width() : 1;
  const double ih = imageSize.height() > 0 ? imageSize.height() : 1;
  if (fit == RegionFit::fill) {
    m.sx = box.width() / iw;
    m.sy = box.height() / ih;
    return m;
  }
  const double s = fit == RegionFit::cover ? std::max(box.width() / iw, box.height() / ih)
                                           : std::min(box.width() / iw, box.height() / ih);
  m.sx = m.sy = s;
  m.dx = (box.width() - iw * s) / 2;
  m.dy = (box.height() - ih * s) / 2;
  return m;
}

namespace {

QColor regionAlpha(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

}  // namespace

namespace RegionOverlay {

QRectF boxRect(const QList<Point>& points, const RegionMapping& m) {
  if (points.size() < 2) return {};
  double x0 = points.first().x, x1 = x0, y0 = points.first().y, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return QRectF(m.map(Point{x0, y0}), m.map(Point{x1, y1}));
}

void paintBox(QPainter& p, const QRectF& box, const QList<Point>& points, const QSizeF& imageSize,
              const RegionStyle& style, RegionFit fit) {
  const QRectF r = boxRect(points, RegionMapping::of(fit, box.size(), imageSize)).translated(box.topLeft());
  if (r.isNull()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(r, regionAlpha(style.color, style.opacity));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(regionAlpha(Qt::white, style.opacity), std::clamp(1.3 * style.strokeWidth, 1.0, 12.0)));
  p.drawRect(r);
  p.setPen(QPen(regionAlpha(Qt::black, style.opacity), std::clamp(0.8 * style.strokeWidth, 1.0, 8.0)));
  p.drawRect(r);
  p.restore();
}

void paintPolyline(QPainter& p, const QRectF& box, const QList<Point>& points, const QSizeF& imageSize,
                   const RegionStyle& style, RegionFit fit) {
  if (points.isEmpty()) return;
  const RegionMapping m = RegionMapping::of(fit, box.size(), imageSize);
  QPainterPath path(m.map(points.first()) + box.topLeft());
  for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(m.map(points[i]) + box.topLeft());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (points.size() >= 3) {
    QPainterPath closed = path;
    closed.closeSubpath();
    p.fillPath(closed, regionAlpha(style.color, style.opacity));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(regionAlpha(Qt::white, style.opacity), std::clamp(1.4 * style.strokeWidth, 1.0, 12.0)));
  p.drawPath(path);
  p.setPen(QPen(regionAlpha(Qt::black, style.opacity), std::clamp(0.9 * style.strokeWidth, 1.0, 8.0)));
  p.drawPath(path);
  p.restore();
}

}  // namespace RegionOverlay
