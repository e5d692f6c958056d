// The Messages screen against the test harness's fake backend, painted
// offscreen at 1280 × 720 in the tidal design: the screen made to its first
// frame with 40 cached conversations (the server holds its page back), a
// search typed over 2,000 conversations, and one unread count changed among
// 2,000 tiles to the painted frame.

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
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/domain/inbox_list.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/widgets/inbox_list_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QListView>
#include <QRegion>
#include <QTemporaryDir>

#include <memory>

namespace {

QDateTime base() { return QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC); }

QVariantMap entry(int i) {
  return {{"userId", QStringLiteral("peer-%1").arg(i, 4, 10, QChar('0'))},
          {"displayName", QStringLiteral("Person %1").arg(i)},
          {"email", QStringLiteral("person%1@example.test").arg(i)},
          {"lastMessage", QStringLiteral("Message number %1").arg(i)},
          {"lastAt", base().addSecs(-60 * i)},
          {"unread", i % 3}};
}

// A signed-in user with a chat database in a folder of its own and every
// endpoint on the fake backend.
class World {
public:
  World() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    ChatDbFactory::selectDesktopSqlite();
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("me");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    (void)runTask(AuthStorage::save(save));
    // Only the cache shows: the server holds everything back.
    for (const char* path : {"/user/get", "/DirectMessage/conversations", "/GroupChat", "/connections/list",
                             "/Persona", "/Report/blocked", "/messages/starred"})
      backend.on("GET", QString::fromLatin1(path), FakeReply::never());
    QVariantList rows;
    for (int i = 0; i < 40; ++i) rows << entry(i);
    (void)runTask(ChatLocalDb::saveConversations(QStringLiteral("me"), rows));

    auto& host = HalvixThemeHost::instance();
    host.setAnimationsEnabled(false);
    HalvixMotion::setReduced(true);
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark),
                   HalvixThemeMode::light);
  }

  QTemporaryDir dir;
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
};

void BM_InboxFirstPaint(benchmark::State& state) {
  World world;
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto screen = std::make_unique<MessagesHomeScreen>();
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(1280, 720);
    screen->show();
    while (screen->inboxModel()->rowCount() < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
    state.PauseTiming();
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InboxFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FilterInbox2000(benchmark::State& state) {
  QVariantList direct;
  for (int i = 0; i < 2000; ++i) direct << entry(i);
  const QVariantList groups;
  QHash<QString, int> unread;
  for (int i = 0; i < 2000; i += 3) unread.insert(QStringLiteral("peer-%1").arg(i, 4, 10, QChar('0')), 2);
  InboxList::FilterInput in;
  in.conversations = &direct;
  in.groups = &groups;
  in.unreadCounts = &unread;
  in.pinnedIds = {QStringLiteral("peer-1999"), QStringLiteral("peer-0500")};
  in.folder = ChatOrganiser::builtInFolders().first();
  in.userId = QStringLiteral("me");
  in.savedTitle = QStringLiteral("Saved Messages");
  in.isMuted = [](const QString&) { return false; };
  in.isArchived = [](const QString&) { return false; };
  int typed = 0;
  const QStringList queries = {QStringLiteral("p"), QStringLiteral("pe"), QStringLiteral("per"),
                               QStringLiteral("person 1"), QStringLiteral("person 19")};
  for (auto _ : state) {
    in.query = queries.at(typed++ % queries.size());
    benchmark::DoNotOptimize(InboxList::filterConversations(in).size());
  }
}
BENCHMARK(BM_FilterInbox2000)->Unit(benchmark::kMillisecond);

void BM_TileChange2000(benchmark::State& state) {
  World world;
  auto screen = std::make_unique<MessagesHomeScreen>(QVariantMap{}, nullptr, false);
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  MessagesHomeController& controller = screen->controller();
  QVariantList rows;
  for (int i = 0; i < 2000; ++i) rows << entry(i);
  controller.start();
  while (controller.userId().isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  // A preview of one row after another: the row changes in place.
  for (int i = 0; i < 2000; ++i)
    controller.notePreview(rows.at(i).toMap(), base().addSecs(-60 * i), rows.at(i).toMap().value("lastMessage").toString(), false);
  QCoreApplication::processEvents();
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  screen->render(&target);
  QListView* list = screen->inboxList();
  InboxListModel* model = screen->inboxModel();
  // What the view repaints: the rects of the rows announced as changed.
  QRegion dirty;
  QObject::connect(model, &QAbstractItemModel::dataChanged, list,
                   [&](const QModelIndex& from, const QModelIndex&) { dirty += list->visualRect(from); });
  int n = 0;
  for (auto _ : state) {
    // Blocking and unblocking one peer changes one tile's badge.
    dirty = QRegion();
    controller.setBlockedIds(n++ % 2 ? QSet<QString>{} : QSet<QString>{QStringLiteral("peer-0003")});
    list->viewport()->render(&target, QPoint(), dirty);
    benchmark::DoNotOptimize(target.constBits());
  }
  if (dirty.rectCount() != 1) state.SkipWithError("more than the one tile changed");
}
BENCHMARK(BM_TileChange2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
