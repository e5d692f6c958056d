// The location page's map over a long history: 100,000 positions taken
// every 30 s around a small town, with the path (halo, gap connectors,
// core) and the heat cells on, tiles already in memory, in a 1280 × 720
// view. One iteration is one drag step of the map and the frame it paints.

#include "core/runtime/service_owner.h"
#include "core/config/build_settings.h"
#include "core/widgets/map/map_layer_picture.h"
#include "core/widgets/map/map_mercator.h"
#include "core/widgets/map/map_tile_loader.h"
#include "core/widgets/map/map_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double kTownLat = 47.0707;
constexpr double kTownLon = 15.4395;
constexpr double kZoom = 13;
const QColor kPrimary(0x25, 0x63, 0xEB);

struct BenchPosition {
  GeoPoint at;
  qint64 seconds = 0;
};

// Stays at a few places with a few metres of noise, trips between them at
// about 8 m/s, and now and then a pause in the recording.
QList<BenchPosition> benchTrack(int count) {
  std::mt19937 random(154);
  std::uniform_real_distribution<double> unit(0, 1);
  const QList<GeoPoint> places{{kTownLat, kTownLon},           {kTownLat + 0.012, kTownLon + 0.018},
                               {kTownLat - 0.009, kTownLon + 0.025}, {kTownLat + 0.004, kTownLon - 0.021},
                               {kTownLat - 0.015, kTownLon - 0.008}, {kTownLat + 0.019, kTownLon - 0.002}};
  QList<BenchPosition> track;
  track.reserve(count);
  qint64 t = 0;
  GeoPoint here = places[0];
  int place = 0;
  while (track.size() < count) {
    const int stay = 20 + static_cast<int>(unit(random) * 380);
    for (int i = 0; i < stay && track.size() < count; ++i) {
      track.append({GeoPoint{here.latitude + (unit(random) - 0.5) * 0.00016, here.longitude + (unit(random) - 0.5) * 0.00024},
                    t});
      t += unit(random) < 0.002 ? 900 : 30;
    }
    const int next = (place + 1 + static_cast<int>(unit(random) * 5)) % places.size();
    const GeoPoint to = places[next];
    const double km = std::hypot((to.latitude - here.latitude) * 111, (to.longitude - here.longitude) * 76);
    const int steps = std::max(1, static_cast<int>(km / 0.24));
    for (int i = 1; i <= steps && track.size() < count; ++i) {
      const double f = static_cast<double>(i) / steps;
      track.append({GeoPoint{here.latitude + (to.latitude - here.latitude) * f + (unit(random) - 0.5) * 0.0004,
                             here.longitude + (to.longitude - here.longitude) * f + (unit(random) - 0.5) * 0.0006},
                    t});
      t += 30;
    }
    here = to;
    place = next;
  }
  return track;
}

QColor benchWithAlpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

// The path as the page builds it: split where positions are more than
// 180 s apart; all halos, then the gap connectors, then the cores.
QList<MapPolyline> benchPath(const QList<BenchPosition>& track) {
  QList<MapPolyline> halos, gaps, cores;
  QList<GeoPoint> segment;
  const auto flush = [&] {
    if (segment.size() > 1) {
      halos.append(MapPolyline{segment, benchWithAlpha(kPrimary, 0.18), 10, false});
      cores.append(MapPolyline{segment, kPrimary, 4, false});
    }
    segment.clear();
  };
  for (qsizetype i = 0; i < track.size(); ++i) {
    if (i > 0 && track[i].seconds - track[i - 1].seconds > 180) {
      flush();
      gaps.append(MapPolyline{{track[i - 1].at, track[i].at}, benchWithAlpha(kPrimary, 0.35), 3, true});
    }
    segment.append(track[i].at);
  }
  flush();
  return halos + gaps + cores;
}

// Visits by position rounded to 4 decimals, sized and coloured by count.
QList<MapHeatCell> benchHeat(const QList<BenchPosition>& track) {
  QHash<QString, qsizetype> index;
  QList<std::pair<GeoPoint, int>> visits;
  for (const BenchPosition& p : track) {
    const double lat = QString::number(p.at.latitude, 'f', 4).toDouble();
    const double lon = QString::number(p.at.longitude, 'f', 4).toDouble();
    const QString key = QString::number(lat, 'g', 17) + u'|' + QString::number(lon, 'g', 17);
    const auto it = index.constFind(key);
    if (it == index.constEnd()) {
      index.insert(key, visits.size());
      visits.append({GeoPoint{lat, lon}, 1});
    } else {
      ++visits[*it].second;
    }
  }
  int largest = 0;
  for (const auto& v : visits) largest = std::max(largest, v.second);
  QList<MapHeatCell> cells;
  cells.reserve(visits.size());
  const QColor low(0x22, 0xC5, 0x5E), high(0xDC, 0x26, 0x26);
  for (const auto& [at, count] : visits) {
    const double r = static_cast<double>(count) / largest;
    const QColor colour(qRound(low.red() + (high.red() - low.red()) * r), qRound(low.green() + (high.green() - low.green()) * r),
                        qRound(low.blue() + (high.blue() - low.blue()) * r));
    cells.append(MapHeatCell{at, 90 + 120 * r, colour, 0.55 + 0.35 * r, count});
  }
  return cells;
}

// The program's application, made by main() and gone before the exit
// handlers take the window system's own state down.
QApplication& benchApp() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

struct MapBenchWorld {
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  MapController controller;
  std::unique_ptr<MapView> view;
  QImage frame{1280, 720, QImage::Format_ARGB32_Premultiplied};
  int cellCount = 0;

