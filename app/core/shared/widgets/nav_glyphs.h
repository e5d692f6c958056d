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
  // For glyphs that point along the reading direction (back, forward,
  // chevrons): mirrored in right-to-left layouts.
  static QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr, Qt::LayoutDirection direction);
  static QIcon icon(const QString& name, int size, const QColor& color, Qt::LayoutDirection direction);
  static bool knows(const QString& name);
};
