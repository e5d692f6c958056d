/*
 * Paints an antialiased line with round ends and joints straight into an image's pixels. Each
 * segment first writes its coverage into a byte mask, where the highest value at a pixel wins; the
 * colour is then blended once per pixel from that mask. A translucent line therefore does not
 * darken where its segments meet or cross. Mask and row runs are kept between calls, and blending
 * zeroes what it uses, so the next line starts from an empty mask.
 */
#include "core/widgets/map/map_stroke.h"

#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// An interval of x that starts inverted, from +infinity to -infinity, so it counts as empty and
// the first piece taken needs no special case.
struct Span {
  double from = std::numeric_limits<double>::infinity();
  double to = -std::numeric_limits<double>::infinity();
  bool empty() const { return from > to; }
  void take(double lo, double hi) {
    if (lo > hi) return;
    from = std::min(from, lo);
    to = std::max(to, hi);
  }
};

// Where the row at height `y` crosses the capsule of radius `reach` around
// the segment from `a` (its direction `d`, squared length `length2`): the
// half discs at both ends and the band between them. A capsule is convex,
// so the three pieces meet in one span.
Span rowSpan(const QPointF& a, const QPointF& b, const QPointF& d, double length2, double length, double reach,
             double y) {
  Span span;
  for (const QPointF& end : {a, b}) {
    const double dy = y - end.y();
    if (std::abs(dy) > reach) continue;
    // Half the chord of the end disc at this row: a reach of 5 and a dy of 3 give 4.
    const double half = std::sqrt(reach * reach - dy * dy);
    span.take(end.x() - half, end.x() + half);
  }
  // Two equal points leave just the disc, and there is no direction to work with below.
  if (length2 <= 0) return span;
  // The band: 0 <= (p - a)·d <= |d|² and |(p - a) × d| <= reach·|d|, for
  // p = (x, y); each is an interval of x or holds for every x or none.
  const double py = y - a.y();
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  if (d.x() != 0) {
    // (x - ax)·dx + py·dy in [0, length2]
    double x0 = (0 - py * d.y()) / d.x();
    double x1 = (length2 - py * d.y()) / d.x();
    if (x0 > x1) std::swap(x0, x1);
    lo = std::max(lo, x0 + a.x());
    hi = std::min(hi, x1 + a.x());
  } else if (py * d.y() < 0 || py * d.y() > length2) {
    // For a vertical segment, a row past either end misses the band whatever its x, so the discs
    // alone count.
    return span;
  }
  // The cross product is the distance times the segment's length, so the limit is scaled instead
  // of dividing.
  const double limit = reach * length;
  if (d.y() != 0) {
    // |(x - ax)·dy - py·dx| <= limit
    double x0 = (py * d.x() - limit) / d.y();
    double x1 = (py * d.x() + limit) / d.y();
    if (x0 > x1) std::swap(x0, x1);
    lo = std::max(lo, x0 + a.x());
    hi = std::min(hi, x1 + a.x());
  } else if (std::abs(py * d.x()) > limit) {
    return span;
  }
  // From (0,0) to (10,0) with reach 5, row y = 3 gets -4..4 and 6..14 from the discs and 0..10
  // from the band, joined as -4..14.
  span.take(lo, hi);
  return span;
}

// x * y / 255, rounded, without a division, for values 0 to 255. A factor of 255 gives the other
// value back, and 0 gives 0.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

void MapStroke::draw(QImage& target, const QPointF* points, qsizetype count, qreal width, const QColor& color,
                     const QRect& clip) {
  if (count < 2 || width <= 0 || color.alpha() == 0) return;
  const double radius = width / 2;
  double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
  for (qsizetype i = 1; i < count; ++i) {
    left = std::min(left, points[i].x());
    right = std::max(right, points[i].x());
    top = std::min(top, points[i].y());
    bottom = std::max(bottom, points[i].y());
  }
  const double reach = radius + 1;
  const QRect bounds(QPoint(static_cast<int>(std::floor(left - reach)), static_cast<int>(std::floor(top - reach))),
                     QPoint(static_cast<int>(std::ceil(right + reach)), static_cast<int>(std::ceil(bottom + reach))));
  // Later steps index the mask and the image without checks of their own, so the area must lie
  // inside the target.
  m_area = bounds.intersected(clip).intersected(target.rect());
  if (m_area.isEmpty()) return;
  // The width is compared as well as the size, because 100 x 200 and 200 x 100 need equally many
  // bytes but different rows.
  if (m_width != target.width() || m_mask.size() != size_t(target.width()) * target.height()) {
    m_width = target.width();
    m_mask.assign(size_t(target.width()) * target.height(), 0);
    m_runFrom.assign(size_t(target.height()), std::numeric_limits<int>::max());
    m_runTo.assign(size_t(target.height()), -1);
  }
  for (qsizetype i = 1; i < count; ++i) capsule(points[i - 1], points[i], radius);
  blend(target, color);
}

