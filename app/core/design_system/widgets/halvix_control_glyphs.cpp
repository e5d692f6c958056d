/*
 * Turns a control glyph and a colour into a transparent pixmap of the asked size. Four glyphs are
 * handed to the design system's own set; the others are stroked or filled here from coordinates
 * given as fractions of the side, so one set of numbers serves every size. The public entry
 * prepares the pixmap and its pixel ratio, then a single drawing routine sets a shared pen and
 * picks the shapes, with small helpers for chevrons and the speaker body. Nothing is cached here:
 * each call draws afresh.
 */
#include "core/design_system/widgets/halvix_control_glyphs.h"

#include "core/design_system/widgets/halvix_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The y axis grows downward, so `d` of -1 lifts the tip above `cy` and drops the ends below it.
// With s = 24, cy = 12 and `up`, the ends lie at y = 14.88 and the tip at 9.6.
void controlChevron(QPainter& p, qreal s, qreal cy, bool up) {
  const qreal d = up ? -1 : 1;
  p.drawPolyline(QPolygonF{QPointF(s * 0.28, cy - d * s * 0.12), QPointF(s * 0.5, cy + d * s * 0.1),
                           QPointF(s * 0.72, cy - d * s * 0.12)});
}

// The current pen strokes the body as well as the brush filling it, so the caller must have set
// the pen first. Save and restore give the caller back its empty brush.
void controlSpeaker(QPainter& p, qreal s, const QColor& color) {
  QPainterPath body;
  body.moveTo(s * 0.14, s * 0.4);
  body.lineTo(s * 0.28, s * 0.4);
  body.lineTo(s * 0.46, s * 0.22);
  body.lineTo(s * 0.46, s * 0.78);
  body.lineTo(s * 0.28, s * 0.6);
  body.lineTo(s * 0.14, s * 0.6);
  body.closeSubpath();
  p.save();
  p.setBrush(color);
  p.drawPath(body);
  p.restore();
}

