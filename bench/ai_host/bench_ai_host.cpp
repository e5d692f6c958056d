// The AI host's two hot paths, with the hub over TLS and the engines on
// loopback: a streamed answer of 200 pieces relayed from the engine to the
// last "ResultChunk" at the hub (limit 200 ms, a millisecond a piece, far
// under an engine's pace), and a registration with two engines of 200
// models each, payload built and status published (limit 100 ms). The
// "Local AI Host" page at 1280 × 800 with two engines, 40 models and three
// job cards: one status change and one job step, each redrawn and painted
// (limit 16 ms, so a download's bar moves every frame), and the page built
// from a published status to its first paint (limit 200 ms). The direct
// channel: one chat with a 2 KB answer over an open data channel between the
// host's and a client's engines on loopback (limit 50 ms), and a client's
// connect, from the first call to the open channel, without STUN or TURN
// (limit 1000 ms). One engine card with 40 models and a running download,
// one status change redrawn and painted (limit 16 ms). A thousand installer
// lines redacted and published (limit 10 ms), and the installed-engine
// detection with every candidate checked (limit 20 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/domain/install_output.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_host/presentation/ai_host_screen_state.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "features/settings/presentation/engine/engine_control_section.h"
#include "support/fake_ai_engine.h"
#include "support/fake_ai_host_hub.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "../common/window_paint.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

namespace {

// Turns the event loop until `done`, looking every millisecond (QTest's
// waits sleep 10 ms between looks, which would be measured too).
bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  look.start();
  loop.exec();
  return done();
}

// Runs `task` to its end on a spinning event loop.
bool finish(QCoro::Task<> task) {
  auto finished = std::make_shared<bool>(false);
  fireAndForget(
      [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
      }(std::move(task), finished),
      QStringLiteral("bench"));
  return spinUntil([finished] { return *finished; });
}

class BenchHostName final : public HostPlatform {
public:
  QString hostName() const override { return QStringLiteral("bench-desk"); }
  void raiseMainWindow() override {}
  QWidget* dialogContext() const override { return nullptr; }
};

// User "u1" signed in, hosting on the fake hub with both engines.
struct HostWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  FakeAiEngine ollama{FakeAiEngine::Flavour::ollama};
  FakeAiEngine lmstudio{FakeAiEngine::Flavour::lmstudio};
  std::unique_ptr<ScopedBackendSettings> settings;
  std::unique_ptr<FakeAiHostHub> hub;
  bool ready = false;

  explicit HostWorld(int modelsPerEngine) {
    QStringList a;
    QStringList b;
    for (int i = 0; i < modelsPerEngine; ++i) {
      a << QStringLiteral("llama-%1:8b").arg(i);
      b << QStringLiteral("qwen-%1-instruct").arg(i);
    }
    ollama.setModels(a);
    lmstudio.setModels(b);
    settings = std::make_unique<ScopedBackendSettings>(
        backend, QJsonObject{{"aiHostOllamaPort", QString::number(ollama.port())},
                             {"aiHostLmStudioPort", QString::number(lmstudio.port())},
                             {"iceLocalAddresses", "127.0.0.1"}});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    Preferences::instance().setBool(QStringLiteral("duv_grounding_enabled"), false);
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    hub = std::make_unique<FakeAiHostHub>(backend);
    hub->relaySignalling();
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    if (!runTask(AuthStorage::save(save), Millis(10000)).value_or(false)) return;
    AiHostService::instance().setHostPlatform(std::make_unique<BenchHostName>());
    ready = runTask(AiHostService::instance().start(), Millis(20000)) && AiHostService::instance().status().value().connected;
  }
  ~HostWorld() {
    if (AccountSession::currentIfAny()) (void)runTask(AiHostService::instance().stop(), Millis(10000));
  }
};

