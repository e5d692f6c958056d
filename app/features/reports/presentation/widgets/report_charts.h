#pragma once

// The reports page's five charts as pure layouts: data and a size in; the
// lines, rectangles, dots, sectors and laid-out labels with their exact
// coordinates out. The painters only draw what a layout holds, so every
// number can be checked without a widget. Sizes are logical pixels with the
// origin at the top left.

#include "features/reports/domain/report_data.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace ReportCharts {

inline const QColor kGrid = QColor::fromRgba(0xFFE0E0E0);
inline const QColor kAxisLabel = QColor::fromRgba(0xFF757575);
inline const QColor kLine = QColor::fromRgba(0xFF6A1B9A);
inline const QColor kDot = QColor::fromRgba(0xFF8E24AA);
inline const QColor kBar = QColor::fromRgba(0xFF1976D2);
inline const QColor kOnOffAxis = QColor::fromRgba(0xFFCCCCCC);
inline const QColor kGapShade = QColor::fromRgbF(1.0f, 0xEB / 255.0f, 0x3B / 255.0f, 0.25f);
inline const QColor kOnDot = QColor::fromRgba(0xFF2E7D32);
inline const QColor kOffDot = QColor::fromRgba(0xFFEF5350);
inline const QColor kOnOffLabel = QColor::fromRgbF(0, 0, 0, 0.87f);
inline constexpr double kPi = 3.1415926;
inline constexpr qreal kLabelSize = 10;
inline constexpr int kPieLegendWidth = 160;
inline constexpr int kPieMaxSlices = 8;
// More points than this are drawn a pixel column at a time.
inline constexpr qsizetype kDensePoints = 4096;

struct Line {
  QPointF from;
  QPointF to;
  QColor color;
  qreal width = 1;
};
struct Dot {
  QPointF centre;
  qreal radius = 0;
  QColor color;
};
struct Box {
  QRectF rect;
  QColor color;
};
struct Label {
  QString text;
  QRectF rect;  // where the laid-out text stands
  QColor color;
};
// A filled sector of `rect`'s ellipse, in radians, clockwise from three o'clock.
struct Sector {
  QRectF rect;
  double start = 0;
  double sweep = 0;
  QColor color;
};

struct Layout {
  QList<Line> lines;
  QList<Box> boxes;       // drawn after the lines
  QList<QPointF> path;    // the line chart's polyline; empty: none
  QColor pathColor;
  qreal pathWidth = 0;
  QList<Dot> dots;
  // The dots are already one per pixel row of each pixel column, all of a
  // column at its first reading's x: drawn as a dense cloud is.
  bool dotsGathered = false;
  QList<Label> labels;
  QList<Sector> sectors;
};

// How labels are set: the font they are measured in and the digits numbers
// are written with.
struct TextStyle {
  QFont font;
  std::function<QString(const QString&)> digits;
  static TextStyle standard();
  QSizeF measure(const QString& text, qreal maxWidth) const;
  QString number(const QString& ascii) const { return digits ? digits(ascii) : ascii; }
};

QColor colorForKey(const QString& key);

// The polyline with each pixel column's run cut to its lowest and highest
// point: the same stroke, far fewer segments.
QList<QPointF> thinnedPath(const QPointF* points, qsizetype count);
// Energy over time, as a line with small dots or as larger dots alone. Past
// `kDensePoints` readings the line is thinned and the dots gathered per
// pixel column, which draws the same picture.
Layout series(const QList<EnergyLog>& readings, bool line, const QSizeF& size, const TextStyle& style);
// Daily totals, oldest first.
Layout bars(const QList<BarItem>& items, const QSizeF& size, const TextStyle& style);
// Largest first in; more than eight become seven and "Others" (when those hold anything).
QList<PieSlice> pieSlices(const QList<PieSlice>& slices);
Layout pie(const QList<PieSlice>& slices, const QSizeF& size);
// On/off events (any order) on two levels, with the silences shaded.
Layout onOff(const QList<const SocketEvent*>& events, const QSizeF& size, const QString& onLabel,
             const QString& offLabel, const QString& gapLabel, const TextStyle& style);

}  // namespace ReportCharts
