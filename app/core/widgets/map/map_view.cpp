/*
 * Shows a map around a camera, a centre and a fractional zoom, and lets mouse, wheel and keys move
 * it. Positions become world pixels at the current zoom, and the widget's middle is pinned to the
 * centre's world position; project() and unproject() convert on that basis. A camera change marks
 * the tile list as stale and requests a repaint, and paintEvent() then works out the visible
 * tiles, hands them to the loader and paints tiles, layers, markers, pulse dot and attribution in
 * that order. Layer pictures for a new zoom are drawn on a background pool while the old picture
 * stands in scaled.
 */
#include "core/widgets/map/map_view.h"

#include "core/config/build_settings.h"
#include "core/i18n/message_format.h"
#include "core/runtime/clock.h"
#include "core/runtime/async.h"
#include "core/runtime/background_pool.h"
#include "core/widgets/map/map_layer_picture.h"
#include "core/widgets/map/map_mercator.h"
#include "core/widgets/map/map_tile_loader.h"
#include "l10n/keys/a11y.h"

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
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <limits>

MapController::MapController(QObject* parent) : QObject(parent) {}

MapController::~MapController() = default;

// An attached view is the authority, since the user may have moved it and it clamps what it is
// given. The stored values answer while no view is attached.
GeoPoint MapController::center() const { return m_view ? m_view->center() : m_center; }

double MapController::zoom() const { return m_view ? m_view->zoom() : m_zoom; }

void MapController::move(const GeoPoint& center, double zoom) {
  m_center = center;
  m_zoom = zoom;
  m_hasCamera = true;
  if (m_view) m_view->setCamera(center, zoom);
  // The signal comes from here because setCamera() sends none; moves made by the user are
  // announced by the view through cameraMovedByUser().
  emit cameraChanged();
}

void MapController::attach(MapView* view) { m_view = view; }

void MapController::detach(MapView* view) {
  // A replacement view may attach before the old one is destroyed, and the old one must not then
  // unhook it or overwrite the camera.
  if (m_view != view) return;
  m_center = view->center();
  m_zoom = view->zoom();
  m_hasCamera = true;
  m_view = nullptr;
}

namespace {

// How long zooming by hand pauses before the layers are drawn afresh.
constexpr Millis kMapZoomSettle{160};
// The largest change of zoom a layer picture is drawn scaled across, while
// the one for the new zoom is drawn.
constexpr double kMapLayerScaleReach = 1.5;

QColor mapWithAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(std::clamp<qreal>(alpha, 0, 1)));
  return color;
}

// A soft shadow around a circle of `radius`: `spread` wider, fading out
// over `blur`.
void mapDrawShadow(QPainter& p, const QPointF& centre, qreal radius, const QColor& color, qreal blur, qreal spread) {
  const qreal outer = radius + spread + blur;
  QRadialGradient gradient(centre, outer);
  // The share of the radius that stays fully coloured. A radius of 8 with blur 8 and spread 1
  // gives an outer radius of 17 and a solid share of 5/17; the lower bound of 0 keeps the gradient
  // stop valid for tiny circles.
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
  // The coordinates below are on a 16-unit grid around the centre, and k scales them to the wanted
  // size.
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
  // With the odd-even rule the small circle added inside the head becomes a hole; filling by
  // winding could paint it over.
  pin.setFillRule(Qt::OddEvenFill);
  const QPointF head = c + QPointF(0, -2 * k);
  const qreal r = 5 * k;
  pin.moveTo(c + QPointF(0, 7 * k));
  pin.lineTo(head + QPointF(-r * 0.87, r * 0.5));
  // Qt measures angles anticlockwise from three o'clock, so this starts at the lower left, where
  // the line above ended, and sweeps 240 degrees clockwise over the top to the lower right.
  pin.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 210, -240);
  pin.closeSubpath();
  pin.addEllipse(head, 2 * k, 2 * k);
  p.setPen(QPen(Qt::white, 1 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(pin);
}

}  // namespace

struct MapView::Private {
  GeoPoint center;
  double zoom = 2;
  double minZoom = 1;
  double maxZoom = 19;

  MapLayerPicture layers;
  // A picture for the view's zoom is being drawn off the UI thread.
  bool layersDrawing = false;
  QList<MapEndpointMarker> markers;
  std::optional<MapPulseDot> pulse;
  qreal phase = 0;

