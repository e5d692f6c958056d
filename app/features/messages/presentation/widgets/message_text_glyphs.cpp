/*
 * Strokes each icon with QPainter from coordinates given as fractions of a square, so the same
 * numbers serve every size. The drawing function works on a painter the caller owns and hands it
 * back with its pen, brush and hints as they were. The pixmap function prepares a transparent
 * picture at the device's pixel ratio and lets the drawing function fill it.
 */
#include "features/messages/presentation/widgets/message_text_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

void drawMessageTextGlyph(QPainter& p, MessageTextGlyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = std::min(box.width(), box.height());
  // The largest square centred in the box: a box of 30 by 20 gives s = 20 and a left edge 5 in
  // from the box's own.
  const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  // The stroke grows with the icon, so 24 gives 2, but below 14.4 it stays at 1.2 and small icons
  // keep a visible line.
  const qreal w = std::max<qreal>(1.2, s / 12);
  p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const auto at = [&b](qreal x, qreal y) { return QPointF(b.left() + b.width() * x, b.top() + b.height() * y); };
  switch (glyph) {
    case MessageTextGlyph::forward: {
      QPainterPath path;
      path.moveTo(at(0.15, 0.85));
      path.cubicTo(at(0.15, 0.5), at(0.35, 0.45), at(0.8, 0.45));
      p.drawPath(path);
      p.drawLine(at(0.8, 0.45), at(0.58, 0.22));
      p.drawLine(at(0.8, 0.45), at(0.58, 0.68));
      break;
    }
    case MessageTextGlyph::warning: {
      QPainterPath path;
      path.moveTo(at(0.5, 0.1));
      path.lineTo(at(0.92, 0.86));
      path.lineTo(at(0.08, 0.86));
      path.closeSubpath();
      p.drawPath(path);
      p.drawLine(at(0.5, 0.38), at(0.5, 0.6));
      // A single point shows as a dot as wide as the stroke, because the pen has round caps.
      p.drawPoint(at(0.5, 0.73));
      break;
    }
    case MessageTextGlyph::globe:
      p.drawEllipse(b.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
      p.drawEllipse(QRectF(at(0.32, 0.1), at(0.68, 0.9)));
      p.drawLine(at(0.1, 0.5), at(0.9, 0.5));
      break;
    case MessageTextGlyph::openExternal:
      p.drawPolyline(QPolygonF{at(0.45, 0.18), at(0.18, 0.18), at(0.18, 0.82), at(0.82, 0.82), at(0.82, 0.55)});
      p.drawLine(at(0.48, 0.52), at(0.84, 0.16));
      p.drawPolyline(QPolygonF{at(0.6, 0.16), at(0.84, 0.16), at(0.84, 0.4)});
      break;
    case MessageTextGlyph::envelope:
      p.drawRoundedRect(QRectF(at(0.1, 0.22), at(0.9, 0.78)), s * 0.06, s * 0.06);
      p.drawPolyline(QPolygonF{at(0.12, 0.26), at(0.5, 0.54), at(0.88, 0.26)});
      break;
    case MessageTextGlyph::person:
      p.drawEllipse(QRectF(at(0.33, 0.1), at(0.67, 0.44)));
      // Qt counts arc angles in sixteenths of a degree from three o'clock, counterclockwise, so
      // this is the upper half only. The rectangle runs past the box to 1.18, yet the shoulders
      // end at its middle, 0.86.
      p.drawArc(QRectF(at(0.16, 0.54), at(0.84, 1.18)), 0, 180 * 16);
      break;
    case MessageTextGlyph::phone: {
      QPainterPath path;
      path.moveTo(at(0.28, 0.12));
      path.cubicTo(at(0.1, 0.22), at(0.18, 0.6), at(0.45, 0.8));
      path.cubicTo(at(0.65, 0.94), at(0.86, 0.9), at(0.88, 0.74));
      p.drawPath(path);
      p.drawLine(at(0.28, 0.12), at(0.4, 0.32));
      p.drawLine(at(0.88, 0.74), at(0.68, 0.62));
      break;
    }
    case MessageTextGlyph::copy:
      p.drawRoundedRect(QRectF(at(0.32, 0.1), at(0.88, 0.7)), s * 0.06, s * 0.06);
      p.drawPolyline(QPolygonF{at(0.22, 0.3), at(0.12, 0.3), at(0.12, 0.9), at(0.68, 0.9), at(0.68, 0.8)});
      break;
  }
  p.restore();
}

QPixmap messageTextGlyphPixmap(MessageTextGlyph glyph, int size, const QColor& color, qreal dpr) {
  // The size is in logical units and the pixmap in device pixels: 24 at a ratio of 1.5 makes 36.
  // The ratio is set before the painter opens, so the drawing below can stay in logical units.
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap starts with undefined contents, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  drawMessageTextGlyph(p, glyph, QRectF(0, 0, size, size), color);
  return pixmap;
}
