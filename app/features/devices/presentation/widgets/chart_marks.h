#pragma once

// Drawing many marks fast on the log charts: a long line stroked in short
// runs (one stroke of tens of thousands of points is slow to fill), and
// dots stamped from small pictures drawn once per paint at quarter-pixel
// offsets, instead of one antialiased circle each.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QVector>

#include <array>

class QPainter;

namespace ChartMarks {

// Strokes the polyline through `points` with `width` in `color`.
void strokeLine(QPainter& painter, const QVector<QPointF>& points, const QColor& color, qreal width);

class DotStamp {
public:
  DotStamp(const QColor& color, qreal radius, qreal devicePixelRatio = 1);
  void draw(QPainter& painter, QPointF centre) const;

private:
  std::array<QImage, 16> m_phases;
  int m_half;
};

}  // namespace ChartMarks
