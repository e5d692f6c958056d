/*
 * Turns chart values into points, paths, angles and widths, keeping no state between calls. For a
 * line chart, linePoints() feeds smoothCurve(), and areaUnder() closes that curve for shading. The
 * donut and the split bar both go through shareOf(), which turns an unusable total into 0 before
 * anything is divided by it.
 */
#include "core/widgets/charts/chart_geometry.h"

#include "core/i18n/message_format.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace ChartGeometry {

namespace {
constexpr qreal bandLow = 0.08;
constexpr qreal bandSpan = 0.84;
constexpr qreal arcGap = 0.02;

qreal plotHeight(qreal height) { return height - lineTopMargin - lineBottomMargin; }
}  // namespace

QList<qreal> lineGrid(qreal height) {
  const qreal plot = plotHeight(height);
  QList<qreal> ys;
  // A height of 116 leaves a plot of 100, with lines at 10, 43.3, 76.7 and 110.
  for (int i = 0; i < 4; ++i) ys.append(lineTopMargin + i * plot / 3);
  return ys;
}

// Scales each series to its own minimum and maximum. Values 2, 4, 6 in a 100 × 116 area give (0,
// 102), (50, 60) and (100, 18): y grows downwards, so the share is taken from 1.
QList<QPointF> linePoints(const QList<double>& values, const QSizeF& area) {
  const qsizetype n = values.size();
  if (n < 2) return {};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double min = *lo;
  double range = *hi - min;
  // Avoids dividing by zero for a flat series; its offsets from the minimum are about 0, so any
  // range would do.
  if (std::abs(range) < 1e-9) range = 1;
  const qreal plot = plotHeight(area.height());
  QList<QPointF> points;
  points.reserve(n);
  for (qsizetype j = 0; j < n; ++j) {
    const qreal x = area.width() * j / (n - 1);
    const qreal y = lineTopMargin + plot * (1 - (bandLow + bandSpan * (values[j] - min) / range));
    points.append({x, y});
  }
  return points;
}

QPainterPath smoothCurve(const QList<QPointF>& points) {
  QPainterPath path;
  if (points.isEmpty()) return path;
  path.moveTo(points.first());
  const qsizetype n = points.size();
  for (qsizetype i = 0; i + 1 < n; ++i) {
    // Each segment needs a neighbour on both sides. At the ends the index is clamped, so the end
    // point stands in for the missing one.
    const QPointF p0 = points[std::max<qsizetype>(0, i - 1)];
    const QPointF p1 = points[i];
    const QPointF p2 = points[i + 1];
    const QPointF p3 = points[std::min(n - 1, i + 2)];
    path.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
  }
  return path;
}

// Expects a curve from x = 0 to the full width, as linePoints() lays it out; otherwise the sides
// would slant.
QPainterPath areaUnder(const QPainterPath& curve, const QSizeF& area) {
  QPainterPath path = curve;
  path.lineTo(area.width(), area.height());
  path.lineTo(0, area.height());
  path.closeSubpath();
  return path;
}

QString axisLabel(double value) { return QString::number(value, 'f', value < 100 ? 1 : 0); }

QString axisLabel(double value, const QString& localeName) {
  if (localeName.isEmpty()) return axisLabel(value);
  return value < 100 ? MessageFormat::formatDecimal(localeName, value, true)
                     : MessageFormat::formatDecimal(localeName, std::round(value), false);
}

QRectF strokeCircle(const QRectF& area, qreal stroke) {
  // A pen draws half its width on each side of the line, so the circle shrinks by one stroke in
  // all. A 100 × 80 area with stroke 10 gives side 70 at (15, 5).
  const qreal side = std::min(area.width(), area.height()) - stroke;
  const QPointF c = area.center();
  return {c.x() - side / 2, c.y() - side / 2, side, side};
}

qreal donutStroke(const QSizeF& area) { return 0.13 * std::min(area.width(), area.height()); }
qreal ringStroke(const QSizeF& area) { return 0.16 * std::min(area.width(), area.height()); }

QList<Arc> donutArcs(const QList<double>& values, double total, int colorCount) {
  QList<Arc> arcs;
  if (!(total > 0) || values.isEmpty() || colorCount <= 0) return arcs;
  qreal start = -M_PI / 2;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const double fraction = shareOf(values[i], total);
    if (fraction == 0) continue;
    const qreal sweep = fraction * 2 * M_PI;
    // The colour follows the position in `values`, so skipped entries do not shift later colours.
    // With values 1 and 3 of 4, the first arc starts at −π/2 + 0.02 and sweeps π/2 − 0.04.
    if (sweep - 2 * arcGap > 0) arcs.append({start + arcGap, sweep - 2 * arcGap, int(i % colorCount)});
    // Advances by the full sweep, gaps included, so that the next segment keeps its true angle.
    start += sweep;
  }
  return arcs;
}

std::optional<Arc> ringArc(double fraction) {
  const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  if (!(f > 0)) return std::nullopt;
  return Arc{-M_PI / 2, f * 2 * M_PI, 0};
}

double shareOf(double value, double total) {
  // Written as !(total > 0) so that a NaN total also ends here.
  if (!(total > 0) || std::isnan(value)) return 0;
  return std::clamp(value / total, 0.0, 1.0);
}

int percentOf(double fraction) { return int(std::lround(fraction * 100)); }

// For active 3, standby 1, maxTotal 8 and width 160, filled is 80, split 750 : 250 into 60 and 20.
// A sum above maxTotal fills the full width.
SplitBar splitBar(double active, double standby, double maxTotal, qreal width) {
  SplitBar bar;
  const double sum = active + standby;
  bar.filled = width * shareOf(sum, maxTotal);
  const double activeShare = sum > 0 ? active / sum : 0;
  const long activeParts = std::lround(activeShare * 1000);
  const long standbyParts = std::lround((1 - activeShare) * 1000);
  const long parts = activeParts + standbyParts;
  if (parts <= 0) return bar;
  bar.active = bar.filled * activeParts / parts;
  // Taken as the remainder so that rounding leaves no gap between the pieces and the filled part.
  bar.standby = bar.filled - bar.active;
  return bar;
}

}  // namespace ChartGeometry
