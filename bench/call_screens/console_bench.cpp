// The one-to-one call console of a signed-in user in a video call, painted
// offscreen at 1280 × 720 in the tidal design: one repaint of the whole
// console after a new 1280 × 720 frame of the peer arrived (the peer's
// picture, the self-view card with its own camera, the top bar and the
// controls), and one frame of the same console with twenty reactions in
// flight over it.

#include "signed_in_world.h"

#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_stickers.h"
#include "features/calls/presentation/widgets/call_reaction_overlay.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <memory>

namespace {

// A camera picture: a backdrop, a head and shoulders.
QImage person(QColor backdrop) {
  QImage image(1280, 720, QImage::Format_RGB32);
  image.fill(backdrop);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(backdrop.darker(150));
  p.drawEllipse(QPoint(640, 300), 140, 140);
  p.drawRoundedRect(QRect(400, 460, 480, 320), 120, 120);
  return image;
}

CallMediaStream stream(const QString& id, const QString& track) {
  CallMediaStream s;
  s.id = id;
  s.videoTracks = {{track, true}};
  s.audioTracks = {{id + "-a", true}};
  return s;
}

// A signed-in user in a video call with "dana", both cameras on, and the
// console over it at 1280 × 720.
class World {
public:
  World() {
    useTidalTheme(HalvixThemeMode::dark);

    CallManager& calls = CallManager::instance();
    calls.labels().registerLabel(QStringLiteral("dana"), QStringLiteral("Dana Ray"));
    calls.setCallState(CallPhase::inCall, QStringLiteral("dana"), true);
    CallMediaState media;
    media.localStream = stream(QStringLiteral("local"), QStringLiteral("cam-0"));
    media.remoteStream = stream(QStringLiteral("remote"), QStringLiteral("far-0"));
    calls.setMediaState(media);
    calls.setQualityStats(CallQualityStats{CallQuality::good});

    frames[0] = person(QColor(0x3B, 0x82, 0xF6));
    frames[1] = person(QColor(0x31, 0x74, 0xE0));
    local.presentFrame(person(QColor(0xE0, 0x8E, 0x45)).scaled(640, 360));
    remote.presentFrame(frames[0]);
    console = std::make_unique<HalvixCallConsole>(&local, &remote, &screen, QStringLiteral("Dana Ray"), std::nullopt,
                                                  CallActions{});
    console->setAttribute(Qt::WA_DontShowOnScreen);
    console->resize(1280, 720);
    console->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    console->refresh();
  }
  ~World() {
    console.reset();
    CallManager::instance().setCallState(CallPhase::idle, {});
  }

  // The peer's next frame, then the console painted once.
  void frame(QImage& target, int n) {
    remote.presentFrame(frames[n % 2]);
    console->render(&target);
  }

  SignedInWorld signedIn;
  PlainCallVideoRenderer local, remote, screen;
  QImage frames[2];
  std::unique_ptr<HalvixCallConsole> console;
};

void BM_ConsoleFrame(benchmark::State& state) {
  World world;
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  int n = 0;
  for (int i = 0; i < 5; ++i) world.frame(target, n++);
  for (auto _ : state) {
    world.frame(target, n++);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_ConsoleFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReactionFlood(benchmark::State& state) {
  World world;
  CallReactionOverlay* overlay = world.console->reactionOverlay();
  const QStringList stickers = CallStickers::all();
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  // Twenty in flight, one setting off every 120 ms, so that each is at its
  // own point of its path; one more as one lands.
  int next = 0;
  QElapsedTimer sinceLast;
  const auto topUp = [&] {
    QCoreApplication::processEvents();
    // A touch now and then keeps the controls up, as a user's would.
    world.console->controller().controls().schedule();
    if (overlay->live().size() >= size_t(CallReactionOverlay::maxInFlight)) return;
    if (sinceLast.isValid() && sinceLast.elapsed() < 120 && overlay->live().size() >= 19) return;
    overlay->spawn(stickers.at(next++ % stickers.size()));
    sinceLast.start();
  };
  int n = 0;
  QElapsedTimer warmUp;
  warmUp.start();
  while (overlay->live().size() < size_t(CallReactionOverlay::maxInFlight) && warmUp.elapsed() < 6000) {
    topUp();
    world.frame(target, n++);
    if (sinceLast.elapsed() < 120) QThread::msleep(120 - sinceLast.elapsed());
  }
  double inFlight = 0;
  for (auto _ : state) {
    state.PauseTiming();
    topUp();
    inFlight += double(overlay->live().size());
    state.ResumeTiming();
    world.frame(target, n++);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["inFlight"] = benchmark::Counter(inFlight, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReactionFlood)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
