#include "core/widgets/map/map_view.h"

#include "core/config/build_settings.h"
#include "core/i18n/message_format.h"
#include "core/runtime/clock.h"
#include "core/widgets/map/map_mercator.h"
#include "core/widgets/map/map_tile_loader.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

MapController::MapController(QObject* parent) : QObject(parent) {}

MapController::~MapController() = default;

GeoPoint MapController::center() const { return m_view ? m_view->center() : m_center; }

double MapController::zoom() const { return m_view ? m_view->zoom() : m_zoom; }

void MapController::move(const GeoPoint& center, double zoom) {
  m_center = center;
  m_zoom = zoom;
  m_hasCamera = true;
  if (m_view) m_view->setCamera(center, zoom);
  emit cameraChanged();
}

void MapController::attach(MapView* view) { m_view = view; }

void MapController::detach(MapView* view) {
  if (m_view != view) return;
  m_center = view->center();
  m_zoom = view->zoom();
  m_hasCamera = true;
  m_view = nullptr;
}

namespace {

// The layer picture reaches this far beyond the view on every side, so
// that a pan redraws it only once it has gone that far.
constexpr double kMapLayerMargin = 384;
// How long zooming by hand pauses before the layers are drawn afresh.
constexpr Millis kMapZoomSettle{160};

// A path position closer to the last one kept than a third of the line's
// width (at least a pixel, at the current zoom) is left out: the stroke
// covers it anyway.
double mapMergeDistance(qreal width) { return std::max<qreal>(1.0, width / 3); }

struct MapHeatSpriteKey {
  QRgb rgba = 0;
  int size = 0;  // in quarter pixels
  int alpha = 0;  // in thousandths
  int count = 0;
  int ratio = 0;  // device pixel ratio in hundredths
  friend bool operator==(const MapHeatSpriteKey&, const MapHeatSpriteKey&) = default;
};

size_t qHash(const MapHeatSpriteKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.rgba, key.size, key.alpha, key.count, key.ratio);
}

QColor mapWithAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(std::clamp<qreal>(alpha, 0, 1)));
  return color;
}

