/*
 * Small icons are drawn from vector code, looked up by name in one table of painter functions. A
 * request goes through `pixmap`, which strips an "_outlined" ending to find the table entry,
 * scales the painter to the 24-unit grid, sets the pen and passes on whether the shape is to be
 * filled. The finished picture is kept by HalvixPaint's cache, so a painter function runs when a
 * picture is made and must depend on nothing but the painter and the flag. Icons are built from
 * two such pixmaps, and the overloads with a layout direction flip the finished picture.
 */
#include "core/shared/widgets/nav_glyphs.h"

#include "core/design_system/halvix_paint.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {
// Every glyph is drawn on a 24 × 24 grid.
using GlyphPainter = std::function<void(QPainter& p, bool filled)>;

// Fills with the pen's colour, then strokes the same path, so the filled form is the outlined one
// with its inside covered. The stroke also uses the painter's current brush: call this before
// setting a brush for details, or an outlined shape is filled too.
void glyphShape(QPainter& p, const QPainterPath& path, bool filled) {
  if (filled) p.fillPath(path, p.pen().color());
  p.drawPath(path);
}

// One radius serves both axes. At half the shorter side the ends become round: the mic's 6 × 11
// body with radius 3 is a capsule.
QPainterPath glyphRounded(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

// The table is built on the first call and lives until the program ends, so references and
// iterators into it stay valid. Names are stored without "_outlined"; a new glyph needs one entry,
// whose function handles both forms.
const QHash<QString, GlyphPainter>& glyphPainters() {
  static const QHash<QString, GlyphPainter> painters = {
      {QStringLiteral("home"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(3, 11);
         path.lineTo(12, 3.5);
         path.lineTo(21, 11);
         path.lineTo(19, 11);
         path.lineTo(19, 20);
         // The doorway, from x 9.5 to 14.5 and up to y 14, is a notch in the outline itself, so it
         // stays open in the filled form.
         path.lineTo(14.5, 20);
         path.lineTo(14.5, 14);
         path.lineTo(9.5, 14);
         path.lineTo(9.5, 20);
         path.lineTo(5, 20);
         path.lineTo(5, 11);
         path.closeSubpath();
         glyphShape(p, path, f);
       }},
      {QStringLiteral("business"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(3, 7, 18, 13, 2), f);
         p.drawRect(QRectF(9, 4, 6, 3));
         p.drawLine(QPointF(3, 12), QPointF(21, 12));
       }},
      {QStringLiteral("devices"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(2.5, 5, 13, 10, 1.5), f);
         p.drawLine(QPointF(6, 18.5), QPointF(12, 18.5));
         glyphShape(p, glyphRounded(17, 8, 4.5, 11, 1.2), f);
       }},
      {QStringLiteral("chat"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
         path.moveTo(7, 17);
         path.lineTo(6, 21);
         path.lineTo(11, 17);
         // The tail's foot, from (7, 17) to (11, 17), lies on the body's bottom edge at 4 + 13 =
         // 17. Simplifying joins the two outlines, so no line is stroked between them.
         glyphShape(p, path.simplified(), f);
       }},
      {QStringLiteral("mic"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(9, 3, 6, 11, 3), f);
         // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
         // Starting at 180° and spanning 180° gives the lower half, whose lowest point is 6.5 + 11
         // = 17.5, just where the stem begins.
         p.drawArc(QRectF(5.5, 6.5, 13, 11), 180 * 16, 180 * 16);
         p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
       }},
      {QStringLiteral("sparkle"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(10, 3);
         // The control point (11, 10) lies nearer the centre than the straight line between the
         // two tips, which bends the side inward: its middle is at (12.25, 8.5) and not at (13.5,
         // 7).
         path.quadTo(11, 10, 17, 11);
         path.quadTo(11, 12, 10, 19);
         path.quadTo(9, 12, 3, 11);
         path.quadTo(9, 10, 10, 3);
         glyphShape(p, path, f);
         QPainterPath small;
         small.moveTo(18, 14);
         small.quadTo(18.5, 17, 21, 17.5);
         small.quadTo(18.5, 18, 18, 21);
         small.quadTo(17.5, 18, 15, 17.5);
         small.quadTo(17.5, 17, 18, 14);
         glyphShape(p, small, f);
       }},
      {QStringLiteral("tune"),
       [](QPainter& p, bool) {
         for (qreal y : {6.0, 12.0, 18.0}) p.drawLine(QPointF(3, y), QPointF(21, y));
         // The knobs are solid in both forms, since this glyph ignores the flag.
         p.setBrush(p.pen().color());
         p.drawEllipse(QPointF(15, 6), 2.2, 2.2);
         p.drawEllipse(QPointF(8, 12), 2.2, 2.2);
         p.drawEllipse(QPointF(13, 18), 2.2, 2.2);
       }},
      {QStringLiteral("alarm"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(6, 17);
         path.lineTo(6, 11);
         // The curve does not reach its control points: with ends at y 11 and controls at y 4, the
         // top of the dome is at 11 / 4 + 4 × 3 / 4 = 5.75.
         path.cubicTo(6, 4, 18, 4, 18, 11);
         path.lineTo(18, 17);
         path.lineTo(20, 19);
         path.lineTo(4, 19);
         path.closeSubpath();
         glyphShape(p, path, f);
         p.drawLine(QPointF(10.5, 21.5), QPointF(13.5, 21.5));
       }},
      {QStringLiteral("chart"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(3, 3, 18, 18, 2), f);
         // On a filled plate, bars in the pen's colour would vanish, so they turn white there.
         const QColor c = f ? QColor(Qt::white) : p.pen().color();
         // Changing a copy of the pen keeps its width and round caps; only the colour differs.
         QPen pen = p.pen();
         pen.setColor(c);
         p.setPen(pen);
         p.drawLine(QPointF(8, 16), QPointF(8, 12));
         p.drawLine(QPointF(12, 16), QPointF(12, 8));
         p.drawLine(QPointF(16, 16), QPointF(16, 11));
       }},
      {QStringLiteral("bell"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(6, 16);
         path.lineTo(6, 11);
         path.cubicTo(6, 4.5, 18, 4.5, 18, 11);
         path.lineTo(18, 16);
         path.lineTo(20, 18);
         path.lineTo(4, 18);
         path.closeSubpath();
         glyphShape(p, path, f);
         // The lower half of a circle around (12, 20), hanging from y 20 to 22 below the bell's
         // rim.
         p.drawArc(QRectF(10, 18, 4, 4), 180 * 16, 180 * 16);
       }},
      {QStringLiteral("camera"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(2.5, 7, 13, 10, 2), f);
         QPainterPath lens;
         // Left open on the body's side: the body ends at 2.5 + 13 = 15.5, where the lens begins,
         // so its own edge closes the shape. Filling closes an open path by itself.
         lens.moveTo(15.5, 10.5);
         lens.lineTo(21.5, 7);
         lens.lineTo(21.5, 17);
         lens.lineTo(15.5, 13.5);
         glyphShape(p, lens, f);
       }},
      {QStringLiteral("settings"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         for (int i = 0; i < 8; ++i) {
           QTransform t;
           // Moving before rotating matters: the tooth is turned around the origin first and then
           // carried to the centre. For i = 2, a turn of 90°, the middle of its outer edge goes
           // from (0, -9.5) to (9.5, 0) and lands at (21.5, 12).
           t.translate(12, 12);
           t.rotate(i * 45);
           // Each tooth reaches from 9.5 in to 5.5 from the centre, one unit inside the circle of
           // radius 6.5, so no gap shows between them.
           path.addPolygon(t.map(QPolygonF(QRectF(-1.8, -9.5, 3.6, 4))));
         }
         path.addEllipse(QPointF(12, 12), 6.5, 6.5);
         glyphShape(p, path.simplified(), f);
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
       }},
      {QStringLiteral("support"),
       [](QPainter& p, bool f) {
         QPainterPath ring;
         ring.addEllipse(QPointF(12, 12), 9, 9);
         glyphShape(p, ring, f);
         if (f) {
           QPen pen = p.pen();
           pen.setColor(Qt::white);
           p.setPen(pen);
         }
         // The upper half of a circle around (12, 9.5). It starts at its right end, (15, 9.5),
         // from which the next line runs down to the stem.
         p.drawArc(QRectF(9, 6.5, 6, 6), 0, 180 * 16);
         p.drawLine(QPointF(15, 9.5), QPointF(12, 13));
         p.drawLine(QPointF(12, 13), QPointF(12, 14.5));
         // A point drawn with the round-capped pen is a dot as wide as the pen, 1.8 units.
         p.drawPoint(QPointF(12, 17.5));
       }},
      {QStringLiteral("person"),
       [](QPainter& p, bool f) {
         QPainterPath head;
         head.addEllipse(QPointF(12, 8), 4, 4);
         glyphShape(p, head, f);
         QPainterPath body;
         body.moveTo(4, 21);
         body.cubicTo(4, 14, 20, 14, 20, 21);
         body.closeSubpath();
         glyphShape(p, body, f);
       }},
      {QStringLiteral("people"),
       [](QPainter& p, bool f) {
         QPainterPath a;
         a.addEllipse(QPointF(9, 8), 3.5, 3.5);
         a.addEllipse(QPointF(17, 9), 2.8, 2.8);
         glyphShape(p, a, f);
         QPainterPath body;
         body.moveTo(2.5, 20);
         body.cubicTo(2.5, 13.5, 15.5, 13.5, 15.5, 20);
         body.closeSubpath();
         // The second person's shoulder is a separate open curve, so the outlined form shows no
         // line along its foot.
         body.moveTo(15, 14.2);
         body.cubicTo(19, 13.5, 21.5, 16, 21.5, 20);
         glyphShape(p, body, f);
       }},
      {QStringLiteral("link"),
       [](QPainter& p, bool) {
         p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
         p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
       }},
      {QStringLiteral("shield"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(12, 2.5);
         path.lineTo(20, 6);
         path.lineTo(20, 11);
         path.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
         path.cubicTo(7.5, 19.5, 4, 16, 4, 11);
         path.lineTo(4, 6);
         path.closeSubpath();
         glyphShape(p, path, f);
       }},
      {QStringLiteral("wallet"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(3, 6, 18, 14, 2.5), f);
         p.drawLine(QPointF(5, 6), QPointF(16, 3));
         p.setBrush(f ? QColor(Qt::white) : p.pen().color());
         p.drawEllipse(QPointF(16.5, 13), 1.3, 1.3);
       }},
      {QStringLiteral("history"),
       [](QPainter& p, bool) {
         // From 100° the arc runs 300° counter-clockwise to 400°, which is 40°. That leaves a gap
         // of 60° at the upper right.
         p.drawArc(QRectF(3.5, 3.5, 17, 17), 100 * 16, 300 * 16);
         p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
         p.drawLine(QPointF(12, 12), QPointF(15, 14));
       }},
      {QStringLiteral("phone"),
       [](QPainter& p, bool) {
         QPainterPath path;
         path.moveTo(5, 3.5);
         path.lineTo(9, 3.5);
         path.lineTo(10.5, 8);
         path.lineTo(8.2, 9.8);
         path.cubicTo(9.5, 12.5, 11.5, 14.5, 14.2, 15.8);
         path.lineTo(16, 13.5);
         path.lineTo(20.5, 15);
         path.lineTo(20.5, 19);
         path.cubicTo(20.5, 20, 19.5, 20.5, 18.5, 20.5);
         path.cubicTo(10, 20, 4, 14, 3.5, 5.5);
         path.cubicTo(3.5, 4.5, 4, 3.5, 5, 3.5);
         // Filled whatever the flag says, so "phone" and "phone_outlined" look the same; the video
         // glyph does likewise.
         glyphShape(p, path, true);
       }},
      {QStringLiteral("video"),
       [](QPainter& p, bool) {
         glyphShape(p, glyphRounded(2.5, 6.5, 13, 11, 2), true);
         QPainterPath lens;
         lens.moveTo(16, 10.5);
         lens.lineTo(21.5, 7);
         lens.lineTo(21.5, 17);
         lens.lineTo(16, 13.5);
         lens.closeSubpath();
         glyphShape(p, lens, true);
       }},
      {QStringLiteral("logout"),
       [](QPainter& p, bool) {
         QPainterPath door;
         door.moveTo(13, 4);
         door.lineTo(5, 4);
         door.lineTo(5, 20);
         door.lineTo(13, 20);
         // The path is stroked without being closed, so the door's right side stays open for the
         // arrow that passes through it.
         p.drawPath(door);
         p.drawLine(QPointF(10, 12), QPointF(20, 12));
         p.drawLine(QPointF(16.5, 8.5), QPointF(20, 12));
         p.drawLine(QPointF(16.5, 15.5), QPointF(20, 12));
       }},
      {QStringLiteral("expand"),
       [](QPainter& p, bool) {
         p.drawLine(QPointF(7, 10), QPointF(12, 15));
         p.drawLine(QPointF(12, 15), QPointF(17, 10));
       }},
      {QStringLiteral("add"),
       [](QPainter& p, bool) {
         p.drawLine(QPointF(12, 5), QPointF(12, 19));
         p.drawLine(QPointF(5, 12), QPointF(19, 12));
       }},
      {QStringLiteral("check"),
       [](QPainter& p, bool) {
         p.drawLine(QPointF(5, 12.5), QPointF(10, 17.5));
         p.drawLine(QPointF(10, 17.5), QPointF(19.5, 7));
       }},
      {QStringLiteral("close"),
       [](QPainter& p, bool) {
         p.drawLine(QPointF(6, 6), QPointF(18, 18));
         p.drawLine(QPointF(18, 6), QPointF(6, 18));
       }},
      {QStringLiteral("back"),
       [](QPainter& p, bool) {
         p.drawLine(QPointF(5, 12), QPointF(19, 12));
         p.drawLine(QPointF(5, 12), QPointF(11, 6));
         p.drawLine(QPointF(5, 12), QPointF(11, 18));
       }},
      {QStringLiteral("sidebar"),
       [](QPainter& p, bool) {
         p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
         p.drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
       }},
      {QStringLiteral("wifi_tethering"),
       [](QPainter& p, bool) {
         p.setBrush(p.pen().color());
         p.drawEllipse(QPointF(12, 13), 1.8, 1.8);
         p.setBrush(Qt::NoBrush);
         // A negative span runs clockwise: from 220° at the lower left over the top to -40° at the
         // lower right, leaving 100° open below. Both arcs are centred on the dot at (12, 13); a
         // change to one rectangle must keep 8.5 + 4.5 and 4.5 + 8.5 equal to 13.
         p.drawArc(QRectF(7.5, 8.5, 9, 9), 220 * 16, -260 * 16);
         p.drawArc(QRectF(3.5, 4.5, 17, 17), 220 * 16, -260 * 16);
       }},
      {QStringLiteral("cloud_off"),
       [](QPainter& p, bool) {
         QPainterPath cloud;
         cloud.moveTo(7, 18);
         cloud.cubicTo(3, 18, 3, 12, 7, 12);
         cloud.cubicTo(7.5, 7, 15.5, 6, 17, 11);
         cloud.cubicTo(21, 11, 21.5, 18, 17, 18);
         cloud.closeSubpath();
         // Stroked in both forms, because the slash has the same colour and would be lost on a
         // filled cloud.
         p.drawPath(cloud);
         p.drawLine(QPointF(4, 4), QPointF(20, 20));
       }},
      {QStringLiteral("refresh"),
       [](QPainter& p, bool) {
         // A circle left open at the top right, with its arrow head.
         p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
         p.drawLine(QPointF(17.8, 3.6), QPointF(17.9, 8.2));
         p.drawLine(QPointF(17.9, 8.2), QPointF(13.4, 8.0));
       }},
      {QStringLiteral("sync_problem"),
       [](QPainter& p, bool) {
         // The arcs cover 30° to 170° and 210° to 350°, leaving gaps of 40° at the left and the
         // right.
         p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 140 * 16);
         p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 140 * 16);
         p.drawLine(QPointF(12, 8.5), QPointF(12, 13));
         p.drawPoint(QPointF(12, 16));
       }},
      {QStringLiteral("location"),
       [](QPainter& p, bool f) {
         QPainterPath pin;
         pin.moveTo(12, 21.5);
         pin.cubicTo(6, 15, 5, 12, 5, 9.5);
         pin.cubicTo(5, 5.5, 8, 2.5, 12, 2.5);
         pin.cubicTo(16, 2.5, 19, 5.5, 19, 9.5);
         pin.cubicTo(19, 12, 18, 15, 12, 21.5);
         glyphShape(p, pin, f);
         // Only the dot's inside turns white on a filled pin. Its ring is still stroked in the
         // pen's colour and covers 0.9 units inward, so white shows up to a radius of 2.2 - 0.9 =
         // 1.3.
         p.setBrush(f ? QColor(Qt::white) : p.pen().color());
         p.drawEllipse(QPointF(12, 9.5), 2.2, 2.2);
       }},
      {QStringLiteral("language"),
       [](QPainter& p, bool) {
         // A globe: its outline, one meridian and two parallels.
         p.drawEllipse(QPointF(12, 12), 9, 9);
         p.drawEllipse(QPointF(12, 12), 4, 9);
         p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
         p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
       }},
      {QStringLiteral("palette"),
       [](QPainter& p, bool f) {
         QPainterPath board;
         board.moveTo(12, 3);
         board.cubicTo(17.5, 3, 21, 6.5, 21, 11);
         board.cubicTo(21, 14, 18.5, 15, 16.5, 15);
         board.cubicTo(14.5, 15, 14, 16.5, 14.5, 18);
         board.cubicTo(15, 19.5, 14, 21, 12, 21);
         board.cubicTo(7, 21, 3, 17, 3, 12);
         board.cubicTo(3, 7, 7, 3, 12, 3);
         glyphShape(p, board, f);
         p.setBrush(f ? QColor(Qt::white) : p.pen().color());
         for (const QPointF& dot : {QPointF(7.5, 11), QPointF(10, 7), QPointF(14.5, 7), QPointF(17, 10.5)})
           p.drawEllipse(dot, 1.1, 1.1);
       }},
      {QStringLiteral("book"),
       [](QPainter& p, bool f) {
         glyphShape(p, glyphRounded(5, 3, 14, 18, 1.5), f);
         p.drawLine(QPointF(8, 3), QPointF(8, 21));
       }},
      {QStringLiteral("hub"),
       [](QPainter& p, bool f) {
         QPainterPath c;
         c.addEllipse(QPointF(12, 12), 3.5, 3.5);
         glyphShape(p, c, f);
         for (const QPointF& end : {QPointF(12, 3), QPointF(20, 17), QPointF(4, 17)}) {
           // Each spoke starts 40% of the way out, which clears the hub's radius of 3.5. For the
           // end at (12, 3) that is 0.4 × 9 = 3.6, so the line starts at (12, 8.4).
           p.drawLine(QPointF(12, 12) + (end - QPointF(12, 12)) * 0.4, end);
           p.drawEllipse(end, 1.5, 1.5);
         }
       }},
      {QStringLiteral("workspaces"),
       [](QPainter& p, bool f) {
         QPainterPath c;
         c.addEllipse(QPointF(12, 7), 3.5, 3.5);
         c.addEllipse(QPointF(6.5, 16.5), 3.5, 3.5);
         c.addEllipse(QPointF(17.5, 16.5), 3.5, 3.5);
         // The discs are about 11 units apart and 7 wide, so they never overlap and one path can
         // fill all three.
         glyphShape(p, c, f);
       }},
      {QStringLiteral("share"),
       [](QPainter& p, bool f) {
         QPainterPath c;
         c.addEllipse(QPointF(18, 5.5), 2.5, 2.5);
         c.addEllipse(QPointF(6, 12), 2.5, 2.5);
         c.addEllipse(QPointF(18, 18.5), 2.5, 2.5);
         glyphShape(p, c, f);
         // The lines run from rim to rim, not between centres: (8.2, 10.8) is about 2.5 from (6,
         // 12), the radius of the circle. In the outlined form the circles thus stay empty.
         p.drawLine(QPointF(8.2, 10.8), QPointF(15.8, 6.7));
         p.drawLine(QPointF(8.2, 13.2), QPointF(15.8, 17.3));
       }},
      {QStringLiteral("menu"),
       [](QPainter& p, bool) {
         for (qreal y : {6.5, 12.0, 17.5}) p.drawLine(QPointF(4, y), QPointF(20, y));
       }},
      {QStringLiteral("new_dot"),
       [](QPainter& p, bool) {
         p.setBrush(p.pen().color());
         p.drawEllipse(QPointF(12, 12), 5, 5);
       }},
      // Chart and assistant cards.
      {QStringLiteral("bolt"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(13.5, 2.5);
         path.lineTo(5, 13.5);
         path.lineTo(11, 13.5);
         path.lineTo(10, 21.5);
         path.lineTo(19, 10);
         path.lineTo(13, 10);
         path.closeSubpath();
         glyphShape(p, path, f);
       }},
      {QStringLiteral("thermostat"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.addRoundedRect(QRectF(9.5, 2.5, 5, 13), 2.5, 2.5);
         path.addEllipse(QPointF(12, 17.5), 4, 4);
         // The glass stays hollow in both forms. The filled form differs by the smaller bulb and
         // the column drawn inside it.
         glyphShape(p, path.simplified(), false);
         if (f) {
           p.setBrush(p.pen().color());
           p.drawEllipse(QPointF(12, 17.5), 2, 2);
           p.drawLine(QPointF(12, 8), QPointF(12, 16));
         }
       }},
      {QStringLiteral("water_drop"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(12, 2.5);
         // The first control point equals the start, so the curve leaves the tip at a slant
         // instead of rounding it; the last curve ends the same way.
         path.cubicTo(12, 2.5, 5, 10.5, 5, 14.5);
         path.cubicTo(5, 18.5, 8, 21.5, 12, 21.5);
         path.cubicTo(16, 21.5, 19, 18.5, 19, 14.5);
         path.cubicTo(19, 10.5, 12, 2.5, 12, 2.5);
         glyphShape(p, path, f);
       }},
      {QStringLiteral("chevron_right"),
       [](QPainter& p, bool) {
         p.drawLine(QPointF(9, 5.5), QPointF(15.5, 12));
         p.drawLine(QPointF(15.5, 12), QPointF(9, 18.5));
       }},
      {QStringLiteral("send"),
       [](QPainter& p, bool f) {
         QPainterPath path;
         path.moveTo(3, 4);
         path.lineTo(21, 12);
         path.lineTo(3, 20);
         path.lineTo(5.5, 12);
         path.closeSubpath();
         glyphShape(p, path, f);
       }},
  };
  return painters;
}

