#pragma once

// The plain word-wrapped labels of the AI host's cards and dialogs, in one
// colour, bold or small as asked.

#include <QColor>
#include <QString>

class QLabel;

QLabel* aiHostText(const QString& text, const QColor& colour, bool bold = false, bool small = false);
// A bold title for a row beside its badge: it takes its whole line wherever
// the row has room for it.
QLabel* aiHostTitle(const QString& text, const QColor& colour);
