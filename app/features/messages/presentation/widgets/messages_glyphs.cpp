/*
 * Draws the screen's icons as strokes placed by fractions of a centred square, save for the
 * handset, which comes from an SVG asset. The painter's state is saved on entry and restored on
 * exit, so a case may change the pen or brush freely. The pixmap function runs the same drawing
 * through a shared picture cache, while callers with a painter of their own can draw directly.
 */
#include "features/messages/presentation/widgets/messages_glyphs.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal pi = 3.14159265358979323846;
}  // namespace

void drawMessagesGlyph(QPainter& p, MessagesGlyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = std::min(box.width(), box.height());
  const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  // The stroke is a twelfth of the side but at least 1.4, a floor that holds for icons under 16.8.
  const qreal w = std::max<qreal>(1.4, s / 12);
  p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const auto at = [&b](qreal x, qreal y) { return QPointF(b.left() + b.width() * x, b.top() + b.height() * y); };
  switch (glyph) {
    case MessagesGlyph::plus:
      p.drawLine(at(0.5, 0.2), at(0.5, 0.8));
      p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
      break;
    case MessagesGlyph::message: {
      QPainterPath path;
      path.addRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.7)), s * 0.12, s * 0.12);
      p.drawPath(path);
      p.drawLine(at(0.3, 0.7), at(0.22, 0.86));
      break;
    }
    case MessagesGlyph::call: {
      // The handset every other call button of the app shows; a bare curve
      // read as a bracket.
      const int side = std::max(1, int(std::lround(s)));
      // The ratio comes from the surface being painted, so the handset is asked for at that
      // surface's density; a painter with no device counts as 1.
      const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
      p.drawPixmap(b.topLeft(), HalvixGlyphs::svg(QStringLiteral("assets/icons/call.svg"), side, color, dpr));
      break;
    }
    case MessagesGlyph::star:
    case MessagesGlyph::starFilled: {
      // The filled form keeps the same outline and only adds a brush, so both forms take up the
      // same room.
      if (glyph == MessagesGlyph::starFilled) p.setBrush(color);
      QPainterPath path;
      // Ten corners alternate between the outer radius 0.42 and the inner 0.2. The first lies at
      // -90 degrees, straight up, and each next one is 36 degrees further, clockwise because y
      // grows downwards. Even values of i are the tips.
      for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 ? 0.2 : 0.42) * s;
        const qreal a = -pi / 2 + i * pi / 5;
        const QPointF pt(b.center().x() + r * std::cos(a), b.center().y() + r * std::sin(a));
        if (i == 0)
          path.moveTo(pt);
        else
          path.lineTo(pt);
      }
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case MessagesGlyph::block:
      p.drawEllipse(b.adjusted(s * 0.14, s * 0.14, -s * 0.14, -s * 0.14));
      p.drawLine(at(0.27, 0.27), at(0.73, 0.73));
      break;
    case MessagesGlyph::settings:
      p.drawEllipse(b.adjusted(s * 0.34, s * 0.34, -s * 0.34, -s * 0.34));
      // Eight teeth, 45 degrees apart, run from radius 0.26 to 0.4. The hub's radius is 0.5 - 0.34
      // = 0.16, which leaves a gap between hub and teeth.
      for (int i = 0; i < 8; ++i) {
        const qreal a = i * pi / 4;
        p.drawLine(QPointF(b.center().x() + 0.26 * s * std::cos(a), b.center().y() + 0.26 * s * std::sin(a)),
                   QPointF(b.center().x() + 0.4 * s * std::cos(a), b.center().y() + 0.4 * s * std::sin(a)));
      }
      break;
    case MessagesGlyph::bookmark: {
      QPainterPath path;
      path.moveTo(at(0.28, 0.14));
      path.lineTo(at(0.72, 0.14));
      path.lineTo(at(0.72, 0.86));
      path.lineTo(at(0.5, 0.68));
      path.lineTo(at(0.28, 0.86));
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case MessagesGlyph::pin:
    case MessagesGlyph::pinFilled:
      if (glyph == MessagesGlyph::pinFilled) p.setBrush(color);
      p.drawEllipse(QRectF(at(0.32, 0.12), at(0.68, 0.48)));
      p.drawLine(at(0.5, 0.48), at(0.5, 0.88));
      break;
    case MessagesGlyph::group:
      p.drawEllipse(QRectF(at(0.18, 0.2), at(0.48, 0.5)));
      p.drawEllipse(QRectF(at(0.52, 0.2), at(0.82, 0.5)));
      // Angles are in sixteenths of a degree, so each arc is an upper half circle. The two
      // rectangles overlap from 0.42 to 0.58, which makes the shoulders cross in the middle.
      p.drawArc(QRectF(at(0.08, 0.58), at(0.58, 1.0)), 0, 180 * 16);
      p.drawArc(QRectF(at(0.42, 0.58), at(0.92, 1.0)), 0, 180 * 16);
      break;
    case MessagesGlyph::dots:
      // The dots are filled discs with no outline; the pen would otherwise widen each by half a
      // stroke all round.
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      for (qreal y : {0.22, 0.5, 0.78}) p.drawEllipse(at(0.5, y), s * 0.07, s * 0.07);
      break;
    case MessagesGlyph::person:
      p.drawEllipse(QRectF(at(0.33, 0.12), at(0.67, 0.46)));
      p.drawArc(QRectF(at(0.16, 0.55), at(0.84, 1.15)), 0, 180 * 16);
      break;
    case MessagesGlyph::search:
      p.drawEllipse(QRectF(at(0.16, 0.16), at(0.66, 0.66)));
      p.drawLine(at(0.6, 0.6), at(0.86, 0.86));
      break;
  }
  p.restore();
}

// Drawn once per glyph, size, colour and ratio: every conversation opened
// makes its header's buttons anew, and an icon of a picture of its own
// leaves a copy in the pixmap cache for each.
QPixmap messagesGlyphPixmap(MessagesGlyph glyph, int size, const QColor& color, qreal dpr) {
  // The key carries only the glyph and the colour with its alpha, since size and ratio go to the
  // cache as arguments of their own. A new input that changes the drawing must join the key, or an
  // older picture would be served for it.
  const QString key = QStringLiteral("messages-glyph:%1:%2").arg(int(glyph)).arg(color.rgba());
  return HalvixPaint::cachedPicture(key, QSize(size, size), dpr, [&](QPainter& p) {
    drawMessagesGlyph(p, glyph, QRectF(0, 0, size, size), color);
  });
}