void MapStroke::capsule(QPointF a, QPointF b, qreal radius) {
  const QPointF d = b - a;
  const double length2 = d.x() * d.x() + d.y() * d.y();
  const double length = std::sqrt(length2);
  const double outer = radius + 0.5;  // some coverage
  const double inner = radius - 0.5;  // full coverage
  const int y0 = std::max(m_area.top(), static_cast<int>(std::floor(std::min(a.y(), b.y()) - outer)));
  const int y1 = std::min(m_area.bottom(), static_cast<int>(std::ceil(std::max(a.y(), b.y()) + outer)));
  for (int y = y0; y <= y1; ++y) {
    const double cy = y + 0.5;
    const Span out = rowSpan(a, b, d, length2, length, outer, cy);
    if (out.empty()) continue;
    // A line no wider than one pixel has no fully covered core, so its pixels are all measured one
    // by one.
    const Span in = inner > 0 ? rowSpan(a, b, d, length2, length, inner, cy) : Span();
    // Pixels whose centre lies in the span.
    const int x0 = std::max(m_area.left(), static_cast<int>(std::ceil(out.from - 0.5)));
    // A span ending at 6.4 stops at pixel 5, whose centre is 5.5; the centre of pixel 6 lies
    // outside.
    const int x1 = std::min(m_area.right(), static_cast<int>(std::floor(out.to - 0.5)));
    if (x0 > x1) continue;
    int full0 = x1 + 1, full1 = x1;
    if (!in.empty()) {
      full0 = std::max(x0, static_cast<int>(std::ceil(in.from - 0.5)));
      full1 = std::min(x1, static_cast<int>(std::floor(in.to - 0.5)));
    }
    std::uint8_t* row = m_mask.data() + static_cast<std::ptrdiff_t>(y) * m_width;
    m_runFrom[size_t(y)] = std::min(m_runFrom[size_t(y)], x0);
    m_runTo[size_t(y)] = std::max(m_runTo[size_t(y)], x1);
    const auto edge = [&](int x) {
      const QPointF p(x + 0.5, cy);
      const QPointF ap = p - a;
      double t = length2 > 0 ? (ap.x() * d.x() + ap.y() * d.y()) / length2 : 0;
      // Clamping picks the nearest point on the segment itself, which is what rounds the ends.
      t = std::clamp(t, 0.0, 1.0);
      const double ex = ap.x() - t * d.x();
      const double ey = ap.y() - t * d.y();
      const double coverage = std::clamp(radius + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
      const auto value = static_cast<std::uint8_t>(coverage * 255 + 0.5);
      row[x] = std::max(row[x], value);
    };
    if (full0 > full1) {
      for (int x = x0; x <= x1; ++x) edge(x);
      continue;
    }
    for (int x = x0; x < full0; ++x) edge(x);
    // 255 is the highest coverage, so no comparison with earlier segments is needed.
    std::fill(row + full0, row + full1 + 1, std::uint8_t(255));
    for (int x = full1 + 1; x <= x1; ++x) edge(x);
  }
}

// Expects 32-bit premultiplied pixels, as each row is read and written as QRgb.
void MapStroke::blend(QImage& target, const QColor& color) {
  const QRgb premultiplied = qPremultiply(color.rgba());
  const std::uint32_t ca = qAlpha(premultiplied), cr = qRed(premultiplied), cg = qGreen(premultiplied),
                      cb = qBlue(premultiplied);
  for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
    // Reading a row's run also resets it to empty for the next line.
    const int from = std::exchange(m_runFrom[size_t(y)], std::numeric_limits<int>::max());
    const int to = std::exchange(m_runTo[size_t(y)], -1);
    if (from > to) continue;
    std::uint8_t* mask = m_mask.data() + static_cast<std::ptrdiff_t>(y) * m_width;
    auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int i = from; i <= to; ++i) {
      // A run may hold long gaps where the line went elsewhere: eight empty
      // bytes at a time are stepped over.
      if ((i & 7) == 0 && i + 8 <= to + 1) {
        std::uint64_t eight;
        std::memcpy(&eight, mask + i, sizeof eight);
        if (!eight) {
          // Seven here and one from the loop make the eight.
          i += 7;
          continue;
        }
      }
      const std::uint32_t m = mask[i];
      if (!m) continue;
      // Zeroed once read, since the next line relies on a blank mask.
      mask[i] = 0;
      const std::uint32_t sa = mul255(ca, m);
      // Opaque red at coverage 128 over opaque white gives sa 128 and keep 127: red 128 + 127 =
      // 255, green and blue 127, alpha 255.
      const std::uint32_t keep = 255 - sa;
      const QRgb dst = line[i];
      line[i] = qRgba(static_cast<int>(mul255(cr, m) + mul255(qRed(dst), keep)),
                      static_cast<int>(mul255(cg, m) + mul255(qGreen(dst), keep)),
                      static_cast<int>(mul255(cb, m) + mul255(qBlue(dst), keep)),
                      static_cast<int>(sa + mul255(qAlpha(dst), keep)));
    }
  }
}