  MapTileLoader tiles;
  // Set when the camera, size or tile source changes, and cleared by paintEvent() once the new
  // list is with the loader. Code that moves the camera must set it, or the new area gets no
  // tiles.
  bool tilesDirty = true;
  QString attribution;

  // While the wheel (or a double-click or key) keeps zooming, the layer
  // picture of the zoom before is drawn scaled; it is drawn afresh once the
  // zooming has paused.
  bool zooming = false;
  ClockTimer zoomSettled;

  bool dragging = false;
  QPointF dragLast;
};

MapView::MapView(MapController* controller, const GeoPoint& initialCenter, double initialZoom, QWidget* parent)
    : QWidget(parent), m_controller(controller), d(std::make_unique<Private>()) {
  const BuildSettings& settings = BuildSettings::instance();
  bool ok = false;
  const double low = settings.string(QStringLiteral("mapMinZoom"), QStringLiteral("1")).toDouble(&ok);
  // A setting that doesn't parse keeps the default. The upper limit is clamped against this one
  // below, so a minimum of 5 with a maximum of 3 gives 5 for both, and later clamps have a valid
  // range.
  if (ok && std::isfinite(low)) d->minZoom = std::clamp(low, 0.0, 22.0);
  const double high = settings.string(QStringLiteral("mapMaxZoom"), QStringLiteral("19")).toDouble(&ok);
  if (ok && std::isfinite(high)) d->maxZoom = std::clamp(high, d->minZoom, 22.0);
  d->attribution = settings.string(QStringLiteral("mapTileAttribution"));
  d->center = {std::clamp(initialCenter.latitude, -MapMercator::maxLatitude, MapMercator::maxLatitude),
               MapMercator::wrapLongitude(initialCenter.longitude)};
  d->zoom = std::isfinite(initialZoom) ? std::clamp(initialZoom, d->minZoom, d->maxZoom) : d->minZoom;
  setMouseTracking(false);
  setFocusPolicy(Qt::WheelFocus);
  HalvixAccessibility::install();
  connect(&d->tiles, &MapTileLoader::tileArrived, this, [this] { update(); });
  chooseTileSource();
  // Attached last, because the controller answers from the view's camera from then on.
  if (m_controller) m_controller->attach(this);
}

MapView::~MapView() {
  // Detaching reads the camera for the controller to remember, so it has to happen while `d` still
  // exists.
  if (m_controller) m_controller->detach(this);
}

GeoPoint MapView::center() const { return d->center; }

double MapView::zoom() const { return d->zoom; }

double MapView::minZoom() const { return d->minZoom; }

double MapView::maxZoom() const { return d->maxZoom; }

bool MapView::drawsTiles() const { return d->tiles.isEnabled(); }

void MapView::chooseTileSource() {
  // Lightness runs from 0 to 255, so a window colour in the darker half selects the dark tiles.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QString urlTemplate =
      BuildSettings::instance().string(dark ? QStringLiteral("mapTileUrlDark") : QStringLiteral("mapTileUrlLight")).trimmed();
  d->tiles.setSource(urlTemplate, devicePixelRatioF() > 1.5);
  // A changed source empties the loader's wanted list, so the next paint has to hand it over
  // again.
  d->tilesDirty = true;
  update();
}

void MapView::setCamera(const GeoPoint& center, double zoom) {
  // A zoom, latitude or longitude that isn't finite leaves that part of the camera as it was,
  // while the others still apply.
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
  d->layers.setHeatCells(std::move(cells));
  update();
}

void MapView::setPolylines(QList<MapPolyline> lines) {
  d->layers.setPolylines(std::move(lines));
  update();
}

void MapView::setMarkers(QList<MapEndpointMarker> markers) {
  d->markers = std::move(markers);
  update();
}

void MapView::setPulseDot(std::optional<MapPulseDot> dot) {
  // The old rectangle is taken before the dot changes, so the repaint also wipes the dot from
  // where it was.
  const QRect before = pulseDotRect();
  d->pulse = std::move(dot);
  update(before.united(pulseDotRect()));
}

