/*
 * Draws the symbols of the interface in a requested colour, either from vector strokes coded here
 * or from SVG assets in the library's resources. Stroked glyphs go through glyphDraw, which
 * handles one group itself in fractions of the size and hands the rest to rowGlyphDraw. Callers
 * get a picture through HalvixPaint's cache, or a QIcon whose engine draws in black at the size
 * asked for. SVG assets and finished icons are recoloured by keeping their transparency and
 * replacing their colour, so black is enough for an icon that tinted later colours.
 */
#include "core/design_system/widgets/halvix_glyphs.h"

#include "core/design_system/halvix_paint.h"

#include <QFile>
#include <QImage>
#include <QLineF>
#include <QPolygonF>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

// Naming the resource's initialiser keeps its object in every link, also when
// the library reaches a program through a static archive.
static void initGlyphResources() {
  // The static local runs the initialiser once, on the first call, even when several threads
  // arrive together.
  static const bool done = [] {
    // Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace,
    // which is why this helper stands before the anonymous one.
    Q_INIT_RESOURCE(halvix_component_icons);
    return true;
  }();
  (void)done;
}

namespace {

// Both hasAsset and the SVG drawing get their path here, so the resources are registered before
// either looks anything up. For example, "assets/icons/x.svg" becomes
// ":/halvix/assets/icons/x.svg".
QString glyphResourcePath(const QString& asset) {
  initGlyphResources();
  // Assets are named as the app ships them ("assets/icons/x.svg") and live in
  // the library's resources under the same path.
  return QStringLiteral(":/halvix/") + asset;
}

// The glyphs of device rows, drawn on a 24 × 24 grid with a 2-unit line.
void rowGlyphDraw(QPainter& p, HalvixGlyph glyph, qreal s, const QColor& color) {
  // Saved because the scale and the pens set below would otherwise leak into whatever the caller
  // draws next.
  p.save();
  // The scale applies to line widths too: at s = 48 it is 2, so the 2-unit line comes out 4 wide,
  // the same s / 12 that glyphDraw uses.
  p.scale(s / 24.0, s / 24.0);
  // This replaces the pen set by glyphDraw, which is already sized for s and would be scaled a
  // second time.
  p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // A filled disc without an outline, so that r is its full radius. The line pen is restored
  // afterwards because several glyphs go on stroking after a dot.
  auto dot = [&](QPointF at, qreal r) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at, r, r);
    p.restore();
  };
  auto arrowHead = [&](QPointF tip, qreal angleDegrees) {
    // Two strokes back from the tip, 45° either side of the heading.
    QLineF back(tip, tip + QPointF(4, 0));
    back.setAngle(angleDegrees + 180 - 40);
    p.drawLine(back);
    back.setAngle(angleDegrees + 180 + 40);
    p.drawLine(back);
  };
  switch (glyph) {
    case HalvixGlyph::memory:
      p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
      p.drawRect(QRectF(10, 10, 4, 4));
      for (qreal at : {9.0, 12.0, 15.0}) {
        p.drawLine(QPointF(at, 3), QPointF(at, 6));
        p.drawLine(QPointF(at, 18), QPointF(at, 21));
        p.drawLine(QPointF(3, at), QPointF(6, at));
        p.drawLine(QPointF(18, at), QPointF(21, at));
      }
      break;
    case HalvixGlyph::wifi:
      // QPainter counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
      // Each arc runs from 45° to 135°, the top quarter of a circle centred on the dot at (12,
      // 19).
      for (qreal r : {4.0, 8.0, 12.0}) p.drawArc(QRectF(12 - r, 19 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
      dot(QPointF(12, 19), 1.4);
      break;
    case HalvixGlyph::network:
      p.drawRoundedRect(QRectF(9, 3, 6, 5), 1, 1);
      // The boxes are 6 wide, so their centres lie at 5.5, 12 and 18.5, where the connecting lines
      // come down.
      for (qreal x : {2.5, 9.0, 15.5}) p.drawRoundedRect(QRectF(x, 16, 6, 5), 1, 1);
      p.drawLine(QPointF(12, 8), QPointF(12, 16));
      p.drawPolyline(QPolygonF{QPointF(5.5, 16), QPointF(5.5, 12), QPointF(18.5, 12), QPointF(18.5, 16)});
      break;
    case HalvixGlyph::ethernet:
      p.drawPolyline(QPolygonF{QPointF(7, 6.5), QPointF(2.5, 12), QPointF(7, 17.5)});
      p.drawPolyline(QPolygonF{QPointF(17, 6.5), QPointF(21.5, 12), QPointF(17, 17.5)});
      for (qreal x : {8.5, 12.0, 15.5}) dot(QPointF(x, 12), 1.3);
      break;
    case HalvixGlyph::barChart:
      p.drawLine(QPointF(3.5, 20), QPointF(20.5, 20));
      // The wider pen lasts until the final restore. Its round cap carries each bar 1.5 units past
      // y = 16.5 to 18, one unit clear of the base line, whose stroke covers 19 to 21.
      p.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7, 16.5), QPointF(7, 11));
      p.drawLine(QPointF(12, 16.5), QPointF(12, 5));
      p.drawLine(QPointF(17, 16.5), QPointF(17, 9));
      break;
    case HalvixGlyph::rule:
      p.drawPolyline(QPolygonF{QPointF(3, 7.5), QPointF(5.5, 10), QPointF(9.5, 5)});
      p.drawLine(QPointF(12.5, 7.5), QPointF(21, 7.5));
      p.drawLine(QPointF(3.5, 14.5), QPointF(8.5, 19.5));
      p.drawLine(QPointF(8.5, 14.5), QPointF(3.5, 19.5));
      p.drawLine(QPointF(12.5, 17), QPointF(21, 17));
      break;
    case HalvixGlyph::list:
      for (qreal y : {6.5, 12.0, 17.5}) {
        dot(QPointF(4.5, y), 1.4);
        p.drawLine(QPointF(8.5, y), QPointF(20.5, y));
      }
      break;
    case HalvixGlyph::edit: {
      QPainterPath pencil;
      pencil.moveTo(4, 20);
      pencil.lineTo(4.8, 15.6);
      pencil.lineTo(15.6, 4.8);
      pencil.lineTo(19.2, 8.4);
      pencil.lineTo(8.4, 19.2);
      pencil.closeSubpath();
      p.drawPath(pencil);
      p.drawLine(QPointF(13.2, 7.2), QPointF(16.8, 10.8));
      break;
    }
    case HalvixGlyph::restart:
      // A circle that returns to its start, the arrow at its top.
      p.drawArc(QRectF(5, 5.5, 14, 14), 120 * 16, 300 * 16);
      // The arc starts at 120° and spans 300°, so it ends at 60°. On the circle of radius 7 around
      // (12, 12.5) that is (15.5, 6.44), and the anticlockwise heading there is 60 + 90 = 150°.
      // Moving the arc means recomputing both arguments.
      arrowHead(QPointF(15.5, 6.44), 150);
      break;
    case HalvixGlyph::systemUpdate:
      p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
      p.drawLine(QPointF(12, 7.5), QPointF(12, 15));
      p.drawPolyline(QPolygonF{QPointF(9, 12), QPointF(12, 15), QPointF(15, 12)});
      break;
    case HalvixGlyph::wifiTethering:
      dot(QPointF(12, 12.5), 1.8);
      // A negative span runs clockwise: from 225° over the top to -45°, leaving the bottom quarter
      // open. Both arcs share the dot's centre, (12, 12.5).
      p.drawArc(QRectF(7.5, 8, 9, 9), 225 * 16, -270 * 16);
      p.drawArc(QRectF(3.5, 4, 17, 17), 225 * 16, -270 * 16);
      break;
    case HalvixGlyph::logout:
      p.drawPolyline(QPolygonF{QPointF(12, 4), QPointF(5, 4), QPointF(5, 20), QPointF(12, 20)});
      p.drawLine(QPointF(10, 12), QPointF(20.5, 12));
      p.drawPolyline(QPolygonF{QPointF(17, 8.5), QPointF(20.5, 12), QPointF(17, 15.5)});
      break;
    case HalvixGlyph::lock:
    case HalvixGlyph::lockOpen: {
      p.drawRoundedRect(QRectF(4.5, 10.5, 15, 10.5), 2, 2);
      // Open, the shackle is lifted out of the body on its right side.
      const qreal lift = glyph == HalvixGlyph::lockOpen ? 2 : 0;
      QPainterPath shackle;
      shackle.moveTo(8, 10.5);
      shackle.lineTo(8, 7.5 - lift);
      // QPainterPath takes plain degrees, unlike drawArc. The sweep goes from the left end
      // clockwise over the top to x = 16.
      shackle.arcTo(QRectF(8, 3.5 - lift, 8, 8), 180, -180);
      // Closed, the right leg runs down to the body at 10.5. Open, the lift of 2 puts the arc's
      // end at 5.5 and this line has no length, so the leg hangs 5 units above the body.
      shackle.lineTo(16, glyph == HalvixGlyph::lockOpen ? 7.5 - lift : 10.5);
      p.drawPath(shackle);
      p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
      break;
    }
    case HalvixGlyph::bin:
      p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
      p.drawPolyline(QPolygonF{QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)});
      p.drawPolyline(QPolygonF{QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)});
      p.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
      p.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
      break;
    case HalvixGlyph::chevronRight:
      p.drawPolyline(QPolygonF{QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)});
      break;
    case HalvixGlyph::home:
      p.drawPolyline(QPolygonF{QPointF(3, 11), QPointF(12, 3.5), QPointF(21, 11)});
      p.drawPolyline(QPolygonF{QPointF(5.5, 9), QPointF(5.5, 20), QPointF(10, 20), QPointF(10, 14.5), QPointF(14, 14.5),
                               QPointF(14, 20), QPointF(18.5, 20), QPointF(18.5, 9)});
      break;
    case HalvixGlyph::error:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
      dot(QPointF(12, 16.5), 1.4);
      break;
    case HalvixGlyph::moreVert:
      for (qreal y : {5.0, 12.0, 19.0}) dot(QPointF(12, y), 2.0);
      break;
    case HalvixGlyph::warning:
      p.drawPolygon(QPolygonF{QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)});
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      dot(QPointF(12, 17), 1.3);
      break;
    case HalvixGlyph::checkCircle:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF{QPointF(7.8, 12.3), QPointF(10.6, 15.1), QPointF(16.2, 9.4)});
      break;
    case HalvixGlyph::health: {
      // A shield with a cross.
      QPainterPath shield;
      shield.moveTo(12, 2.5);
      shield.lineTo(19.5, 5.5);
      shield.lineTo(19.5, 11);
      shield.cubicTo(19.5, 16, 16, 19.8, 12, 21.5);
      // Mirrors the curve before it about x = 12, each control point's x being 24 minus its
      // counterpart's; change the two together.
      shield.cubicTo(8, 19.8, 4.5, 16, 4.5, 11);
      shield.lineTo(4.5, 5.5);
      shield.closeSubpath();
      p.drawPath(shield);
      p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      break;
    }
    case HalvixGlyph::powerOff:
      // The arc runs from 125° round to 415°, which is 55°, leaving a 70° gap centred on the top
      // for the vertical stroke.
      p.drawArc(QRectF(5, 5.5, 14, 14), 125 * 16, 290 * 16);
      p.drawLine(QPointF(12, 3.5), QPointF(12, 10));
      p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
      break;
    case HalvixGlyph::add:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case HalvixGlyph::spatialAudioOff: {
      // A head in profile with sound waves before it, struck through.
      QPainterPath head;
      // The path stays open at the neck; with no brush set, just its outline is drawn.
      head.moveTo(5, 20);
      head.lineTo(5, 16);
      head.cubicTo(3, 14.5, 2.5, 12, 3, 10);
      head.cubicTo(3.8, 6, 7, 4, 10, 4);
      head.cubicTo(13, 4, 15, 6, 15, 9);
      head.lineTo(16.5, 12);
      head.lineTo(15, 12.5);
      head.lineTo(15, 15);
      head.cubicTo(15, 16, 14, 16.5, 13, 16.5);
      head.lineTo(11, 16.5);
      head.lineTo(11, 20);
      p.drawPath(head);
      p.drawArc(QRectF(15.5, 6, 5, 8), -60 * 16, 120 * 16);
      p.drawArc(QRectF(16.5, 3.5, 6, 13), -60 * 16, 120 * 16);
      p.drawLine(QPointF(2.5, 2.5), QPointF(21.5, 21.5));
      break;
    }
    case HalvixGlyph::micOffOutlined:
      p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
      // The lower half of an ellipse whose lowest point is y = 6 + 11 = 17, where the stand
      // begins.
      p.drawArc(QRectF(5.5, 6, 13, 11), 180 * 16, 180 * 16);
      p.drawLine(QPointF(12, 17), QPointF(12, 21));
      p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
      p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
      break;
    // A glyph with no case here or in glyphDraw leaves the picture blank without any message, so a
    // new enumerator needs a case in one of the two.
    default:
      break;
  }
  p.restore();
}

