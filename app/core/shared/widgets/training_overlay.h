#pragma once

// The region of a training picture painted over the picture: points in the
// space `space` are mapped onto a canvas with a fit (contain, fill or cover,
// each a pure map) and drawn as a box or an outline.

#include "core/services/vision/pictures_service.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

class QPainter;

enum class OverlayFit { contain, fill, cover };

struct OverlayMap {
  double sx = 1;
  double sy = 1;
  double dx = 0;
  double dy = 0;
  QPointF map(const Point& p) const { return {p.x * sx + dx, p.y * sy + dy}; }
  Point unmap(const QPointF& p) const { return Point{(p.x() - dx) / sx, (p.y() - dy) / sy}; }
  // Identity without a positive space.
  static OverlayMap of(OverlayFit fit, const QSizeF& canvas, const QSizeF& space);
  bool operator==(const OverlayMap& o) const { return sx == o.sx && sy == o.sy && dx == o.dx && dy == o.dy; }
};

struct OverlayStyle {
  QColor color;
  double opacity = 0.3;
  double boxStroke = 2;
  double lineStroke = 2;
  bool fillOutline = true;
  // The editor rings its box in white and black; elsewhere the box is
  // ringed in its own colour.
  bool contrastRing = false;
};

// What a canvas keeps of an outline between repaints: the mapped points and
// their stroke drawn once (at the device's resolution), made again when the
// points, the map, the pen or the resolution change.
struct OverlayCache {
  QList<Point> points;
  OverlayMap map;
  double stroke = -1;
  QRgb penColor = 0;
  qreal ratio = 0;
  QPolygonF line;
  QImage layer;
  QPointF layerAt;
};

namespace TrainingOverlay {
void paint(QPainter& p, const QString& shape, const QList<Point>& points, const QSizeF& space, const QSizeF& canvas,
           OverlayFit fit, const OverlayStyle& style, OverlayCache* cache = nullptr);
}  // namespace TrainingOverlay