// Splits a name into its table key and its form: "home_outlined" gives "home" with `*outlined`
// true, while "home" comes back unchanged with false. The flag is written on every call, so the
// pointer must not be null.
QString glyphBaseName(const QString& name, bool* outlined) {
  static const QString suffix = QStringLiteral("_outlined");
  *outlined = name.endsWith(suffix);
  return *outlined ? name.left(name.size() - suffix.size()) : name;
}
}  // namespace

// Both forms of a name count as known, since the ending is removed before the lookup. `pixmap`
// draws a dot for names that fail this test, so ask here first where a dot would not do.
bool NavGlyphs::knows(const QString& name) {
  bool outlined = false;
  return glyphPainters().contains(glyphBaseName(name, &outlined));
}

// Drawn once per name, size, colour and ratio: bars and buttons paint their
// glyphs on every frame.
QPixmap NavGlyphs::pixmap(const QString& name, int size, const QColor& color, qreal dpr) {
  // The key holds the full name, so the filled and outlined forms are kept apart, and the colour
  // with its alpha. Size and ratio are handed to the cache beside it. Anything else that came to
  // affect the drawing would have to join the key, or an older picture would be returned.
  const QString key = QStringLiteral("nav-glyph:%1:%2").arg(name).arg(color.rgba());
  return HalvixPaint::cachedPicture(key, QSize(size, size), dpr, [&](QPainter& p) {
    // From here on, all coordinates are grid units and the pen scales along: at size 48 the factor
    // is 2 and the 1.8 stroke becomes 3.6 wide.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    bool outlined = false;
    const QString base = glyphBaseName(name, &outlined);
    const auto it = glyphPainters().find(base);
    // An unknown name is drawn as a small dot in the middle, so a mistyped name shows up as a dot
    // and not as an error.
    if (it == glyphPainters().end()) {
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      return;
    }
    // Plain names are the filled form; a few glyphs are line-only either way.
    it.value()(p, !outlined);
  });
}

