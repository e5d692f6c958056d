// The call media engine's figures, on loopback with the test microphones and
// cameras:
//  - BM_FirstAudioAfterAnswer: from applying the answer to the first decoded
//    far audio (ICE, DTLS and the 200 ms jitter buffer); heard within a
//    second (1000 ms at most).
//  - BM_RendererFrame720p: one 1280x720 frame scaled by GStreamer into a
//    640x360 view and handed over as an image; 4 ms at most, so four 30 fps
//    streams take under half a core.
//  - BM_BareWebrtcPair, the anchor: bare_webrtc_pair, the same media between
//    two webrtcbins with GStreamer alone. BM_EnginePair: two of the engine's
//    connections with the test capture and remote renderers. Both report the
//    cores used and the memory grown over 10 s after 3 s of warm-up; the
//    engine's should stay within 1.3 times the anchor's.
//  - BM_AcceptToFirstAudio: two call managers on the tests' call hub; from
//    the callee's answer to the caller's first decoded far audio (the
//    engine's second plus the hub's round trips); 1200 ms at most.
//  - BM_OneToOneCall: the same two managers in a video call (640x480 at 30
//    fps and Opus both ways), measured as BM_EnginePair is, against the same
//    anchor.
//  - BM_MeshOfFour: four ends of a group call's mesh in one process (six
//    edges), each sending a tone and a 640x480 camera at the rung three
//    peers get ("medium": 1/1.5 of the size, 25 fps); reports the cores per
//    edge, to hold against the anchor's cores (1.3 times at most), and the
//    share of the frames the rung sends that never showed (20 % at most).

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_video_ladder.h"
#include "features/calls/services/group_call_session.h"
#include "support/call_test_host.h"
#include "support/fake_backend.h"
#include "support/fake_call_hub.h"
#include "platform/gstreamer_init.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool spinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    spin(5);
  }
  return true;
}

// CPU seconds and resident megabytes of one process, from /proc.
struct Usage {
  double cpuSeconds = 0;
  double rssMb = 0;
};

Usage usageOf(qint64 pid) {
  Usage usage;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12)
      usage.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
  }
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) usage.rssMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
  }
  return usage;
}

void reportWindow(benchmark::State& state, qint64 pid, const std::function<void(int)>& wait) {
  wait(3000);
  const Usage start = usageOf(pid);
  wait(10000);
  const Usage end = usageOf(pid);
  state.counters["cores"] = (end.cpuSeconds - start.cpuSeconds) / 10.0;
  state.counters["rssGrowthMb"] = end.rssMb - start.rssMb;
  state.counters["rssMb"] = end.rssMb;
}

PeerConnectionConfiguration loopback() {
  PeerConnectionConfiguration configuration;
  configuration.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
  return configuration;
}

// Two connections, each sending a tone and a camera, wired back to back.
struct EnginePair {
  TestCaptureProvider capture;
  std::unique_ptr<WebRtcPeerConnection> a = std::make_unique<WebRtcPeerConnection>(loopback());
  std::unique_ptr<WebRtcPeerConnection> b = std::make_unique<WebRtcPeerConnection>(loopback());
  std::vector<std::unique_ptr<WebRtcCaptureTrack>> tracks;
  std::vector<WebRtcIceCandidate> earlyForA, earlyForB;
  bool aReady = false, bReady = false;
  bool aHeard = false;

  EnginePair() {
    add(*a, QStringLiteral("tone-440"), QStringLiteral("red"));
    add(*b, QStringLiteral("tone-880"), QStringLiteral("blue"));
    QObject::connect(a.get(), &WebRtcPeerConnection::iceCandidate, b.get(), [this](const WebRtcIceCandidate& c) {
      bReady ? b->addIceCandidate(c) : earlyForB.push_back(c);
    });
    QObject::connect(b.get(), &WebRtcPeerConnection::iceCandidate, a.get(), [this](const WebRtcIceCandidate& c) {
      aReady ? a->addIceCandidate(c) : earlyForA.push_back(c);
    });
    QObject::connect(a.get(), &WebRtcPeerConnection::remoteAudioLevel, a.get(),
                     [this](const QString&, double db, double) { aHeard = aHeard || db > -60; });
    for (auto* side : {a.get(), b.get()}) {
      QObject::connect(side, &WebRtcPeerConnection::trackAdded, side, [side](const WebRtcRemoteTrack& track) {
        if (VideoRenderer* renderer = side->remoteVideo(track.id)) renderer->setTargetSize(QSize(640, 480));
      });
    }
  }