// A soft shadow around a circle of `radius`: `spread` wider, fading out
// over `blur`.
void mapDrawShadow(QPainter& p, const QPointF& centre, qreal radius, const QColor& color, qreal blur, qreal spread) {
  const qreal outer = radius + spread + blur;
  QRadialGradient gradient(centre, outer);
  const qreal solid = std::max<qreal>(0, (radius + spread - blur / 2) / outer);
  gradient.setColorAt(0, color);
  gradient.setColorAt(solid, color);
  gradient.setColorAt(1, mapWithAlpha(color, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(centre, outer, outer);
}

// A rounded flag, 16 px tall, centred on `c`.
void mapDrawFlagIcon(QPainter& p, const QPointF& c, qreal size) {
  const qreal k = size / 16.0;
  p.setPen(QPen(Qt::white, 2 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(c + QPointF(-4.5 * k, -6.5 * k), c + QPointF(-4.5 * k, 6.5 * k));
  QPainterPath flag;
  flag.moveTo(c + QPointF(-4.5 * k, -6.5 * k));
  flag.lineTo(c + QPointF(6 * k, -3.5 * k));
  flag.lineTo(c + QPointF(-4.5 * k, -0.5 * k));
  flag.closeSubpath();
  p.setPen(QPen(Qt::white, 1.5 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(flag);
}

// A rounded location pin with a hole, 16 px tall, centred on `c`.
void mapDrawPinIcon(QPainter& p, const QPointF& c, qreal size) {
  const qreal k = size / 16.0;
  QPainterPath pin;
  pin.setFillRule(Qt::OddEvenFill);
  const QPointF head = c + QPointF(0, -2 * k);
  const qreal r = 5 * k;
  pin.moveTo(c + QPointF(0, 7 * k));
  pin.lineTo(head + QPointF(-r * 0.87, r * 0.5));
  pin.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 210, -240);
  pin.closeSubpath();
  pin.addEllipse(head, 2 * k, 2 * k);
  p.setPen(QPen(Qt::white, 1 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(pin);
}

// Round dots along the line, one at each end, spaced twice the width apart
// and spread out so that the last one sits on the end.
void mapDrawDottedLine(QPainter& p, const QPolygonF& points, const QColor& color, qreal width) {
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
    const qreal at = dot == gaps ? total : dot * step;
    while (segment < points.size() - 1 && walked + QLineF(points[segment - 1], points[segment]).length() < at) {
      walked += QLineF(points[segment - 1], points[segment]).length();
      ++segment;
    }
    const QLineF line(points[segment - 1], points[segment]);
    const qreal len = line.length();
    p.drawEllipse(len > 0 ? line.pointAt((at - walked) / len) : line.p2(), r, r);
  }
}

}  // namespace

struct MapView::Private {
  GeoPoint center;
  double zoom = 2;
  double minZoom = 1;
  double maxZoom = 19;

  QList<MapHeatCell> heat;
  QList<QPointF> heatUnit;
  QList<MapPolyline> lines;
  QList<QList<QPointF>> lineUnit;
  QList<MapEndpointMarker> markers;
  std::optional<MapPulseDot> pulse;
  qreal phase = 0;
  quint64 layersVersion = 1;

  // The layers in world pixels of `projectedZoom`, made once per zoom.
  double projectedZoom = std::numeric_limits<double>::quiet_NaN();
  quint64 projectedVersion = 0;
  QList<QPolygonF> lineWorld;
  QList<QRectF> lineBounds;
  QList<QPointF> heatWorld;

  // Heat cells and paths drawn once into a picture around the view.
  QImage layerPicture;
  QRectF layerPictureWorld;
  double layerPictureZoom = std::numeric_limits<double>::quiet_NaN();
  quint64 layerPictureVersion = 0;
  qreal layerPictureRatio = 0;
  QHash<MapHeatSpriteKey, QImage> heatSprites;
  // The language whose digits the heat counts are written in.
  QString digitsLocale;

  MapTileLoader tiles;
  bool tilesDirty = true;
  QString attribution;

  // While the wheel (or a double-click or key) keeps zooming, the layer
  // picture of the zoom before is drawn scaled; it is drawn afresh once the
  // zooming has paused.
  bool zooming = false;
  ClockTimer zoomSettled;

  bool dragging = false;
  QPointF dragLast;

  void projectLayers() {
    if (projectedZoom == zoom && projectedVersion == layersVersion) return;
    const double size = MapMercator::worldSize(zoom);
    lineWorld.clear();
    lineBounds.clear();
    lineWorld.reserve(lines.size());
    for (qsizetype l = 0; l < lineUnit.size(); ++l) {
      const QList<QPointF>& unit = lineUnit[l];
      const double merge = mapMergeDistance(lines[l].width);
      const double merge2 = merge * merge;
      QPolygonF world;
      world.reserve(unit.size());
      for (qsizetype i = 0; i < unit.size(); ++i) {
        const QPointF at = unit[i] * size;
        // The ends always stay.
        if (!world.isEmpty() && i + 1 < unit.size()) {
          const QPointF d = at - world.last();
          if (d.x() * d.x() + d.y() * d.y() < merge2) continue;
        }
        world.append(at);
      }
      lineBounds.append(world.boundingRect());
      lineWorld.append(std::move(world));
    }
    heatWorld.clear();
    heatWorld.reserve(heatUnit.size());
    for (const QPointF& u : std::as_const(heatUnit)) heatWorld.append(u * size);
    projectedZoom = zoom;
    projectedVersion = layersVersion;
  }

  const QImage& heatSprite(const MapHeatCell& cell, qreal ratio, int dpiX, const QFont& base) {
    const MapHeatSpriteKey key{cell.color.rgba(), static_cast<int>(std::lround(cell.size * 4)),
                            static_cast<int>(std::lround(cell.centreAlpha * 1000)), cell.count,
                            static_cast<int>(std::lround(ratio * 100))};
    if (const auto it = heatSprites.constFind(key); it != heatSprites.constEnd()) return *it;
    if (heatSprites.size() > 4096) heatSprites.clear();
    const int side = std::max(1, static_cast<int>(std::ceil(cell.size * ratio)));
    QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    sprite.setDevicePixelRatio(ratio);
    sprite.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    sprite.setDotsPerMeterY(static_cast<int>(std::lround(dpiX / 0.0254)));
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(cell.size / 2, cell.size / 2);
    QRadialGradient gradient(c, cell.size / 2);
    gradient.setColorAt(0, mapWithAlpha(cell.color, cell.centreAlpha));
    gradient.setColorAt(1, mapWithAlpha(cell.color, 0.08));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(c, cell.size / 2, cell.size / 2);
    const qreal disc = std::max<qreal>(0.25 * cell.size, 24);
    p.setBrush(mapWithAlpha(Qt::white, 0.65));
    p.drawEllipse(c, disc / 2, disc / 2);
    QFont font = base;
    font.setPointSizeF(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(mapWithAlpha(Qt::black, 0.87));
    p.drawText(QRectF(c.x() - disc / 2, c.y() - disc / 2, disc, disc), Qt::AlignCenter,
               MessageFormat::formatInteger(digitsLocale, cell.count));
    p.end();
    return *heatSprites.insert(key, std::move(sprite));
  }

  void paintLayerPicture(const QRectF& area, qreal ratio, int dpiX, const QFont& font) {
    const QSize pixels(static_cast<int>(std::ceil(area.width() * ratio)), static_cast<int>(std::ceil(area.height() * ratio)));
    if (layerPicture.size() != pixels) layerPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layerPicture.setDevicePixelRatio(ratio);
    layerPicture.fill(Qt::transparent);
    layerPictureWorld = QRectF(area.topLeft(), QSizeF(pixels) / ratio);
    layerPictureZoom = zoom;
    layerPictureVersion = layersVersion;
    layerPictureRatio = ratio;
    QPainter p(&layerPicture);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-layerPictureWorld.topLeft());
    drawLayers(p, layerPictureWorld, ratio, dpiX, font);
  }

  // The picture moved to be centred on `view` at the same zoom: what it
  // already holds is moved by whole pixels, and only the strips that come
  // into it are drawn.
  void shiftLayerPicture(const QRectF& view, int dpiX, const QFont& font) {
    const qreal ratio = layerPictureRatio;
    const QRectF old = layerPictureWorld;
    QPointF shift = view.center() - old.center();
    shift = QPointF(std::round(shift.x() * ratio) / ratio, std::round(shift.y() * ratio) / ratio);
    const QRectF next = old.translated(shift);
    if (std::abs(shift.x()) >= old.width() / 2 || std::abs(shift.y()) >= old.height() / 2 || !next.contains(view)) {
      paintLayerPicture(view.adjusted(-kMapLayerMargin, -kMapLayerMargin, kMapLayerMargin, kMapLayerMargin), ratio, dpiX,
                        font);
      return;
    }
    QImage moved(layerPicture.size(), QImage::Format_ARGB32_Premultiplied);
    moved.setDevicePixelRatio(ratio);
    moved.fill(Qt::transparent);
    QPainter p(&moved);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(-shift, layerPicture);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-next.topLeft());
    // The strip beside the old picture, then the one above or below it.
    QList<QRectF> strips;
    if (shift.x() > 0) strips.append(QRectF(QPointF(old.right(), next.top()), QPointF(next.right(), next.bottom())));
    if (shift.x() < 0) strips.append(QRectF(QPointF(next.left(), next.top()), QPointF(old.left(), next.bottom())));
    const double left = std::max(old.left(), next.left());
    const double right = std::min(old.right(), next.right());
    if (shift.y() > 0) strips.append(QRectF(QPointF(left, old.bottom()), QPointF(right, next.bottom())));
    if (shift.y() < 0) strips.append(QRectF(QPointF(left, next.top()), QPointF(right, old.top())));
    for (const QRectF& strip : std::as_const(strips)) {
      if (strip.isEmpty()) continue;
      p.save();
      p.setClipRect(strip);
      drawLayers(p, strip, ratio, dpiX, font);
      p.restore();
    }
    p.end();
    layerPicture = std::move(moved);
    layerPictureWorld = next;
  }

  // Heat cells and paths that reach into `area`, on a painter in world pixels.
  void drawLayers(QPainter& p, const QRectF& area, qreal ratio, int dpiX, const QFont& font) {
    for (qsizetype i = 0; i < heat.size(); ++i) {
      const MapHeatCell& cell = heat[i];
      const QPointF at = heatWorld[i];
      const QRectF box(at.x() - cell.size / 2, at.y() - cell.size / 2, cell.size, cell.size);
      if (!box.intersects(area)) continue;
      p.drawImage(box.topLeft(), heatSprite(cell, ratio, dpiX, font));
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const MapPolyline& line = lines[i];
      const QPolygonF& world = lineWorld[i];
      const qreal reach = line.width;
      const QRectF reached = lineBounds[i].adjusted(-reach, -reach, reach, reach);
      if (world.size() < 2 || !reached.intersects(area)) continue;
      if (line.dotted) {
        mapDrawDottedLine(p, world, line.color, line.width);
        continue;
      }
      p.setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      if (area.contains(reached)) {
        p.drawPolyline(world);
        continue;
      }
      // Only the runs that cross the area are stroked: round joins and
      // round caps cover the same pixels, so a run cut out of a line draws
      // what the whole line draws there.
      const QRectF bounds = area.adjusted(-reach, -reach, reach, reach);
      qsizetype runStart = -1;
      for (qsizetype k = 1; k <= world.size(); ++k) {
        bool inside = false;
        if (k < world.size()) {
          const QPointF& a = world[k - 1];
          const QPointF& b = world[k];
          inside = std::max(a.x(), b.x()) >= bounds.left() && std::min(a.x(), b.x()) <= bounds.right() &&
                   std::max(a.y(), b.y()) >= bounds.top() && std::min(a.y(), b.y()) <= bounds.bottom();
        }
        if (inside && runStart < 0) runStart = k - 1;
        if (!inside && runStart >= 0) {
          p.drawPolyline(world.constData() + runStart, static_cast<int>(k - runStart));
          runStart = -1;
        }
      }
    }
  }
};

MapView::MapView(MapController* controller, const GeoPoint& initialCenter, double initialZoom, QWidget* parent)
    : QWidget(parent), m_controller(controller), d(std::make_unique<Private>()) {
  const BuildSettings& settings = BuildSettings::instance();
  bool ok = false;
  const double low = settings.string(QStringLiteral("mapMinZoom"), QStringLiteral("1")).toDouble(&ok);
  if (ok && std::isfinite(low)) d->minZoom = std::clamp(low, 0.0, 22.0);
  const double high = settings.string(QStringLiteral("mapMaxZoom"), QStringLiteral("19")).toDouble(&ok);
  if (ok && std::isfinite(high)) d->maxZoom = std::clamp(high, d->minZoom, 22.0);
  d->attribution = settings.string(QStringLiteral("mapTileAttribution"));
  d->center = {std::clamp(initialCenter.latitude, -MapMercator::maxLatitude, MapMercator::maxLatitude),
               MapMercator::wrapLongitude(initialCenter.longitude)};
  d->zoom = std::isfinite(initialZoom) ? std::clamp(initialZoom, d->minZoom, d->maxZoom) : d->minZoom;
  setMouseTracking(false);
  setFocusPolicy(Qt::WheelFocus);
  connect(&d->tiles, &MapTileLoader::tileArrived, this, [this] { update(); });
  chooseTileSource();
  if (m_controller) m_controller->attach(this);
}

MapView::~MapView() {
  if (m_controller) m_controller->detach(this);
}

GeoPoint MapView::center() const { return d->center; }

double MapView::zoom() const { return d->zoom; }

double MapView::minZoom() const { return d->minZoom; }

double MapView::maxZoom() const { return d->maxZoom; }

bool MapView::drawsTiles() const { return d->tiles.isEnabled(); }

void MapView::chooseTileSource() {
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QString urlTemplate =
      BuildSettings::instance().string(dark ? QStringLiteral("mapTileUrlDark") : QStringLiteral("mapTileUrlLight")).trimmed();
  d->tiles.setSource(urlTemplate, devicePixelRatioF() > 1.5);
  d->tilesDirty = true;
  update();
}

void MapView::setCamera(const GeoPoint& center, double zoom) {
  const double z = std::isfinite(zoom) ? std::clamp(zoom, d->minZoom, d->maxZoom) : d->zoom;
  d->center = {std::isfinite(center.latitude) ? std::clamp(center.latitude, -MapMercator::maxLatitude, MapMercator::maxLatitude)
                                              : d->center.latitude,
               std::isfinite(center.longitude) ? MapMercator::wrapLongitude(center.longitude) : d->center.longitude};
  d->zoom = z;
  d->tilesDirty = true;
  // A move asked for is drawn exactly at once.
  d->zooming = false;
  d->zoomSettled.cancel();
  update();
}

void MapView::setHeatCells(QList<MapHeatCell> cells) {
  d->heat = std::move(cells);
  d->heatUnit.clear();
  d->heatUnit.reserve(d->heat.size());
  for (const MapHeatCell& cell : std::as_const(d->heat)) d->heatUnit.append(MapMercator::unit(cell.position));
  ++d->layersVersion;
  update();
}

void MapView::setPolylines(QList<MapPolyline> lines) {
  d->lines = std::move(lines);
  d->lineUnit.clear();
  d->lineUnit.reserve(d->lines.size());
  for (const MapPolyline& line : std::as_const(d->lines)) {
    QList<QPointF> unit;
    unit.reserve(line.points.size());
    for (const GeoPoint& g : line.points) unit.append(MapMercator::unit(g));
    d->lineUnit.append(std::move(unit));
  }
  ++d->layersVersion;
  update();
}

void MapView::setMarkers(QList<MapEndpointMarker> markers) {
  d->markers = std::move(markers);
  update();
}

void MapView::setPulseDot(std::optional<MapPulseDot> dot) {
  const QRect before = pulseDotRect();
  d->pulse = std::move(dot);
  update(before.united(pulseDotRect()));
}

void MapView::setPulsePhase(qreal phase) {
  d->phase = std::clamp<qreal>(phase, 0, 1);
  if (d->pulse) update(pulseDotRect());
}

QRect MapView::pulseDotRect() const {
  if (!d->pulse) return {};
  const QPointF c = project(d->pulse->position);
  // The 16-px dot's shadow reaches 17 px; the ring reaches half the size.
  const qreal reach = std::max<qreal>(d->pulse->size / 2, 8 + 1 + 8 + 1.25) + 2;
  return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

QPointF MapView::centreWorld() const { return MapMercator::unit(d->center) * MapMercator::worldSize(d->zoom); }

QPointF MapView::project(const GeoPoint& position) const {
  const double size = MapMercator::worldSize(d->zoom);
  return MapMercator::unit(position) * size - centreWorld() + QPointF(width() / 2.0, height() / 2.0);
}

GeoPoint MapView::unproject(const QPointF& point) const {
  const double size = MapMercator::worldSize(d->zoom);
  const QPointF world = centreWorld() + point - QPointF(width() / 2.0, height() / 2.0);
  GeoPoint g = MapMercator::fromUnit(world / size);
  g.longitude = MapMercator::wrapLongitude(g.longitude);
  return g;
}

void MapView::drawLayerPicture(QPainter& p, const QRectF& view, const QPointF& centre, const QPointF& half, qreal ratio) {
  d->projectLayers();
  if (d->layerPictureZoom != d->zoom || d->layerPictureVersion != d->layersVersion || d->layerPictureRatio != ratio ||
      d->layerPicture.isNull())
    d->paintLayerPicture(view.adjusted(-kMapLayerMargin, -kMapLayerMargin, kMapLayerMargin, kMapLayerMargin), ratio,
                         logicalDpiX(), font());
  else if (!d->layerPictureWorld.contains(view))
    d->shiftLayerPicture(view, logicalDpiX(), font());
  p.drawImage(d->layerPictureWorld.topLeft() - centre + half, d->layerPicture);
}

void MapView::paintEvent(QPaintEvent* event) {
  const QRect dirty = event->rect();
  if (const QString locale = AppLocalizations::of(this).localeName(); locale != d->digitsLocale) {
    d->digitsLocale = locale;
    d->heatSprites.clear();
    ++d->layersVersion;
  }
  QPainter p(this);
  p.fillRect(dirty, palette().base());
  const QPointF half(width() / 2.0, height() / 2.0);
  const QPointF centre = centreWorld();

  if (d->tiles.isEnabled()) {
    // Tiles of the nearest whole zoom, scaled to the camera's zoom.
    const int z = static_cast<int>(std::lround(std::clamp(d->zoom, 0.0, d->maxZoom)));
    const double scale = std::exp2(d->zoom - z);
    const QPointF c = MapMercator::unit(d->center) * MapMercator::worldSize(z);
    const int n = 1 << z;
    const double eps = 1e-6;
    const int x0 = static_cast<int>(std::floor((c.x() - half.x() / scale) / 256.0 + eps));
    const int x1 = static_cast<int>(std::floor((c.x() + half.x() / scale) / 256.0 - eps));
    const int y0 = std::max(0, static_cast<int>(std::floor((c.y() - half.y() / scale) / 256.0 + eps)));
    const int y1 = std::min(n - 1, static_cast<int>(std::floor((c.y() + half.y() / scale) / 256.0 - eps)));
    struct Visible {
      MapTileKey key;
      QRectF target;
      double distance;
    };
    QList<Visible> visible;
    for (int ty = y0; ty <= y1; ++ty)
      for (int tx = x0; tx <= x1; ++tx) {
        const QRectF target((tx * 256.0 - c.x()) * scale + half.x(), (ty * 256.0 - c.y()) * scale + half.y(), 256.0 * scale,
                            256.0 * scale);
        const QPointF mid = target.center() - half;
        visible.append({MapTileKey{z, ((tx % n) + n) % n, ty}, target, mid.x() * mid.x() + mid.y() * mid.y()});
      }
    if (d->tilesDirty) {
      std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
      QList<MapTileKey> wanted;
      wanted.reserve(visible.size());
      for (const Visible& v : std::as_const(visible)) wanted.append(v.key);
      d->tilesDirty = false;
      d->tiles.want(wanted);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(scale - 1) > 1e-9 || d->tiles.isHighDensity());
    for (const Visible& v : std::as_const(visible)) {
      if (!v.target.intersects(dirty)) continue;
      if (const QImage* image = d->tiles.tile(v.key)) {
        p.drawImage(v.target, *image, QRectF(QPointF(0, 0), QSizeF(image->size())));
        continue;
      }
      // A coarser tile already here stands in, scaled up…
      bool covered = false;
      for (int up = 1; up <= 4 && z - up >= 0 && !covered; ++up) {
        const MapTileKey parent{z - up, v.key.x >> up, v.key.y >> up};
        if (const QImage* image = d->tiles.tile(parent)) {
          const int parts = 1 << up;
          const double w = image->width() / static_cast<double>(parts);
          const double h = image->height() / static_cast<double>(parts);
          p.drawImage(v.target, *image, QRectF((v.key.x % parts) * w, (v.key.y % parts) * h, w, h));
          covered = true;
        }
      }
      if (covered || z + 1 > d->maxZoom) continue;
      // …or the finer ones, scaled down.
      for (int k = 0; k < 4; ++k) {
        const MapTileKey child{z + 1, v.key.x * 2 + (k & 1), v.key.y * 2 + (k >> 1)};
        if (const QImage* image = d->tiles.tile(child)) {
          const QRectF quarter(v.target.x() + (k & 1) * v.target.width() / 2, v.target.y() + (k >> 1) * v.target.height() / 2,
                               v.target.width() / 2, v.target.height() / 2);
          p.drawImage(quarter, *image, QRectF(QPointF(0, 0), QSizeF(image->size())));
        }
      }
    }
  } else {
    // No tile source: a graticule, lines at a round number of degrees at
    // least 80 px apart.
    const double size = MapMercator::worldSize(d->zoom);
    static constexpr double kSteps[] = {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,
                                        1,      2,     5,     10,    15,   30,   45,   90};
    double step = 90;
    for (double s : kSteps)
      if (s * size / 360.0 >= 80) {
        step = s;
        break;
      }
    QColor line = palette().color(QPalette::Text);
    line.setAlphaF(0.14f);
    p.setPen(QPen(line, 1));
    const double leftLon = (centre.x() - half.x()) / size * 360.0 - 180.0;
    const double rightLon = (centre.x() + half.x()) / size * 360.0 - 180.0;
    for (double lon = std::floor(leftLon / step) * step; lon <= rightLon; lon += step) {
      const double x = std::round((lon + 180.0) / 360.0 * size - centre.x() + half.x()) + 0.5;
      p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    const double top = std::clamp((centre.y() - half.y()) / size, 0.0, 1.0);
    const double bottom = std::clamp((centre.y() + half.y()) / size, 0.0, 1.0);
    const double northLat = MapMercator::fromUnit(QPointF(0, top)).latitude;
    const double southLat = MapMercator::fromUnit(QPointF(0, bottom)).latitude;
    for (double lat = std::floor(southLat / step) * step; lat <= northLat; lat += step) {
      const double y = std::round(MapMercator::unit(GeoPoint{lat, 0}).y() * size - centre.y() + half.y()) + 0.5;
      p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
  }

  // Heat cells and paths, from the picture made for this zoom.
  if (!d->heat.isEmpty() || !d->lines.isEmpty()) {
    const qreal ratio = devicePixelRatioF();
    const QRectF view(centre - half, QSizeF(width(), height()));
    const bool sameLayers = !d->layerPicture.isNull() && d->layerPictureVersion == d->layersVersion &&
                            d->layerPictureRatio == ratio;
    if (d->zooming && sameLayers && d->layerPictureZoom != d->zoom && std::abs(d->layerPictureZoom - d->zoom) <= 1.5) {
      const double f = std::exp2(d->zoom - d->layerPictureZoom);
      const QRectF at(d->layerPictureWorld.topLeft() * f - centre + half, d->layerPictureWorld.size() * f);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(at, d->layerPicture);
    } else {
      drawLayerPicture(p, view, centre, half, ratio);
    }
  }

  p.setRenderHint(QPainter::Antialiasing);
  for (const MapEndpointMarker& m : std::as_const(d->markers)) {
    const QPointF at = project(m.position);
    const qreal r = m.size / 2;
    if (!QRectF(at.x() - r - 10, at.y() - r - 10, 2 * r + 20, 2 * r + 20).intersects(dirty)) continue;
    mapDrawShadow(p, at, r, mapWithAlpha(m.color, 0.45), 8, 1);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(m.color);
    p.drawEllipse(at, r - 1.25, r - 1.25);
    if (m.kind == MapEndpointKind::start)
      mapDrawFlagIcon(p, at, 16);
    else
      mapDrawPinIcon(p, at, 16);
  }

  if (d->pulse) {
    const MapPulseDot& dot = *d->pulse;
    const QPointF at = project(dot.position);
    const qreal t = d->phase;
    const qreal unit = dot.size / 64.0;
    p.setPen(Qt::NoPen);
    p.setBrush(mapWithAlpha(dot.color, (1 - t) * 0.35));
    const qreal ring = dot.size / 2 * (0.4 + 0.6 * t);
    p.drawEllipse(at, ring, ring);
    p.setBrush(mapWithAlpha(dot.color, 0.2));
    p.drawEllipse(at, 13 * unit, 13 * unit);
    mapDrawShadow(p, at, 8 * unit, mapWithAlpha(dot.color, 0.55), 8, 1);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(dot.color);
    p.drawEllipse(at, 8 * unit - 1.25, 8 * unit - 1.25);
  }

  if (d->tiles.isEnabled() && !d->attribution.isEmpty()) {
    QFont small = font();
    small.setPointSizeF(std::max<qreal>(7, small.pointSizeF() * 0.8));
    p.setFont(small);
    const QFontMetricsF metrics(small);
    const QString text = metrics.elidedText(d->attribution, Qt::ElideRight, width() - 8);
    const QRectF box(width() - metrics.horizontalAdvance(text) - 8, height() - metrics.height() - 4,
                     metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    if (box.intersects(dirty)) {
      QColor back = palette().color(QPalette::Base);
      back.setAlphaF(0.75f);
      p.fillRect(box, back);
      p.setPen(palette().color(QPalette::Text));
      p.drawText(box, Qt::AlignCenter, text);
    }
  }
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  d->tilesDirty = true;
  if (!m_ready && !event->size().isEmpty()) {
    m_ready = true;
    QTimer::singleShot(0, this, [this] { emit ready(); });
  }
}

void MapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  chooseTileSource();
}

void MapView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) chooseTileSource();
}

void MapView::cameraMovedByUser() {
  d->tilesDirty = true;
  update();
  if (m_controller) emit m_controller->cameraChanged();
}

void MapView::zoomAround(const QPointF& anchor, double zoom) {
  const double z = std::clamp(zoom, d->minZoom, d->maxZoom);
  if (z == d->zoom) return;
  const GeoPoint under = unproject(anchor);
  const QPointF world = MapMercator::unit(under) * MapMercator::worldSize(z);
  const QPointF centre = world - (anchor - QPointF(width() / 2.0, height() / 2.0));
  GeoPoint g = MapMercator::fromUnit(centre / MapMercator::worldSize(z));
  d->zoom = z;
  d->center = {std::clamp(g.latitude, -MapMercator::maxLatitude, MapMercator::maxLatitude),
               MapMercator::wrapLongitude(g.longitude)};
  d->zooming = true;
  d->zoomSettled = Clock::instance().startTimer(kMapZoomSettle, false, this, [this] {
    d->zooming = false;
    update();
  });
  cameraMovedByUser();
}

void MapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  d->dragging = true;
  d->dragLast = event->position();
  setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  if (!d->dragging) return QWidget::mouseMoveEvent(event);
  const QPointF delta = event->position() - d->dragLast;
  d->dragLast = event->position();
  panBy(delta);
  event->accept();
}

// The map follows a pointer that moved by `delta`.
void MapView::panBy(const QPointF& delta) {
  if (delta.isNull()) return;
  const double size = MapMercator::worldSize(d->zoom);
  QPointF unit = (centreWorld() - delta) / size;
  unit.setY(std::clamp(unit.y(), 0.0, 1.0));
  const GeoPoint g = MapMercator::fromUnit(unit);
  d->center = {std::clamp(g.latitude, -MapMercator::maxLatitude, MapMercator::maxLatitude),
               MapMercator::wrapLongitude(g.longitude)};
  cameraMovedByUser();
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !d->dragging) return QWidget::mouseReleaseEvent(event);
  d->dragging = false;
  unsetCursor();
  event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  zoomAround(event->position(), std::floor(d->zoom + 1e-9) + 1);
  event->accept();
}

void MapView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return QWidget::wheelEvent(event);
  zoomAround(event->position(), d->zoom + notches * 0.5);
  event->accept();
}

// Arrows pan by a quarter tile, + and - zoom by a level around the centre.
void MapView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle(width() / 2.0, height() / 2.0);
  switch (event->key()) {
    case Qt::Key_Left: panBy(QPointF(64, 0)); break;
    case Qt::Key_Right: panBy(QPointF(-64, 0)); break;
    case Qt::Key_Up: panBy(QPointF(0, 64)); break;
    case Qt::Key_Down: panBy(QPointF(0, -64)); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomAround(middle, d->zoom + 1); break;
    case Qt::Key_Minus: zoomAround(middle, d->zoom - 1); break;
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}
