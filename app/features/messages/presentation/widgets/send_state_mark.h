#pragma once

// The mark beside an own message's time: a clock while it is on its way, a
// failure ring, and one or two ticks once sent, delivered or read.

#include "features/messages/domain/message_area.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

class QPainter;

class SendStateMark : public QWidget {
public:
  explicit SendStateMark(MessageArea::StatusMark mark, QColor ink, QWidget* parent = nullptr);

  MessageArea::StatusMark mark() const { return m_mark; }
  QSize sizeHint() const override { return {16, 12}; }

  // Draws the mark with its top left at `at`; a failure in `alert`, the rest in `ink`.
  static void paint(QPainter& p, QPointF at, MessageArea::StatusMark mark, const QColor& ink, const QColor& alert);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  MessageArea::StatusMark m_mark;
  QColor m_ink;
};
