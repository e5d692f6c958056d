// The agent page: its whole load against the loopback runtime, from the
// page's creation to the painted Overview (limit 300 ms); the same with no
// runtime there, ending in the sample data (limit 1,000 ms); and the
// Activity tab with 200 runs laid out and painted (limit 16 ms, a frame).

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/screens/qov_agent_screen.h"
#include "features/qov_agent/presentation/widgets/activity_tab.h"
#include "support/fake_agent_runtime.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs a nested event loop until the condition holds or the limit passes. The condition is tested
// before the loop starts, then about every millisecond, so a measured wait can run roughly a
// millisecond past the moment the condition came true.
bool qovBenchSpin(const std::function<bool()>& done, int limitMs = 20000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // The loop is the timer's context object, so when the condition is met early and the loop is
  // destroyed on return, the pending timeout is dropped with it.
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  look.start();
  loop.exec();
  // Asked again because either timer may have ended the loop: false here means the limit passed
  // with the condition still unmet.
  return done();
}

FakeReply qovBenchOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Runs come newest first, 300 seconds apart, and the remainders of the index vary their contents.
// Run 77 is 23,100 seconds old, has one event and one note and no location (77 % 3 is 2, so also
// "notify"), is "partial" (77 % 7 is 0), carries the error text (77 % 11 is 0) and lasted 477 ms.
// The same count gives the same mix each time; only the timestamps move with the clock.
QJsonArray qovBenchRuns(int count) {
  QJsonArray runs;
  for (int i = 0; i < count; ++i)
    runs.append(QJsonObject{
        {"id", QStringLiteral("run-%1").arg(i)},
        {"at", QDateTime::currentDateTimeUtc().addSecs(-300 * i).toString(Qt::ISODateWithMs)},
        {"received", QJsonObject{{"devices", 12}, {"events", i % 4}, {"notes", i % 2}, {"location", i % 3 == 0}}},
        {"decided", QJsonObject{{"action", i % 3 == 0 ? "act" : "notify"}, {"detail", "Turn on the hallway light"}}},
        {"acted", QJsonArray{QJsonObject{{"tool", "devices.act"},
                                         {"args", QJsonObject{{"device", "hallway-light"}, {"state", "on"}}},
                                         {"result", QJsonObject{{"ok", true}}}}}},
        {"why", "You arrived home after dark and the hallway was unlit."},
        {"outcome", i % 7 == 0 ? "partial" : "success"},
        {"error", i % 11 == 0 ? "One device did not answer." : ""},
        {"durationMs", 400 + i}});
  return runs;
}

// User "u1" signed in, with the agent runtime on the backend (or, with
// `closed`, the API on a port where nothing listens).
struct QovBenchWorld {
  // The order of the members matters: the runtime is built on the backend and must follow it.
  // Destruction runs backwards, so the settings go before the backend they were made from, and the
  // temporary directory goes last.
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  FakeAgentRuntime runtime{backend};
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit QovBenchWorld(bool closed = false) {
    QJsonObject extra;
    if (closed) {
      // The system picks a free port for the probe, which is read while the probe still listens.
      // The probe closes at the end of this block, so a connection to that port is then refused.
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost);
      extra.insert("apiBaseUrl", QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort()));
    }
    settings = std::make_unique<ScopedBackendSettings>(backend, extra);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    backend.on("GET", "/AiProvider/chain", qovBenchOk(QJsonObject{{"chain", QJsonArray{QJsonObject{{"provider", "openai"}}}}}));
    backend.on("GET", "/AiProvider/credits", qovBenchOk(QJsonObject{{"monthlyTotal", 100}, {"totalRemaining", 50}}));
    backend.on("GET", "/Hub/mine", qovBenchOk(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "hub-1"}}}}}));
    // "access-1" is also the token saved in the session below, and "a1" is the agent the runs are
    // set for. Change either string in all its places, or the page's session and the seeded data
    // no longer match.
    runtime.seedAgent(QStringLiteral("access-1"), QStringLiteral("a1"), QStringLiteral("running"),
                      QJsonObject{{"name", "Qov Agent"},
                                  {"hostPreferences", QJsonArray{QJsonObject{{"kind", "hub"}}, QJsonObject{{"kind", "cloud"}}}}});
    runtime.setRuns(QStringLiteral("a1"), qovBenchRuns(200));
    runtime.setHosts(QJsonArray{QJsonObject{{"id", "hub-1"}, {"kind", "hub"}, {"label", "Kitchen hub"}},
                                QJsonObject{{"id", "cloud"}, {"kind", "cloud"}, {"label", "Halvix Cloud"}}});
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    // A save that fails or does not finish within 10 seconds both leave ready false, and each
    // benchmark checks it before measuring.
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }
};

