// What the whole client costs in a call, measured against the bare
// webrtcbin pair (bare_webrtc_pair: the same media with GStreamer alone):
//  - BM_ClientCallBesideBarePair: the signed-in user ("me") calls "dana",
//    whose call manager runs in this process; both send 640x480 at 30 fps
//    (VP8) and Opus, and each end shows the other's camera in a call
//    console of 640x480 (so the far picture is drawn at its own size) with
//    its own camera in the self card, painted offscreen. The bare pair runs
//    at the same time, for the same 10 s after 3 s of warm-up. Counters: the
//    client's cores with its idle cost before the call taken away
//    (`clientCores`), the pair's (`bareCores`), and their ratio (`ratio`,
//    1.3 at most); `ratioRaw` counts the client's idle cost in, and
//    `paintsPerSecond` shows the consoles do draw; `uiThreadCores` is the
//    UI thread's part. Both sides must carry the same frames for the ratio
//    to mean anything: the pair's frames encoded and decoded on each side
//    (`bareEncodedA`…`bareDecodedB`), and ours decoded and drawn on each end
//    (`decodedMine`, `drawnMine`, `decodedHers`, `drawnHers`) over the same
//    seconds; `framesComplete` is 0, and the run's label says so, when any
//    of them fell short of 95 % of the frames a stream sends (30 a second).
//  - BM_GroupCallUiThread: a 3-way video call between "me", "dana" and
//    "eli" (all three call managers in this process), "me" showing the
//    group view at 1280x720; the UI thread's cores over 10 s
//    (`uiThreadCores`, 0.25 at most). The UI thread also carries the other
//    two ends' signalling and stats here, so the figure is an upper bound
//    for one client's; `processCores` is the whole process.
//
// With other work on the machine the cores of both sides grow together;
// the ratio, measured over the same seconds, is the figure to read.

#include "signed_in_world.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/group_call_transport.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "features/calls/presentation/widgets/group_call_view.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"
#include "platform/gstreamer_init.h"
#include "shell/startup/feature_ports.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void clientBenchSpin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool clientBenchSpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    clientBenchSpin(5);
  }
  return true;
}

double secondsOf(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// This process's CPU seconds, every thread.
double processCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// CPU seconds from a /proc stat file (utime and stime, the 14th and 15th fields).
double statCpu(const QString& path) {
  QFile stat(path);
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() <= 12) return 0;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The UI thread is the process's main thread: its id is the process's.
double uiThreadCpu() { return statCpu(QStringLiteral("/proc/self/task/%1/stat").arg(getpid())); }

// Paint events of a widget and everything in it (the proof that the
// screens do draw the frames they are given), and the paints of a video
// view that drew a frame it had not drawn before, by renderer.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* root) { watch(root); }
  int paints = 0;
  int framesDrawn(const CallVideoRenderer* renderer) const {
    const auto at = m_drawn.find(renderer);
    return at == m_drawn.end() ? 0 : at->second.frames;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (auto* view = qobject_cast<CallVideoView*>(watched); view && view->renderer()) {
        Drawn& drawn = m_drawn[view->renderer()];
        // By the frame's key: asking for its image would turn it to RGB.
        const VideoFrame& frame = view->renderer()->currentVideoFrame();
        if (!frame.isNull() && frame.key() != drawn.lastKey) {
          drawn.lastKey = frame.key();
          ++drawn.frames;
        }
      }
    }
    if (event->type() == QEvent::ChildAdded)
      if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(w);
    return QObject::eventFilter(watched, event);
  }

private:
  void watch(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  struct Drawn {
    qint64 lastKey = 0;
    int frames = 0;
  };
  std::map<const CallVideoRenderer*, Drawn> m_drawn;
};