void MapView::setPulsePhase(qreal phase) {
  d->phase = std::clamp<qreal>(phase, 0, 1);
  // An animation step repaints just the dot's surroundings. Whatever the dot draws must therefore
  // stay inside pulseDotRect(), or traces of earlier steps remain.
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

// The inverse of project() at the current zoom, with the longitude brought back into range for
// points beyond the date line.
GeoPoint MapView::unproject(const QPointF& point) const {
  const double size = MapMercator::worldSize(d->zoom);
  const QPointF world = centreWorld() + point - QPointF(width() / 2.0, height() / 2.0);
  GeoPoint g = MapMercator::fromUnit(world / size);
  g.longitude = MapMercator::wrapLongitude(g.longitude);
  return g;
}

bool MapView::layersAtZoom() const {
  // Having no layers counts as being up to date. The zooms can be compared exactly because the
  // picture is made for the camera's own value, not a recomputed one.
  return d->layers.isEmpty() || (d->layers.isCurrent(devicePixelRatioF()) && d->layers.zoom() == d->zoom);
}

// The picture for the view's zoom, drawn on the background pool from a copy
// of the layers while the one at hand stands in scaled; one at a time.
void MapView::drawLayersOffThread(const QRectF& view) {
  // Frames painted during the work come through here too; the update() at its end lets a later
  // frame start the next picture if one is still needed.
  if (d->layersDrawing) return;
  d->layersDrawing = true;
  // The lambda captures nothing and takes everything as parameters, which live in the coroutine's
  // frame; captures would die with the temporary lambda at the first suspension.
  fireAndForget(
      [](QPointer<MapView> self, MapLayerPicture copy, QRectF view, double zoom, qreal ratio, int dpiX,
         QFont font) -> QCoro::Task<> {
        QFuture<MapLayerPicture> drawing = QtConcurrent::run(&backgroundPool(), [copy = std::move(copy), view, zoom,
                                                                                 ratio, dpiX, font]() mutable {
          copy.draw(view, zoom, ratio, dpiX, font);
          return copy;
        });
        MapLayerPicture drawn = co_await drawing;
        // The view may have been closed while the pool was drawing, so nothing of it is touched
        // before this test.
        if (!self) co_return;
        self->d->layersDrawing = false;
        // Taken while it still shows the layers the view has, at its pixel ratio;
        // the next frame asks again for a zoom that moved on meanwhile.
        if (drawn.drawnVersion() == self->d->layers.version() && drawn.ratio() == self->devicePixelRatioF())
          self->d->layers = std::move(drawn);
        // Needed for a rejected picture as well, since the repaint is what starts another attempt.
        self->update();
      }(this, d->layers, view, d->zoom, devicePixelRatioF(), logicalDpiX(), font()),
      QStringLiteral("map.layers"));
}

void MapView::paintEvent(QPaintEvent* event) {
  const QRect dirty = event->rect();
  d->layers.setDigitsLocale(AppLocalizations::of(this).localeName());
  QPainter p(this);
  p.fillRect(dirty, palette().base());
  const QPointF half(width() / 2.0, height() / 2.0);
  const QPointF centre = centreWorld();

  if (d->tiles.isEnabled()) {
    // Tiles of the nearest whole zoom, scaled to the camera's zoom.
    const int z = static_cast<int>(std::lround(std::clamp(d->zoom, 0.0, d->maxZoom)));
    // Zoom 5.4 uses tiles of level 5 enlarged by 2^0.4, about 1.32; zoom 5.6 uses level 6 reduced
    // to about 0.76.
    const double scale = std::exp2(d->zoom - z);
    const QPointF c = MapMercator::unit(d->center) * MapMercator::worldSize(z);
    const int n = 1 << z;
    // Keeps an edge that lies on a tile border, give or take rounding, from adding a column or row
    // with nothing visible in it: a right edge at exactly 3.0 tiles ends with tile 2.
    const double eps = 1e-6;
    const int x0 = static_cast<int>(std::floor((c.x() - half.x() / scale) / 256.0 + eps));
    const int x1 = static_cast<int>(std::floor((c.x() + half.x() / scale) / 256.0 - eps));
    // Rows stop at the top and bottom of the world, whereas columns may run past either side
    // because the world repeats there.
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
        // The key wraps while the target keeps the unwrapped column: with n = 4, column -1 fetches
        // tile 3 but is drawn left of tile 0. The squared distance is enough for sorting.
        visible.append({MapTileKey{z, ((tx % n) + n) % n, ty}, target, mid.x() * mid.x() + mid.y() * mid.y()});
      }
    // Repaints that leave the camera alone, such as those of the pulse dot, skip the loader.
    // Sorting puts the tiles nearest the middle first, and the loader starts requests in that
    // order.
    if (d->tilesDirty) {
      std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
      QList<MapTileKey> wanted;
      wanted.reserve(visible.size());
      for (const Visible& v : std::as_const(visible)) wanted.append(v.key);
      d->tilesDirty = false;
      // Tiles found in the file cache are in memory when this returns, so the loop below can
      // already draw them.
      d->tiles.want(wanted);
    }
    // Smoothing is for tiles that get resampled, either by a fractional zoom or because a
    // high-density picture has more pixels than its target.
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
        // Each level up halves the tile numbers. Column 13 two levels up lies in parent 3, which
        // spans 4 columns, and 13 % 4 = 1 selects its second quarter: pixels 64 to 128 of a 256 px
        // picture.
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
        // The low bit of k chooses the right column and the high bit the lower row. Those of the
        // four that are in memory are drawn, and the gaps keep the background.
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
    // With a world 1024 px wide a degree takes about 2.84 px, so 15 degrees give 43 px, which is
    // too close, and 30 degrees give 85 px. If no step is wide enough, 90 stays.
    for (double s : kSteps)
      if (s * size / 360.0 >= 80) {
        step = s;
        break;
      }
    QColor line = palette().color(QPalette::Text);
    line.setAlphaF(0.14f);
    p.setPen(QPen(line, 1));
    // The longitudes aren't wrapped, so they may pass 180 and the lines carry on across the date
    // line.
    const double leftLon = (centre.x() - half.x()) / size * 360.0 - 180.0;
    const double rightLon = (centre.x() + half.x()) / size * 360.0 - 180.0;
    for (double lon = std::floor(leftLon / step) * step; lon <= rightLon; lon += step) {
      // The half pixel puts a line one pixel wide on the middle of a pixel column, which keeps it
      // sharp.
      const double x = std::round((lon + 180.0) / 360.0 * size - centre.x() + half.x()) + 0.5;
      p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    // The view can reach beyond the poles' edge of the world, so both ends are held inside it
    // before they are turned back into latitudes.
    const double top = std::clamp((centre.y() - half.y()) / size, 0.0, 1.0);
    const double bottom = std::clamp((centre.y() + half.y()) / size, 0.0, 1.0);
    const double northLat = MapMercator::fromUnit(QPointF(0, top)).latitude;
    const double southLat = MapMercator::fromUnit(QPointF(0, bottom)).latitude;
    for (double lat = std::floor(southLat / step) * step; lat <= northLat; lat += step) {
      // Latitudes need the projection for every line, as the same step takes more pixels the
      // further it is from the equator.
      const double y = std::round(MapMercator::unit(GeoPoint{lat, 0}).y() * size - centre.y() + half.y()) + 0.5;
      p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
  }

  // Heat cells and paths, from the picture made for this zoom.
  if (!d->layers.isEmpty()) {
    const qreal ratio = devicePixelRatioF();
    const QRectF view(centre - half, QSizeF(width(), height()));
    MapLayerPicture& layers = d->layers;
    const bool current = layers.isCurrent(ratio);
    // Just the zoom may differ here. A picture with outdated layers or another pixel ratio must
    // not stand in, and one more than 1.5 levels away is replaced at once below.
    if (current && layers.zoom() != d->zoom && std::abs(layers.zoom() - d->zoom) <= kMapLayerScaleReach) {
      // Another zoom's picture, scaled, stands in until this zoom's is drawn.
      const double f = std::exp2(d->zoom - layers.zoom());
      const QRectF at(layers.world().topLeft() * f - centre + half, layers.world().size() * f);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(at, layers.image());
      // While zooming goes on no picture is started, since the next step would outdate it; the
      // repaint after the pause comes back here and starts one.
      if (!d->zooming) drawLayersOffThread(view);
    } else {
      // At this zoom (moved along if the view has), or new layers with nothing to stand in.
      layers.follow(view, d->zoom, ratio, logicalDpiX(), font());
      p.drawImage(layers.world().topLeft() - centre + half, layers.image());
    }
  }

  p.setRenderHint(QPainter::Antialiasing);
  for (const MapEndpointMarker& m : std::as_const(d->markers)) {
    const QPointF at = project(m.position);
    const qreal r = m.size / 2;
    // The margin of 10 px covers the shadow, which reaches 9 px beyond the marker's circle with a
    // blur of 8 and a spread of 1.
    if (!QRectF(at.x() - r - 10, at.y() - r - 10, 2 * r + 20, 2 * r + 20).intersects(dirty)) continue;
    mapDrawShadow(p, at, r, mapWithAlpha(m.color, 0.45), 8, 1);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(m.color);
    // Half the 2.5 px outline lies outside the ellipse, so the radius is cut by 1.25 to make the
    // marker end at exactly r.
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
    // The dot's proportions are laid out for a size of 64, where one unit is one pixel.
    const qreal unit = dot.size / 64.0;
    p.setPen(Qt::NoPen);
    p.setBrush(mapWithAlpha(dot.color, (1 - t) * 0.35));
    // Over a phase from 0 to 1 the ring grows from 0.4 of its full radius to all of it while it
    // fades out: 12.8 to 32 px for a size of 64.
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
    // A font sized in pixels reports a point size of -1, and the lower bound turns that into 7 as
    // well.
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
    // Sent from the event loop once the resize is over, and just for the first size that isn't
    // empty. With `this` as context the call is dropped if the view dies first.
    QTimer::singleShot(0, this, [this] { emit ready(); });
  }
}

void MapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The palette and pixel ratio may have changed while the view was hidden.
  chooseTileSource();
}

void MapView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) chooseTileSource();
}