void BM_StreamRelay(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  HostWorld world(2);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  QList<QByteArray> lines;
  for (int i = 0; i < pieces; ++i) lines << FakeAiEngine::pieceLine(QStringLiteral("w%1 ").arg(i));
  lines << FakeAiEngine::usageLine(20, pieces) << "data: [DONE]";
  world.ollama.on("/v1/chat/completions", EngineReply::stream(lines));
  int n = 0;
  for (auto _ : state) {
    const QString id = QStringLiteral("b%1").arg(++n);
    QElapsedTimer took;
    took.start();
    world.hub->runRequest({{"correlationId", id},
                           {"requesterUserId", "u1"},
                           {"stream", true},
                           {"request", QJsonObject{{"model", "llama-0:8b"},
                                                   {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "go"}}}}}}});
    int chunks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&world.hub->hub(), &FakeHub::invoked, &world.hub->hub(), [&](const HubInvocation& inv) {
      if (inv.target == u"ResultChunk" && inv.arguments.at(0).toString() == id) ++chunks;
    });
    if (!spinUntil([&] { return chunks == pieces; })) {
      QObject::disconnect(counting);
      state.SkipWithError("the stream did not reach the hub");
      return;
    }
    state.SetIterationTime(static_cast<double>(took.nsecsElapsed()) / 1e9);
    QObject::disconnect(counting);
    (void)world.hub->waitForFinal(id);
  }
}
BENCHMARK(BM_StreamRelay)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_Register(benchmark::State& state) {
  const int models = static_cast<int>(state.range(0));
  HostWorld world(models / 2);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  for (auto _ : state) {
    if (!finish(AiHostService::instance().registerHost())) {
      state.SkipWithError("the registration stalled");
      return;
    }
  }
  const QJsonObject last = world.hub->registrations().last();
  const QJsonArray backends = last.value("backends").toArray();
  if (backends.size() != 2 || backends.at(0).toObject().value("models").toArray().size() != models / 2)
    state.SkipWithError("the registration did not carry both engines' models");
  state.counters["models"] = static_cast<double>(AiHostService::instance().status().value().models.size());
}
BENCHMARK(BM_Register)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(20);

// Three job cards: a download under way, a manual step and an error.
void jobCards(std::optional<double> pct) {
  AiHostService& host = AiHostService::instance();
  const std::optional<qint64> done = 1932735283, total = 4601774899;
  fireAndForget(host.progressData(QStringLiteral("ollama"), QStringLiteral("pulling"), QStringLiteral("Downloading mistral…"),
                                  pct, done, total),
                QStringLiteral("bench"));
  fireAndForget(host.progress(QStringLiteral("vllm"), QStringLiteral("manual"), QStringLiteral("Install vLLM by hand.")),
                QStringLiteral("bench"));
  fireAndForget(host.progress(QStringLiteral("lmstudio"), QStringLiteral("error"), QStringLiteral("It broke.")),
                QStringLiteral("bench"));
}

std::unique_ptr<AiHostScreen> shownPage() {
  auto page = std::make_unique<AiHostScreen>();
  page->resize(1280, 800);
  page->show();
  return page;
}

// Whether no request of the page (its frame's account and unread count) is
// still under way.
bool requestsAnswered() {
  for (const QNetworkReply* reply : SharedNetwork::manager().findChildren<QNetworkReply*>())
    if (reply->isRunning()) return false;
  return true;
}

// The page loaded, its requests answered and what it makes after its first
// frame made: a person watching a download has had the page open a while,
// so a step redrawn is all the step costs.
bool settledPage(AiHostScreen& page) {
  if (!spinUntil([&] { return !page.state().loading(); })) return false;
  (void)page.grab();
  if (!spinUntil(requestsAnswered)) return false;
  QCoreApplication::processEvents();
  (void)page.grab();
  return true;
}

void BM_HostPageJobStep(benchmark::State& state) {
  HostWorld world(20);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  jobCards(0.0);
  std::unique_ptr<AiHostScreen> page = shownPage();
  if (!settledPage(*page)) {
    state.SkipWithError("the page did not load");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    const std::optional<double> pct = static_cast<double>(++step % 100);
    fireAndForget(AiHostService::instance().progressData(QStringLiteral("ollama"), QStringLiteral("pulling"),
                                                         QStringLiteral("Downloading mistral…"), pct),
                  QStringLiteral("bench"));
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
  }
  state.counters["models"] = static_cast<double>(AiHostService::instance().status().value().models.size());
  state.counters["jobs"] = static_cast<double>(AiHostService::instance().jobs().value().size());
}
BENCHMARK(BM_HostPageJobStep)->Unit(benchmark::kMillisecond)->Iterations(60);