// The signed-in user on the fake backend's call hub, with test capture on
// loopback, and the other people's call managers beside it.
struct CallWorld {
  SignedInWorld world{FakeCallHub::jwtFor(QStringLiteral("me")),
                      QJsonObject{{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}};
  FakeCallHub hub{world.backend};
  std::map<QString, std::unique_ptr<CallManager>> others;

  CallWorld() {
    const QStringList people{QStringLiteral("dana"), QStringLiteral("eli")};
    useTidalTheme(HalvixThemeMode::dark);
    hub.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    world.backend.on("GET", "/User/get", [this](const RecordedRequest& r) {
      const QString user = hub.userOfRequest(r);
      return FakeReply::json(QJsonObject{
          {"success", true}, {"data", QJsonObject{{"id", user}, {"firstName", user}, {"lastName", "Test"}}}});
    });
    const QStringList tones{"tone-660", "tone-880"};
    const QStringList colours{"green", "blue"};
    for (int i = 0; i < people.size(); ++i) {
      others[people[i]] = std::make_unique<CallManager>(std::make_unique<CallTestHost>(
          people[i], FakeCallHub::jwtFor(people[i]), AppEnv::apiBaseUrl(), tones[i % 2], colours[i % 2]));
      me().labels().registerLabel(people[i], people[i]);
    }
    me().initialize();
    for (auto& [id, m] : others) m->initialize();
  }
  ~CallWorld() {
    endCalls();
    others.clear();
  }
  void endCalls() {
    for (CallManager* m : managers()) {
      if (m->isCallLive()) fireAndForget(m->endCall(), QStringLiteral("bench.end"));
    }
    clientBenchSpinUntil(
        [this] {
          for (CallManager* m : managers())
            if (m->phase() != CallPhase::idle) return false;
          return true;
        },
        10000);
  }
  static CallManager& me() { return CallManager::instance(); }
  QList<CallManager*> managers() {
    QList<CallManager*> out{&me()};
    for (auto& [id, m] : others) out << m.get();
    return out;
  }
  bool hubsUp() {
    return clientBenchSpinUntil(
        [this] {
          for (CallManager* m : managers())
            if (!m->hub().isConnected()) return false;
          return true;
        },
        10000);
  }
};

// Both benchmarks share one world (the account's call manager is made
// once); it ends before the app root.
std::unique_ptr<CallWorld>& theCallWorld() {
  static std::unique_ptr<CallWorld> world;
  return world;
}
CallWorld& callWorld() {
  if (!theCallWorld()) theCallWorld() = std::make_unique<CallWorld>();
  return *theCallWorld();
}

// One end's console: the far camera in the main picture, the end's own in
// the self card, both renderers following the call's streams.
struct ConsoleEnd {
  std::unique_ptr<CallVideoRenderer> local, remote;
  PlainCallVideoRenderer screen;
  std::unique_ptr<QWidget> window;
  HalvixCallConsole* console = nullptr;

