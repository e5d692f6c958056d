#pragma once

// A plain, wrapping text label in one colour and size, coloured through its
// palette rather than a style sheet of its own: pages with many labels build
// fast.

#include <QColor>
#include <QString>

class QLabel;

QLabel* hvTextLabel(const QString& text, const QColor& color, qreal points, bool bold = false);
