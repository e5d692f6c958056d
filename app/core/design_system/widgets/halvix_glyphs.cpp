#include "core/design_system/widgets/halvix_glyphs.h"

#include "core/design_system/halvix_paint.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

// Naming the resource's initialiser keeps its object in every link, also when
// the library reaches a program through a static archive.
static void initGlyphResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(halvix_component_icons);
    return true;
  }();
  (void)done;
}

namespace {

QString glyphResourcePath(const QString& asset) {
  initGlyphResources();
  // Assets are named as the app ships them ("assets/icons/x.svg") and live in
  // the library's resources under the same path.
  return QStringLiteral(":/halvix/") + asset;
}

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
      p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.84, s * 0.84));
      break;
    case HalvixGlyph::check:
      p.drawLine(QPointF(s * 0.2, s * 0.52), QPointF(s * 0.42, s * 0.74));
      p.drawLine(QPointF(s * 0.42, s * 0.74), QPointF(s * 0.8, s * 0.3));
      break;
  }
}

class GlyphIconEngine final : public QIconEngine {
public:
  explicit GlyphIconEngine(HalvixGlyph glyph) : m_glyph(glyph) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->translate(rect.topLeft());
    glyphDraw(*painter, m_glyph, std::min(rect.width(), rect.height()), Qt::black);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap px(size);
    px.fill(Qt::transparent);
    QPainter p(&px);
    paint(&p, QRect(QPoint(), size), mode, state);
    return px;
  }
  QIconEngine* clone() const override { return new GlyphIconEngine(m_glyph); }

private:
  HalvixGlyph m_glyph;
};

}  // namespace

QPixmap HalvixGlyphs::pixmap(HalvixGlyph glyph, int size, const QColor& color, qreal dpr) {
  const QString key = QStringLiteral("halvix-glyph:%1:%2").arg(int(glyph)).arg(color.rgba());
  return HalvixPaint::cachedPicture(key, QSize(size, size), dpr, [&](QPainter& p) { glyphDraw(p, glyph, size, color); });
}

QIcon HalvixGlyphs::icon(HalvixGlyph glyph) { return QIcon(new GlyphIconEngine(glyph)); }

bool HalvixGlyphs::hasAsset(const QString& asset) { return QFile::exists(glyphResourcePath(asset)); }

namespace {

// An SVG asset filled with one colour, into a transparent square of `size`.
void drawSvgGlyph(QPainter& p, const QString& asset, int size, const QColor& color) {
  QSvgRenderer renderer(glyphResourcePath(asset));
  if (!renderer.isValid()) return;
  renderer.render(&p, QRectF(0, 0, size, size));
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRectF(0, 0, size, size), color);
}

}  // namespace

QPixmap HalvixGlyphs::svg(const QString& asset, int size, const QColor& color, qreal dpr) {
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

QPixmap HalvixGlyphs::tinted(const QIcon& icon, int size, const QColor& color, qreal dpr) {
  QPixmap px = icon.pixmap(QSize(size, size), dpr);
  QPainter p(&px);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(px.rect(), color);
  return px;
}
