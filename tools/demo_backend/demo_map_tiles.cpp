#include "demo_map_tiles.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Everything is a function of the position on the world (0..1 across), so
// neighbouring tiles meet and a zoom shows the same land in more detail.
// Lengths below are in "cells": 2^14 across the world, about 1.7 km each at
// the demo's latitude.
constexpr double kCellsAcross = 16384.0;

double hashCorner(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^ seed;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return double(h & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise in 0..1.
double noise(double x, double y, std::uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = std::int64_t(fx), iy = std::int64_t(fy);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = hashCorner(ix, iy, seed), b = hashCorner(ix + 1, iy, seed);
  const double c = hashCorner(ix, iy + 1, seed), d = hashCorner(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

double layered(double x, double y, std::uint32_t seed) {
  return 0.55 * noise(x, y, seed) + 0.3 * noise(x * 2.1, y * 2.1, seed + 1) + 0.15 * noise(x * 4.3, y * 4.3, seed + 2);
}

struct TileColours {
  QColor land, water, park, casing, road, street;
};

TileColours coloursOf(bool dark) {
  if (dark) return {QColor(0x1f, 0x25, 0x2e), QColor(0x17, 0x2c, 0x3d), QColor(0x1e, 0x33, 0x27),
                    QColor(0x15, 0x1a, 0x21), QColor(0x4a, 0x55, 0x66), QColor(0x33, 0x3c, 0x48)};
  return {QColor(0xf1, 0xee, 0xe6), QColor(0xaa, 0xd3, 0xdf), QColor(0xc8, 0xe6, 0xb4),
          QColor(0xc9, 0xbe, 0xa8), QColor(0xff, 0xff, 0xff), QColor(0xfd, 0xfc, 0xf8)};
}

QColor mix(const QColor& under, const QColor& over, double amount) {
  const double a = std::clamp(amount, 0.0, 1.0);
  return QColor::fromRgbF(under.redF() + (over.redF() - under.redF()) * a,
                          under.greenF() + (over.greenF() - under.greenF()) * a,
                          under.blueF() + (over.blueF() - under.blueF()) * a);
}

// How much of a line `halfWidth` pixels either side of a grid line covers a
// pixel `distance` pixels from it (a one-pixel soft edge).
double lineCover(double distance, double halfWidth) { return std::clamp(halfWidth + 0.5 - distance, 0.0, 1.0); }

// Distance in pixels to the nearest line of a grid whose lines are `spacing`
// cells apart, bent a little by the other coordinate so streets are not ruled.
double gridDistance(double along, double across, double spacing, double pixelsPerCell, std::uint32_t seed) {
  const double bend = (noise(across / (spacing * 3), 0.5, seed) - 0.5) * spacing * 0.35;
  const double t = (along + bend) / spacing;
  return std::abs(t - std::round(t)) * spacing * pixelsPerCell;
}

QByteArray demoTile(bool dark, int z, int x, int y, bool highDensity) {
  const int k = highDensity ? 2 : 1;
  const int size = 256 * k;
  const TileColours colours = coloursOf(dark);
  // Tile pixels per cell at this zoom.
  const double pixelsPerCell = 256.0 * k * std::exp2(z) / kCellsAcross;
  QImage image(size, size, QImage::Format_RGB32);
  for (int py = 0; py < size; ++py) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
    const double cy = (y * 256.0 * k + py + 0.5) / pixelsPerCell;
    for (int px = 0; px < size; ++px) {
      const double cx = (x * 256.0 * k + px + 0.5) / pixelsPerCell;
      // Seas at the scale of countries, lakes of a few kilometres, parks of a few hundred metres.
      const double sea = layered(cx / 2048, cy / 2048, 11);
      const double lake = z >= 9 ? layered(cx / 3, cy / 3, 23) : 0.0;
      const bool water = sea < 0.32 || lake > 0.7;
      QColor c = water ? colours.water : colours.land;
      if (!water && z >= 11 && layered(cx * 1.6, cy * 1.6, 37) > 0.7) c = colours.park;
      if (!water) {
        // Main roads every two cells from zoom 10, streets every eighth of a cell from zoom 15.
        const double halfRoad = std::clamp(pixelsPerCell * 0.02, 1.5, 6.0) * k;
        const double road = std::min(gridDistance(cx, cy, 2.0, pixelsPerCell, 41), gridDistance(cy, cx, 2.0, pixelsPerCell, 43));
        if (z >= 15) {
          const double street = std::min(gridDistance(cx, cy, 0.125, pixelsPerCell, 51),
                                         gridDistance(cy, cx, 0.125, pixelsPerCell, 53));
          c = mix(c, colours.street, lineCover(street, 1.2 * k));
        }
        if (z >= 10) {
          c = mix(c, colours.casing, lineCover(road, halfRoad + k));
          c = mix(c, colours.road, lineCover(road, halfRoad));
        }
      }
      line[px] = c.rgb();
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace

QJsonObject addDemoMapTiles(FakeBackend& backend) {
  backend.on("GET", "/map-tiles/*", [](const RecordedRequest& r) {
    static const QRegularExpression form(
        QStringLiteral("^/map-tiles/(light|dark)/[a-d]/(\\d{1,2})/(\\d+)/(\\d+)(@2x)?\\.png$"));
    const auto m = form.match(r.path);
    if (!m.hasMatch()) return FakeReply::raw(404);
    const int z = m.captured(2).toInt();
    const int x = m.captured(3).toInt();
    const int y = m.captured(4).toInt();
    if (z > 22 || x >= (1 << z) || y >= (1 << z)) return FakeReply::raw(404);
    return FakeReply::raw(200, demoTile(m.captured(1) == u"dark", z, x, y, !m.captured(5).isEmpty()), "image/png")
        .withHeader("Cache-Control", "public, max-age=604800");
  });
  const QString base = backend.baseUrl().toString() + QStringLiteral("/map-tiles/");
  return {{"mapTileUrlLight", base + QStringLiteral("light/{s}/{z}/{x}/{y}{r}.png")},
          {"mapTileUrlDark", base + QStringLiteral("dark/{s}/{z}/{x}/{y}{r}.png")},
          {"mapTileAttribution", QStringLiteral("Demo tiles made by the demo backend")}};
}