void MapView::cameraMovedByUser() {
  d->tilesDirty = true;
  update();
  // Listeners that ask the controller for the camera get the new one, as `d` was updated before
  // this call.
  if (m_controller) emit m_controller->cameraChanged();
}

void MapView::zoomAround(const QPointF& anchor, double zoom) {
  const double z = std::clamp(zoom, d->minZoom, d->maxZoom);
  // At a zoom limit nothing moves, so no zoom pause is started and no camera change is announced.
  if (z == d->zoom) return;
  // Must come before d->zoom changes, because unproject() works with the current zoom.
  const GeoPoint under = unproject(anchor);
  const QPointF world = MapMercator::unit(under) * MapMercator::worldSize(z);
  // The place under the anchor keeps its spot on screen: with an anchor 100 px right of the
  // middle, the new centre lies 100 px left of that place in world pixels. The latitude clamp
  // below can shift it near the poles.
  const QPointF centre = world - (anchor - QPointF(width() / 2.0, height() / 2.0));
  GeoPoint g = MapMercator::fromUnit(centre / MapMercator::worldSize(z));
  d->zoom = z;
  d->center = {std::clamp(g.latitude, -MapMercator::maxLatitude, MapMercator::maxLatitude),
               MapMercator::wrapLongitude(g.longitude)};
  d->zooming = true;
  // Each step begins a new wait; when it runs out, the repaint may start the layer picture for the
  // zoom reached.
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
  // The centre moves against the pointer, so the ground stays under it. The vertical part is held
  // inside the world, while the horizontal part is wrapped as a longitude afterwards.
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
  // Goes to the next whole level, from 5.4 to 6 and from 5 to 6. The tiny addition makes a zoom
  // that rounding left just below 6 count as 6, so it goes on to 7.
  zoomAround(event->position(), std::floor(d->zoom + 1e-9) + 1);
  event->accept();
}

