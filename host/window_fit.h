#pragma once

// Where the main window opens: the wanted rectangle, made no larger than the
// screen's free area and moved inside it, so a small or scaled-up screen
// never gets a window that runs past its edges.

#include <QRect>

#include <algorithm>

inline QRect fitWindowIntoScreen(const QRect& wanted, const QRect& available) {
  if (!available.isValid() || available.isEmpty()) return wanted;
  const QSize size = wanted.size().boundedTo(available.size());
  const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - size.width());
  const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - size.height());
  return QRect(QPoint(x, y), size);
}