// Draws into the square from (0, 0) to (s, s) in the painter's own coordinates. The render hint,
// pen and brush are left changed, so a caller that goes on using the painter must save and restore
// it.
void glyphDraw(QPainter& p, HalvixGlyph glyph, qreal s, const QColor& color) {
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case HalvixGlyph::bell: {
      QPainterPath bell;
      bell.moveTo(s * 0.22, s * 0.70);
      bell.lineTo(s * 0.28, s * 0.62);
      bell.lineTo(s * 0.28, s * 0.44);
      bell.cubicTo(s * 0.28, s * 0.28, s * 0.38, s * 0.20, s * 0.50, s * 0.20);
      bell.cubicTo(s * 0.62, s * 0.20, s * 0.72, s * 0.28, s * 0.72, s * 0.44);
      bell.lineTo(s * 0.72, s * 0.62);
      bell.lineTo(s * 0.78, s * 0.70);
      bell.closeSubpath();
      p.drawPath(bell);
      p.drawLine(QPointF(s * 0.5, s * 0.12), QPointF(s * 0.5, s * 0.20));
      p.drawArc(QRectF(s * 0.42, s * 0.70, s * 0.16, s * 0.14), 180 * 16, 180 * 16);
      break;
    }
    case HalvixGlyph::info:
      p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
      p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.68));
      // With the round cap, a single point becomes a disc as wide as the pen: 2 across at s = 24.
      p.drawPoint(QPointF(s * 0.5, s * 0.33));
      break;
    case HalvixGlyph::arrowBack:
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.44, s * 0.26));
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.44, s * 0.74));
      break;
    case HalvixGlyph::power:
      p.drawArc(QRectF(s * 0.2, s * 0.22, s * 0.6, s * 0.6), 125 * 16, 290 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.14), QPointF(s * 0.5, s * 0.48));
      break;
    case HalvixGlyph::person:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QRectF(s * 0.32, s * 0.14, s * 0.36, s * 0.36));
      // The ellipse reaches down to 1.16 s, outside the square, but the pie from 0° to 180° is its
      // upper half and ends at 0.86 s.
      p.drawPie(QRectF(s * 0.16, s * 0.56, s * 0.68, s * 0.6), 0, 180 * 16);
      break;
    case HalvixGlyph::dropDown: {
      QPainterPath tri;
      tri.moveTo(s * 0.3, s * 0.42);
      tri.lineTo(s * 0.7, s * 0.42);
      tri.lineTo(s * 0.5, s * 0.62);
      tri.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(tri);
      break;
    }
    case HalvixGlyph::close:
      p.drawLine(QPointF(s * 0.26, s * 0.26), QPointF(s * 0.74, s * 0.74));
      p.drawLine(QPointF(s * 0.74, s * 0.26), QPointF(s * 0.26, s * 0.74));
      break;
    case HalvixGlyph::search:
      p.drawEllipse(QRectF(s * 0.16, s * 0.16, s * 0.5, s * 0.5));
      // The circle's edge lies at about 0.587 s on the diagonal, so a handle starting at 0.6 s
      // meets its stroke.
      p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.84, s * 0.84));
      break;
    case HalvixGlyph::check:
      p.drawLine(QPointF(s * 0.2, s * 0.52), QPointF(s * 0.42, s * 0.74));
      p.drawLine(QPointF(s * 0.42, s * 0.74), QPointF(s * 0.8, s * 0.3));
      break;
    default:
      rowGlyphDraw(p, glyph, s, color);
      break;
  }
}

