#pragma once

// The drawn region of a training picture over its image: the points live in
// the image's own pixel space and are mapped onto the painted box with the
// image's fit. A box is the points' bounding rectangle; any other shape an
// open outline, filled when it has three points or more.

#include "core/services/vision/pictures_service.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

enum class RegionFit { fill, cover, contain };

struct RegionMapping {
  double sx = 1;
  double sy = 1;
  double dx = 0;
  double dy = 0;
  QPointF map(const Point& p) const { return QPointF(p.x * sx + dx, p.y * sy + dy); }
  // From the image space `imageSize` onto a box of `box`.
  static RegionMapping of(RegionFit fit, const QSizeF& box, const QSizeF& imageSize);
};

struct RegionStyle {
  QColor color;
  double opacity = 0.3;
  double strokeWidth = 2;
};

namespace RegionOverlay {
// Draws into `box` (its top-left is the origin of the mapping).
void paintBox(QPainter& p, const QRectF& box, const QList<Point>& points, const QSizeF& imageSize,
              const RegionStyle& style, RegionFit fit = RegionFit::contain);
void paintPolyline(QPainter& p, const QRectF& box, const QList<Point>& points, const QSizeF& imageSize,
                   const RegionStyle& style, RegionFit fit = RegionFit::contain);
// The painted box rectangle of a box region; null with fewer than two points.
QRectF boxRect(const QList<Point>& points, const RegionMapping& m);
}  // namespace RegionOverlay