  ConsoleEnd(CallManager& calls, std::unique_ptr<CallVideoRenderer> localRenderer,
             std::unique_ptr<CallVideoRenderer> remoteRenderer, const QString& peer)
      : local(std::move(localRenderer)), remote(std::move(remoteRenderer)) {
    for (CallVideoRenderer* r : {local.get(), remote.get()}) QCoro::waitFor(r->initialize());
    window = std::make_unique<QWidget>();
    window->resize(640, 480);
    console = new HalvixCallConsole(local.get(), remote.get(), &screen, peer, std::nullopt, {}, window.get());
    console->setGeometry(window->rect());
    const auto follow = [this, &calls] {
      if (remote->source() != calls.media().remoteStream) remote->setSource(calls.media().remoteStream);
      if (local->source() != calls.media().localStream) local->setSource(calls.media().localStream);
    };
    QObject::connect(&calls.changes(), &ChangeNotifier::changed, console, follow);
    follow();
    window->show();
  }
  ~ConsoleEnd() {
    window.reset();
    local->dispose();
    remote->dispose();
  }
  bool showing() const { return !remote->currentVideoFrame().isNull() && !local->currentVideoFrame().isNull(); }
  // The far camera's frames decoded so far.
  std::uint64_t decoded() const {
    auto* engine = dynamic_cast<EngineCallVideoRenderer*>(remote.get());
    return engine && engine->engineRenderer() ? engine->engineRenderer()->framesArrived() : 0;
  }
};

// The bare pair's video frames so far: encoded by sides a and b, then
// decoded by a and b (empty when it does not answer).
QList<int> bareFrames(QProcess& bare) {
  QByteArray out;
  kill(pid_t(bare.processId()), SIGUSR1);
  clientBenchSpinUntil(
      [&] {
        out += bare.readAllStandardOutput();
        return out.contains("frames") && out.endsWith('\n');
      },
      2000);
  const int at = out.lastIndexOf("frames ");
  QList<int> counts;
  if (at < 0) return counts;
  for (const QByteArray& field : out.mid(at + 7).trimmed().split(' ')) counts << field.toInt();
  return counts.size() == 4 ? counts : QList<int>();
}

// A renderer of the app's kind over another account's call manager.
std::unique_ptr<CallVideoRenderer> rendererOf(CallManager* calls) {
  const QPointer<CallManager> manager(calls);
  return std::make_unique<EngineCallVideoRenderer>(
      [manager](const QString& trackId) -> VideoRenderer* {
        return manager ? manager->trackRenderer(trackId) : nullptr;
      },
      calls);
}

QCoro::Task<> startRoom(CallManager& me) {
  const QStringList people{QStringLiteral("dana"), QStringLiteral("eli")};
  const QVariantMap roomInfo;
  const std::optional<QString> room = co_await me.groups().startGroupCall(people, roomInfo, true);
  (void)room;
}

bool inCall(CallManager& m) { return m.phase() == CallPhase::inCall && m.statusMessage() == u"Connected"; }

void BM_ClientCallBesideBarePair(benchmark::State& state) {
  for (auto _ : state) {
    CallWorld& world = callWorld();
    CallManager& me = CallWorld::me();
    CallManager& dana = *world.others.at(QStringLiteral("dana"));
    if (!world.hubsUp()) {
      state.SkipWithError("no call hub");
      return;
    }
    // The client's own cost with nothing to carry.
    clientBenchSpin(1000);
    const double idleStart = processCpu();
    clientBenchSpin(3000);
    const double idleCores = (processCpu() - idleStart) / 3.0;

    fireAndForget(me.startCall(QStringLiteral("dana"), true), QStringLiteral("bench.call"));
    if (!clientBenchSpinUntil([&] { return dana.hasPendingIncomingOffer(); }, 10000)) {
      state.SkipWithError("dana's call did not ring");
      return;
    }
    fireAndForget(dana.acceptCall(true), QStringLiteral("bench.answer"));
    if (!clientBenchSpinUntil([&] { return inCall(me) && inCall(dana); }, 15000)) {
      state.SkipWithError("the call did not connect");
      return;
    }
    ConsoleEnd mine(me, CallVideoRenderers::make(), CallVideoRenderers::make(), QStringLiteral("dana"));
    ConsoleEnd hers(dana, rendererOf(&dana), rendererOf(&dana), QStringLiteral("me"));
    if (!clientBenchSpinUntil([&] { return mine.showing() && hers.showing(); }, 10000)) {
      state.SkipWithError("a console shows no picture");
      return;
    }

    QProcess bare;
    bare.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bare_webrtc_pair")),
               {QStringLiteral("20")});
    if (!bare.waitForStarted(3000) ||
        !clientBenchSpinUntil(
            [&] { return bare.readAllStandardOutput().contains("connected") || bare.state() == QProcess::NotRunning; },
            10000) ||
        bare.state() == QProcess::NotRunning) {
      state.SkipWithError("the bare pair did not connect");
      return;
    }
    const QString bareStat = QStringLiteral("/proc/%1/stat").arg(bare.processId());
    clientBenchSpin(3000);
    PaintCounter painted(mine.window.get());
    PaintCounter paintedThere(hers.window.get());
    const QList<int> bareBefore = bareFrames(bare);
    const std::uint64_t mineBefore = mine.decoded(), hersBefore = hers.decoded();
    QElapsedTimer window;
    window.start();
    const double ours0 = processCpu(), bare0 = statCpu(bareStat), ui0 = uiThreadCpu();
    clientBenchSpin(10000);
    const double seconds = double(window.nsecsElapsed()) / 1e9;
    const double ours = (processCpu() - ours0) / seconds, bareCores = (statCpu(bareStat) - bare0) / seconds;
    state.counters["uiThreadCores"] = (uiThreadCpu() - ui0) / seconds;
    const QList<int> bareAfter = bareFrames(bare);
    const double sent = 30 * double(window.nsecsElapsed()) / 1e9;
    bare.kill();
    bare.waitForFinished(3000);

    // Frames over the ten seconds, each stream: the pair's decoded on each
    // side, and ours decoded and drawn on each end. A side that carried
    // fewer than 95 % of the frames sent at 30 a second did less work, and
    // the ratio means nothing: the run is marked.
    QList<double> frames;
    for (int i = 0; i < 4; ++i)
      frames << (bareBefore.size() == 4 && bareAfter.size() == 4 ? bareAfter[i] - bareBefore[i] : 0);
    state.counters["bareEncodedA"] = frames[0];
    state.counters["bareEncodedB"] = frames[1];
    state.counters["bareDecodedA"] = frames[2];
    state.counters["bareDecodedB"] = frames[3];
    state.counters["decodedMine"] = double(mine.decoded() - mineBefore);
    state.counters["decodedHers"] = double(hers.decoded() - hersBefore);
    state.counters["drawnMine"] = painted.framesDrawn(mine.remote.get());
    state.counters["drawnHers"] = paintedThere.framesDrawn(hers.remote.get());
    state.counters["drawnSelfMine"] = painted.framesDrawn(mine.local.get());
    bool complete = true;
    for (const char* name : {"bareDecodedA", "bareDecodedB", "decodedMine", "decodedHers", "drawnMine", "drawnHers"})
      if (state.counters[name] < 0.95 * sent) complete = false;
    state.counters["framesComplete"] = complete ? 1 : 0;
    if (!complete) state.SetLabel("FRAMES DROPPED: the ratio compares unequal work");

    const double client = ours - idleCores;
    state.counters["clientCores"] = client;
    state.counters["idleCores"] = idleCores;
    state.counters["bareCores"] = bareCores;
    state.counters["ratio"] = bareCores > 0 ? client / bareCores : 0;
    state.counters["ratioRaw"] = bareCores > 0 ? ours / bareCores : 0;
    state.counters["paintsPerSecond"] = painted.paints / seconds;
    world.endCalls();
  }
}
BENCHMARK(BM_ClientCallBesideBarePair)->Iterations(1)->Unit(benchmark::kSecond);

