/*
 * Reads OBJ text in one walk over its lines, gathering vertices, colours and raw faces, then turns
 * the faces into triangles in a second loop. Faces wait until the end because a face line may
 * stand before the vertices it names, so its indices can be checked only against the final count.
 * The helpers cut and parse views into the caller's text, and signal a bad number by an empty
 * optional that makes the walk skip the line or leave the vertex grey.
 */
#include "core/local_ai/use_cases/mesh/colored_obj_mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

bool isObjBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

std::string_view trimmedObjLine(std::string_view line) {
  while (!line.empty() && isObjBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isObjBlank(line.back())) line.remove_suffix(1);
  return line;
}

// Up to `max` pieces split at runs of blanks; the count of all pieces.
int splitObjPieces(std::string_view line, std::array<std::string_view, 7>& pieces) {
  int count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isObjBlank(line[i])) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !isObjBlank(line[i])) ++i;
    // Pieces past the seventh are counted but not stored: "v 1 2 3 1 0 0 9" returns 8 and leaves
    // out the 9. Slots beyond the count keep what an earlier line put there, so callers test the
    // count before they read.
    if (count < static_cast<int>(pieces.size())) pieces[static_cast<std::size_t>(count)] = line.substr(start, i - start);
    ++count;
  }
  return count;
}

// from_chars takes a leading minus but no plus, so one plus is stripped by hand, and "+-1" is
// refused. The whole piece must be used up: "1.5x" gives nothing.
std::optional<double> objReal(std::string_view piece) {
  // A sign may lead, once.
  if (!piece.empty() && piece.front() == '+') {
    piece.remove_prefix(1);
    if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
  }
  if (piece.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

std::optional<long long> objWhole(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') {
    piece.remove_prefix(1);
    if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
  }
  if (piece.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// Rounds to the nearest step: 0.5 becomes 127.5 and then 128.
std::uint32_t objChannel(double value) {
  // A channel that is no number at all makes the vertex grey (the caller
  // checks); infinities clamp like any other value out of range.
  const double scaled = value * 255.0;
  // Written as a negated test so that NaN would land here too and not reach lround.
  if (!(scaled > 0)) return 0;
  if (scaled >= 255) return 255;
  return static_cast<std::uint32_t>(std::lround(scaled));
}

}  // namespace

ColoredMesh coloredObjToMesh(std::string_view text) {
  ColoredMesh mesh;
  std::vector<std::array<long long, 3>> faces;
  std::array<std::string_view, 7> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmedObjLine(text.substr(start, end - start));
    // Moved on before the `continue`s below, so a skipped line is not read again; after the last
    // line it is size + 1, which ends the loop.
    start = end + 1;
    // The space in second place keeps "vn" and "vt" lines out of the vertex branch.
    if (line.empty() || line.front() == '#' || line.size() < 2 || line[1] != ' ') continue;
    if (line.front() == 'v') {
      const int count = splitObjPieces(line, pieces);
      if (count < 4) continue;
      const std::optional<double> x = objReal(pieces[1]), y = objReal(pieces[2]), z = objReal(pieces[3]);
      if (!x || !y || !z) continue;
      mesh.vertices.push_back({float(*x), float(*y), float(*z)});
      std::uint32_t color = ColoredMesh::kGrey;
      if (count >= 7) {
        const std::optional<double> r = objReal(pieces[4]), g = objReal(pieces[5]), b = objReal(pieces[6]);
        if (r && g && b && !std::isnan(*r) && !std::isnan(*g) && !std::isnan(*b))
          color = 0xFF000000u | (objChannel(*r) << 16) | (objChannel(*g) << 8) | objChannel(*b);
      }
      // One colour per kept vertex, grey included, keeps both lists the same length.
      mesh.colors.push_back(color);
    } else if (line.front() == 'f') {
      const int count = splitObjPieces(line, pieces);
      if (count < 4) continue;
      std::array<long long, 3> face{};
      bool whole = true;
      for (std::size_t k = 0; k < 3 && whole; ++k) {
        std::string_view reference = pieces[k + 1];
        // "7/2/5" and "7//5" both become "7"; with no slash, find gives npos and the whole piece
        // stays.
        reference = reference.substr(0, reference.find('/'));
        const std::optional<long long> index = objWhole(reference);
        if (!index) whole = false;
        else face[k] = *index > 0 ? *index - 1 : -1;  // 0 and negative references name no vertex
      }
      if (whole) faces.push_back(face);
    }
    if (end == text.size()) break;
  }
  const auto vertexCount = static_cast<long long>(mesh.vertices.size());
  mesh.triangles.reserve(faces.size());
  for (const auto& face : faces) {
    if (std::any_of(face.begin(), face.end(), [vertexCount](long long i) { return i < 0 || i >= vertexCount; }))
      continue;
    mesh.triangles.push_back({std::uint32_t(face[0]), std::uint32_t(face[1]), std::uint32_t(face[2])});
  }
  return mesh;
}
