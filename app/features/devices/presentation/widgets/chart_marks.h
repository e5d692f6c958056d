#pragma once

// Drawing many marks fast on the log charts: a long line stroked as separate
// segments with square ends (one stroke of a long, dense polyline, or round
// ends and joins, are slow to fill; the dots on the samples hide the
// joints), the runs of it inside one pixel column filled as boxes, and
// dots stamped from small pictures drawn once per paint at quarter-pixel
// offsets, instead of one antialiased circle each. A month of readings is
// far more than a plot has pixels: the line and the dots are first reduced
// to what the pixels can show, once per change of data, window or size (the
// temperature chart keeps its columns and dots while a drag slides the window).

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

class QPainter;

namespace ChartMarks {

// Strokes the polyline through `points` with `width` in `color`. The pixel
// columns (of the device) start at `columnOrigin`: where a chart's columns
// were cut, so those it reduced are told apart.
void strokeLine(QPainter& painter, const QVector<QPointF>& points, const QColor& color, qreal width,
                qreal columnOrigin = 0);

// The polyline through `points` (ascending in x) as columns `columnWidth`
// wide can show it: of the points in each column its first, lowest, highest
// and last, in their order. Every peak and trough stays, and so does each
// bend at the ends of a gap.
QVector<QPointF> columnPeaks(const QVector<QPointF>& points, qreal columnWidth);

// The dots at `centres` that still show: a dot is left out when one already
// kept lies within a pixel of it both ways, which all but covers it. The
// last dot is always kept.
QVector<QPointF> visibleDots(const QVector<QPointF>& centres);

// The same test fed one dot at a time, for dots known to fall inside `box`
// (a plot's area): no pass over them first to find it. A dot outside the
// box is kept and covers nothing.
class DotSieve {
public:
  explicit DotSieve(const QRectF& box);
  // Whether a dot at `centre` shows; one that does covers its neighbours.
  bool keep(QPointF centre) {
    const double cx = std::floor(centre.x()) - m_x0, cy = std::floor(centre.y()) - m_y0;
    // Not a number fails every comparison: such a dot is nowhere drawn.
    if (!(cx >= 1 && cy >= 1 && cx <= double(m_width - 2) && cy <= double(m_rows - 2)) || m_covered.empty())
      return std::isfinite(cx) && std::isfinite(cy);
    const qsizetype cell = qsizetype(cy) * m_width + qsizetype(cx);
    unsigned char* at = m_covered.data() + cell;
    if (*at) return false;
    for (unsigned char* row : {at - m_width, at, at + m_width}) row[-1] = row[0] = row[1] = 1;
    return true;
  }

private:
  std::vector<unsigned char> m_covered;
  double m_x0 = 0, m_y0 = 0;
  qsizetype m_width = 0, m_rows = 0;
};

class DotStamp {
public:
  DotStamp(const QColor& color, qreal radius, qreal devicePixelRatio = 1);
  // One of the last few stamps asked for, made when new: a chart's frames
  // use the same ones. Good until eight others have been asked for.
  static const DotStamp& cached(const QColor& color, qreal radius, qreal devicePixelRatio = 1);
  void draw(QPainter& painter, QPointF centre) const;

private:
  std::array<QImage, 16> m_phases;
  int m_half;
  qreal m_inset = 0;  // what was cut off each side
  QRgb m_rgba = 0;
  qreal m_radius = 0, m_ratio = 0;
};

// The layouts of the last few charts painted, so a repaint of the same input,
// size and pixel ratio reuses its work. Paints run on the GUI thread only.
template <typename Layout, std::size_t N = 4>
class HeldLayouts {
public:
  template <typename Input, typename Make>
  const Layout& get(const Input& input, double width, double height, qreal ratio, Make make) {
    for (const Layout& l : m_held)
      if (l.fits(input, width, height, ratio)) return l;
    Layout& slot = m_held[m_next];
    m_next = (m_next + 1) % N;
    slot = make();
    return slot;
  }

private:
  std::array<Layout, N> m_held;
  std::size_t m_next = 0;
};

}  // namespace ChartMarks