// Holds the glyph at ratios 1 and 2, so that QIcon has a sharp picture for normal and for
// high-density screens.
QIcon NavGlyphs::icon(const QString& name, int size, const QColor& color) {
  QIcon icon;
  icon.addPixmap(pixmap(name, size, color, 1.0));
  icon.addPixmap(pixmap(name, size, color, 2.0));
  return icon;
}

// Flips whichever glyph it is given when the direction is right-to-left; it has no list of glyphs
// that should keep their side, so the caller chooses by picking this overload. The cache holds the
// unflipped picture, and the flip is made anew on each call.
QPixmap NavGlyphs::pixmap(const QString& name, int size, const QColor& color, qreal dpr, Qt::LayoutDirection direction) {
  QPixmap pm = pixmap(name, size, color, dpr);
  if (direction != Qt::RightToLeft) return pm;
  QPixmap mirrored = QPixmap::fromImage(pm.toImage().mirrored(true, false));
  // The flipped copy must carry the same ratio to keep its logical size: 48 pixels at ratio 2
  // count as 24, at ratio 1 as 48.
  mirrored.setDevicePixelRatio(pm.devicePixelRatio());
  return mirrored;
}

QIcon NavGlyphs::icon(const QString& name, int size, const QColor& color, Qt::LayoutDirection direction) {
  QIcon icon;
  icon.addPixmap(pixmap(name, size, color, 1.0, direction));
  icon.addPixmap(pixmap(name, size, color, 2.0, direction));
  return icon;
}
