// The call layers' figures:
//  - BM_CallerIndex1000: the caller index built from 1,000 cached
//    connections. It is built on the UI thread while a call rings, so it
//    must fit in a frame: 15 ms at most.
//  - BM_PipFrame: one repaint of the floating call window with a 640x360
//    frame of the peer and the user's own inset: 4 ms at most (a quarter of
//    a frame).

#include "signed_in_world.h"

#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "core/shared/navigation/app_layer.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/floating_call_pip.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <memory>

namespace {

using World = SignedInWorld;

// The pointer is a local static, null until `world()` fills it, so nothing is built before `main`
// has made the application.
std::unique_ptr<World>& theWorld() {
  static std::unique_ptr<World> w;
  return w;
}

// Builds the world at the first request and hands out the same one afterwards, so the benchmarks
// of this file share it and a run that selects neither never pays for it.
World& world() {
  if (!theWorld()) theWorld() = std::make_unique<World>();
  return *theWorld();
}

void BM_CallerIndex1000(benchmark::State& state) {
  // Called for its effect alone: the world must exist before the resolver's instance is used.
  world();
  QJsonArray connected, incoming;
  for (int i = 0; i < 1000; ++i) {
    // The number is padded to four digits, so 7 gives "user-0007". All ids differ, which is what
    // lets the check at the end expect exactly 1000.
    const QString id = QStringLiteral("user-%1").arg(i, 4, 10, QLatin1Char('0'));
    QJsonObject user{{"userId", id},
                     {"firstName", QStringLiteral("First%1").arg(i)},
                     {"lastName", QStringLiteral("Last%1").arg(i)},
                     {"email", id + QStringLiteral("@example.com")}};
    // The picture has to be added before `user` goes into the connection below, which takes a
    // copy. Every third person has one; every fourth goes to the incoming list, which makes 250
    // incoming and 750 connected.
    if (i % 3 == 0) user.insert("pictureUrl", QStringLiteral("https://cdn.example.com/%1.png").arg(id));
    (i % 4 == 0 ? incoming : connected).append(QJsonObject{{"connectionId", "k" + id}, {"status", "connected"}, {"user", user}});
  }
  const QJsonObject lists{{"connected", connected}, {"incoming", incoming}};
  CallerIdentityResolver& resolver = CallerIdentityResolver::instance();
  for (auto _ : state) {
    resolver.rebuildFromCache(lists);
    benchmark::DoNotOptimize(resolver.connectionCount());
  }
  // Checked once, outside the timing. Every pass rebuilds from the same lists, so people lost, or
  // entries piling up from pass to pass, would show as another count.
  if (resolver.connectionCount() != 1000) state.SkipWithError("the index lost people");
}
BENCHMARK(BM_CallerIndex1000)->Unit(benchmark::kMillisecond);

// Holds a stream and the size of the frames it shows.
class StillRenderer final : public CallVideoRenderer {
public:
  explicit StillRenderer(QSize size) : m_size(size) {}
  QCoro::Task<> initialize() override {
    m_ready = true;
    co_return;
  }
  bool isInitialized() const override { return m_ready; }
  const std::optional<CallMediaStream>& source() const override { return m_source; }
  void setSource(std::optional<CallMediaStream> stream) override { m_source = std::move(stream); }
  // The size depends on the source: without a stream it is the invalid `QSize()`, as it is again
  // after `dispose()`.
  QSize lastFrameSize() const override { return m_source ? m_size : QSize(); }
  void dispose() override { m_source.reset(); }

private:
  QSize m_size;
  bool m_ready = false;
  std::optional<CallMediaStream> m_source;
};

QImage frameOf(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), colour);
  p.setPen(Qt::white);
  // Each line runs from x on the top edge to width - x on the bottom one, so they all cross in the
  // centre. At 640x360 that is 16 lines, from (0,0)-(640,360) to (600,0)-(40,360).
  for (int x = 0; x < size.width(); x += 40) p.drawLine(x, 0, size.width() - x, size.height());
  return image;
}

void BM_PipFrame(benchmark::State& state) {
  world();
  const QImage remote = frameOf({640, 360}, QColor(20, 60, 160));
  const QImage local = frameOf({320, 240}, QColor(160, 40, 40));
  FloatingCallPiP::setRenderers([] { return std::make_unique<StillRenderer>(QSize(640, 360)); },
                                [&](const CallVideoRenderer& r) {
                                  // The source is optional and is tested before its id is read. A
                                  // renderer with no stream gets the local picture, as does one
                                  // with any id but "remote".
                                  return r.source() && r.source()->id == u"remote" ? remote : local;
                                });
  // The layer owns the page it wraps.
  AppLayer layer(QStringLiteral("floating-call-pip"), new QWidget);
  layer.resize(1280, 800);
  FloatingCallPiP pip(&layer);
  CallManager& calls = CallManager::instance();
  CallMediaState media;
  media.remoteStream = CallMediaStream{QStringLiteral("remote"), {CallMediaTrack{QStringLiteral("rv")}}, {}};
  media.localStream = CallMediaStream{QStringLiteral("local"), {CallMediaTrack{QStringLiteral("lv")}}, {}};
  // The streams are set before the phase changes, so both are in place when the call becomes
  // active.
  calls.setMediaState(media);
  calls.setCallState(CallPhase::inCall, QStringLiteral("ana"), true);
  // Gives the window up to 20 rounds of events to appear and take the far picture. The limit turns
  // a window that never comes into a skipped run, not a hang.
  for (int i = 0; i < 20 && !(pip.window() && pip.content().large.size() == remote.size()); ++i)
    QCoreApplication::processEvents();
  // The loop can also end by running out of rounds, so the window is tested before its first use.
  // The inset is tested too, since a repaint without it would be cheaper than the one to be
  // measured.
  if (!pip.window() || pip.content().inset.isNull()) {
    state.SkipWithError("the window shows no video");
    return;
  }
  // Twice the width and height with a pixel ratio of 2 keeps the logical size but paints four
  // times the pixels, as on a high-density screen.
  QImage target(pip.window()->size() * 2, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  for (auto _ : state) {
    // Clears the previous pass, so that translucent parts do not build up over it. The clearing is
    // part of the measured time.
    target.fill(Qt::transparent);
    QPainter p(&target);
    pip.window()->paintContent(p);
  }
  // The call manager is a shared instance, so the call is put back to idle for whatever runs next.
  calls.setCallState(CallPhase::idle, {});
  // The frame source refers to this function's two images, so it is replaced before they are
  // destroyed.
  FloatingCallPiP::setRenderers({}, {});
}
BENCHMARK(BM_PipFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because `main` in the other file calls it. If no benchmark
// built the world, the pointer is null and the reset does nothing.
void endCallLayersWorld() { theWorld().reset(); }
