// A picked photo made ready for the ask-image page, and the time from a
// spoken sentence to its first sound at the output.

#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "features/local_ai/presentation/use_cases/ask_image/ask_image_page.h"
#include "platform/gallery_picker.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

// A 4000 × 3000 photo as the picker gets it: scaled to the page's width,
// kept as JPEG, read back and normalised by the page.
void BM_ToJpeg1280(benchmark::State& state) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("photo.jpg"));
  {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(0x64, 0xB5, 0xF6));
    sky.setColorAt(1, QColor(0x81, 0xC7, 0x84));
    p.fillRect(photo.rect(), sky);
    for (int i = 0; i < 400; ++i) p.fillRect((i * 97) % 3900, (i * 53) % 2900, 60 + i % 40, 40 + i % 30, QColor::fromHsv(i % 360, 180, 200));
    p.end();
    photo.save(source, "JPEG", 92);
  }
  const QString folder = dir.filePath(QStringLiteral("picked"));
  for (auto _ : state) {
    const QString prepared =
        GalleryPicker::prepare(source, localai::AskImagePage::pickWidth, localai::AskImagePage::jpegQuality, folder);
    QFile file(prepared);
    file.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(localai::AskImagePage::toJpeg(file.readAll()));
    file.close();
    QFile::remove(prepared);
  }
}
BENCHMARK(BM_ToJpeg1280)->Unit(benchmark::kMillisecond);

// Twenty words to the first buffer measured in front of a real-time sink.
void BM_TtsFirstAudio(benchmark::State& state) {
  const QString sentence = QStringLiteral(
      "The kitchen light is on, the front door is locked and the garden lights will switch off at ten tonight as usual.");
  for (auto _ : state) {
    bool heard = false;
    std::unique_ptr<SystemSpeechHandle> voice =
        createSystemSpeechHandle(QStringLiteral("fakesink sync=true"), [&heard](double, Millis) { heard = true; });
    QElapsedTimer since;
    since.start();
    auto spoken = voice->speak(sentence);
    while (!heard && since.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.SetIterationTime(static_cast<double>(since.nsecsElapsed()) / 1e9);
    if (!heard) state.SkipWithError("no sound reached the output");
    auto stopped = voice->stop();
    (void)spoken;
    (void)stopped;
    voice.reset();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_TtsFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
