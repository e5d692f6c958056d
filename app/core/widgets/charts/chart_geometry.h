#pragma once

// The geometry of the small charts (line charts, donut, ring, split bar) as
// pure functions, so the painters stay thin and every number can be checked
// without a widget. Angles are in radians, measured the screen way: 0 at
// three o'clock, growing clockwise; −π/2 is twelve o'clock.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace ChartGeometry {

// Line charts: 10 px above the plot, 6 px below it.
inline constexpr qreal lineTopMargin = 10;
inline constexpr qreal lineBottomMargin = 6;

// The y of the four horizontal grid lines of an area `height` high.
QList<qreal> lineGrid(qreal height);
// Where the values lie across `area`: spread over the full width, filling
// the band between 8 % and 92 % of the plot height. A flat series sits at
// the bottom of the band. Empty below two values (such a series is not drawn).
QList<QPointF> linePoints(const QList<double>& values, const QSizeF& area);
// A smooth curve through the points (cubic segments, Catmull-Rom controls).
QPainterPath smoothCurve(const QList<QPointF>& points);
// The curve closed along the bottom edge, for the shaded area under it.
QPainterPath areaUnder(const QPainterPath& curve, const QSizeF& area);
// A min or max label: one decimal below 100, none from 100 up. With a
// language, in its digits, decimal sign and grouping ("17.446" in German).
QString axisLabel(double value);
QString axisLabel(double value, const QString& localeName);

struct Arc {
  qreal start = 0;
  qreal sweep = 0;
  int colorIndex = 0;
  bool operator==(const Arc&) const = default;
};

// The circle the strokes of a ring of width `stroke` run along in `area`.
QRectF strokeCircle(const QRectF& area, qreal stroke);
// Donut stroke: 13 % of the shortest side.
qreal donutStroke(const QSizeF& area);
// Ring badge stroke: 16 % of the shortest side.
qreal ringStroke(const QSizeF& area);
// The visible arcs of the donut, clockwise from twelve o'clock, each shortened
// by 0.02 rad at both ends. Segments too small for the two gaps take their
// angle but draw nothing; colours repeat after `colorCount`.
QList<Arc> donutArcs(const QList<double>& values, double total, int colorCount);
// The ring badge's arc for `fraction` (clamped to 0..1); none at 0.
std::optional<Arc> ringArc(double fraction);

// value / total clamped to 0..1; 0 when the total is not above 0.
double shareOf(double value, double total);
// A share as a whole percentage, rounded to the nearest.
int percentOf(double fraction);

// One split bar: the filled part, measured from the leading edge, and its two
// pieces (active first).
struct SplitBar {
  qreal filled = 0;
  qreal active = 0;
  qreal standby = 0;
};
SplitBar splitBar(double active, double standby, double maxTotal, qreal width);

}  // namespace ChartGeometry