void MapView::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch reports 120 and zooms by half a level; finer devices send smaller parts
  // and zoom less. A purely sideways scroll is left to the base class.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return QWidget::wheelEvent(event);
  zoomAround(event->position(), d->zoom + notches * 0.5);
  event->accept();
}

HalvixAccessibleState MapView::accessibleState() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  HalvixAccessibleState s;
  s.role = QAccessible::Graphic;
  s.name = t.text(tx::a11yMap);
  s.description = t.text(tx::a11yMapKeys);
  return s;
}

// Arrows pan by a quarter tile, + and - zoom by a level around the centre.
void MapView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle(width() / 2.0, height() / 2.0);
  switch (event->key()) {
    // panBy() takes the movement of the map's content, so going left means pushing the content to
    // the right.
    case Qt::Key_Left: panBy(QPointF(64, 0)); break;
    case Qt::Key_Right: panBy(QPointF(-64, 0)); break;
    case Qt::Key_Up: panBy(QPointF(0, 64)); break;
    case Qt::Key_Down: panBy(QPointF(0, -64)); break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the bare key zooms in too.
    case Qt::Key_Equal: zoomAround(middle, d->zoom + 1); break;
    case Qt::Key_Minus: zoomAround(middle, d->zoom - 1); break;
    // Returns before the accept below, so that keys the map doesn't use can reach the parent
    // widget.
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}
