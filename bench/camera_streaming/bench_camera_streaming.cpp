// Camera frames: a 200 kB data-URL frame from the device hub's event to the
// camera's frame notifier (limit 2 ms, so frames never cost the UI a paint).

#include "core/app_root/account_session.h"
#include "core/runtime/service_owner.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/realtime/signalr_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

// About 200 kB of JPEG-like bytes as the hub sends them.
QString dataUrlFrame(int bytes, quint32 seed) {
  QByteArray image(bytes, Qt::Uninitialized);
  QRandomGenerator random(seed);
  for (char& b : image) b = static_cast<char>(random.generate() & 0xff);
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.toBase64());
}

void BM_CameraFrameDecode(benchmark::State& state) {
  CameraFrameService& frames = CameraFrameService::instance();
  HubConnectionOptions options;
  options.url = QUrl(QStringLiteral("https://127.0.0.1:1/SignalRConnectionHub"));
  HubConnection hub(options);
  QObject context;
  SignalRService::Callbacks callbacks;
  callbacks.onCameraFrame = [&frames](const QString& cameraId, const QString& data, const QString&, const QString&) {
    frames.handleFrame(cameraId, data);
  };
  SignalRService::bindEvents(hub, &context, callbacks);
  // Two different frames in turn, so every event changes the notifier.
  const QJsonArray events[2] = {
      QJsonArray{QJsonObject{{"cameraId", "cam-1"}, {"frameData", dataUrlFrame(200 * 1024, 1)}, {"format", "jpeg"}}},
      QJsonArray{QJsonObject{{"cameraId", "cam-1"}, {"frameData", dataUrlFrame(200 * 1024, 2)}, {"format", "jpeg"}}},
  };
  FrameNotifier* notifier = frames.notifierFor(QStringLiteral("cam-1"));
  qint64 changes = 0;
  QObject::connect(notifier, &ChangeNotifier::changed, &context, [&changes] { ++changes; });
  int i = 0;
  for (auto _ : state) {
    Q_EMIT hub.eventReceived(QStringLiteral("updateCameraFrame"), events[i++ & 1]);
    benchmark::DoNotOptimize(notifier->value().size());
  }
  if (changes != static_cast<qint64>(state.iterations())) state.SkipWithError("a frame did not reach the notifier");
}
BENCHMARK(BM_CameraFrameDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
