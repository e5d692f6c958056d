#pragma once

// A stack of pages that takes the size of the page it shows, so a short
// empty state under a long list's place leaves no blank behind it.

#include <QAbstractItemView>
#include <QScrollArea>
#include <QStackedWidget>

class SupportPageStack : public QStackedWidget {
  Q_OBJECT
public:
  explicit SupportPageStack(QWidget* parent = nullptr) : QStackedWidget(parent) {
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
  }
  QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override {
    return currentWidget() ? currentWidget()->minimumSizeHint().expandedTo(currentWidget()->minimumSize()) : QSize();
  }
};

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