// Lets a glyph serve as a QIcon without a fixed size, since it is redrawn for each request. Mode
// and state are ignored, so a disabled or checked icon looks the same as a normal one.
class GlyphIconEngine final : public QIconEngine {
public:
  explicit GlyphIconEngine(HalvixGlyph glyph) : m_glyph(glyph) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    // glyphDraw starts at the origin, so the origin is moved to the rectangle's corner.
    painter->translate(rect.topLeft());
    // The shorter side keeps the glyph square: in a 40 × 24 rectangle it is 24 across and sits at
    // the left.
    glyphDraw(*painter, m_glyph, std::min(rect.width(), rect.height()), Qt::black);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap px(size);
    // A new pixmap's contents are undefined; filling it also gives it the alpha channel that
    // tinting relies on.
    px.fill(Qt::transparent);
    QPainter p(&px);
    paint(&p, QRect(QPoint(), size), mode, state);
    return px;
  }
  // The copy belongs to the caller, as QIconEngine requires; the glyph is the engine's whole
  // state.
  QIconEngine* clone() const override { return new GlyphIconEngine(m_glyph); }

private:
  HalvixGlyph m_glyph;
};

}  // namespace

QPixmap HalvixGlyphs::pixmap(HalvixGlyph glyph, int size, const QColor& color, qreal dpr) {
  // The key holds the glyph and the colour with its alpha, while size and ratio go to the cache as
  // separate arguments. The prefix keeps these entries apart from those of cachedSvg.
  const QString key = QStringLiteral("halvix-glyph:%1:%2").arg(int(glyph)).arg(color.rgba());
  return HalvixPaint::cachedPicture(key, QSize(size, size), dpr, [&](QPainter& p) { glyphDraw(p, glyph, size, color); });
}

