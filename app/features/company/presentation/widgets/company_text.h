#pragma once

// A plain, wrapping text label in one colour and size: the text of every
// card and tab of the company page.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

QLabel* companyText(const QString& text, const QColor& color, qreal points, bool bold = false, QWidget* parent = nullptr);
