#pragma once

// Thin painters over the chart geometry: they only turn its shapes into
// strokes and fills in the colours they are given.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

// One line of a line chart; fewer than two values draw nothing. `label`
// writes its min and max with their unit ("17,6 kW"); without it they are
// bare numbers in the language's form.
struct ChartSeries {
  QList<double> values;
  QColor color;
  bool fill = false;
  std::function<QString(double)> label = {};
};

namespace ChartPainters {

// Grid, then every series in order; the first drawable series labels its
// min and max at the leading side, in the digits of `localeName` (ASCII when empty).
void lineChart(QPainter& p, const QSizeF& area, const QList<ChartSeries>& series, const QColor& gridColor,
               const QColor& labelColor, const QString& localeName = {});
// The track circle, then the visible arcs of `values`.
void donut(QPainter& p, const QRectF& area, const QList<double>& values, double total, const QList<QColor>& colors,
           const QColor& trackColor);
void ring(QPainter& p, const QRectF& area, double fraction, const QColor& color, const QColor& trackColor);
// A 12 px bar with round ends: the track, then the active and standby pieces
// from the leading edge (the right one in right-to-left layouts).
void splitBar(QPainter& p, const QRectF& area, double active, double standby, double maxTotal, const QColor& activeColor,
              const QColor& standbyColor, const QColor& trackColor, bool rightToLeft = false);

}  // namespace ChartPainters
