/*
 * Maps a region's points onto a canvas and paints them as a filled, ringed rectangle or as a
 * polyline with an optional fill. Both shapes go through one OverlayMap, so the fit settles scale
 * and offset once per paint. With an OverlayCache the thinned polyline and an image of its stroke
 * survive between paints and are reused while everything they were made from still matches.
 * Without one the same thinning runs each time and the stroke goes straight to the painter.
 */
#include "core/shared/widgets/training_overlay.h"

#include <QPainter>
#include <QPolygonF>
#include <QPen>

#include <algorithm>
#include <cmath>

// Contain takes the smaller scale and cover the larger, and both centre the result. A 200x100
// space on a 400x400 canvas gives fx 2 and fy 4: contain uses 2 with dy (400 - 200) / 2 = 100,
// cover uses 4 with dx (400 - 800) / 2 = -200, and fill stretches by 2 and 4 without an offset.
OverlayMap OverlayMap::of(OverlayFit fit, const QSizeF& canvas, const QSizeF& space) {
  OverlayMap m;
  // Negating the comparison also catches a NaN size, which "<= 0" would let through to the
  // division.
  if (!(space.width() > 0) || !(space.height() > 0)) return m;
  const double fx = canvas.width() / space.width();
  const double fy = canvas.height() / space.height();
  if (fit == OverlayFit::fill) {
    m.sx = fx;
    m.sy = fy;
    return m;
  }
  const double s = fit == OverlayFit::cover ? std::max(fx, fy) : std::min(fx, fy);
  m.sx = m.sy = s;
  m.dx = (canvas.width() - space.width() * s) / 2;
  m.dy = (canvas.height() - space.height() * s) / 2;
  return m;
}

namespace {

// The clamp is needed because the plain box ring asks for 1.5 times the style's opacity: 0.8 would
// become 1.2, outside what setAlphaF accepts.
QColor overlayAlpha(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

}  // namespace

namespace TrainingOverlay {

void paint(QPainter& p, const QString& shape, const QList<Point>& points, const QSizeF& space, const QSizeF& canvas,
           OverlayFit fit, const OverlayStyle& style, OverlayCache* cache) {
  if (points.size() < 2) return;
  const OverlayMap m = OverlayMap::of(fit, canvas, space);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (shape == u"box") {
    // The box is the bounds of all points, so corners may come in any order.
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
      // White goes down first and wider, so the black ring leaves a white rim on both sides: a
      // boxStroke of 2 gives pens of 2.6 and 1.6.
      p.setPen(QPen(overlayAlpha(Qt::white, style.opacity), std::clamp(1.3 * style.boxStroke, 1.0, 12.0)));
      p.drawRect(r);
      p.setPen(QPen(overlayAlpha(Qt::black, style.opacity), std::clamp(0.8 * style.boxStroke, 1.0, 8.0)));
      p.drawRect(r);
    } else {
      p.setPen(QPen(overlayAlpha(style.color, 1.5 * style.opacity), style.boxStroke));
      p.drawRect(r);
    }
  } else {
    const QPen pen(overlayAlpha(style.color, style.opacity), style.lineStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const qreal ratio = p.device() ? p.device()->devicePixelRatio() : 1.0;
    // Equal data pointers mean the lists still share one buffer, which spares comparing a long
    // outline point by point. The fill is absent from this test because it is painted anew each
    // time.
    const bool kept = cache && cache->stroke == style.lineStroke && cache->penColor == pen.color().rgba() &&
                      cache->ratio == ratio && cache->map == m && cache->points.size() == points.size() &&
                      (cache->points.constData() == points.constData() || cache->points == points);
    QPolygonF fresh;
    if (!kept) {
      // Points within two pixels of the last one drawn add nothing visible under
      // a stroke this wide: a long traced outline is drawn through the others.
      fresh.reserve(points.size());
      fresh.append(m.map(points.first()));
      for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF q = m.map(points[i]);
        const QPointF d = q - fresh.last();
        // The distance is squared, hence 4.0 for two pixels, and is measured from the last kept
        // point so that small steps add up: from x 0, points at 1 and 1.9 are dropped and 2.5 is
        // kept. The final point is exempt, so the line ends where the outline does.
        if (i + 1 < points.size() && d.x() * d.x() + d.y() * d.y() < 4.0) continue;
        fresh.append(q);
      }
      if (cache) {
        cache->points = points;
        cache->map = m;
        cache->stroke = style.lineStroke;
        cache->penColor = pen.color().rgba();
        cache->ratio = ratio;
        cache->line = fresh;
        // The stroke, drawn as it would be drawn here, on whole device pixels.
        const double reach = style.lineStroke / 2 + 2;
        const QRectF around = fresh.boundingRect().adjusted(-reach, -reach, reach, reach);
        // Rounding outwards to whole device pixels lets the layer land on the pixel grid without
        // resampling. At ratio 1.5 a left edge of 10.5 is 15.75 device pixels, floored to 15,
        // which puts layerAt at 10.
        const QRect pixels(QPoint(static_cast<int>(std::floor(around.left() * ratio)), static_cast<int>(std::floor(around.top() * ratio))),
                           QPoint(static_cast<int>(std::ceil(around.right() * ratio)), static_cast<int>(std::ceil(around.bottom() * ratio))));
        cache->layerAt = QPointF(pixels.topLeft()) / ratio;
        cache->layer = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        cache->layer.setDevicePixelRatio(ratio);
        cache->layer.fill(Qt::transparent);
        QPainter lp(&cache->layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-cache->layerAt);
        lp.setPen(pen);
        lp.drawPolyline(fresh);
      }
    }
    // After a cache hit `fresh` is empty, so the line has to come from the cache.
    const QPolygonF& line = cache ? cache->line : fresh;
    if (style.fillOutline && points.size() >= 3) {
      p.setPen(Qt::NoPen);
      p.setBrush(overlayAlpha(style.color, style.opacity));
      // The stroke drawn over it smooths the edge.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawPolygon(line);
      p.setRenderHint(QPainter::Antialiasing, true);
    }
    if (cache) {
      p.drawImage(cache->layerAt, cache->layer);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(pen);
      p.drawPolyline(line);
    }
  }
  p.restore();
}

}  // namespace TrainingOverlay
