#pragma once

// A thick line with round caps and round joins drawn straight into an
// image's pixels. Such a stroke is the union of its segments' capsules
// (a rectangle with a half disc on each end), so each row of each capsule
// is one run of pixels found by arithmetic: a path of many thousands of
// points costs about what its pixels do, where a general stroker builds an
// outline with an arc at every joint and fills it. The union is kept as a
// coverage mask and blended once, so a translucent line darkens nowhere it
// crosses itself. Coverage at the edge falls from full to none across the
// pixel that the edge passes through.

#include <QColor>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <vector>

class QImage;

class MapStroke {
public:
  // Lines into `target` (premultiplied ARGB32), `points` in its device
  // pixels, the width too; only pixels inside `clip` change.
  void draw(QImage& target, const QPointF* points, qsizetype count, qreal width, const QColor& color, const QRect& clip);

  MapStroke() = default;
  // A copy starts with buffers of its own.
  MapStroke(const MapStroke&) {}
  MapStroke& operator=(const MapStroke&) { return *this; }

private:
  void capsule(QPointF a, QPointF b, qreal radius);
  void blend(QImage& target, const QColor& color);

  // The coverage of the line being drawn, 0 to 255, one byte per pixel of
  // the target; zero outside each row's touched run between two lines.
  QRect m_area;
  int m_width = 0;
  std::vector<std::uint8_t> m_mask;
  std::vector<int> m_runFrom, m_runTo;
};
