#pragma once

// Text of the call surfaces: the bundled face for the text's script, lines
// broken to a width and cut with an ellipsis after a number of them, and a
// centred run of such lines with the soft shadow that keeps it legible over
// moving colour.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace CallText {

// Inter, or the Persian face for Arabic-script text.
QFont font(const QString& text, int weight, qreal pixelSize, qreal letterSpacing = 0);
// At most `maxLines` lines of `text` within `width`; the last one that does
// not hold the rest ends in an ellipsis.
QStringList lines(const QString& text, const QFont& font, int width, int maxLines);

struct Run {
  QString text;
  QFont font;
  QColor color;
  int maxLines = 1;
  qreal lineHeight = 0;  // 0: the font's own
  int gapAbove = 0;
};
// The runs centred one under the other within `width`, with a shadow of
// black at `shadowOpacity` blurred over `shadowBlur`: drawn once and kept,
// so repainting it over a moving field costs a copy.
QPixmap centredRuns(const QList<Run>& runs, int width, qreal dpr, qreal shadowOpacity, qreal shadowBlur);
int centredRunsHeight(const QList<Run>& runs, int width);

}  // namespace CallText
