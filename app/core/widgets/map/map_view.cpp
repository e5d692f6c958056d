#include "core/widgets/map/map_view.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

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

struct MapView::Private {
  GeoPoint center;
  double zoom = 2;
  QList<MapHeatCell> heat;
  QList<MapPolyline> lines;
  QList<MapEndpointMarker> markers;
  std::optional<MapPulseDot> pulse;
  qreal phase = 0;
};

MapView::MapView(MapController* controller, const GeoPoint& initialCenter, double initialZoom, QWidget* parent)
    : QWidget(parent), m_controller(controller), d(std::make_unique<Private>()) {
  d->center = initialCenter;
  d->zoom = initialZoom;
  if (m_controller) m_controller->attach(this);
}

MapView::~MapView() {
  if (m_controller) m_controller->detach(this);
}

GeoPoint MapView::center() const { return d->center; }

double MapView::zoom() const { return d->zoom; }

void MapView::setCamera(const GeoPoint& center, double zoom) {
  d->center = center;
  d->zoom = std::clamp(zoom, 1.0, 19.0);
  update();
}

void MapView::setHeatCells(QList<MapHeatCell> cells) {
  d->heat = std::move(cells);
  update();
}

void MapView::setPolylines(QList<MapPolyline> lines) {
  d->lines = std::move(lines);
  update();
}

void MapView::setMarkers(QList<MapEndpointMarker> markers) {
  d->markers = std::move(markers);
  update();
}

void MapView::setPulseDot(std::optional<MapPulseDot> dot) {
  d->pulse = std::move(dot);
  update();
}

void MapView::setPulsePhase(qreal phase) {
  d->phase = phase;
  update();
}

QPointF MapView::project(const GeoPoint& position) const {
  const double scale = 256.0 * std::pow(2.0, d->zoom);
  auto world = [scale](const GeoPoint& p) {
    const double lat = std::clamp(p.latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180.0;
    const double x = (p.longitude + 180.0) / 360.0 * scale;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * scale;
    return QPointF(x, y);
  };
  return world(position) - world(d->center) + QPointF(width() / 2.0, height() / 2.0);
}

GeoPoint MapView::unproject(const QPointF& point) const {
  const double scale = 256.0 * std::pow(2.0, d->zoom);
  const QPointF c = project(d->center) - QPointF(width() / 2.0, height() / 2.0);
  Q_UNUSED(c);
  const double lat0 = std::clamp(d->center.latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180.0;
  const double cx = (d->center.longitude + 180.0) / 360.0 * scale;
  const double cy = (1.0 - std::log(std::tan(lat0) + 1.0 / std::cos(lat0)) / std::numbers::pi) / 2.0 * scale;
  const double x = cx + point.x() - width() / 2.0;
  const double y = cy + point.y() - height() / 2.0;
  const double lon = x / scale * 360.0 - 180.0;
  const double n = std::numbers::pi - 2.0 * std::numbers::pi * y / scale;
  const double lat = 180.0 / std::numbers::pi * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
  return {lat, lon};
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  p.setRenderHint(QPainter::Antialiasing);
  for (const auto& line : d->lines) {
    QPolygonF poly;
    for (const auto& g : line.points) poly << project(g);
    p.setPen(QPen(line.color, line.width, line.dotted ? Qt::DotLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(poly);
  }
  for (const auto& m : d->markers) {
    p.setPen(Qt::NoPen);
    p.setBrush(m.color);
    p.drawEllipse(project(m.position), m.size / 2, m.size / 2);
  }
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_ready && !event->size().isEmpty()) {
    m_ready = true;
    QTimer::singleShot(0, this, [this] { emit ready(); });
  }
}
