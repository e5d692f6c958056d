#pragma once

// The map's heat cells and paths, drawn once into a picture that reaches
// beyond the view on every side: a frame at the same zoom draws the picture,
// a pan moves it by whole pixels and draws only the strips that come into
// it. It keeps its own copy of the layers and is copied whole to be drawn
// at another zoom off the UI thread, since it touches no widget.

#include "core/widgets/map/map_stroke.h"
#include "core/widgets/map/map_view.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <limits>

class QPainter;

class MapLayerPicture {
public:
  // The layer picture reaches this far beyond the view on every side, so
  // that a pan redraws it only once it has gone that far.
  static constexpr double margin = 384;

  void setHeatCells(QList<MapHeatCell> cells);
  void setPolylines(QList<MapPolyline> lines);
  // The language whose digits the heat counts are written in.
  void setDigitsLocale(const QString& locale);
  bool isEmpty() const { return m_heat.isEmpty() && m_lines.isEmpty(); }
  // Goes up with every change of the layers.
  quint64 version() const { return m_version; }

  // What the picture shows: its pixels, the world rectangle they cover at
  // `zoom()`, the layers' version and the pixel ratio they were drawn at.
  const QImage& image() const { return m_image; }
  const QRectF& world() const { return m_world; }
  double zoom() const { return m_zoom; }
  quint64 drawnVersion() const { return m_drawnVersion; }
  qreal ratio() const { return m_ratio; }
  // Drawn from the current layers at `ratio`, whatever the zoom.
  bool isCurrent(qreal ratio) const { return !m_image.isNull() && m_drawnVersion == m_version && m_ratio == ratio; }

  // The picture for `view` (world pixels at `zoom`): kept, moved, or drawn afresh.
  void follow(const QRectF& view, double zoom, qreal ratio, int dpiX, const QFont& font);
  // Drawn afresh around `view`.
  void draw(const QRectF& view, double zoom, qreal ratio, int dpiX, const QFont& font);

private:
  struct Target {
    QImage* image;
    QPointF origin;  // the world position of its first pixel
  };
  struct SpriteKey {
    QRgb rgba = 0;
    int size = 0;   // in quarter pixels
    int alpha = 0;  // in thousandths
    int count = 0;
    int ratio = 0;  // device pixel ratio in hundredths
    friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
    friend size_t qHash(const SpriteKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.rgba, key.size, key.alpha, key.count, key.ratio);
    }
  };

  void project(double zoom);
  void shift(const QRectF& view, int dpiX, const QFont& font);
  void drawLayers(QPainter& p, Target target, const QRectF& area, qreal ratio, int dpiX, const QFont& font);
  const QImage& heatSprite(const MapHeatCell& cell, qreal ratio, int dpiX, const QFont& base);

  QList<MapHeatCell> m_heat;
  QList<QPointF> m_heatUnit;
  QList<MapPolyline> m_lines;
  QList<QList<QPointF>> m_lineUnit;
  QString m_digitsLocale;
  quint64 m_version = 1;

  // The layers in world pixels of `m_projectedZoom`, made once per zoom.
  double m_projectedZoom = std::numeric_limits<double>::quiet_NaN();
  quint64 m_projectedVersion = 0;
  QList<QPolygonF> m_lineWorld;
  QList<QRectF> m_lineBounds;
  QList<QPointF> m_heatWorld;

  QImage m_image;
  QRectF m_world;
  double m_zoom = std::numeric_limits<double>::quiet_NaN();
  quint64 m_drawnVersion = 0;
  qreal m_ratio = 0;

  QHash<SpriteKey, QImage> m_sprites;
  MapStroke m_stroke;
  QVector<QPointF> m_devicePoints;
};
