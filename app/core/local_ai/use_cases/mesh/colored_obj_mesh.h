#pragma once

// A Wavefront OBJ text whose vertex lines also carry the vertex's colour
// ("v x y z r g b", channels from 0 to 1), read into the lists a 3D scene
// draws: points and colours at the same index, and triangles of vertex
// indices counted from 0. Malformed lines are skipped, never an error; only
// the first triangle of a polygon is kept, and triangles that name a vertex
// outside the list (negative OBJ references among them) are dropped.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct ColoredMesh {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::uint32_t> colors;  // 0xAARRGGBB, always opaque
  std::vector<std::array<std::uint32_t, 3>> triangles;

  static constexpr std::uint32_t kGrey = 0xFFBDBDBD;
  bool isDrawable() const { return !vertices.empty() && !triangles.empty(); }
};

ColoredMesh coloredObjToMesh(std::string_view text);
