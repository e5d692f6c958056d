#pragma once

// A stack of pages that takes the size of the page it shows, so a short
// empty state under a long list's place leaves no blank behind it.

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
