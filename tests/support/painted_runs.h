#pragma once

// The runs of text a widget paints, each with the way it reads and the box
// it stands in: a line laid out in the wrong direction shows as a run of
// the wrong way (a Latin sentence's full stop read right to left), a line
// at the wrong edge as a box away from it.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QWidget;

struct PaintedRun {
  QString text;
  bool rightToLeft = false;
  QRectF box;  // in the coordinates of the widget painted
};

namespace PaintedRuns {

// A text as read: without the invisible marks that set its direction.
QString withoutDirectionMarks(QString text);

// What `widget` and its children paint now, in painting order.
QList<PaintedRun> of(QWidget* widget);

// What is wrong with how `text`, a line of its own, is painted inside
// `within` (a row, a card) whose reading side is that of `direction`: no
// line of it painted there, a piece that reads the other way than the
// text's first strong letter, or a line of it nearer the far side than the
// reading side. A line is painted as one run for each font and direction.
QStringList readingProblems(const QList<PaintedRun>& all, const QString& text, const QRectF& within,
                            Qt::LayoutDirection direction);

}  // namespace PaintedRuns
