#pragma once

// Spherical Mercator over 256-px tiles. A position's "unit" point lies in
// 0..1 on both axes (x east from the antimeridian, y south from the top
// row); at zoom z the world is 256 × 2^z pixels wide.

#include "core/widgets/map/map_view.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MapMercator {

inline constexpr double tileSize = 256.0;
inline constexpr double maxLatitude = 85.05112878;

inline double worldSize(double zoom) { return tileSize * std::exp2(zoom); }

// Longitude into [-180, 180).
// A longitude already inside comes back exactly as it was.
inline double wrapLongitude(double longitude) {
  if (!std::isfinite(longitude)) return 0;
  if (longitude >= -180.0 && longitude < 180.0) return longitude;
  double x = std::fmod(longitude + 180.0, 360.0);
  if (x < 0) x += 360.0;
  return x - 180.0;
}

inline QPointF unit(const GeoPoint& p) {
  const double lat = std::clamp(p.latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180.0;
  const double x = (p.longitude + 180.0) / 360.0;
  const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0;
  return {x, y};
}

inline GeoPoint fromUnit(const QPointF& u) {
  const double n = std::numbers::pi - 2.0 * std::numbers::pi * u.y();
  const double lat = 180.0 / std::numbers::pi * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
  return {lat, u.x() * 360.0 - 180.0};
}

}  // namespace MapMercator