  void add(WebRtcPeerConnection& pc, const QString& mic, const QString& camera) {
    tracks.push_back(capture.openMicrophone(mic));
    pc.addTrack(tracks.back().get(), QStringLiteral("stream"));
    tracks.push_back(capture.openCamera(camera, QSize(640, 480), 30));
    pc.addTrack(tracks.back().get(), QStringLiteral("stream"));
  }

  // Everything up to the answer; `applied` starts when A applies it.
  void negotiate(QElapsedTimer* applied = nullptr) {
    auto offer = QCoro::waitFor(a->createOffer());
    QCoro::waitFor(a->setLocalDescription(offer));
    QCoro::waitFor(b->setRemoteDescription(offer));
    bReady = true;
    for (const auto& c : std::exchange(earlyForB, {})) b->addIceCandidate(c);
    auto answer = QCoro::waitFor(b->createAnswer());
    QCoro::waitFor(b->setLocalDescription(answer));
    if (applied) applied->start();
    QCoro::waitFor(a->setRemoteDescription(answer));
    aReady = true;
    for (const auto& c : std::exchange(earlyForA, {})) a->addIceCandidate(c);
  }
};

void BM_FirstAudioAfterAnswer(benchmark::State& state) {
  for (auto _ : state) {
    EnginePair pair;
    QElapsedTimer applied;
    pair.negotiate(&applied);
    if (!spinUntil([&] { return pair.aHeard; }, 5000)) {
      state.SkipWithError("no far audio within 5 s");
      return;
    }
    state.SetIterationTime(double(applied.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_FirstAudioAfterAnswer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RendererFrame720p(benchmark::State& state) {
  constexpr int kFrames = 120;
  for (auto _ : state) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=120 pattern=solid-color ! video/x-raw,format=I420,width=1280,height=720,framerate=30/1 ! "
        "queue max-size-buffers=4 ! "
        "videoconvertscale ! appsink name=video caps=video/x-raw,format=BGRx sync=false",
        &error);
    if (!pipeline) {
      state.SkipWithError(error ? error->message : "no pipeline");
      if (error) g_error_free(error);
      return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "video");
    VideoRenderer renderer(QStringLiteral("bench"), QStringLiteral("track"));
    renderer.attach(sink);
    renderer.setTargetSize(QSize(640, 360));
    QSize seen;
    QObject::connect(&renderer, &VideoRenderer::frame, &renderer, [&seen](const QImage& image) { seen = image.size(); });
    QElapsedTimer clock;
    clock.start();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    bool ended = false;
    while (!ended) {
      spin(1);
      GstMessage* message =
          gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (message) {
        ended = true;
        gst_message_unref(message);
      }
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6 / kFrames;
    spin(20);
    state.SetIterationTime(ms / 1000.0);
    state.counters["framesShown"] = double(renderer.framesRendered());
    state.counters["viewWidth"] = seen.width();
    renderer.dispose();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
}
BENCHMARK(BM_RendererFrame720p)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BareWebrtcPair(benchmark::State& state) {
  for (auto _ : state) {
    QProcess anchor;
    anchor.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bare_webrtc_pair")),
                 {QStringLiteral("16")});
    if (!anchor.waitForStarted(3000) ||
        !spinUntil([&] { return anchor.readAllStandardOutput().contains("connected") || anchor.state() == QProcess::NotRunning; }, 10000) ||
        anchor.state() == QProcess::NotRunning) {
      state.SkipWithError("the anchor did not connect");
      return;
    }
    reportWindow(state, anchor.processId(), [](int ms) { spin(ms); });
    anchor.kill();
    anchor.waitForFinished(3000);
  }
}
BENCHMARK(BM_BareWebrtcPair)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EnginePair(benchmark::State& state) {
  for (auto _ : state) {
    EnginePair pair;
    pair.negotiate();
    if (!spinUntil([&] { return pair.aHeard; }, 5000)) {
      state.SkipWithError("no far audio within 5 s");
      return;
    }
    reportWindow(state, getpid(), [](int ms) { spin(ms); });
  }
}
BENCHMARK(BM_EnginePair)->Iterations(1)->Unit(benchmark::kSecond);

// Two accounts' call managers on the tests' call hub over TLS on loopback.
struct ManagerPair {
  FakeBackend backend;
  FakeCallHub hub{backend};
  ScopedBackendSettings settings{backend, {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}};
  std::unique_ptr<CallManager> a = make("u1", "tone-440", "red");
  std::unique_ptr<CallManager> b = make("u2", "tone-880", "blue");
  bool aHeard = false;

  std::unique_ptr<CallManager> make(const QString& user, const QString& mic, const QString& camera) {
    auto m = std::make_unique<CallManager>(std::make_unique<CallTestHost>(
        user, FakeCallHub::jwtFor(user), backend.baseUrl().toString(), mic, camera));
    // Far video in a 640x480 view, as BM_EnginePair shows it.
    QObject::connect(m.get(), &CallManager::peerConnectionChanged, m.get(), [](WebRtcPeerConnection* pc) {
      if (!pc) return;
      QObject::connect(pc, &WebRtcPeerConnection::trackAdded, pc, [pc](const WebRtcRemoteTrack& track) {
        if (VideoRenderer* renderer = pc->remoteVideo(track.id)) renderer->setTargetSize(QSize(640, 480));
      });
    });
    m->initialize();
    return m;
  }
  ManagerPair() {
    hub.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    QObject::connect(a.get(), &CallManager::peerConnectionChanged, a.get(), [this](WebRtcPeerConnection* pc) {
      if (!pc) return;
      QObject::connect(pc, &WebRtcPeerConnection::remoteAudioLevel, pc,
                       [this](const QString&, double db, double) { aHeard = aHeard || db > -60; });
    });
  }
  bool ready() { return spinUntil([this] { return a->hub().isConnected() && b->hub().isConnected(); }, 10000); }
  // A calls B; B's answer starts `answered`.
  bool call(bool video, QElapsedTimer* answered) {
    aHeard = false;
    fireAndForget(a->startCall(QStringLiteral("u2"), video), QStringLiteral("bench.call"));
    if (!spinUntil([this] { return b->hasPendingIncomingOffer(); }, 10000)) return false;
    if (answered) answered->start();
    fireAndForget(b->acceptCall(video), QStringLiteral("bench.answer"));
    return spinUntil([this] { return aHeard; }, 10000);
  }
  void hangUp() {
    fireAndForget(a->endCall(), QStringLiteral("bench.end"));
    spinUntil([this] { return b->phase() == CallPhase::idle; }, 5000);
  }
};

void BM_AcceptToFirstAudio(benchmark::State& state) {
  ManagerPair pair;
  if (!pair.ready()) {
    state.SkipWithError("no call hub");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer answered;
    if (!pair.call(true, &answered)) {
      state.SkipWithError("the caller heard nothing within 10 s");
      return;
    }
    state.SetIterationTime(double(answered.nsecsElapsed()) / 1e9);
    pair.hangUp();
  }
}
BENCHMARK(BM_AcceptToFirstAudio)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OneToOneCall(benchmark::State& state) {
  for (auto _ : state) {
    ManagerPair pair;
    if (!pair.ready() || !pair.call(true, nullptr)) {
      state.SkipWithError("no call");
      return;
    }
    reportWindow(state, getpid(), [](int ms) { spin(ms); });
    pair.hangUp();
  }
}
BENCHMARK(BM_OneToOneCall)->Iterations(1)->Unit(benchmark::kSecond);

// Four ends of one room's mesh, their signals handed straight across.
struct MeshOfFour {
  TestCaptureProvider capture;
  struct End {
    std::unique_ptr<WebRtcCaptureTrack> mic, camera;
    std::unique_ptr<GroupCallSession> session;
    QList<QPointer<VideoRenderer>> renderers;
  };
  std::map<QString, End> ends;
  QObject context;

  MeshOfFour() {
    const QStringList ids = {"u1", "u2", "u3", "u4"};
    const QStringList tones = {"tone-440", "tone-880", "tone-660", "tone-440"};
    const QStringList colours = {"red", "green", "blue", "red"};
    for (int i = 0; i < ids.size(); ++i) {
      End& end = ends[ids[i]];
      end.mic = capture.openMicrophone(tones[i]);
      end.camera = capture.openCamera(colours[i], QSize(640, 480), 30);
      GroupCallSessionHooks hooks;
      End* self = &end;
      hooks.createPeerConnection = [self]() -> QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> {
        auto pc = std::make_unique<WebRtcPeerConnection>(loopback());
        WebRtcPeerConnection* raw = pc.get();
        QObject::connect(raw, &WebRtcPeerConnection::trackAdded, raw, [self, raw](const WebRtcRemoteTrack& track) {
          if (VideoRenderer* renderer = raw->remoteVideo(track.id)) {
            renderer->setTargetSize(QSize(320, 240));
            self->renderers.append(renderer);
          }
        });
        co_return pc;
      };
      hooks.ensureLocalMedia = []() -> QCoro::Task<bool> { co_return true; };
      hooks.publishLocalMedia = [self](WebRtcPeerConnection* pc) -> QCoro::Task<bool> {
        pc->addTrack(self->mic.get(), QStringLiteral("cam"));
        const QString video = pc->addTrack(self->camera.get(), QStringLiteral("cam"));
        // The rung three peers get.
        pc->setParameters(video, CallVideoLadder::sendParametersFor(pc->parameters(video), CallVideoLadder::rung(2),
                                                                    MultiCamEncodingCap::forCount(1)));
        co_return true;
      };
      const QString from = ids[i];
      const auto send = [this, from](QString kind) {
        return [this, from, kind](const QString& to, const QJsonObject& payload) {
          QTimer::singleShot(0, &context, [this, from, kind, to, payload] { deliver(kind, from, to, payload); });
        };
      };
      hooks.sendOffer = send(QStringLiteral("offer"));
      hooks.sendAnswer = send(QStringLiteral("answer"));
      hooks.sendIceCandidate = send(QStringLiteral("ice"));
      end.session = std::make_unique<GroupCallSession>(QStringLiteral("room"), ids[i], hooks);
    }
    for (const QString& id : ids) fireAndForget(ends[id].session->syncRoster(ids), QStringLiteral("bench.mesh"));
  }
  ~MeshOfFour() {
    for (auto& [id, end] : ends) end.session->dispose();
  }

  void deliver(const QString& kind, const QString& from, const QString& to, const QJsonObject& payload) {
    GroupCallSession& session = *ends[to].session;
    if (kind == QLatin1String("ice")) {
      fireAndForget(session.handleInboundIce(from, {payload.value("candidate").toString(), payload.value("sdpMid").toString(),
                                                    payload.value("sdpMLineIndex").toInt()}),
                    QStringLiteral("bench.mesh"));
      return;
    }
    const WebRtcSessionDescription description{payload.value("type").toString(), payload.value("sdp").toString()};
    fireAndForget(kind == QLatin1String("offer") ? session.handleInboundOffer(from, description)
                                                 : session.handleInboundAnswer(from, description),
                  QStringLiteral("bench.mesh"));
  }

  quint64 frames() const {
    quint64 total = 0;
    for (const auto& [id, end] : ends)
      for (const auto& renderer : end.renderers)
        if (renderer) total += renderer->framesRendered();
    return total;
  }
  int renderersShowing() const {
    int n = 0;
    for (const auto& [id, end] : ends)
      for (const auto& renderer : end.renderers)
        if (renderer && renderer->framesRendered() > 0) ++n;
    return n;
  }
};

void BM_MeshOfFour(benchmark::State& state) {
  for (auto _ : state) {
    MeshOfFour mesh;
    // Twelve far cameras: three at each of the four ends.
    if (!spinUntil([&] { return mesh.renderersShowing() == 12; }, 20000)) {
      state.SkipWithError("the mesh did not show every camera");
      return;
    }
    spin(3000);
    const Usage start = usageOf(getpid());
    const quint64 framesBefore = mesh.frames();
    spin(10000);
    const Usage end = usageOf(getpid());
    const double shown = double(mesh.frames() - framesBefore);
    const double sent = 12.0 * CallVideoLadder::rung(2).maxFramerate * 10.0;
    state.counters["coresPerEdge"] = (end.cpuSeconds - start.cpuSeconds) / 10.0 / 6.0;
    state.counters["missedFramePct"] = std::max(0.0, 100.0 * (1.0 - shown / sent));
    state.counters["rssMb"] = end.rssMb;
  }
}
BENCHMARK(BM_MeshOfFour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  BuildSettings::instance().setOverrides({{"callCapture", "test"}});
  if (!GstreamerInit::ready()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
