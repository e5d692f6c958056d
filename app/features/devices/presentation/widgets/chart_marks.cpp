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

void strokeLine(QPainter& painter, const QVector<QPointF>& points, const QColor& color, qreal width,
                qreal columnOrigin) {
  if (points.size() < 2) return;
  // Three or more points in one pixel column (a column of a dense series,
  // reduced to its ends and extremes or not) are drawn as the box their
  // strokes stay within, the pen's half width around them, in place of
  // their nearly upright segments: a box fills for much less than its
  // segments stroke, and every point in it is inked as fully as the stroke
  // through it would. A long series that swings through every column costs
  // a fraction of its strokes, and looks the same reduced or not.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const auto column = [&](const QPointF& p) { return std::floor((p.x() - columnOrigin) * ratio); };
  const qreal half = width / 2;
  QVector<QLineF> segments;
  QVector<QRectF> uprights;
  segments.reserve(points.size() - 1);
  const qsizetype n = points.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    const double here = column(points[i]);
    qreal left = points[i].x(), right = left, top = points[i].y(), bottom = top;
    while (j + 1 < n && column(points[j + 1]) == here) {
      const QPointF& next = points[++j];
      left = std::min(left, next.x());
      right = std::max(right, next.x());
      top = std::min(top, next.y());
      bottom = std::max(bottom, next.y());
    }
    if (j - i >= 2) {
      uprights.append(QRectF(QPointF(left - half, top - half), QPointF(right + half, bottom + half)));
    } else {
      // Too few to box: their segments as they are.
      for (qsizetype k = i; k < j; ++k) segments.append(QLineF(points[k], points[k + 1]));
    }
    if (j + 1 < n) segments.append(QLineF(points[j], points[j + 1]));
    i = j + 1;
  }
  painter.save();
  QPen pen(color, width);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawLines(segments);
  for (const QRectF& box : std::as_const(uprights)) painter.fillRect(box, color);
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
  // Far-flung centres are all kept.
  const double columns = std::floor(right) - std::floor(left) + 3;
  const double rows = std::floor(bottom) - std::floor(top) + 3;
  if (columns * rows > 16'000'000) return centres;
  DotSieve sieve(QRectF(QPointF(left, top), QPointF(right, bottom)));
  QVector<QPointF> out;
  for (qsizetype i = 0; i < centres.size(); ++i) {
    const QPointF& c = centres[i];
    if (!std::isfinite(c.x()) || !std::isfinite(c.y())) continue;
    if (sieve.keep(c) || i + 1 == centres.size()) out.append(c);
  }
  return out;
}

DotSieve::DotSieve(const QRectF& box) {
  // One cell per pixel with a border of one, so a kept dot marks its
  // neighbours without a bounds test.
  m_x0 = std::floor(box.left()) - 1;
  m_y0 = std::floor(box.top()) - 1;
  m_width = qsizetype(std::floor(box.right()) - m_x0 + 2);
  m_rows = qsizetype(std::floor(box.bottom()) - m_y0 + 2);
  if (m_width > 0 && m_rows > 0 && double(m_width) * double(m_rows) <= 16'000'000)
    m_covered.assign(size_t(m_width * m_rows), 0);
}

const DotStamp& DotStamp::cached(const QColor& color, qreal radius, qreal devicePixelRatio) {
  // Never grown past its first room, so a stamp stays where it was made.
  static std::vector<DotStamp> held = [] {
    std::vector<DotStamp> v;
    v.reserve(8);
    return v;
  }();
  static std::size_t next = 0;
  for (const DotStamp& s : held)
    if (s.m_rgba == color.rgba() && s.m_radius == radius && s.m_ratio == devicePixelRatio) return s;
  if (held.size() < 8) {
    held.emplace_back(color, radius, devicePixelRatio);
    return held.back();
  }
  DotStamp& slot = held[next];
  next = (next + 1) % held.size();
  slot = DotStamp(color, radius, devicePixelRatio);
  return slot;
}

DotStamp::DotStamp(const QColor& color, qreal radius, qreal devicePixelRatio)
    : m_half(int(std::ceil(radius)) + 1), m_rgba(color.rgba()), m_radius(radius), m_ratio(devicePixelRatio) {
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
    // The outer ring of pixels stays empty at every offset: left out, a
    // stamp blends half the pixels.
    const int crop = int(std::floor(devicePixelRatio));
    if (crop >= 1 && image.width() > 2 * crop) {
      image = image.copy(crop, crop, image.width() - 2 * crop, image.height() - 2 * crop);
      image.setDevicePixelRatio(devicePixelRatio);
      m_inset = crop / devicePixelRatio;
    }
    m_phases[size_t(k)] = std::move(image);
  }
}

void DotStamp::draw(QPainter& painter, QPointF centre) const {
  const qreal x = std::floor(centre.x());
  const qreal y = std::floor(centre.y());
  const int fx = std::clamp(int((centre.x() - x) * 4), 0, 3);
  const int fy = std::clamp(int((centre.y() - y) * 4), 0, 3);
  painter.drawImage(QPointF(x - m_half + m_inset, y - m_half + m_inset), m_phases[size_t(fy * 4 + fx)]);
}

}  // namespace ChartMarks