// One change of the host's status (its activity line) redrawn and painted.
void BM_HostPageStatusRepaint(benchmark::State& state) {
  HostWorld world(20);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  jobCards(40.0);
  std::unique_ptr<AiHostScreen> page = shownPage();
  if (!settledPage(*page)) {
    state.SkipWithError("the page did not load");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    AiHostStatus next = AiHostService::instance().status().value();
    next.busy = QStringLiteral("Downloading model-%1…").arg(++n);
    AiHostService::instance().status().setValue(next);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
  }
}
BENCHMARK(BM_HostPageStatusRepaint)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_HostPageFirstPaint(benchmark::State& state) {
  HostWorld world(20);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  jobCards(37.0);
  // The page opens in the window the program already shows, whose pixels
  // are there before it, as a page pushed onto the navigator does.
  QWidget window;
  window.resize(1280, 800);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  // Opens whose loaded page the window had not painted within a few turns, so the bench rendered it.
  int rendered = 0;
  // The program has its fonts loaded and its first pages drawn long before this one opens.
  {
    std::unique_ptr<AiHostScreen> first = shownPage();
    if (!settledPage(*first)) {
      state.SkipWithError("the page did not load");
      return;
    }
    first.reset();
    QCoreApplication::processEvents();
  }
  for (auto _ : state) {
    auto page = std::make_unique<AiHostScreen>(&window);
    WindowPaints paints(page.get());
    page->resize(1280, 800);
    page->show();
    if (!spinUntil([&] { return !page->state().loading(); })) {
      state.SkipWithError("the page did not load");
      return;
    }
    // The loaded page's live status block, made with its content: painted by
    // the window, the page's first screen is there.
    if (!paints.finish(target, [&] { return page->findChild<QWidget*>(QStringLiteral("ai-host-status")); })) ++rendered;
    benchmark::DoNotOptimize(target.constBits());
    state.PauseTiming();
    // The page's frame asks for the account and the unread count. A person
    // stays on the page until they are answered, and the connections they
    // went on stay open for the next page: a page closed while they are
    // under way would cut them, and every open would pay a new handshake.
    (void)spinUntil(requestsAnswered);
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_HostPageFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// A client of the account connected to the world's host; null when it did not open.
std::unique_ptr<AiHostWebRtcClient> openClient() {
  auto client = std::make_unique<AiHostWebRtcClient>(AiHostService::currentDeviceId());
  auto opened = std::make_shared<std::optional<bool>>();
  fireAndForget(
      [](AiHostWebRtcClient* c, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await c->connectToHost();
      }(client.get(), opened),
      QStringLiteral("bench.connect"));
  if (!spinUntil([opened] { return opened->has_value(); }) || !**opened) return nullptr;
  return client;
}

void disposeClient(std::unique_ptr<AiHostWebRtcClient> client) {
  if (client) (void)finish(client->dispose());
}

void BM_DirectChatRoundTrip(benchmark::State& state) {
  HostWorld world(2);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  world.ollama.on("/v1/chat/completions",
                  EngineReply::text(200, FakeAiEngine::oneShotBody(QString(2048, u'a'), std::pair{10, 500})));
  std::unique_ptr<AiHostWebRtcClient> client = openClient();
  if (!client) {
    state.SkipWithError("the channel did not open");
    return;
  }
  const QJsonObject request{{"model", "llama-0:8b"},
                            {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "go"}}}}};
  for (auto _ : state) {
    auto reply = std::make_shared<std::optional<std::optional<QString>>>();
    fireAndForget(
        [](AiHostWebRtcClient* c, QJsonObject r, std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
          const QString backend = QStringLiteral("ollama");
          *out = co_await c->chat(backend, r);
        }(client.get(), request, reply),
        QStringLiteral("bench.chat"));
    if (!spinUntil([reply] { return reply->has_value(); }) || !**reply) {
      state.SkipWithError("no reply");
      break;
    }
  }
  disposeClient(std::move(client));
}
BENCHMARK(BM_DirectChatRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DirectConnect(benchmark::State& state) {
  HostWorld world(2);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<AiHostWebRtcClient> client = openClient();
    state.PauseTiming();
    if (!client) {
      state.SkipWithError("the channel did not open");
      state.ResumeTiming();
      break;
    }
    disposeClient(std::move(client));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DirectConnect)->Unit(benchmark::kMillisecond)->Iterations(5);

// An Ollama card with 40 models and a running download: one status change
// rebuilt and painted (limit 16 ms, a frame).
void BM_EngineSectionRepaint(benchmark::State& state) {
  HostWorld world(40);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  jobCards(40.0);
  EngineControlOptions o;
  o.backend = QStringLiteral("ollama");
  o.title = QStringLiteral("Ollama");
  o.suggestedModels = EngineControlSection::ollamaSuggestions();
  o.initiallyExpanded = true;
  // On a page: the window shows 1280 × 800 of it.
  auto area = std::make_unique<QScrollArea>();
  area->setWidgetResizable(true);
  auto* section = new EngineControlSection(std::move(o));
  area->setWidget(section);
  area->resize(1280, 800);
  area->show();
  QCoreApplication::processEvents();
  (void)area->grab();
  int n = 0;
  for (auto _ : state) {
    // The loaded model moves: a change this card draws.
    AiHostStatus next = AiHostService::instance().status().value();
    next.loadedModels = {QStringLiteral("llama-%1:8b").arg(++n % 40)};
    AiHostService::instance().status().setValue(next);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(area->grab());
  }
  state.counters["models"] = static_cast<double>(AiHostService::instance().status().value().modelsByBackend.value("ollama").size());
}
BENCHMARK(BM_EngineSectionRepaint)->Unit(benchmark::kMillisecond)->Iterations(30);

// A thousand installer lines, each redacted and published as a job step
// (stored and relayed to the hub), as a chatty pip prints them.
void BM_RedactLines(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HostWorld world(2);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  QStringList lines;
  for (int i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0: lines << QStringLiteral("Collecting nvidia-cublas-cu12==12.%1.3.1 (from torch==2.7.1->vllm)").arg(i); break;
      case 1:
        lines << QStringLiteral("  Downloading https://files.pythonhosted.org/packages/ab/cd/%1/torch-2.7.1-cp311-"
                                "cp311-manylinux_2_28_x86_64.whl (821.2 MB)")
                     .arg(QString::number(0xabcdef0123456789ULL + i, 16).repeated(4));
        break;
      case 2: lines << QStringLiteral("Looking in indexes: https://bob:hunter%1@pypi.example.com/simple").arg(i); break;
      default: lines << QStringLiteral("Requirement already satisfied: filelock in ./lib/python3.11/site-packages (3.%1)").arg(i);
    }
  }
  AiHostService& host = AiHostService::instance();
  const QString job = QStringLiteral("vllm");
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const std::optional<double> pct = i % 4 < 2 ? std::optional<double>(15 + i % 75) : std::nullopt;
      host.publishInstallLine(job, lines.at(i), pct);
    }
  }
  if (host.jobs().value().value(job).detail.contains(QStringLiteral("hunter")))
    state.SkipWithError("a password reached the job");
  (void)spinUntil([] { return false; }, 200);
}
BENCHMARK(BM_RedactLines)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);


// The installed-engine detection with nothing installed, so every candidate
// is checked: the native side, LM Studio's folders and its lms, vLLM's pip.
void BM_DetectInstalled(benchmark::State& state) {
  HostWorld world(2);
  if (!world.ready) {
    state.SkipWithError("hosting did not start");
    return;
  }
  AiHostService& host = AiHostService::instance();
  const QSet<QString> none;
  std::size_t found = 0;
  for (auto _ : state) {
    host.forgetProgram(QStringLiteral("lms"));
    const std::optional<QSet<QString>> engines = runTask(host.detectInstalled(none), Millis(10000));
    if (!engines) {
      state.SkipWithError("the detection stalled");
      return;
    }
    found = static_cast<std::size_t>(engines->size());
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_DetectInstalled)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
