/*
 * Paints heat cells and paths into one cached image and keeps that image in step with the view.
 * The setters store positions as unit points, which hold for any zoom, and raise the version; a
 * projection step scales them to world pixels when the zoom or version has changed. follow() then
 * keeps the image, shifts it or redraws it, and both ways of painting go through drawLayers(). A
 * shift builds on the world rectangle, zoom and ratio left by an earlier full draw.
 */
#include "core/widgets/map/map_layer_picture.h"

#include "core/i18n/message_format.h"
#include "core/widgets/map/map_mercator.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A path position closer to the last one kept than a third of the line's
// width (at least a pixel, at the current zoom) is left out: the stroke
// covers it anyway.
double layerMergeDistance(qreal width) { return std::max<qreal>(1.0, width / 3); }

QColor layerWithAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(std::clamp<qreal>(alpha, 0, 1)));
  return color;
}

// Round dots along the line, one at each end, spaced twice the width apart
// and spread out so that the last one sits on the end.
void layerDottedLine(QPainter& p, const QPolygonF& points, const QColor& color, qreal width) {
  if (points.isEmpty()) return;
  qreal total = 0;
  for (qsizetype i = 1; i < points.size(); ++i) total += QLineF(points[i - 1], points[i]).length();
  const qreal spacing = 2 * width;
  const int gaps = std::max(1, static_cast<int>(std::floor(total / spacing)));
  const qreal step = total > 0 ? total / gaps : 0;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const qreal r = width / 2;
  p.drawEllipse(points.first(), r, r);
  if (total <= 0) return;
  qsizetype segment = 1;
  qreal walked = 0;  // length before the current segment
  for (int dot = 1; dot <= gaps; ++dot) {
    // The last dot takes the total itself, so rounding in dot * step cannot move it off the end.
    const qreal at = dot == gaps ? total : dot * step;
    // Dot positions only grow, so the segment and the length walked carry over from dot to dot.
    // The bound stops at the last segment even if the rounded sum falls short.
    while (segment < points.size() - 1 && walked + QLineF(points[segment - 1], points[segment]).length() < at) {
      walked += QLineF(points[segment - 1], points[segment]).length();
      ++segment;
    }
    const QLineF line(points[segment - 1], points[segment]);
    const qreal len = line.length();
    // Repeated points make a segment of no length, which must not be divided by.
    p.drawEllipse(len > 0 ? line.pointAt((at - walked) / len) : line.p2(), r, r);
  }
}

}  // namespace

void MapLayerPicture::setHeatCells(QList<MapHeatCell> cells) {
  m_heat = std::move(cells);
  m_heatUnit.clear();
  m_heatUnit.reserve(m_heat.size());
  // Unit points share their index with the cells; drawLayers() relies on that.
  for (const MapHeatCell& cell : std::as_const(m_heat)) m_heatUnit.append(MapMercator::unit(cell.position));
  ++m_version;
}

void MapLayerPicture::setPolylines(QList<MapPolyline> lines) {
  m_lines = std::move(lines);
  m_lineUnit.clear();
  m_lineUnit.reserve(m_lines.size());
  for (const MapPolyline& line : std::as_const(m_lines)) {
    QList<QPointF> unit;
    unit.reserve(line.points.size());
    // A line without points still adds its empty list, which keeps the indexes of both lists
    // equal.
    for (const GeoPoint& g : line.points) unit.append(MapMercator::unit(g));
    m_lineUnit.append(std::move(unit));
  }
  ++m_version;
}

void MapLayerPicture::setDigitsLocale(const QString& locale) {
  if (locale == m_digitsLocale) return;
  m_digitsLocale = locale;
  // Sprites have their digits painted in and their key holds no locale, so the old ones must go.
  m_sprites.clear();
  ++m_version;
}

void MapLayerPicture::project(double zoom) {
  // The projected zoom starts as NaN, which equals nothing, so the first call does the work.
  if (m_projectedZoom == zoom && m_projectedVersion == m_version) return;
  const double size = MapMercator::worldSize(zoom);
  m_lineWorld.clear();
  m_lineBounds.clear();
  m_lineWorld.reserve(m_lines.size());
  for (qsizetype l = 0; l < m_lineUnit.size(); ++l) {
    const QList<QPointF>& unit = m_lineUnit[l];
    // A width of 12 gives a distance of 4, compared as squares: a point 3 px away (9 < 16) is
    // dropped, one 5 px away (25) stays.
    const double merge = layerMergeDistance(m_lines[l].width);
    const double merge2 = merge * merge;
    QPolygonF world;
    world.reserve(unit.size());
    for (qsizetype i = 0; i < unit.size(); ++i) {
      const QPointF at = unit[i] * size;
      // The ends always stay.
      if (!world.isEmpty() && i + 1 < unit.size()) {
        // Measured from the last point kept, not the previous one, so many tiny steps add up until
        // one is kept.
        const QPointF d = at - world.last();
        if (d.x() * d.x() + d.y() * d.y() < merge2) continue;
      }
      world.append(at);
    }
    m_lineBounds.append(world.boundingRect());
    m_lineWorld.append(std::move(world));
  }
  m_heatWorld.clear();
  m_heatWorld.reserve(m_heatUnit.size());
  for (const QPointF& u : std::as_const(m_heatUnit)) m_heatWorld.append(u * size);
  m_projectedZoom = zoom;
  m_projectedVersion = m_version;
}

