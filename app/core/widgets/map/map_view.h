#pragma once

// A raster map drawn by us on Qt Widgets: spherical Mercator over 256-px XYZ
// tiles, with layers drawn above the tiles from bottom to top: heat cells,
// polylines, endpoint markers and the pulsing dot. Tiles come from the
// address templates in the settings ("mapTileUrlLight", "mapTileUrlDark");
// with an empty template the layers are drawn over a plain graticule. The
// dark template is taken while the palette's window colour is dark.
//
// Dragging pans; the wheel zooms by half a level and a double-click to the
// next whole level, both around the pointer; the arrow keys pan and + and -
// zoom around the centre.
//
// One MapController can outlive several views: a view attaches itself to the
// controller when it is made and detaches when it goes, and the controller
// remembers the last camera for the next view.

#include "core/design_system/halvix_accessible.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A line through positions. Dotted lines draw round dots spaced at twice the
// width, the pattern stretched so that it ends on a dot.
struct MapPolyline {
  QList<GeoPoint> points;
  QColor color;
  qreal width = 4;
  bool dotted = false;
};

// A square heat marker anchored at its centre: a radial gradient from
// `color` at `centreAlpha` to `color` at 0.08 on the rim, and a white disc
// showing `count`. Pointer input passes through to the map.
struct MapHeatCell {
  GeoPoint position;
  qreal size = 90;
  QColor color;
  qreal centreAlpha = 0.55;
  int count = 0;
};

enum class MapEndpointKind { start, end };

// A round marker with a white border, a shadow in its colour and a white
// icon (a flag for the start, a pin for the end), anchored at its centre.
struct MapEndpointMarker {
  GeoPoint position;
  qreal size = 30;
  QColor color;
  MapEndpointKind kind = MapEndpointKind::start;
};

// The pulsing position dot; its phase comes from the owner's animation.
struct MapPulseDot {
  GeoPoint position;
  QColor color;
  qreal size = 64;
};

class MapView;
class QPainter;

class MapController : public QObject {
  Q_OBJECT
public:
  explicit MapController(QObject* parent = nullptr);
  ~MapController() override;

  // The camera of the attached view, else the last one a view had.
  GeoPoint center() const;
  double zoom() const;
  // Moves the attached view's camera (zoom clamped to the view's limits).
  // Without a view the camera is kept for the next one.
  void move(const GeoPoint& center, double zoom);

  MapView* view() const { return m_view; }

signals:
  // The camera changed, by a move or by the user.
  void cameraChanged();

private:
  friend class MapView;
  void attach(MapView* view);
  void detach(MapView* view);

  QPointer<MapView> m_view;
  GeoPoint m_center;
  double m_zoom = 2;
  bool m_hasCamera = false;
};

class MapView : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  // A picture for a reader, with the keys that move it.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {}
  bool drawsOwnFocusRing() const override { return false; }
  // The view opens at `initialCenter` / `initialZoom`; it attaches itself to
  // `controller`, which the caller keeps.
  MapView(MapController* controller, const GeoPoint& initialCenter, double initialZoom, QWidget* parent = nullptr);
  ~MapView() override;

  MapController* controller() const { return m_controller; }

  GeoPoint center() const;
  double zoom() const;
  void setCamera(const GeoPoint& center, double zoom);

  void setHeatCells(QList<MapHeatCell> cells);
  void setPolylines(QList<MapPolyline> lines);
  void setMarkers(QList<MapEndpointMarker> markers);
  void setPulseDot(std::optional<MapPulseDot> dot);
  // 0..1; repaints only the dot's own rectangle.
  void setPulsePhase(qreal phase);

  // Widget coordinates of a position under the current camera.
  QPointF project(const GeoPoint& position) const;
  GeoPoint unproject(const QPointF& point) const;

  // True once the view has been laid out for the first time.
  bool isReady() const { return m_ready; }

  // The zoom limits (settings "mapMinZoom" and "mapMaxZoom").
  double minZoom() const;
  double maxZoom() const;
  // Whether raster tiles are drawn (an https template is set), else the graticule.
  bool drawsTiles() const;
  // The screen rectangle the pulsing dot repaints.
  QRect pulseDotRect() const;
  // The heat cells and paths are drawn for the current zoom, not another
  // zoom's picture scaled while this one's is drawn.
  bool layersAtZoom() const;

signals:
  // Once per instance, after its first layout.
  void ready();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  struct Private;
  void chooseTileSource();
  void cameraMovedByUser();
  void zoomAround(const QPointF& anchor, double zoom);
  void panBy(const QPointF& delta);
  void drawLayersOffThread(const QRectF& view);
  QPointF centreWorld() const;
  QPointer<MapController> m_controller;
  std::unique_ptr<Private> d;
  bool m_ready = false;
};
