// The relay inbox with 200 messages: one more inserted and the list grouped
// into threads again, as the Received tab does on each change; and the
// Received tab itself, laid out and painted offscreen at 900 × 1200 after
// that insert.

#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_inbox_tab.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

// Signs a user in against a fake backend and fixes the look, so that both benchmarks start from
// the same settings. It must exist before the inbox is filled or a widget is made.
class RelayBenchWorld {
public:
  RelayBenchWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("me");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    (void)runTask(AuthStorage::save(save));
    // Without animations a frame shows the final state, so its cost does not depend on how far a
    // transition has come.
    auto& host = HalvixThemeHost::instance();
    host.setAnimationsEnabled(false);
    HalvixMotion::setReduced(true);
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  }
  // Declared first and so destroyed last, after the backend and the settings that refer to it.
  QTemporaryDir dir;
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
};

// Builds a message from its number alone, apart from the time. The numbers repeat over 50 threads,
// so 200 messages make four per thread: 7, 57, 107 and 157 all fall into "t7". Every third message
// is a sent one.
RelayInboxMessage benchMessage(int i) {
  RelayInboxMessage m;
  m.messageId = QStringLiteral("m%1").arg(i);
  m.threadId = QStringLiteral("t%1").arg(i % 50);
  m.withUserId = QStringLiteral("u%1").arg(i % 50);
  m.direction = i % 3 == 0 ? RelayInboxDirection::sent : RelayInboxDirection::received;
  m.text = QStringLiteral("Relayed message number %1, a sentence or so long.").arg(i);
  // Each message is one minute younger than the one before: number 0 is 1,000 minutes old, number
  // 199 is 801.
  m.at = QDateTime::currentDateTime().addSecs(-60 * (1000 - i));
  return m;
}

// The inbox is the process's single instance, so both benchmarks fill the same object.
void fill(AgentRelayInbox& inbox, int count) {
  inbox.stop();
  for (int i = 0; i < count; ++i) inbox.insert(benchMessage(i));
}

void BM_RelayInboxInsert(benchmark::State& state) {
  RelayBenchWorld world;
  auto& inbox = AgentRelayInbox::instance();
  const int count = static_cast<int>(state.range(0));
  fill(inbox, count);
  // Continues after the filled numbers, so each iteration inserts an id that the fill did not use,
  // beginning with "m200".
  int next = count;
  for (auto _ : state) {
    inbox.insert(benchMessage(next++));
    const QList<RelayThread> threads = RelayThread::group(inbox.messages());
    benchmark::DoNotOptimize(threads.size());
  }
}

void BM_RelayReceivedFrame(benchmark::State& state) {
  RelayBenchWorld world;
  auto& inbox = AgentRelayInbox::instance();
  const int count = static_cast<int>(state.range(0));
  fill(inbox, count);
  // Declared before the tab, which holds a pointer to it and is destroyed first.
  AgentRelayController controller;
  RelayInboxTab tab(&controller, std::nullopt, std::nullopt);
  tab.resize(900, 1200);
  tab.show();
  // One image serves all frames, which keeps its allocation out of the timing.
  QImage frame(tab.size(), QImage::Format_ARGB32_Premultiplied);
  int next = count;
  for (auto _ : state) {
    inbox.insert(benchMessage(next++));
    // Delivers the waiting layout requests and no other kind of event, so the layout is part of
    // the timed frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    tab.render(&painter);
    painter.end();
    state.PauseTiming();
    // No event loop runs here, so widgets given to deleteLater would pile up; they are removed off
    // the clock.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_RelayInboxInsert)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayReceivedFrame)->Arg(200)->Unit(benchmark::kMillisecond);
