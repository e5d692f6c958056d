/*
 * Draws a marked region, either a box or a traced outline, over a picture shown at some size on a
 * canvas. OverlayMap::of works out the scale and offset from picture space to canvas, and paint()
 * sends its points through that map before drawing, so stroke widths stay in canvas units whatever
 * the scale.
 */
#include "features/misc/presentation/widgets/training_overlay.h"

#include <QPainter>
#include <QPolygonF>
#include <QPen>

#include <algorithm>

OverlayMap OverlayMap::of(OverlayFit fit, const QSizeF& canvas, const QSizeF& space) {
  OverlayMap m;
  // Written as a negated comparison so that NaN is caught along with zero and negative sizes,
  // before the divisions below.
  if (!(space.width() > 0) || !(space.height() > 0)) return m;
  const double fx = canvas.width() / space.width();
  const double fy = canvas.height() / space.height();
  if (fit == OverlayFit::fill) {
    m.sx = fx;
    m.sy = fy;
    return m;
  }
  // Cover takes the larger scale and crops, otherwise the smaller one leaves bars. A 1600x900
  // space on a 400x400 canvas fits at 0.25, is 225 high and gets dy 87.5; under cover dx turns
  // negative.
  const double s = fit == OverlayFit::cover ? std::max(fx, fy) : std::min(fx, fy);
  m.sx = m.sy = s;
  m.dx = (canvas.width() - space.width() * s) / 2;
  m.dy = (canvas.height() - space.height() * s) / 2;
  return m;
}

namespace {

QColor overlayAlpha(QColor c, double opacity) {
  // The clamp matters for the box outline, which asks for 1.5 times the opacity: 0.8 becomes 1.2
  // and is held at 1.
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

}  // namespace

namespace TrainingOverlay {

void paint(QPainter& p, const QString& shape, const QList<Point>& points, const QSizeF& space, const QSizeF& canvas,
           OverlayFit fit, const OverlayStyle& style) {
  if (points.size() < 2) return;
  const OverlayMap m = OverlayMap::of(fit, canvas, space);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (shape == u"box") {
    // Taking the extremes lets the corners come in any order; more than two points give their
    // bounding box.
    double x0 = points.first().x, x1 = x0, y0 = points.first().y, y1 = y0;
    for (const Point& pt : points) {
      x0 = std::min(x0, pt.x);
      x1 = std::max(x1, pt.x);
      y0 = std::min(y0, pt.y);
      y1 = std::max(y1, pt.y);
    }
    const QRectF r(m.map(Point{x0, y0}), m.map(Point{x1, y1}));
    p.fillRect(r, overlayAlpha(style.color, style.opacity));
    p.setBrush(Qt::NoBrush);
    if (style.contrastRing) {
      // The wider white line goes first and the black one over its middle: a stroke of 4 gives 5.2
      // and 3.2, leaving 1 of white on each side.
      p.setPen(QPen(overlayAlpha(Qt::white, style.opacity), std::clamp(1.3 * style.boxStroke, 1.0, 12.0)));
      p.drawRect(r);
      p.setPen(QPen(overlayAlpha(Qt::black, style.opacity), std::clamp(0.8 * style.boxStroke, 1.0, 8.0)));
      p.drawRect(r);
    } else {
      p.setPen(QPen(overlayAlpha(style.color, 1.5 * style.opacity), style.boxStroke));
      p.drawRect(r);
    }
  } else {
    // Points within two pixels of the last one drawn add nothing visible under
    // a stroke this wide: a long traced outline is drawn through the others.
    QPolygonF line;
    line.reserve(points.size());
    line.append(m.map(points.first()));
    for (qsizetype i = 1; i < points.size(); ++i) {
      const QPointF q = m.map(points[i]);
      const QPointF d = q - line.last();
      // The distance is measured from the last point kept, so small steps add up until one is
      // drawn. The final point is always kept, so the outline ends where it was traced.
      if (i + 1 < points.size() && d.x() * d.x() + d.y() * d.y() < 4.0) continue;
      line.append(q);
    }
    if (style.fillOutline && points.size() >= 3) {
      p.setPen(Qt::NoPen);
      p.setBrush(overlayAlpha(style.color, style.opacity));
      // The stroke drawn over it smooths the edge.
      p.setRenderHint(QPainter::Antialiasing, false);
      // The polygon closes itself for the fill, but the polyline below does not join its last
      // point to the first.
      p.drawPolygon(line);
      p.setRenderHint(QPainter::Antialiasing, true);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(overlayAlpha(style.color, style.opacity), style.lineStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(line);
  }
  p.restore();
}

}  // namespace TrainingOverlay
