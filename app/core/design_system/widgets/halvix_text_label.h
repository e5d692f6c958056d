#pragma once

// A plain, wrapping text label in one colour and size, coloured through its
// palette rather than a style sheet of its own, and measured as the process
// keeps its texts' measures: pages with many labels build fast.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

QLabel* hvTextLabel(const QString& text, const QColor& color, qreal points, bool bold = false, QWidget* parent = nullptr);