// The key rounds its values, so sizes 50 and 50.1 share one sprite (both 200 quarters). The
// reference returned points into the cache and must be used before the next call, which may insert
// or clear.
const QImage& MapLayerPicture::heatSprite(const MapHeatCell& cell, qreal ratio, int dpiX, const QFont& base) {
  const SpriteKey key{cell.color.rgba(), static_cast<int>(std::lround(cell.size * 4)),
                      static_cast<int>(std::lround(cell.centreAlpha * 1000)), cell.count,
                      static_cast<int>(std::lround(ratio * 100))};
  if (const auto it = m_sprites.constFind(key); it != m_sprites.constEnd()) return *it;
  if (m_sprites.size() > 4096) m_sprites.clear();
  // At least one pixel, because a painter cannot work on a null image.
  const int side = std::max(1, static_cast<int>(std::ceil(cell.size * ratio)));
  QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::transparent);
  sprite.setDevicePixelRatio(ratio);
  // Dots per metre from dots per inch (96 gives 3780), so the font's point size comes out for this
  // screen's density.
  sprite.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
  sprite.setDotsPerMeterY(static_cast<int>(std::lround(dpiX / 0.0254)));
  QPainter p(&sprite);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(cell.size / 2, cell.size / 2);
  QRadialGradient gradient(c, cell.size / 2);
  gradient.setColorAt(0, layerWithAlpha(cell.color, cell.centreAlpha));
  gradient.setColorAt(1, layerWithAlpha(cell.color, 0.08));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(c, cell.size / 2, cell.size / 2);
  // The pale disc behind the count is a quarter of the cell but at least 24: a cell of 60 gets 24,
  // one of 200 gets 50.
  const qreal disc = std::max<qreal>(0.25 * cell.size, 24);
  p.setBrush(layerWithAlpha(Qt::white, 0.65));
  p.drawEllipse(c, disc / 2, disc / 2);
  QFont font = base;
  font.setPointSizeF(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(layerWithAlpha(Qt::black, 0.87));
  p.drawText(QRectF(c.x() - disc / 2, c.y() - disc / 2, disc, disc), Qt::AlignCenter,
             MessageFormat::formatInteger(m_digitsLocale, cell.count));
  // The painter has to let go of the sprite before it moves into the cache.
  p.end();
  return *m_sprites.insert(key, std::move(sprite));
}

void MapLayerPicture::draw(const QRectF& view, double zoom, qreal ratio, int dpiX, const QFont& font) {
  project(zoom);
  const QRectF area = view.adjusted(-margin, -margin, margin, margin);
  const QSize pixels(static_cast<int>(std::ceil(area.width() * ratio)), static_cast<int>(std::ceil(area.height() * ratio)));
  // A picture still shared with the copy it came from gets pixels of its own.
  if (m_image.size() != pixels || !m_image.isDetached()) m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  m_image.setDevicePixelRatio(ratio);
  m_image.fill(Qt::transparent);
  // Taken from the rounded-up pixel size, not from the area, so the rectangle matches the image: a
  // width of 1000.3 at ratio 1 becomes 1001.
  m_world = QRectF(area.topLeft(), QSizeF(pixels) / ratio);
  m_zoom = zoom;
  m_drawnVersion = m_version;
  m_ratio = ratio;
  QPainter p(&m_image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-m_world.topLeft());
  drawLayers(p, Target{&m_image, m_world.topLeft()}, m_world, ratio, dpiX, font);
}

void MapLayerPicture::follow(const QRectF& view, double zoom, qreal ratio, int dpiX, const QFont& font) {
  // Before the first draw the zoom is NaN and differs from any other, which leads to a full draw.
  // A view still inside the picture needs no work.
  if (m_zoom != zoom || !isCurrent(ratio))
    draw(view, zoom, ratio, dpiX, font);
  else if (!m_world.contains(view))
    shift(view, dpiX, font);
}