void BM_GroupCallUiThread(benchmark::State& state) {
  for (auto _ : state) {
    CallWorld& world = callWorld();
    CallManager& me = CallWorld::me();
    CallManager& dana = *world.others.at(QStringLiteral("dana"));
    CallManager& eli = *world.others.at(QStringLiteral("eli"));
    if (!world.hubsUp()) {
      state.SkipWithError("no call hub");
      return;
    }
    fireAndForget(startRoom(me), QStringLiteral("bench.group"));
    if (!clientBenchSpinUntil([&] { return dana.hasPendingGroupInvite() && eli.hasPendingGroupInvite(); }, 10000)) {
      state.SkipWithError("the invitations did not come");
      return;
    }
    fireAndForget(dana.groups().acceptGroupCall(true), QStringLiteral("bench.join"));
    fireAndForget(eli.groups().acceptGroupCall(true), QStringLiteral("bench.join"));
    const auto hasVideo = [&](const QString& id) {
      GroupCallTransport* t = CurrentCall::groupTransport(&me);
      const auto stream = t ? t->remoteStreamFor(id) : std::nullopt;
      return stream && !stream->videoTracks.isEmpty();
    };
    if (!clientBenchSpinUntil(
            [&] {
              return dana.groupCall() && eli.groupCall() && dana.groupCall()->peerConnected(QStringLiteral("eli")) && eli.groupCall()->peerConnected(QStringLiteral("dana")) &&
                     hasVideo(QStringLiteral("dana")) && hasVideo(QStringLiteral("eli"));
            },
            20000)) {
      state.SkipWithError("the mesh did not connect");
      return;
    }
    // The group view of "me", its tiles bound as the call surface binds them.
    CallRendererMap cameras, screens;
    for (const QString& id : me.groupCall()->roster().participants()) {
      auto renderer = CallVideoRenderers::make();
      QCoro::waitFor(renderer->initialize());
      renderer->setSource(CurrentCall::groupTransport(&me)->remoteStreamFor(id));
      cameras.emplace(id, std::move(renderer));
    }
    std::unique_ptr<CallVideoRenderer> self = CallVideoRenderers::make();
    QCoro::waitFor(self->initialize());
    self->setSource(me.media().localStream);
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto* view = new GroupCallView(
        self.get(), cameras, screens, [](const QString& id) { return id; },
        [](const QString&) { return std::nullopt; }, {}, window.get());
    view->resize(window->size());
    window->show();
    const auto allShowing = [&] {
      if (self->currentVideoFrame().isNull()) return false;
      for (const auto& [id, r] : cameras)
        if (r->currentVideoFrame().isNull()) return false;
      return true;
    };
    if (!clientBenchSpinUntil(allShowing, 10000)) {
      state.SkipWithError("a tile shows no picture");
      return;
    }
    clientBenchSpin(3000);
    PaintCounter painted(window.get());
    const double ui0 = uiThreadCpu(), all0 = processCpu();
    clientBenchSpin(10000);
    state.counters["paintsPerSecond"] = painted.paints / 10.0;
    state.counters["uiThreadCores"] = (uiThreadCpu() - ui0) / 10.0;
    state.counters["processCores"] = (processCpu() - all0) / 10.0;
    window.reset();
    for (auto& [id, r] : cameras) r->dispose();
    self->dispose();
    world.endCalls();
  }
}
BENCHMARK(BM_GroupCallUiThread)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  if (!GstreamerInit::ready()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theCallWorld().reset();
  benchmark::Shutdown();
  return 0;
}
