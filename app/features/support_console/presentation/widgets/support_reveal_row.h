#pragma once

#include <QAbstractItemView>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QScrollArea>

// Scrolls the page around a list that shows all its rows so `index` is in view.
inline void supportRevealRow(QAbstractItemView* view, const QModelIndex& index) {
  if (!index.isValid()) return;
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget()) continue;
    const QRect row = view->visualRect(index);
    const QPoint centre = view->viewport()->mapTo(area->widget(), row.center());
    area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
    return;
  }
}
