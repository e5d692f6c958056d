// The group chat page with its latest 50 messages: the history applied,
// laid out and painted at 1280 × 720 within 100 ms, well inside a first
// paint; one message from the hub appended to the 50, the timeline sorted,
// laid out and painted within one 16 ms frame.

#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/presentation/screens/group_chat_controller.h"
#include "features/messages/presentation/screens/group_chat_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

// A signed-in user with every endpoint on the fake backend.
class GroupBenchWorld {
public:
  // Builds the surroundings a screen needs before one is created: backend, storage, session and
  // look. A benchmark declares its world ahead of the screen, so the screen is destroyed first.
  GroupBenchWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    // The app's files and preferences go into the temporary directory, so a run starts with empty
    // ones and leaves nothing behind in the user's own.
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    // Has to be in place before AuthStorage::save below, so that the made-up tokens go to the fake
    // store.
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    ChatDbFactory::selectDesktopSqlite();
    // The user id is the "me" that benchGroup lists as a member and benchMessage uses as a sender.
    // The session expires an hour from now, which a run must not outlast.
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("me");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    (void)runTask(AuthStorage::save(save));
    auto& host = HalvixThemeHost::instance();
    host.setAnimationsEnabled(false);
    HalvixMotion::setReduced(true);
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  }
  // Members are destroyed in reverse order: the settings go before the backend they were built
  // from, and the directory with its files goes last.
  QTemporaryDir dir;
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
};

GroupChat benchGroup() {
  QJsonArray members;
  for (const char* id : {"me", "u2", "u3", "u4"})
    members.append(QJsonObject{{"userId", id}, {"role", "member"}, {"name", QStringLiteral("Person %1").arg(id)}});
  // The id "g1" has to match the groupId in benchMessage and in the deletion that
  // BM_GroupChatIncoming sends.
  return GroupChat::fromMap(QJsonObject{{"id", "g1"}, {"name", "Weekend trip"}, {"myRole", "owner"}, {"members", members}});
}

// Everything but the time follows from i, so the mix of rows is the same on every run. Senders
// take turns: m3 comes from "me", m4 from "u2", m5 from "u3".
QJsonObject benchMessage(int i, const QDateTime& at) {
  QJsonObject m{{"id", QStringLiteral("m%1").arg(i)},
                {"groupId", "g1"},
                {"from", i % 3 == 0 ? "me" : (i % 3 == 1 ? "u2" : "u3")},
                {"fromName", QStringLiteral("Person %1").arg(i % 3)},
                {"text", QStringLiteral("Message %1 about the plan for @Person u2, see you at the lake at %1:30").arg(i)},
                {"createdDate", at.toString(Qt::ISODateWithMs)}};
  // Of the 50 messages m0 to m49, eight carry a reaction (0, 7, 14 up to 49) and five a reply (0,
  // 11, 22, 33, 44), so the richer rows are measured too.
  if (i % 7 == 0) m.insert("reactions", QJsonArray{QJsonObject{{"userId", "u2"}, {"emoji", "👍"}}});
  if (i % 11 == 0) m.insert("reply", QJsonObject{{"id", QStringLiteral("m%1").arg(i - 1)}, {"text", "earlier"}});
  return m;
}

QList<GroupMessage> benchHistory(int count) {
  const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
  QList<GroupMessage> newestFirst;
  // Counts down so that the newest message comes first. Messages are 30 s apart from an hour ago
  // on: with 50 of them the newest is 1,470 s after base, still 2,130 s in the past.
  for (int i = count - 1; i >= 0; --i) newestFirst.append(GroupMessage::fromMap(benchMessage(i, base.addSecs(i * 30))));
  return newestFirst;
}

std::unique_ptr<GroupChatScreen> shownScreen() {
  auto screen = std::make_unique<GroupChatScreen>(benchGroup(), nullptr, false);
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  // Deals with the events that showing the screen has posted, so they do not fall into the
  // measured part.
  QCoreApplication::processEvents();
  return screen;
}

void paint(QWidget& screen, QImage& target) {
  QPainter p(&target);
  screen.render(&p);
}

void BM_GroupChatOpen(benchmark::State& state) {
  GroupBenchWorld world;
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  const QList<GroupMessage> history = benchHistory(int(state.range(0)));
  for (auto _ : state) {
    // Each pass needs a fresh, empty screen, as a second history on the same one would not be an
    // opening. Building it here and destroying it below stay outside the clock.
    state.PauseTiming();
    auto screen = shownScreen();
    state.ResumeTiming();
    screen->controller()->applyHistory(history);
    screen->renderRowsNow();
    paint(*screen, target);
    benchmark::DoNotOptimize(target.bits());
    state.PauseTiming();
    screen.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_GroupChatIncoming(benchmark::State& state) {
  GroupBenchWorld world;
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  auto screen = shownScreen();
  screen->controller()->applyHistory(benchHistory(int(state.range(0))));
  screen->renderRowsNow();
  paint(*screen, target);
  // Starts far above the history's numbers, so an incoming id such as m1001 cannot repeat one of
  // m0 to m49 and be taken for a known message.
  int next = 1000;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto _ : state) {
    ++next;
    // Dated ahead of now by its own number in seconds: m1001 lies 1,001 s ahead, later than the
    // whole history and than every message sent before it.
    const QJsonObject incoming = benchMessage(next, now.addSecs(next));
    screen->controller()->onGroupMessage(incoming);
    screen->renderRowsNow();
    paint(*screen, target);
    benchmark::DoNotOptimize(target.bits());
    // Back to 50 rows for the next one.
    state.PauseTiming();
    // Without this the timeline would grow by one row per pass, and the time would depend on how
    // many passes are run.
    screen->controller()->onGroupDeleted(QJsonObject{{"groupId", "g1"}, {"id", incoming.value("id")}});
    screen->renderRowsNow();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_GroupChatOpen)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupChatIncoming)->Arg(50)->Unit(benchmark::kMillisecond);
