#pragma once

// Pieces the products pages share: plain-text labels in the design's type,
// the default product avatar and the way a page opens another route.

#include <QColor>
#include <QString>
#include <QVariantMap>

class QLabel;
class QWidget;

namespace ProductParts {

// Outside texts (names, keys, server messages) stay plain text.
QLabel* text(const QString& text, const QColor& color, qreal pixelSize, int weight = 400, const char* name = nullptr);
// One line of plain text, cut with an ellipsis where it does not fit; the
// whole text is its tooltip and what a screen reader hears.
QLabel* oneLine(const QString& text, const QColor& color, qreal pixelSize, int weight = 400, const char* name = nullptr);
// A circle of radius 16 with a shopping bag in it.
QWidget* defaultAvatar();
// Pushes `route` on the navigator that holds `context`, or on the app's.
void open(const QWidget* context, const QString& route, const QVariantMap& arguments = {});

}  // namespace ProductParts
