// The call screens' costs: one repaint of a group call's grid of six
// 640×480 video tiles within 12 ms (room left in a 16 ms frame); one
// 1280×800 frame of a ringing call's moving field within 6 ms (at 30 frames
// a second that is under a fifth of a core); the missed calls of one person
// counted over a 200-row history within 0.2 ms (the 30 badges of a
// conversation list in under 6 ms).

#include "signed_in_world.h"

#include "core/design_system/halvix_tokens.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/missed_call_service.h"
#include "features/calls/presentation/stage/call_aurora_field.h"
#include "features/calls/presentation/stage/call_design.h"
#include "features/calls/presentation/widgets/group_call_view.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// Both track ids are derived from the stream id: "p1" gives one video track "p1-v" and one audio
// track "p1-a", so no two people share a track.
CallMediaStream stream(const QString& id) { return {id, {{id + "-v", true}}, {{id + "-a", true}}}; }

// Five people in call, everyone's camera on.
class FiveInCall final : public GroupCallPort {
public:
  // These ids must match the keys of the camera map the benchmark fills, "p1" to "p5".
  QStringList ids{"p1", "p2", "p3", "p4", "p5"};
  CallPhase phase() const override { return CallPhase::inCall; }
  QString status() const override { return {}; }
  std::optional<QString> roomId() const override { return QStringLiteral("room"); }
  QStringList participantIds() const override { return ids; }
  QStringList pendingInviteeIds() const override { return {}; }
  // One more than `ids` holds, because the user counts too: five remote people and the local end
  // make the six tiles.
  int participantCount() const override { return 6; }
  bool peerConnected(const QString&) const override { return true; }
  std::optional<CallMediaStream> remoteStreamFor(const QString& id) const override { return stream(id); }
  bool peerSharingScreen(const QString&) const override { return false; }
  // One person of the five is muted, so the painted grid holds both states.
  bool peerAudioMuted(const QString& id) const override { return id == QLatin1String("p2"); }
  bool peerVideoOff(const QString&) const override { return false; }
  QStringList remoteCameraLabels(const QString&) const override { return {}; }
  bool canRemoveParticipant(const QString&) const override { return true; }
  bool micMuted() const override { return false; }
  bool cameraOff() const override { return false; }
  std::optional<CallMediaStream> localStream() const override { return stream("me"); }
  QStringList localCameraLabels() const override { return {}; }
  bool screenSharing() const override { return false; }
  bool canShareScreen() const override { return true; }
  Audio audio() const override { return {{AudioRoute::earpiece, AudioRoute::speaker}, AudioRoute::speaker, false}; }
  // The commands do nothing, so the call's state is the same for every repaint of a run.
  void toggleMute() override {}
  void toggleCamera() override {}
  void toggleOutputMute() override {}
  void setAudioRoute(AudioRoute) override {}
  void removeParticipant(const QString&) override {}
  void stopScreenShare() override {}
  // The `co_return` makes this a coroutine that finishes without doing any work; with an empty
  // body it would be a plain function that returns no task.
  QCoro::Task<> startScreenShare(QString, bool) override { co_return; }
  void sendReaction(const QString&, const std::optional<QString>&) override {}
};

// Carries its own finished picture. The view gets at it through the frame source set in the
// benchmark, which casts back to this type.
class FrameRenderer final : public PlainCallVideoRenderer {
public:
  explicit FrameRenderer(int hue) : frame(640, 480, QImage::Format_RGB32) {
    // The hue shifts by one step every 8 pixels, 79 steps across the width, and the remainder
    // keeps it below 360: a start of 300 ends at 379 % 360 = 19. The brightness runs from 80 in
    // the top row to 80 + 479 / 4 = 199 in the bottom one, inside the 0 to 255 that HSV allows.
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        frame.setPixelColor(x, y, QColor::fromHsv((hue + x / 8) % 360, 160, 80 + y / 4));
  }
  QImage frame;
};