  explicit MapBenchWorld(int points) {
    BuildSettings::instance().setOverrides(
        QJsonObject{{"mapTileUrlLight", "https://tiles.bench.invalid/{s}/{z}/{x}/{y}{r}.png"},
                    {"mapTileUrlDark", "https://tiles.bench.invalid/{s}/{z}/{x}/{y}{r}.png"}});
    const QList<BenchPosition> track = benchTrack(points);
    view = std::make_unique<MapView>(&controller, GeoPoint{kTownLat, kTownLon}, kZoom);
    view->resize(1280, 720);
    // Every tile the pans below reach is in memory already.
    MapTileLoader names;
    names.setSource(BuildSettings::instance().string("mapTileUrlLight"), false);
    const int n = 1 << static_cast<int>(kZoom);
    const int cx = static_cast<int>((kTownLon + 180) / 360 * n);
    const double lat = kTownLat * M_PI / 180;
    const int cy = static_cast<int>((1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * n);
    for (int y = cy - 4; y <= cy + 4; ++y)
      for (int x = cx - 9; x <= cx + 9; ++x) {
        QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
        tile.fill(QColor(200 + (x * 7) % 40, 210 + (y * 5) % 30, 190));
        MapTileLoader::keep(names.addressOf(MapTileKey{static_cast<int>(kZoom), x, y}), tile, Millis(3600 * 1000));
      }
    const QList<MapHeatCell> heat = benchHeat(track);
    cellCount = static_cast<int>(heat.size());
    view->setHeatCells(heat);
    view->setPolylines(benchPath(track));
    view->setMarkers({MapEndpointMarker{track.first().at, 30, QColor(0x22, 0xC5, 0x5E), MapEndpointKind::start},
                      MapEndpointMarker{track.last().at, 34, QColor(0xF5, 0x9E, 0x0B), MapEndpointKind::end}});
    view->setPulseDot(MapPulseDot{track.last().at, kPrimary, 64});
    view->show();
    paint();
  }
  ~MapBenchWorld() {
    view.reset();
    BuildSettings::instance().setOverrides({});
  }

  void paint() {
    frame.fill(Qt::transparent);
    view->render(&frame);
  }

  void send(QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &event);
  }
};

void BM_MapPanFrame(benchmark::State& state) {
  benchApp();
  MapBenchWorld world(static_cast<int>(state.range(0)));
  // Drags of 8 px a step, 100 steps one way and 100 back, so the layer
  // picture around the view is made again as often as a long pan makes it.
  QPointF pointer(640, 360);
  world.send(QEvent::MouseButtonPress, pointer);
  int step = 0;
  qint64 worstNs = 0;
  QElapsedTimer timer;
  for (auto _ : state) {
    timer.start();
    const bool back = (step / 100) % 2 == 1;
    pointer += QPointF(back ? 8 : -8, 0);
    world.send(QEvent::MouseMove, pointer);
    world.paint();
    benchmark::DoNotOptimize(world.frame.constBits());
    worstNs = std::max(worstNs, timer.nsecsElapsed());
    ++step;
  }
  world.send(QEvent::MouseButtonRelease, pointer);
  state.counters["heatCells"] = world.cellCount;
  // The slowest step: the one that draws a strip of layers coming into view.
  state.counters["worstStepMs"] = static_cast<double>(worstNs) / 1e6;
}
BENCHMARK(BM_MapPanFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

// A wheel notch in or out and its frame, while the wheel keeps turning.
void BM_MapWheelFrame(benchmark::State& state) {
  benchApp();
  MapBenchWorld world(static_cast<int>(state.range(0)));
  const QPointF pointer(640, 360);
  int step = 0;
  for (auto _ : state) {
    QWheelEvent wheel(pointer, world.view->mapToGlobal(pointer), QPoint(), QPoint(0, step++ % 2 ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(world.view.get(), &wheel);
    world.paint();
    benchmark::DoNotOptimize(world.frame.constBits());
  }
}
BENCHMARK(BM_MapWheelFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first frame at a new zoom once zooming paused, or after a move: the
// picture of the zoom before, scaled, while the new zoom's is drawn off the
// UI thread (BM_MapLayersDrawn).
void BM_MapZoomFrame(benchmark::State& state) {
  benchApp();
  MapBenchWorld world(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    world.controller.move(GeoPoint{kTownLat, kTownLon}, step++ % 2 ? kZoom : kZoom + 0.01);
    world.paint();
    benchmark::DoNotOptimize(world.frame.constBits());
  }
}
BENCHMARK(BM_MapZoomFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

// The heat cells and paths drawn whole for a new zoom, as the background
// pool draws them for the view: a picture of the view and its margin.
void BM_MapLayersDrawn(benchmark::State& state) {
  benchApp();
  const QList<BenchPosition> track = benchTrack(static_cast<int>(state.range(0)));
  MapLayerPicture layers;
  layers.setHeatCells(benchHeat(track));
  layers.setPolylines(benchPath(track));
  const double size = MapMercator::worldSize(kZoom);
  const QPointF centre = MapMercator::unit(GeoPoint{kTownLat, kTownLon}) * size;
  const QRectF view(centre - QPointF(640, 360), QSizeF(1280, 720));
  const QFont font;
  int step = 0;
  for (auto _ : state) {
    layers.draw(view, step++ % 2 ? kZoom : kZoom + 0.01, 1.0, 96, font);
    benchmark::DoNotOptimize(layers.image().constBits());
  }
}
BENCHMARK(BM_MapLayersDrawn)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
