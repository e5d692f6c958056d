// AI Studio's chat-histories dialog: from asking for it to its first frame
// painted, with 50 cached rooms of 50 messages each in the local database
// and a server that has not answered yet (100 ms: what a person notices).

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "features/ai_studio/presentation/widgets/ai_chat_histories_dialog.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {
constexpr int kRooms = 50;
constexpr int kMessages = 50;

// A microphone that is never used here.
class SilentRecorder final : public AudioRecorder {
public:
  QCoro::Task<bool> hasPermission() override { co_return false; }
  QCoro::Task<> start(QString, VoiceRecordingSettings) override { co_return; }
  QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

// Turns the event loop until the task is done, sleeping while it waits as
// the program's loop does: a loop that spins takes the core from the
// database thread it waits for.
void drive(QCoro::Task<> task) {
  bool done = false;
  fireAndForget([](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  }(std::move(task), &done), QStringLiteral("bench.drive"));
  QElapsedTimer guard;
  guard.start();
  QTimer look;
  look.start(20);
  while (!done && guard.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!done) throw std::runtime_error("the task did not finish");
}

struct StudioWorld {
  QTemporaryDir dir;
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;

  StudioWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    ChatDbFactory::selectDesktopSqlite();
    // The server takes its time: only the cache can be on screen.
    backend.on("GET", "/ChatRoom/latest", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray{}}})
                                             .after(Millis(1200)));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    drive([](AuthSessionSave s) -> QCoro::Task<> { (void)co_await AuthStorage::save(s); }(save));
    QVariantList rooms;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int r = 0; r < kRooms; ++r) {
      QVariantList messages;
      for (int m = 0; m < kMessages; ++m) {
        const bool user = m % 2 == 0;
        messages << QVariantMap{{"role", user ? "user" : "assistant"},
                                {user ? "sendMessage" : "receivedMessage",
                                 QStringLiteral("Message %1 of room %2 about the lamps and the heater").arg(m).arg(r)},
                                {"createdDate", now.addSecs(-3600 * r + m).toString(Qt::ISODateWithMs)}};
      }
      rooms << QVariantMap{{"id", QStringLiteral("room-%1").arg(r)}, {"userId", "u1"}, {"server", "halvix"},
                           {"model", "mini"}, {"createdDate", now.addSecs(-3600 * r).toString(Qt::ISODateWithMs)},
                           {"messages", messages}};
    }
    drive(ChatLocalDb::saveChatRooms(QStringLiteral("u1"), rooms));
  }
};

// The studio's controller, made outside the clock, then the dialog as the
// history button opens it: the cached list, the dialog, its first frame.
struct HistoryRound {
  std::unique_ptr<AiStudioController> studio = std::make_unique<AiStudioController>(std::make_unique<SilentRecorder>());
  int cards = 0;

  void open(QImage& target) {
    drive(studio->prepareHistoryDialog());
    AiChatHistoriesDialog dialog(studio.get(), [] {});
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.resize(480, 560);
    dialog.show();
    QCoreApplication::processEvents();
    dialog.render(&target);
    cards = static_cast<int>(dialog.titles().size());
    dialog.hide();
  }
  // The server's late answer lands before the next round, so no round waits beside another's request.
  void settle() {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    studio.reset();
    QCoreApplication::processEvents();
  }
};

void BM_HistoryDialogFirstFrame(benchmark::State& state) {
  StudioWorld world;
  QImage target(480, 560, QImage::Format_ARGB32_Premultiplied);
  // The program opens the dialog over the studio it has drawn, its fonts,
  // styles and date formats loaded: a round before the clock loads them here.
  {
    HistoryRound first;
    first.open(target);
    first.settle();
  }
  int cards = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HistoryRound round;
    state.ResumeTiming();
    round.open(target);
    state.PauseTiming();
    cards = round.cards;
    round.settle();
    state.ResumeTiming();
  }
  state.counters["cards"] = cards;
  if (cards != kRooms) state.SkipWithError("the cached rooms were not shown");
}
BENCHMARK(BM_HistoryDialogFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  {
    FeaturePorts::provide();
    AppRoot root;
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
