/*
 * Draws a message's status mark from plain lines and ellipses. The static paint() holds all the
 * shapes, so the widget's paintEvent and any other painter share them. It changes the painter's
 * pen and brush without restoring them, and leaves antialiasing to the caller.
 */
#include "features/messages/presentation/widgets/send_state_mark.h"

#include <QPainter>
#include <QPen>

namespace {
void drawTicks(QPainter& p, QPointF at, int count, const QColor& color) {
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (int i = 0; i < count; ++i) {
    // Ticks are 9 px wide and set 4 px apart, so two overlap and span 13 px.
    const QPointF o = at + QPointF(i * 4, 0);
    p.drawLine(o + QPointF(0, 5), o + QPointF(3, 8));
    p.drawLine(o + QPointF(3, 8), o + QPointF(9, 1));
  }
}
}  // namespace

SendStateMark::SendStateMark(MessageArea::StatusMark mark, QColor ink, QWidget* parent)
    : QWidget(parent), m_mark(mark), m_ink(ink) {
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SendStateMark::paint(QPainter& p, QPointF at, MessageArea::StatusMark mark, const QColor& ink, const QColor& alert) {
  switch (mark) {
    case MessageArea::StatusMark::failed:
      p.setPen(QPen(alert, 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(at, QSizeF(11, 11)));
      p.drawLine(at + QPointF(5.5, 2.5), at + QPointF(5.5, 6.5));
      break;
    case MessageArea::StatusMark::queued:
      p.setPen(QPen(ink, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(at, QSizeF(11, 11)));
      p.drawLine(at + QPointF(5.5, 5.5), at + QPointF(5.5, 2.5));
      p.drawLine(at + QPointF(5.5, 5.5), at + QPointF(8, 5.5));
      break;
    // Read differs from delivered by colour alone: this fixed blue replaces the ink.
    case MessageArea::StatusMark::read: drawTicks(p, at, 2, QColor(80, 170, 255)); break;
    case MessageArea::StatusMark::delivered: drawTicks(p, at, 2, ink); break;
    case MessageArea::StatusMark::sent: drawTicks(p, at, 1, ink); break;
    case MessageArea::StatusMark::none: break;
  }
}

void SendStateMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The widget holds a single colour, so a failure is drawn in the ink too.
  paint(p, QPointF(1, 0.5), m_mark, m_ink, m_ink);
}