// Times construction, loading and the grab of one page per iteration; the teardown is kept off the
// clock. The world is built once, outside the loop, so all iterations share one session and one
// backend.
void qovBenchPageLoad(benchmark::State& state, bool closed, qov_agent::QovAgentDataSource expected) {
  QovBenchWorld world(closed);
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  for (auto _ : state) {
    auto page = std::make_unique<qov_agent::QovAgentScreen>();
    page->resize(900, 1400);
    page->show();
    // The wait tests the condition before any event runs, so it relies on loading() already being
    // true once show() has returned.
    if (!qovBenchSpin([&] { return !page->controller()->loading(); })) {
      state.SkipWithError("the page did not load");
      return;
    }
    // A load that ended in the other source took a different path, so its time would say nothing
    // about the limit being measured.
    if (page->controller()->dataSource() != expected) {
      state.SkipWithError("the load ended in the other data source");
      return;
    }
    // Events queued as the load ended are handled before the grab, so the picture reflects them
    // and their cost is counted.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_AgentLoad(benchmark::State& state) { qovBenchPageLoad(state, false, qov_agent::QovAgentDataSource::live); }
BENCHMARK(BM_AgentLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

// With the API port closed, the load is expected to end in the preview source; ending live is
// reported as an error.
void BM_AgentLoadRefused(benchmark::State& state) {
  qovBenchPageLoad(state, true, qov_agent::QovAgentDataSource::preview);
}
BENCHMARK(BM_AgentLoadRefused)->Unit(benchmark::kMillisecond)->Iterations(10);

// The tab built afresh from the controller (as after each change of it):
// the filter, the count and the run list, laid out and painted.
void BM_ActivityRebuild(benchmark::State& state) {
  QovBenchWorld world;
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  // Replaces the 200 runs the world seeded, so the benchmark's argument alone sets the list
  // length. It has to come before the load below, which reads the runs.
  world.runtime.setRuns(QStringLiteral("a1"), qovBenchRuns(static_cast<int>(state.range(0))));
  qov_agent::QovAgentController controller;
  // Two failures are caught here: a load that does not finish within 20 seconds, and one that
  // brings a different number of runs than asked for, which would time a list of the wrong length.
  if (!runTask(controller.load(), Millis(20000)) || controller.runs().size() != state.range(0)) {
    state.SkipWithError("the runs did not load");
    return;
  }
  // The tab holds a pointer to the controller, which is declared first and therefore outlives it.
  qov_agent::ActivityTab tab(&controller);
  tab.setFilter(qov_agent::ActivityFilter::all);
  tab.resize(900, 1400);
  tab.show();
  // The first show and its layout are worked off before the clock starts.
  QCoreApplication::processEvents();
  for (auto _ : state) {
    tab.refresh();
    // The grab renders at once instead of queueing a paint, so the painting falls inside the
    // iteration.
    benchmark::DoNotOptimize(tab.grab());
    state.PauseTiming();
    QCoreApplication::processEvents();  // the replaced column goes
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ActivityRebuild)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(20);

// One frame of the tab's run list: every card laid out at the new width
// (a resize) and the cards in view painted.
void BM_ActivityFrame(benchmark::State& state) {
  QovBenchWorld world;
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  // Set before the controller loads, so that the loaded count can be checked against the argument.
  world.runtime.setRuns(QStringLiteral("a1"), qovBenchRuns(static_cast<int>(state.range(0))));
  qov_agent::QovAgentController controller;
  if (!runTask(controller.load(), Millis(20000)) || controller.runs().size() != state.range(0)) {
    state.SkipWithError("the runs did not load");
    return;
  }
  qov_agent::ActivityTab tab(&controller);
  tab.setFilter(qov_agent::ActivityFilter::all);
  tab.resize(900, 1400);
  tab.show();
  QCoreApplication::processEvents();
  int width = 900;
  for (auto _ : state) {
    // The width goes 880, 900, 880 and so on. Resizing a widget to the size it already has brings
    // no resize event, so a constant width would leave nothing to lay out after the first pass.
    width = width == 900 ? 880 : 900;
    tab.resize(width, 1400);
    // Delivers only the posted layout requests, so the new geometry is in place for the grab while
    // other queued events stay out of the frame's time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    benchmark::DoNotOptimize(tab.grab());
  }
}
BENCHMARK(BM_ActivityFrame)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
