#pragma once

// The line icons of the navigation chrome, painted from simple shapes so they
// follow the design's colours at any size. A name ending in "_outlined" is the
// outline of the filled form; an unknown name paints a small dot.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class NavGlyphs {
public:
  static QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr = 1.0);
  static QIcon icon(const QString& name, int size, const QColor& color);
  static bool knows(const QString& name);
};