QPixmap HalvixGlyphs::pixmap(HalvixGlyph glyph, int size, const QColor& color, qreal dpr, Qt::LayoutDirection direction) {
  QPixmap px = pixmap(glyph, size, color, dpr);
  // These two point along the reading direction and must turn round in right-to-left layouts; the
  // other glyphs stay as drawn.
  const bool directional = glyph == HalvixGlyph::arrowBack || glyph == HalvixGlyph::chevronRight;
  if (!directional || direction != Qt::RightToLeft) return px;
  // The flip works on a copy, so the cached picture keeps its left-to-right form. It is repeated
  // on each right-to-left call.
  QPixmap mirrored = QPixmap::fromImage(px.toImage().mirrored(true, false));
  // Keeps the logical size: a picture of 48 pixels at ratio 2 must still measure 24.
  mirrored.setDevicePixelRatio(px.devicePixelRatio());
  return mirrored;
}

// QIcon takes ownership of the engine.
QIcon HalvixGlyphs::icon(HalvixGlyph glyph) { return QIcon(new GlyphIconEngine(glyph)); }

// Tests that the resource exists, not that it can be read as SVG.
bool HalvixGlyphs::hasAsset(const QString& asset) { return QFile::exists(glyphResourcePath(asset)); }

namespace {

// An SVG asset filled with one colour, into a transparent square of `size`.
void drawSvgGlyph(QPainter& p, const QString& asset, int size, const QColor& color) {
  QSvgRenderer renderer(glyphResourcePath(asset));
  // An asset that is absent or cannot be parsed draws nothing, leaving the caller's picture
  // transparent.
  if (!renderer.isValid()) return;
  renderer.render(&p, QRectF(0, 0, size, size));
  // SourceIn keeps the alpha already drawn and takes the colour from the fill, so a half-covered
  // edge pixel becomes the new colour at half strength. This needs a transparent background: on an
  // opaque one the whole square would be filled.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRectF(0, 0, size, size), color);
}

}  // namespace

