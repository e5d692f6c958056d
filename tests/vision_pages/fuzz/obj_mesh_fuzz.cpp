// Any text into the coloured OBJ reader: every triangle names a vertex of
// the list, and there is one colour per vertex.

#include "core/local_ai/use_cases/mesh/colored_obj_mesh.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ColoredMesh mesh = coloredObjToMesh(std::string_view(reinterpret_cast<const char*>(data), size));
  if (mesh.colors.size() != mesh.vertices.size()) std::abort();
  for (const auto& triangle : mesh.triangles)
    for (std::uint32_t index : triangle)
      if (index >= mesh.vertices.size()) std::abort();
  for (std::uint32_t color : mesh.colors)
    if ((color >> 24) != 0xFF) std::abort();
  return 0;
}
