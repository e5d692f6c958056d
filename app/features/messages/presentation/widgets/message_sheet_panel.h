#pragma once

// The content of a sheet of the message views. Escape dismisses it from
// wherever the focus is inside it, whether the shell presents the sheet as
// a layer over the window or as a route of its own.

#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

class MessageSheetPanel : public QWidget {
public:
  explicit MessageSheetPanel(std::function<void(const QVariant&)> close, QWidget* parent = nullptr)
      : QWidget(parent), m_close(std::move(close)) {
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && m_close) {
      event->accept();
      m_close(QVariant());
      return;
    }
    QWidget::keyPressEvent(event);
  }

private:
  std::function<void(const QVariant&)> m_close;
};
