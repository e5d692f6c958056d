// The coloured OBJ reader: colours, skipped lines, the first triangle of a
// polygon, references outside the vertex list, and line ends.

#include "core/local_ai/use_cases/mesh/colored_obj_mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds small OBJ texts to the coloured mesh reader and compares vertices, colours and triangles.
// A line the reader cannot use is dropped without spoiling the rest, and the colours stay in step
// with the vertices. Most cases are tables of one line and its expected result.
ColoredMesh read(const std::string& text) { return coloredObjToMesh(text); }

using Triangle = std::array<std::uint32_t, 3>;

TEST(ColoredObjMesh, VertexColoursAndSkippedVertexLines) {
  struct Case {
    const char* line;
    std::size_t vertices;
    std::uint32_t color;
  };
  // Colours are opaque ARGB, so red 1 0 0 becomes 0xFFFF0000. A missing or malformed colour keeps
  // the vertex and makes it grey, while a missing or malformed coordinate drops the line.
  const std::vector<Case> cases = {
      {"v 0 0 0 1 0 0", 1, 0xFFFF0000},
      {"v 0 0 0 1.2 -0.1 0.5", 1, 0xFFFF0080},  // clamped, and 127.5 rounds up
      {"v 0 0 0 0.5 x 0.5", 1, ColoredMesh::kGrey},
      {"v 1 2 3", 1, ColoredMesh::kGrey},
      {"v 1 2 3 0.5 0.5", 1, ColoredMesh::kGrey},
      {"v 1e2 -2.5 +3 0 1 0", 1, 0xFF00FF00},
      {"v 1 2", 0, 0},
      {"v 1 two 3", 0, 0},
      {"v\t1 2 3", 0, 0},  // no blank after the v
      {"vn 0 0 1", 0, 0},
      {"vt 0.5 0.5", 0, 0},
      {"# v 1 2 3", 0, 0},
  };
  for (const Case& c : cases) {
    const ColoredMesh mesh = read(c.line);
    ASSERT_EQ(mesh.vertices.size(), c.vertices) << c.line;
    ASSERT_EQ(mesh.colors.size(), mesh.vertices.size()) << c.line;
    // A dropped line leaves no colour to index, and the colour in its row is not looked at.
    if (c.vertices) {
      EXPECT_EQ(mesh.colors[0], c.color) << c.line << " " << std::hex << mesh.colors[0];
    }
  }
  const ColoredMesh parsed = read("v 1e2 -2.5 +3");
  EXPECT_EQ(parsed.vertices[0], (std::array<float, 3>{100.f, -2.5f, 3.f}));
}

TEST(ColoredObjMesh, FacesKeepTheirFirstTriangleAndDropReferencesOutsideTheList) {
  // Three vertices, so the valid references are 1 to 3 and 9 lies outside.
  const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct Case {
    const char* faces;
    std::vector<Triangle> triangles;
  };
  // OBJ counts from 1 and the mesh from 0, so "3//1 2/7 1" gives 2, 1, 0: what follows a slash is
  // ignored. One bad reference drops its whole face, yet the faces around it stay, as the last row
  // shows.
  const std::vector<Case> cases = {
      {"f 1 2 3", {{0, 1, 2}}},
      {"f 1/1/1 2/2/2 3/3/3 4/4/4", {{0, 1, 2}}},
      {"f 3//1 2/7 1", {{2, 1, 0}}},
      {"f 1 2 9", {}},
      {"f -1 -2 -3", {}},
      {"f 0 1 2", {}},
      {"f 1 2", {}},
      {"f 1 x 3", {}},
      {"f 1.5 2 3", {}},
      {"f 99999999999999999999 1 2", {}},
      {"f 1 2 3\nf 1 2 9\nf 3 2 1", {{0, 1, 2}, {2, 1, 0}}},
  };
  for (const Case& c : cases) {
    const ColoredMesh mesh = read(three + c.faces);
    EXPECT_EQ(mesh.triangles, c.triangles) << c.faces;
    EXPECT_EQ(mesh.vertices.size(), 3u);
  }
  // The vertices are read here, but without a triangle there is nothing to draw.
  EXPECT_FALSE(read(three + "f 1 2 9\nf -1 -2 -3\n").isDrawable());
  EXPECT_FALSE(read("f 1 2 3\n").isDrawable()) << "faces before any vertex name none";
}

TEST(ColoredObjMesh, WindowsLineEndsAndStrayBlanksReadTheSame) {
  const std::string plain = "# relief\nv 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\no mesh\ns off\nf 1 2 3\n";
  std::string windows;
  for (char ch : plain) windows += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // Tabs, doubled blanks, empty lines, one Windows line end and no line end after the face.
  const std::string padded = "  \t\n\t v  0\t0 0   1 0 0 \r\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\n\nf  1 2\t3";
  const ColoredMesh a = read(plain), b = read(windows), c = read(padded);
  for (const ColoredMesh* m : {&b, &c}) {
    EXPECT_EQ(m->vertices, a.vertices);
    EXPECT_EQ(m->colors, a.colors);
    EXPECT_EQ(m->triangles, a.triangles);
  }
  // Checked against fixed values as well, since three readings that were wrong in the same way
  // would still agree with each other.
  EXPECT_EQ(a.colors, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
  EXPECT_TRUE(read("").vertices.empty());
}

}  // namespace
