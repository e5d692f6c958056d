// BM_EditorOpen12MP: a 12-megapixel JPEG given to the picture editor, sized,
// decoded for display off the UI thread and painted once; budget 300 ms.
// BM_EditorDragFrame/2000: the canvas repainted at 1280 × 720 with a region
// of 2,000 points; budget 8 ms. BM_QueueAddEntry/20: one entry added to a
// queue of 20 pictures of 5 MB; the time is the whole write (budget 300 ms),
// and the counters give the UI thread's share: the call itself and the
// longest the UI thread was kept from its events meanwhile (budget 16 ms).

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "features/misc/data/training_pictures_store.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

QByteArray benchJpeg(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(0x33, 0x66, 0x99));
  g.setColorAt(1, QColor(0xEE, 0xCC, 0x88));
  p.fillRect(image.rect(), g);
  // The fixed seed repeats the same sequence of numbers, so runs of one build compress and decode
  // the same picture. The 400 ellipses, with radii from 40 to 239, add edges that a plain gradient
  // would lack.
  QRandomGenerator rng(7);
  for (int i = 0; i < 400; ++i) {
    p.setBrush(QColor::fromRgb(rng.generate()));
    p.drawEllipse(QPoint(rng.bounded(w), rng.bounded(h)), 40 + rng.bounded(200), 40 + rng.bounded(200));
  }
  // The painter has to let go of the image before it is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  return bytes;
}

// Runs the calling thread's events in rounds of up to 5 ms until the condition holds. It is tested
// before the clock, so a result that arrives in the last round still counts, and one that already
// holds returns without running events. False means that the time ran out.
bool benchWait(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_EditorOpen12MP(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the picture is encoded only once.
  static const QByteArray jpeg = benchJpeg(4000, 3000);
  PictureEditorRequest r;
  r.bytes = jpeg;
  r.points = {{10, 10}, {100, 120}};
  r.imageSize = QSizeF(224, 224);
  r.shape = QStringLiteral("box");
  r.color = QColor(0x4C, 0xAF, 0x50);
  r.label = QStringLiteral("door");
  r.type = QStringLiteral("object");
  for (auto _ : state) {
    // Built inside the loop, so creating and destroying the editor are part of the time.
    PictureEditorScreen editor(r);
    editor.resize(1280, 900);
    if (!benchWait([&] { return editor.ready(); })) state.SkipWithError("the picture was not sized");
    QWidget* canvas = editor.findChild<QWidget*>(QStringLiteral("editor-canvas"));
    QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    canvas->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
    // The request says 224 × 224, so finding 4000 × 3000 here shows that the editor took the size
    // from the picture itself.
    if (editor.imageSize() != QSizeF(4000, 3000)) state.SkipWithError("wrong size");
  }
}
BENCHMARK(BM_EditorOpen12MP)->Unit(benchmark::kMillisecond);

void BM_EditorDragFrame(benchmark::State& state) {
  static const QByteArray jpeg = benchJpeg(1920, 1080);
  PictureEditorRequest r;
  r.bytes = jpeg;
  for (int i = 0; i < state.range(0); ++i) {
    const double a = i * 6.283 / state.range(0);
    // The points lie on an ellipse around the picture's centre, with x pushed right by 0 to 6 so
    // that the outline is jagged. Of 2,000 points, number 500 is a quarter turn on and lands near
    // (963, 840). All stay inside 1920 × 1080.
    r.points.append(Point{960 + 400 * std::cos(a) + (i % 7), 540 + 300 * std::sin(a)});
  }
  r.shape = QStringLiteral("region");
  r.color = QColor(0x4C, 0xAF, 0x50);
  r.type = QStringLiteral("object");
  PictureEditorScreen editor(r);
  editor.resize(1400, 1000);
  if (!benchWait([&] { return editor.ready(); })) state.SkipWithError("the picture was not sized");
  QWidget* canvas = editor.findChild<QWidget*>(QStringLiteral("editor-canvas"));
  // Set once the editor is ready, and followed by a round of events, so that the frame below is
  // sized from the settled canvas.
  canvas->setFixedSize(1280, 720);
  QCoreApplication::processEvents();
  QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    canvas->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_EditorDragFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_QueueAddEntry(benchmark::State& state) {
  QTemporaryDir dir;
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  TrainingPicturesStore::forget();
  auto entry = [](int i) {
    TrainingPendingEntry e;
    e.label = QStringLiteral("door");
    e.type = QStringLiteral("object");
    // Each picture is filled with one letter, so the first twenty entries, 'a' to 't', differ in
    // content. Entry 99 gives 99 % 20 = 19 and so has the same bytes as entry 19.
    e.bytes = QByteArray(5 * 1024 * 1024, static_cast<char>('a' + i % 20));
    e.points = {{1.5, 2}, {300, 2}, {300, 200}};
    e.drawSize = QSizeF(4000, 3000);
    return e;
  };
  for (int i = 0; i < state.range(0); ++i) TrainingPicturesStore::addPending(entry(i));
  // The writes of the initial queue must be over before the loop, or the first iteration would be
  // charged for them.
  benchWait([] { return !TrainingPicturesStore::writing(); }, 120000);
  double callMs = 0, stallMs = 0;
  for (auto _ : state) {
    QElapsedTimer whole;
    whole.start();
    TrainingPicturesStore::addPending(entry(99));
    const double call = whole.nsecsElapsed() / 1e6;
    // The longest the UI thread went without running its events.
    QElapsedTimer gap;
    gap.start();
    // Starts from the call itself, since that also kept the thread from its events. With a call of
    // 4 ms and later gaps of 2 and 9 ms the result is 9.
    double longest = call;
    while (TrainingPicturesStore::writing()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      longest = std::max(longest, gap.nsecsElapsed() / 1e6);
      gap.restart();
    }
    // Given in seconds, and taken before the removal below, so the clean-up is not part of the
    // reported time.
    state.SetIterationTime(whole.nsecsElapsed() / 1e9);
    // Both counters keep the worst iteration, not the average.
    callMs = std::max(callMs, call);
    stallMs = std::max(stallMs, longest);
    const QList<TrainingPendingEntry> all = TrainingPicturesStore::pending();
    // Takes the new entry out again so that each iteration starts from the same queue length. This
    // relies on pending() listing the newest entry last.
    TrainingPicturesStore::removePending({all.last().id});
    benchWait([] { return !TrainingPicturesStore::writing(); }, 120000);
  }
  state.counters["ui_call_ms"] = callMs;
  state.counters["ui_longest_stall_ms"] = stallMs;
  TrainingPicturesStore::forget();
}
BENCHMARK(BM_QueueAddEntry)->Arg(20)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when it is constructed. A value
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  // Declared before the AppRoot, so the folder is removed only after that object is destroyed.
  QTemporaryDir folder;
  AppRoot root;
  AppPaths::setRoot(folder.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(folder.filePath(QStringLiteral("prefs.json"))));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