// The picture moved to be centred on `view` at the same zoom: what it
// already holds is moved by whole pixels, and only the strips that come
// into it are drawn.
void MapLayerPicture::shift(const QRectF& view, int dpiX, const QFont& font) {
  const qreal ratio = m_ratio;
  const QRectF old = m_world;
  QPointF moveBy = view.center() - old.center();
  // Rounded to whole device pixels so the copy needs no resampling: at ratio 2 a move of 10.3
  // becomes 21 pixels, or 10.5.
  moveBy = QPointF(std::round(moveBy.x() * ratio) / ratio, std::round(moveBy.y() * ratio) / ratio);
  const QRectF next = old.translated(moveBy);
  // A long move would reuse less than half the picture, and a view that has grown may not fit in
  // the moved one; both are drawn afresh.
  if (std::abs(moveBy.x()) >= old.width() / 2 || std::abs(moveBy.y()) >= old.height() / 2 || !next.contains(view)) {
    draw(view, m_zoom, ratio, dpiX, font);
    return;
  }
  project(m_zoom);
  QImage moved(m_image.size(), QImage::Format_ARGB32_Premultiplied);
  moved.setDevicePixelRatio(ratio);
  moved.fill(Qt::transparent);
  QPainter p(&moved);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(-moveBy, m_image);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-next.topLeft());
  // The strip beside the old picture, then the one above or below it.
  QList<QRectF> strips;
  if (moveBy.x() > 0) strips.append(QRectF(QPointF(old.right(), next.top()), QPointF(next.right(), next.bottom())));
  if (moveBy.x() < 0) strips.append(QRectF(QPointF(next.left(), next.top()), QPointF(old.left(), next.bottom())));
  // The second strip spans just the columns both pictures share, so the corner is not painted
  // twice, which would darken translucent layers. For an old picture from 0 to 1000 moved by (100,
  // 50), the side strip covers x 1000 to 1100 at full height and the lower one x 100 to 1000.
  const double left = std::max(old.left(), next.left());
  const double right = std::min(old.right(), next.right());
  if (moveBy.y() > 0) strips.append(QRectF(QPointF(left, old.bottom()), QPointF(right, next.bottom())));
  if (moveBy.y() < 0) strips.append(QRectF(QPointF(left, next.top()), QPointF(right, old.top())));
  for (const QRectF& strip : std::as_const(strips)) {
    if (strip.isEmpty()) continue;
    p.save();
    // This clip holds for sprites and dots; solid paths are written past the painter and get their
    // own clip in drawLayers().
    p.setClipRect(strip);
    drawLayers(p, Target{&moved, next.topLeft()}, strip, ratio, dpiX, font);
    p.restore();
  }
  p.end();
  m_image = std::move(moved);
  // Zoom, version and ratio stay as they were, since the shift used the same ones.
  m_world = next;
}

// Heat cells and paths that reach into `area`, on a painter in world pixels.
void MapLayerPicture::drawLayers(QPainter& p, Target target, const QRectF& area, qreal ratio, int dpiX,
                                 const QFont& font) {
  for (qsizetype i = 0; i < m_heat.size(); ++i) {
    const MapHeatCell& cell = m_heat[i];
    const QPointF at = m_heatWorld[i];
    const QRectF box(at.x() - cell.size / 2, at.y() - cell.size / 2, cell.size, cell.size);
    if (!box.intersects(area)) continue;
    p.drawImage(box.topLeft(), heatSprite(cell, ratio, dpiX, font));
  }
  for (qsizetype i = 0; i < m_lines.size(); ++i) {
    const MapPolyline& line = m_lines[i];
    const QPolygonF& world = m_lineWorld[i];
    const qreal reach = line.width;
    const QRectF reached = m_lineBounds[i].adjusted(-reach, -reach, reach, reach);
    if (world.size() < 2 || !reached.intersects(area)) continue;
    if (line.dotted) {
      layerDottedLine(p, world, line.color, line.width);
      continue;
    }
    // In the picture's own pixels; only those of `area` change, so a strip
    // drawn beside what is there joins it without a seam.
    const QPointF origin = target.origin;
    m_devicePoints.resize(world.size());
    for (qsizetype k = 0; k < world.size(); ++k) m_devicePoints[k] = (world[k] - origin) * ratio;
    // QRect's corners are inclusive, hence the - 1: an area ending at device x 100 covers up to
    // pixel 99, and one starting there begins at 100.
    const QRect clip(QPoint(qRound((area.left() - origin.x()) * ratio), qRound((area.top() - origin.y()) * ratio)),
                     QPoint(qRound((area.right() - origin.x()) * ratio) - 1,
                            qRound((area.bottom() - origin.y()) * ratio) - 1));
    m_stroke.draw(*target.image, m_devicePoints.constData(), m_devicePoints.size(), line.width * ratio, line.color,
                  clip);
  }
}