void controlDraw(QPainter& p, HalvixControlGlyph glyph, qreal s, const QColor& color) {
  p.setRenderHint(QPainter::Antialiasing);
  // The width scales with the side: 2 at 24, 4 at 48. The round cap also makes each drawPoint
  // below a round dot as wide as the stroke.
  p.setPen(QPen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Filled shapes keep the outline pen, so they reach half a stroke (s / 24) past their points and
  // get rounded corners. The brush is restored so that shapes drawn afterwards stay hollow.
  auto fill = [&](const QPolygonF& poly) {
    p.save();
    p.setBrush(color);
    p.drawPolygon(poly);
    p.restore();
  };
  switch (glyph) {
    case HalvixControlGlyph::power:
    case HalvixControlGlyph::back:
    case HalvixControlGlyph::info:
    case HalvixControlGlyph::close:
      break;  // drawn by the design system's own glyphs
    case HalvixControlGlyph::input:
      p.drawRoundedRect(QRectF(s * 0.16, s * 0.22, s * 0.68, s * 0.56), s * 0.06, s * 0.06);
      p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.62, s * 0.5));
      p.drawPolyline(QPolygonF{QPointF(s * 0.52, s * 0.4), QPointF(s * 0.62, s * 0.5), QPointF(s * 0.52, s * 0.6)});
      break;
    case HalvixControlGlyph::menu:
      for (qreal y : {0.3, 0.5, 0.7}) p.drawLine(QPointF(s * 0.2, s * y), QPointF(s * 0.8, s * y));
      break;
    case HalvixControlGlyph::home:
      p.drawPolyline(QPolygonF{QPointF(s * 0.16, s * 0.5), QPointF(s * 0.5, s * 0.2), QPointF(s * 0.84, s * 0.5)});
      p.drawPolyline(QPolygonF{QPointF(s * 0.26, s * 0.42), QPointF(s * 0.26, s * 0.8), QPointF(s * 0.74, s * 0.8),
                               QPointF(s * 0.74, s * 0.42)});
      break;
    case HalvixControlGlyph::up:
      controlChevron(p, s, s * 0.5, true);
      break;
    case HalvixControlGlyph::down:
      controlChevron(p, s, s * 0.5, false);
      break;
    case HalvixControlGlyph::left:
      p.drawPolyline(QPolygonF{QPointF(s * 0.6, s * 0.28), QPointF(s * 0.4, s * 0.5), QPointF(s * 0.6, s * 0.72)});
      break;
    case HalvixControlGlyph::right:
      p.drawPolyline(QPolygonF{QPointF(s * 0.4, s * 0.28), QPointF(s * 0.6, s * 0.5), QPointF(s * 0.4, s * 0.72)});
      break;
    case HalvixControlGlyph::ok:
      p.drawEllipse(QRectF(s * 0.16, s * 0.16, s * 0.68, s * 0.68));
      p.save();
      p.setBrush(color);
      p.drawEllipse(QRectF(s * 0.34, s * 0.34, s * 0.32, s * 0.32));
      p.restore();
      break;
    case HalvixControlGlyph::mute:
      controlSpeaker(p, s, color);
      p.drawLine(QPointF(s * 0.58, s * 0.38), QPointF(s * 0.82, s * 0.62));
      p.drawLine(QPointF(s * 0.82, s * 0.38), QPointF(s * 0.58, s * 0.62));
      break;
    case HalvixControlGlyph::volumeUp:
      controlSpeaker(p, s, color);
      // Arc angles are in sixteenths of a degree, counted counterclockwise from three o'clock: -60
      // with a span of 120 bulges to the right, away from the speaker. The quieter glyph below
      // draws just the inner arc.
      p.drawArc(QRectF(s * 0.4, s * 0.34, s * 0.24, s * 0.32), -60 * 16, 120 * 16);
      p.drawArc(QRectF(s * 0.36, s * 0.22, s * 0.44, s * 0.56), -60 * 16, 120 * 16);
      break;
    case HalvixControlGlyph::volumeDown:
      controlSpeaker(p, s, color);
      p.drawArc(QRectF(s * 0.4, s * 0.34, s * 0.24, s * 0.32), -60 * 16, 120 * 16);
      break;
    case HalvixControlGlyph::add:
      p.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.76));
      // The plus is the upright bar here and the level bar of the minus below, so a change to that
      // bar alters both glyphs.
      [[fallthrough]];
    case HalvixControlGlyph::remove:
      p.drawLine(QPointF(s * 0.24, s * 0.5), QPointF(s * 0.76, s * 0.5));
      break;
    case HalvixControlGlyph::play:
      fill(QPolygonF{QPointF(s * 0.34, s * 0.22), QPointF(s * 0.78, s * 0.5), QPointF(s * 0.34, s * 0.78)});
      break;
    case HalvixControlGlyph::pause:
      p.drawLine(QPointF(s * 0.38, s * 0.26), QPointF(s * 0.38, s * 0.74));
      p.drawLine(QPointF(s * 0.62, s * 0.26), QPointF(s * 0.62, s * 0.74));
      break;
    case HalvixControlGlyph::stop:
      p.save();
      p.setBrush(color);
      p.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44));
      p.restore();
      break;
    case HalvixControlGlyph::next:
      fill(QPolygonF{QPointF(s * 0.24, s * 0.26), QPointF(s * 0.6, s * 0.5), QPointF(s * 0.24, s * 0.74)});
      p.drawLine(QPointF(s * 0.72, s * 0.26), QPointF(s * 0.72, s * 0.74));
      break;
    case HalvixControlGlyph::previous:
      // The same shape as `next` with each x taken from 1: 0.24 becomes 0.76, and the bar at 0.72
      // moves to 0.28.
      fill(QPolygonF{QPointF(s * 0.76, s * 0.26), QPointF(s * 0.4, s * 0.5), QPointF(s * 0.76, s * 0.74)});
      p.drawLine(QPointF(s * 0.28, s * 0.26), QPointF(s * 0.28, s * 0.74));
      break;
    case HalvixControlGlyph::sleep: {
      QPainterPath moon;
      moon.addEllipse(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64));
      QPainterPath bite;
      bite.addEllipse(QRectF(s * 0.36, s * 0.1, s * 0.56, s * 0.56));
      // With no brush set this is the outline of a crescent; the bite sits up and to the right, so
      // the horns point that way.
      p.drawPath(moon.subtracted(bite));
      break;
    }
    case HalvixControlGlyph::doubleUp:
      controlChevron(p, s, s * 0.38, true);
      controlChevron(p, s, s * 0.64, true);
      break;
    case HalvixControlGlyph::doubleDown:
      // These centres mirror those of `doubleUp` about the middle: 0.38 becomes 0.62 and 0.64
      // becomes 0.36.
      controlChevron(p, s, s * 0.36, false);
      controlChevron(p, s, s * 0.62, false);
      break;
    case HalvixControlGlyph::refresh:
      // Runs counterclockwise from 60 to 340 degrees, leaving an 80 degree gap at the right. The
      // arrowhead below sits over the 60 degree end, near (0.65, 0.24), so the two must move
      // together.
      p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 60 * 16, 280 * 16);
      fill(QPolygonF{QPointF(s * 0.62, s * 0.12), QPointF(s * 0.8, s * 0.28), QPointF(s * 0.56, s * 0.34)});
      break;
    case HalvixControlGlyph::history:
      // The negative span runs clockwise, from 200 round to 240 degrees, which leaves a 40 degree
      // gap at the lower left.
      p.drawArc(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), 200 * 16, -320 * 16);
      p.drawPolyline(QPolygonF{QPointF(s * 0.5, s * 0.32), QPointF(s * 0.5, s * 0.5), QPointF(s * 0.64, s * 0.6)});
      break;
    case HalvixControlGlyph::warning:
      p.drawPolygon(QPolygonF{QPointF(s * 0.5, s * 0.14), QPointF(s * 0.88, s * 0.82), QPointF(s * 0.12, s * 0.82)});
      p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.6));
      // The line's cap ends near 0.64 and the dot begins near 0.67, so a slightly thicker pen
      // would join them.
      p.drawPoint(QPointF(s * 0.5, s * 0.71));
      break;
    case HalvixControlGlyph::remote:
      p.drawRoundedRect(QRectF(s * 0.3, s * 0.1, s * 0.4, s * 0.8), s * 0.08, s * 0.08);
      p.drawEllipse(QRectF(s * 0.43, s * 0.2, s * 0.14, s * 0.14));
      for (qreal y : {0.48, 0.62, 0.76}) p.drawPoint(QPointF(s * 0.5, s * y));
      break;
    case HalvixControlGlyph::error:
      p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
      p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.54));
      p.drawPoint(QPointF(s * 0.5, s * 0.68));
      break;
  }
}

}  // namespace

