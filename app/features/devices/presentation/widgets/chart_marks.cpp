#include "features/devices/presentation/widgets/chart_marks.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace ChartMarks {

void strokeLine(QPainter& painter, const QVector<QPointF>& points, const QColor& color, qreal width) {
  if (points.size() < 2) return;
  QVector<QLineF> segments;
  segments.reserve(points.size() - 1);
  for (qsizetype i = 1; i < points.size(); ++i) segments.append(QLineF(points[i - 1], points[i]));
  painter.save();
  QPen pen(color, width);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawLines(segments);
  painter.restore();
}

QVector<QPointF> columnPeaks(const QVector<QPointF>& points, qreal columnWidth) {
  const qsizetype n = points.size();
  if (n <= 4 || !(columnWidth > 0)) return points;
  const auto column = [&](qsizetype i) { return std::floor(points[i].x() / columnWidth); };
  QVector<QPointF> out;
  qsizetype i = 0;
  while (i < n) {
    const double here = column(i);
    qsizetype last = i, low = i, high = i;
    while (last + 1 < n && column(last + 1) == here) {
      ++last;
      if (points[last].y() < points[low].y()) low = last;
      if (points[last].y() > points[high].y()) high = last;
    }
    const std::array<qsizetype, 4> kept{i, std::min(low, high), std::max(low, high), last};
    for (size_t k = 0; k < kept.size(); ++k)
      if (k == 0 || kept[k] != kept[k - 1]) out.append(points[kept[k]]);
    i = last + 1;
  }
  return out;
}

QVector<QPointF> visibleDots(const QVector<QPointF>& centres) {
  if (centres.size() <= 1) return centres;
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  for (const QPointF& c : centres) {
    if (!std::isfinite(c.x()) || !std::isfinite(c.y())) continue;
    left = std::min(left, c.x());
    right = std::max(right, c.x());
    top = std::min(top, c.y());
    bottom = std::max(bottom, c.y());
  }
  if (!(left <= right)) return {};
  // One cell per pixel with a border of one, so a kept dot marks its
  // neighbours without a bounds test. Far-flung centres are all kept.
  const double columns = std::floor(right) - std::floor(left) + 3;
  const double rows = std::floor(bottom) - std::floor(top) + 3;
  if (columns * rows > 16'000'000) return centres;
  const auto width = qsizetype(columns);
  std::vector<unsigned char> covered(size_t(width * qsizetype(rows)), 0);
  const double x0 = std::floor(left) - 1, y0 = std::floor(top) - 1;
  QVector<QPointF> out;
  for (qsizetype i = 0; i < centres.size(); ++i) {
    const QPointF& c = centres[i];
    if (!std::isfinite(c.x()) || !std::isfinite(c.y())) continue;
    const qsizetype cell = qsizetype(std::floor(c.y()) - y0) * width + qsizetype(std::floor(c.x()) - x0);
    if (covered[size_t(cell)]) {
      if (i + 1 == centres.size()) out.append(c);
      continue;
    }
    out.append(c);
    for (qsizetype dy = -width; dy <= width; dy += width)
      for (qsizetype dx = -1; dx <= 1; ++dx) covered[size_t(cell + dy + dx)] = 1;
  }
  return out;
}

DotStamp::DotStamp(const QColor& color, qreal radius, qreal devicePixelRatio)
    : m_half(int(std::ceil(radius)) + 1) {
  const int side = 2 * m_half + 1;
  for (int k = 0; k < 16; ++k) {
    QImage image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(m_half + 0.5 + (k % 4) / 4.0 - 0.375, m_half + 0.5 + (k / 4) / 4.0 - 0.375), radius, radius);
    p.end();
    m_phases[size_t(k)] = std::move(image);
  }
}

void DotStamp::draw(QPainter& painter, QPointF centre) const {
  const qreal x = std::floor(centre.x());
  const qreal y = std::floor(centre.y());
  const int fx = std::clamp(int((centre.x() - x) * 4), 0, 3);
  const int fy = std::clamp(int((centre.y() - y) * 4), 0, 3);
  painter.drawImage(QPointF(x - m_half, y - m_half), m_phases[size_t(fy * 4 + fx)]);
}

}  // namespace ChartMarks
