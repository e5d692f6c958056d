// The two waits of the picture pages that run on a worker: reading a
// 300,000-vertex coloured OBJ into a mesh (the viewer's progress indicator
// covers it, goal 500 ms) and tinting a 1600 x 1200 mask (goal 50 ms).

#include "core/local_ai/use_cases/mesh/colored_obj_mesh.h"
#include "features/local_ai/use_cases/object_detection/mask_tint.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A relief grid of 600 x 500 vertices with colours and two triangles per cell.
std::string reliefObj() {
  std::string text;
  text.reserve(300000 * 48 + 600000 * 24);
  const int columns = 600, rows = 500;
  char line[128];
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const int n = std::snprintf(line, sizeof line, "v %.4f %.4f %.4f %.3f %.3f %.3f\n", x / 300.0, y / 300.0,
                                  ((x * 7 + y * 3) % 100) / 400.0, (x % 256) / 255.0, (y % 256) / 255.0, 0.5);
      text.append(line, std::size_t(n));
    }
  for (int y = 0; y + 1 < rows; ++y)
    for (int x = 0; x + 1 < columns; ++x) {
      const int a = y * columns + x + 1, b = a + 1, c = a + columns, d = c + 1;
      const int n = std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, b, d, c);
      text.append(line, std::size_t(n));
    }
  return text;
}

void BM_ObjToMesh300k(benchmark::State& state) {
  static const std::string text = reliefObj();
  for (auto _ : state) {
    ColoredMesh mesh = coloredObjToMesh(text);
    benchmark::DoNotOptimize(mesh.triangles.data());
  }
  state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ObjToMesh300k)->Unit(benchmark::kMillisecond);

void BM_TintMask1600(benchmark::State& state) {
  QImage mask(1600, 1200, QImage::Format_Grayscale8);
  mask.fill(0);
  QPainter p(&mask);
  p.setBrush(Qt::white);
  p.drawEllipse(QRect(400, 300, 700, 600));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  mask.save(&buffer, "PNG");
  for (auto _ : state) {
    QByteArray tinted = localai::tintMask(png);
    benchmark::DoNotOptimize(tinted.data());
  }
}
BENCHMARK(BM_TintMask1600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
