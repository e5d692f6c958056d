// Preparing a 12-megapixel photo for sending: the whole job (decode, turn
// upright, scale to 1600 pixels, JPEG at 80 and the inline preview) should
// finish within a second so the photo is on its way at once, and the
// preview alone within 300 ms.

#include "core/runtime/service_owner.h"
#include "features/messages/data/chat_image_processing.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A camera-like frame: smooth gradients with some detail, JPEG at 92.
const QByteArray& photo12MP() {
  static const QByteArray bytes = [] {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(230, 180, 120));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 400; ++i) {
      p.setPen(QColor((i * 37) % 255, (i * 91) % 255, (i * 53) % 255));
      p.drawEllipse((i * 97) % 4000, (i * 61) % 3000, 40 + i % 200, 30 + i % 150);
    }
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(92);
    writer.write(image);
    return out;
  }();
  return bytes;
}

void BM_PrepareImage12MP(benchmark::State& state) {
  const PrepareImageJob job{photo12MP(), ImageSendQuality::standard, QStringLiteral("image/jpeg")};
  for (auto _ : state) {
    PreparedImage prepared = prepareImageForSend(job);
    benchmark::DoNotOptimize(prepared);
  }
}

void BM_Thumbnail12MP(benchmark::State& state) {
  for (auto _ : state) {
    auto preview = buildThumbnailDataUri(photo12MP());
    benchmark::DoNotOptimize(preview);
  }
}

BENCHMARK(BM_PrepareImage12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail12MP)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
