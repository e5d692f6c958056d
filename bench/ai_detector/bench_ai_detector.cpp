// BM_PicturesRow100: a label row of 100 stored pictures (inline PNG, each
// with its region) decoded through the page's cache, laid out in the row's
// flow and painted once; budget 300 ms. BM_DraftsEncode20: 20 drafts of
// 1 MB pictures written as the stored list on a worker thread and awaited;
// budget 200 ms.

#include "core/design_system/halvix_flow_layout.h"
#include "core/runtime/service_owner.h"
#include "features/ai_models/presentation/controller/pending_drafts.h"
#include "features/ai_models/presentation/widgets/detector_thumb.h"
#include "features/ai_models/presentation/widgets/picture_image_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrent>

namespace {

QByteArray benchPng(int w, int h, quint32 seed) {
  QImage image(w, h, QImage::Format_RGB32);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = (x * 7 + y * 3 + seed) % 4 == 0 ? rng.generate() : qRgb(x % 256, y % 256, seed % 256);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void BM_PicturesRow100(benchmark::State& state) {
  QList<PictureItem> pictures;
  for (int i = 0; i < 100; ++i) {
    PictureItem p;
    p.id = QString::number(i);
    // Server thumbnails: 320 × 240 pictures.
    p.imageBase64 = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(benchPng(320, 240, i).toBase64());
    p.shape = i % 2 ? QStringLiteral("box") : QStringLiteral("region");
    p.points = {{20, 20}, {200, 40}, {160, 200}};
    p.imageWidth = 320;
    p.imageHeight = 240;
    pictures << p;
  }
  for (auto _ : state) {
    PictureImageCache cache;
    QWidget row;
    auto* flow = new HalvixFlowLayout(8, 8, &row);
    cache.prefetch(pictures);
    for (const PictureItem& p : pictures) {
      DetectorThumb::Region region{p.points, QSizeF(*p.imageWidth, *p.imageHeight), p.shape == u"box",
                                   RegionStyle{QColor(0, 255, 0), 0.3, 2}};
      flow->addWidget(new DetectorThumb(cache.picture(p), region, QSize(120, 90), &row));
    }
    row.resize(900, 100);
    row.resize(900, flow->heightForWidth(900));
    const QImage painted = row.grab().toImage();
    benchmark::DoNotOptimize(painted.constBits());
    if (cache.decoded() != 100) state.SkipWithError("not every picture was decoded");
  }
}
BENCHMARK(BM_PicturesRow100)->Unit(benchmark::kMillisecond);

void BM_DraftsEncode20(benchmark::State& state) {
  QList<PendingDraft> drafts;
  for (int i = 0; i < 20; ++i) {
    PendingDraft d;
    d.label = QStringLiteral("door");
    d.type = QStringLiteral("object");
    d.bytes = QByteArray(1024 * 1024, static_cast<char>(i));
    d.points = {{1.5, 2}, {300, 2}, {300, 200}};
    d.drawSize = QSizeF(640, 480);
    d.shape = QStringLiteral("region");
    d.serial = static_cast<quint64>(i + 1);
    drafts << d;
  }
  const QList<OrderedJson> kept;
  for (auto _ : state) {
    QFuture<QByteArray> encoding = QtConcurrent::run([drafts, kept] { return PendingDraftsCodec::write(drafts, kept); });
    encoding.waitForFinished();
    benchmark::DoNotOptimize(encoding.result().size());
  }
}
BENCHMARK(BM_DraftsEncode20)->Unit(benchmark::kMillisecond);

}  // namespace