// `size` is in logical pixels and `dpr` scales the backing store: 20 at 1.25 gives 25 device
// pixels a side. The glyphs returned early here are the ones controlDraw leaves blank, so the two
// switches have to agree.
QPixmap HalvixControlGlyphs::pixmap(HalvixControlGlyph glyph, int size, const QColor& color, qreal dpr) {
  switch (glyph) {
    case HalvixControlGlyph::power:
      return HalvixGlyphs::pixmap(HalvixGlyph::power, size, color, dpr);
    case HalvixControlGlyph::back:
      return HalvixGlyphs::pixmap(HalvixGlyph::arrowBack, size, color, dpr);
    case HalvixControlGlyph::info:
      return HalvixGlyphs::pixmap(HalvixGlyph::info, size, color, dpr);
    case HalvixControlGlyph::close:
      return HalvixGlyphs::pixmap(HalvixGlyph::close, size, color, dpr);
    default:
      break;
  }
  QPixmap px(QSize(size, size) * dpr);
  // Set before the painter opens, so that it works in logical units and controlDraw can be given
  // `size` rather than the device width.
  px.setDevicePixelRatio(dpr);
  // A new pixmap's pixels are uninitialised, and the glyph covers only some of them.
  px.fill(Qt::transparent);
  QPainter p(&px);
  controlDraw(p, glyph, size, color);
  return px;
}