// Renders the asset afresh on every call; cachedSvg draws the same picture through the cache.
QPixmap HalvixGlyphs::svg(const QString& asset, int size, const QColor& color, qreal dpr) {
  // The pixmap is allocated in device pixels, 36 for size 24 at ratio 1.5. Once the ratio is set,
  // the painter works in logical units and the drawing code can keep using 0 to size.
  QPixmap px(QSize(size, size) * dpr);
  px.setDevicePixelRatio(dpr);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  drawSvgGlyph(p, asset, size, color);
  return px;
}

QPixmap HalvixGlyphs::cachedSvg(const QString& asset, int size, const QColor& color, qreal dpr) {
  const QString key = QStringLiteral("halvix-svg:%1:%2").arg(asset).arg(color.rgba());
  return HalvixPaint::cachedPicture(key, QSize(size, size), dpr,
                                    [&](QPainter& p) { drawSvgGlyph(p, asset, size, color); });
}

// Takes any icon as a mask: its shape and transparency remain and its own colours are lost.
QPixmap HalvixGlyphs::tinted(const QIcon& icon, int size, const QColor& color, qreal dpr) {
  QPixmap px = icon.pixmap(QSize(size, size), dpr);
  QPainter p(&px);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // px.rect() is in device pixels while the painter counts logical ones, so at ratio 2 the
  // rectangle is twice as large as needed; the excess is clipped and the picture is fully covered.
  p.fillRect(px.rect(), color);
  return px;
}
