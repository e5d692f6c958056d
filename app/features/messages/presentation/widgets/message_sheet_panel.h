#pragma once

// The content of a sheet of the message views. Escape dismisses it from
// wherever the focus is inside it, whether the shell presents the sheet as
// a layer over the window or as a route of its own.

#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QPixmap>
#include <QToolButton>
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

// A row of a menu or sheet: its icon, a gap and its label on one line, cut
// with an ellipsis, from the reading side; a soft fill under the pointer.
class MessageSheetRow final : public QToolButton {
public:
  MessageSheetRow(const QString& label, const QPixmap& icon, const QColor& ink, int height, int inset, int gap,
                  const QFont& font, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_icon;
  QColor m_ink;
  int m_inset;
  int m_gap;
};