void BM_GroupGridFrame6(benchmark::State& state) {
  useTidalTheme(HalvixThemeMode::light);
  // The view is given a bare pointer to this renderer, so it is declared before the view and
  // destroyed after it. The same order holds for the two maps.
  FrameRenderer local(20);
  CallRendererMap cameras, screens;
  // The start hues are 60, 120, 180, 240 and 300, so each tile shows a different picture.
  for (int i = 1; i <= 5; ++i) cameras[QStringLiteral("p%1").arg(i)] = std::make_unique<FrameRenderer>(i * 60);
  GroupCallView view(std::make_unique<FiveInCall>(), GroupCallAssistant::unavailable(), &local, cameras, screens,
                     [](const QString& id) { return QStringLiteral("Person ") + id; },
                     [](const QString&) { return std::nullopt; }, {});
  // A renderer of another type, or a null one, fails the cast and yields a null image. Returning
  // `frame` shares its pixels and copies none, so the lookup adds next to nothing to the measured
  // repaint.
  view.setFrameSource([](CallVideoRenderer* r) {
    auto* f = dynamic_cast<FrameRenderer*>(r);
    return f ? f->frame : QImage();
  });
  // Lets `show()` bring the widget into its visible state, layout included, without a window
  // appearing. It has to be set before that call.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(1280, 720);
  view.show();
  // Allocated once outside the loop, so the timing covers painting and not memory for the target.
  QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
  view.render(&target);  // the first paint makes the glyphs
  for (auto _ : state) {
    view.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_GroupGridFrame6)->Unit(benchmark::kMillisecond);

void BM_AuroraFrame(benchmark::State& state) {
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  const CallPalette colors =
      CallPalette::of(*HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark).colors);
  CallAuroraPainter aurora{0, 137, 0, 0.72, CallVisualState::ringingIn, colors.fieldStops(), colors.colors.aurora,
                           colors.colors.bg};
  QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Each pass moves the field on by one frame at 30 a second, so 30 passes paint one second of
    // motion and not the same instant again and again.
    aurora.time += 1.0 / 30;
    // The painter is opened and ended within the pass, so its setup is part of the measured frame
    // and the drawing is finished before the pixels are read.
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    aurora.paint(p, target.size());
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_AuroraFrame)->Unit(benchmark::kMillisecond);

// A signed-in user whose history holds 200 calls from 40 people, a fifth missed.
class HistoryWorld : public SignedInWorld {
public:
  HistoryWorld() {
    QList<CallHistoryLog> logs;
    const QDateTime now = QDateTime::currentDateTime();
    // Each person gets five rows: "peer-7" has rows 7, 47, 87, 127 and 167. As 40 is a multiple of
    // 5, the missed rows all fall to the people whose number is too, such as "peer-0" and
    // "peer-5", with five each.
    for (int i = 0; i < 200; ++i) {
      CallHistoryLog log;
      log.id = QStringLiteral("c%1").arg(i);
      log.peerId = QStringLiteral("peer-%1").arg(i % 40);
      log.peerLabel = QStringLiteral("Person %1").arg(i % 40);
      log.peerEmail = QStringLiteral("person%1@example.test").arg(i % 40);
      log.outgoing = i % 3 == 0;
      log.outcome = i % 5 == 0 ? QStringLiteral("missed") : QStringLiteral("connected");
      // Rows are a minute apart and run from newest to oldest: row 0 is now, row 199 is 199
      // minutes ago.
      log.startedAt = now.addSecs(-60 * i);
      logs.append(log);
    }
    CallHistoryStore::instance().logs().setValue(logs);
    MissedCallService::instance().clearFor(QStringLiteral("peer-3"), {}, now.addSecs(-3600));
  }
};

void BM_MissedCount200(benchmark::State& state) {
  HistoryWorld world;
  int person = 0;
  for (auto _ : state) {
    // Walks round all 40 people, so the figure averages those with missed calls and those without.
    person = (person + 1) % 40;
    benchmark::DoNotOptimize(MissedCallService::instance().missedCountFor(
        QStringLiteral("peer-%1").arg(person), QStringLiteral("Person%1@Example.test").arg(person)));
  }
}
BENCHMARK(BM_MissedCount200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so the default must
  // be in the environment before that. A value the caller has set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The shared world sits in a static pointer and would otherwise outlive this function's locals.
  // Ending it here destroys it while the app root and the application still exist.
  endCallLayersWorld();
  benchmark::Shutdown();
  return 0;
}
