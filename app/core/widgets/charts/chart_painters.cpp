/*
 * Draws the line chart, donut, ring and split bar with the shapes that ChartGeometry works out.
 * Every public painter saves the QPainter state first and restores it last, so pens, brushes,
 * fonts and clips do not reach the caller's later drawing. Within each one the order of calls is
 * the stacking order: grid or track first, values on top. The line chart draws from the painter's
 * origin, while the others draw inside the rectangle they are given.
 */
#include "core/widgets/charts/chart_painters.h"

#include "core/design_system/halvix_paint.h"
#include "core/i18n/message_format.h"
#include "core/widgets/charts/chart_geometry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>

#include <algorithm>

namespace ChartPainters {

namespace {
// Qt counts arcs in sixteenths of a degree, counter-clockwise.
int qtAngle(qreal radians) { return qRound(-radians * 180 / M_PI * 16); }

// Takes a copy, so the caller's colour is untouched. The alpha replaces the colour's own rather
// than multiplying it.
QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

void strokeArc(QPainter& p, const QRectF& circle, const ChartGeometry::Arc& arc, const QColor& color, qreal width) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Twelve o'clock, −π/2, becomes 1440, and a half-turn sweep of π becomes −2880; Qt draws
  // negative spans clockwise.
  p.drawArc(circle, qtAngle(arc.start), qtAngle(arc.sweep));
}

void track(QPainter& p, const QRectF& circle, const QColor& color, qreal width) {
  p.setPen(QPen(color, width));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(circle);
}
}  // namespace

void lineChart(QPainter& p, const QSizeF& area, const QList<ChartSeries>& series, const QColor& gridColor,
               const QColor& labelColor, const QString& localeName) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(gridColor, 0.35), 1));
  for (qreal y : ChartGeometry::lineGrid(area.height())) p.drawLine(QPointF(0, y), QPointF(area.width(), y));

  // Set only once a series has enough values to draw, so a first series with a single value leaves
  // the labels to the next one. Since every series is scaled to its own range, the two labels hold
  // for the labelled series alone.
  bool labelled = false;
  for (const ChartSeries& s : series) {
    const QList<QPointF> points = ChartGeometry::linePoints(s.values, area);
    if (points.isEmpty()) continue;
    const QPainterPath curve = ChartGeometry::smoothCurve(points);
    // The shade goes down before the line, so the line keeps its full colour. It fades from the
    // top of the plot to the bottom of the area.
    if (s.fill) {
      QLinearGradient shade(0, ChartGeometry::lineTopMargin, 0, area.height());
      shade.setColorAt(0, withAlpha(s.color, 0.28));
      shade.setColorAt(1, withAlpha(s.color, 0.02));
      p.fillPath(ChartGeometry::areaUnder(curve, area), shade);
    }
    p.setPen(QPen(s.color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The end dot of the previous series leaves a white brush behind, which would fill the curve
    // if it were not cleared.
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    // Three discs mark the latest value, drawn from the largest to the smallest, as each covers
    // the middle of the one before.
    const QPointF last = points.last();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(s.color, 0.18));
    p.drawEllipse(last, 6, 6);
    p.setBrush(s.color);
    p.drawEllipse(last, 3.2, 3.2);
    p.setBrush(Qt::white);
    p.drawEllipse(last, 1.4, 1.4);
    if (!labelled) {
      labelled = true;
      // Points exist only for two or more values, so both iterators can be dereferenced.
      const auto [lo, hi] = std::minmax_element(s.values.begin(), s.values.end());
      p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 600, 9));
      p.setPen(labelColor);
      const QFontMetricsF fm(p.font());
      // Kept left to right as a whole: in Arabic "18 kW" would read "kW 18".
      const auto label = [&](double v) {
        return MessageFormat::leftToRight(s.label ? s.label(v) : ChartGeometry::axisLabel(v, localeName));
      };
      // drawText() places the baseline at the given point, so adding the ascent turns a top edge
      // into a baseline: the maximum starts at y = 0 and the minimum 12 above the bottom.
      p.drawText(QPointF(2, fm.ascent()), label(*hi));
      p.drawText(QPointF(2, area.height() - 12 + fm.ascent()), label(*lo));
    }
  }
  p.restore();
}

void donut(QPainter& p, const QRectF& area, const QList<double>& values, double total, const QList<QColor>& colors,
           const QColor& trackColor) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = ChartGeometry::donutStroke(area.size());
  const QRectF circle = ChartGeometry::strokeCircle(area, w);
  track(p, circle, trackColor, w);
  // An empty colour list gives a count of 0, for which donutArcs() returns no arcs, so colors is
  // never indexed and only the track shows.
  for (const auto& arc : ChartGeometry::donutArcs(values, total, int(colors.size())))
    strokeArc(p, circle, arc, colors[arc.colorIndex], w);
  p.restore();
}

void ring(QPainter& p, const QRectF& area, double fraction, const QColor& color, const QColor& trackColor) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = ChartGeometry::ringStroke(area.size());
  const QRectF circle = ChartGeometry::strokeCircle(area, w);
  track(p, circle, trackColor, w);
  // A fraction of 0 or below, or NaN, has no arc and leaves the bare track.
  if (auto arc = ChartGeometry::ringArc(fraction)) strokeArc(p, circle, *arc, color, w);
  p.restore();
}

void splitBar(QPainter& p, const QRectF& area, double active, double standby, double maxTotal, const QColor& activeColor,
              const QColor& standbyColor, const QColor& trackColor, bool rightToLeft) {
  constexpr qreal height = 12;
  constexpr qreal radius = 6;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar(area.left(), area.top() + (area.height() - height) / 2, area.width(), height);
  QPainterPath clip;
  clip.addRoundedRect(bar, radius, radius);
  p.setClipPath(clip);
  p.fillRect(bar, trackColor);
  const ChartGeometry::SplitBar split = ChartGeometry::splitBar(active, standby, maxTotal, bar.width());
  QPainterPath filled;
  const qreal from = rightToLeft ? bar.right() - split.filled : bar.left();
  filled.addRoundedRect(QRectF(from, bar.top(), split.filled, height), radius, radius);
  // Intersecting keeps the bar's own round ends and adds those of the filled part. The pieces can
  // then be plain rectangles, with a straight edge where they meet.
  p.setClipPath(filled, Qt::IntersectClip);
  // For a bar from 0 to 160 with 80 filled and 60 active, the active piece covers 0 to 60 and
  // standby 60 to 80; right to left they cover 100 to 160 and 80 to 100.
  const qreal activeFrom = rightToLeft ? bar.right() - split.active : bar.left();
  const qreal standbyFrom = rightToLeft ? bar.right() - split.filled : bar.left() + split.active;
  if (split.active > 0) p.fillRect(QRectF(activeFrom, bar.top(), split.active, height), activeColor);
  if (split.standby > 0) p.fillRect(QRectF(standbyFrom, bar.top(), split.standby, height), standbyColor);
  p.restore();
}

}  // namespace ChartPainters
