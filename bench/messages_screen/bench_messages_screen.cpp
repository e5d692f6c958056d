// The Messages screen against the test harness's fake backend, painted
// offscreen at 1280 × 720 in the tidal design: the screen made to its first
// frame with 40 cached conversations (the server holds its page back), a
// search typed over 2,000 conversations, and one unread count changed among
// 2,000 tiles to the painted frame. Then a conversation: one of 10,000
// cached messages in a file of 100,000 opened to its first painted screen, a
// list of 2,000 mixed rows scrolled 120 px a frame, and one older page of
// 100 merged into the thread and saved into that file. And a reload of 200
// call records merged into the calls tab and the inbox's previews.

#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "../cameras/bench_wait.h"
#include "../common/warm_connections.h"
#include "../common/window_paint.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/domain/call_log_rules.h"
#include "features/messages/domain/inbox_list.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/domain/message_area.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/widgets/inbox_list_model.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "features/messages/presentation/widgets/thread_row_delegate.h"
#include "features/messages/presentation/controller/controller_thread_rows.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_send_controller.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/widgets/dm_composer_pane.h"
#include "l10n/app_localizations.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QListView>
#include <QElapsedTimer>
#include <QRegion>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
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
  WarmConnections::open(world.backend);
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  int rendered = 0;
  for (auto _ : state) {
    auto screen = std::make_unique<MessagesHomeScreen>();
    WindowPaints paints(screen.get());
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(1280, 720);
    screen->show();
    // Asleep until the cached page is read on the database's thread, as the
    // program's loop is (a loop that spins takes the one core from that thread).
    (void)BenchWait::until([&] { return screen->inboxModel()->rowCount() >= 40; }, 10000);
    const auto list = [&]() -> QWidget* {
      auto* view = screen->findChild<QAbstractItemView*>(QStringLiteral("messages-inbox-list"));
      return view ? view->viewport() : nullptr;
    };
    if (!paints.finish(target, list)) ++rendered;
    benchmark::DoNotOptimize(target.constBits());
    state.PauseTiming();
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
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

// The Messages screen with 10,000 conversations, each given its preview.
struct BigInbox {
  explicit BigInbox(bool painted = true) {
    screen = std::make_unique<MessagesHomeScreen>(QVariantMap{}, nullptr, false);
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(1280, 720);
    screen->show();
    MessagesHomeController& controller = screen->controller();
    controller.start();
    // The cached page first, so it does not replace the list below.
    while (controller.conversations().size() < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    for (int i = 0; i < 10000; ++i) rows << entry(i);
    for (int i = 0; i < rows.size(); ++i)
      controller.notePreview(rows.at(i).toMap(), base().addSecs(-60 * i), rows.at(i).toMap().value("lastMessage").toString(),
                             false);
    while (screen->inboxModel()->rowCount() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The screen's opening requests (the profile, the next page) answered,
    // so what is measured is the messages, not the start-up.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 1500 || controller.isInitialLoad() || controller.isLoadingConversations())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    screen->render(&target);
    if (!painted) screen->hide();
  }
  // A message into conversation `i`, newer than any before, with its count.
  void message(int i) {
    const QVariantMap person = rows.at(i).toMap();
    const int now = ++clock;
    screen->controller().notePreview(person, base().addSecs(now), QStringLiteral("news %1").arg(now), false,
                                     InboxList::Interaction::incoming);
    screen->controller().raiseUnread(person.value("userId").toString());
  }
  // Until conversation `i` shows on top, under Saved Messages; the screen
  // paints itself after.
  void shownOnTop(int i) {
    const QString key = QStringLiteral("conv:") + rows.at(i).toMap().value("userId").toString();
    InboxListModel* model = screen->inboxModel();
    while (model->index(1).data(InboxListModel::keyRole).toString() != key)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  World world;
  std::unique_ptr<MessagesHomeScreen> screen;
  QVariantList rows;
  QImage target{1280, 720, QImage::Format_ARGB32_Premultiplied};
  int clock = 0;
};

// One message into an older conversation of 10,000 until its tile is on
// top, with the repaint of the list that follows. The CPU time is the UI
// thread's; the wall time includes the wait for the frame the change is
// told in.
void BM_IncomingMessage10k(benchmark::State& state) {
  BigInbox inbox;
  int n = 0;
  for (auto _ : state) {
    const int i = 5000 + (n++ * 37) % 5000;
    inbox.message(i);
    inbox.shownOnTop(i);
  }
}
BENCHMARK(BM_IncomingMessage10k)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same with the screen hidden: what the inbox and its model cost alone.
void BM_IncomingMessage10kUnpainted(benchmark::State& state) {
  BigInbox inbox(false);
  int n = 0;
  for (auto _ : state) {
    const int i = 5000 + (n++ * 37) % 5000;
    inbox.message(i);
    inbox.shownOnTop(i);
  }
}
BENCHMARK(BM_IncomingMessage10kUnpainted)->Unit(benchmark::kMillisecond)->Iterations(200);

// 4,000 previews arriving at once among 10,000 conversations, to the frame
// that shows the last of them on top.
void BM_IncomingBurst4000At10k(benchmark::State& state) {
  BigInbox inbox;
  int round = 0;
  for (auto _ : state) {
    int last = 0;
    for (int k = 0; k < 4000; ++k) {
      last = (round * 4000 + k * 7) % 10000;
      inbox.message(last);
    }
    ++round;
    inbox.shownOnTop(last);
  }
}
BENCHMARK(BM_IncomingBurst4000At10k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Message `i` of a conversation with `peer`, one minute apart, newest at 0:
// mostly texts of varied length, with images in runs of three, files and voice notes.
QVariantMap message(const QString& peer, int i) {
  const bool mine = i % 3 == 1;
  QVariantMap row{{"id", QStringLiteral("%1-%2").arg(peer).arg(i)},
                  {"messageId", QStringLiteral("%1-%2").arg(peer).arg(i)},
                  {"from", mine ? QStringLiteral("me") : peer},
                  {"to", mine ? peer : QStringLiteral("me")},
                  {"body", QStringLiteral("Message %1 ").arg(i) + QStringLiteral("about the weekend plans ").repeated(1 + i % 5)},
                  {"timestamp", base().addSecs(-60 * i).toString(Qt::ISODate)},
                  {"isDelivered", true},
                  {"isRead", i % 2 == 0}};
  if (i % 40 >= 37) {
    row.insert("body", QString());
    row.insert("attachment", QVariantMap{{"url", QStringLiteral("https://media.test/%1.jpg").arg(i)}, {"kind", "image"}});
  } else if (i % 23 == 5) {
    row.insert("attachment", QVariantMap{{"url", QStringLiteral("https://media.test/%1.pdf").arg(i)}, {"kind", "file"},
                                         {"fileName", QStringLiteral("report-%1.pdf").arg(i)}, {"fileSize", 120000}});
  } else if (i % 31 == 7) {
    row.insert("body", QString());
    row.insert("type", "voice");
    row.insert("audio", "AAAAGGZ0eXBNNEEg");
  }
  if (i % 17 == 3)
    row.insert("reactions", QVariantList{QVariantMap{{"userId", peer}, {"emoji", QStringLiteral("👍")}}});
  return row;
}

// The World with a chat file of 100,000 messages: ten conversations of 10,000.
class ThreadWorld : public World {
public:
  ThreadWorld() {
    for (int p = 0; p < 10; ++p) {
      const QString peer = QStringLiteral("friend-%1").arg(p);
      for (int from = 0; from < 10000; from += 2000) {
        QVariantList rows;
        for (int i = from; i < from + 2000; ++i) rows << message(peer, i);
        (void)runTask(ChatLocalDb::saveMessages(QStringLiteral("me"), peer, rows), Millis(120000));
      }
    }
  }
};

ThreadWorld& threadWorld() {
  static ThreadWorld* world = new ThreadWorld;  // built once, for every conversation bench
  return *world;
}

void BM_OpenThread10k(benchmark::State& state) {
  ThreadWorld& world = threadWorld();
  (void)world;
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto thread = std::make_unique<ChatThreadController>();
    ChatThreadHost host;
    host.thread = thread.get();
    host.myUserId = QStringLiteral("me");
    auto page = std::make_unique<ChatThreadScreen>(host);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(1280, 720);
    page->show();
    fireAndForget(thread->open(QVariantMap{{"userId", "friend-3"}, {"displayName", "Friend"}}), "bench.open");
    // The cached rows are on screen before the hub is asked.
    while (thread->rows().size() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
    page->render(&target);
    benchmark::DoNotOptimize(target.constBits());
    state.PauseTiming();
    thread->close();
    page.reset();
    thread.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenThread10k)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollThread2000(benchmark::State& state) {
  QVariantList rows;
  for (int i = 0; i < 2000; ++i) rows << message(QStringLiteral("friend-1"), i);
  const QList<QVariantMap> calls{QVariantMap{{"id", "c1"}, {"peerId", "friend-1"}, {"outcome", "missed"},
                                             {"startedAt", base().addSecs(-60 * 500)}}};
  QListView list;
  list.setAttribute(Qt::WA_DontShowOnScreen);
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  ThreadListModel model;
  ThreadRowDelegate delegate(&model, &list, QStringLiteral("me"));
  list.setModel(&model);
  list.setItemDelegate(&delegate);
  list.resize(1280, 720);
  list.show();
  model.setRows(MessageArea::combine(ThreadRows::fromRecords(rows), calls, MessageArea::Identity{QStringLiteral("friend-1"), {}, {}}));
  QCoreApplication::processEvents();
  list.scrollToBottom();
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = list.verticalScrollBar();
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer frame;
    frame.start();
    int next = bar->value() - 120;
    if (next < bar->minimum()) next = bar->maximum();
    bar->setValue(next);
    list.viewport()->render(&target);
    benchmark::DoNotOptimize(target.constBits());
    worst = std::max(worst, frame.nsecsElapsed() / 1e6);
  }
  state.counters["worst_ms"] = worst;
  state.counters["rows"] = model.count();
}
BENCHMARK(BM_ScrollThread2000)->Unit(benchmark::kMillisecond);

void BM_OlderPage100(benchmark::State& state) {
  ThreadWorld& world = threadWorld();
  (void)world;
  QVariantList thread;
  for (int i = 0; i < 2000; ++i) thread << message(QStringLiteral("friend-5"), i);
  int next = 10000;
  for (auto _ : state) {
    // One page older than the thread holds, as the hub answers it.
    QVariantList page;
    for (int i = next; i < next + 100; ++i) page << message(QStringLiteral("friend-5"), i);
    next += 100;
    dmSortNewestFirst(page);
    QVariantList merged = dmMergeNewestFirst(thread, page);
    (void)runTask(ChatLocalDb::saveMessages(QStringLiteral("me"), QStringLiteral("friend-5"), page));
    benchmark::DoNotOptimize(merged.size());
    state.PauseTiming();
    thread = merged.mid(0, 2000);  // the thread stays the size a long stay reaches
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OlderPage100)->Unit(benchmark::kMillisecond)->Iterations(30);

// A page open on "friend-6" with 2,000 rows: its cached newest ones and
// older ones laid in as pages would bring them.
struct OpenPage {
  OpenPage() : rows(thread.get()) {
    host.thread = thread.get();
    host.myUserId = QStringLiteral("me");
    host.makeComposer = [this](QWidget* parent) { return new DmComposerPane(send, voice, parent); };
    page = std::make_unique<ChatThreadScreen>(host);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(1280, 720);
    page->show();
    fireAndForget(thread->open(QVariantMap{{"userId", "friend-6"}, {"displayName", "Friend"}}), "bench.open");
    while (thread->rows().size() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    for (int i = 9999; thread->rows().size() < 2000; --i) rows.add(message(QStringLiteral("friend-6"), i));
    send.openConversation(QStringLiteral("friend-6"), &rows);
    QCoreApplication::processEvents();
  }
  void paint() {
    page->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  // First: everything below belongs to the signed-in user.
  ThreadWorld& world = threadWorld();
  std::unique_ptr<ChatThreadController> thread = std::make_unique<ChatThreadController>();
  ControllerThreadRows rows;
  DmSendController send{QStringLiteral("me")};
  DmAttachmentSender attachments{QStringLiteral("me")};
  DmVoiceSender voice{QStringLiteral("me"), attachments};
  ChatThreadHost host;
  std::unique_ptr<ChatThreadScreen> page;
  QImage target{1280, 720, QImage::Format_ARGB32_Premultiplied};
};

// Enter in the composer to the frame that shows the new row.
void BM_SendToRow(benchmark::State& state) {
  OpenPage open;
  auto* input = open.page->composer()->findChild<QPlainTextEdit*>();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    input->setPlainText(QStringLiteral("On my way, number %1").arg(++n));
    QCoreApplication::processEvents();
    const int before = open.page->model()->count();
    state.ResumeTiming();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &enter);
    while (open.page->model()->count() == before) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    open.paint();
  }
  state.counters["rows"] = open.page->model()->count();
}
BENCHMARK(BM_SendToRow)->Unit(benchmark::kMillisecond)->Iterations(30);

// 200 messages arriving one after the other into the open thread, to the
// frame that shows them.
void BM_IncomingBurst200(benchmark::State& state) {
  OpenPage open;
  int next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      QVariantMap row = message(QStringLiteral("friend-6"), 0);
      const QString id = QStringLiteral("burst-%1").arg(++next);
      row.insert("id", id);
      row.insert("messageId", id);
      row.insert("from", QStringLiteral("friend-6"));
      row.insert("to", QStringLiteral("me"));
      row.insert("timestamp", base().addSecs(next).toString(Qt::ISODate));
      open.rows.add(row);
    }
    QCoreApplication::processEvents();
    open.paint();
  }
  state.counters["rows"] = open.page->model()->count();
}
BENCHMARK(BM_IncomingBurst200)->Unit(benchmark::kMillisecond)->Iterations(10);
// A reload of 200 call records merged into the 200 the calls tab shows (ids
// shared, some newer, pairs of one call), made one row per call, and each
// peer's newest call put into an inbox of 200 conversations as its preview.
void BM_MergeCallLogs200(benchmark::State& state) {
  const auto call = [](int i, int shift) {
    CallHistoryLog log;
    log.id = QStringLiteral("call-%1").arg(i + shift);
    log.peerId = QStringLiteral("peer-%1").arg((i / 2) % 100, 4, 10, QChar('0'));
    log.peerLabel = QStringLiteral("Person %1").arg((i / 2) % 100);
    log.peerEmail = QStringLiteral("person%1@example.test").arg((i / 2) % 100);
    log.outgoing = i % 3 == 0;
    log.isVideo = i % 5 == 0;
    log.outcome = i % 4 == 0 ? QStringLiteral("missed") : QStringLiteral("connected");
    // Two records of one call two seconds apart, calls a minute apart.
    log.startedAt = base().addSecs(-60 * (i / 2) - 2 * (i % 2));
    if (i % 2) log.duration = 30 + i;
    return log;
  };
  QList<CallHistoryLog> shown, store;
  for (int i = 0; i < 200; ++i) {
    shown << call(i, 0);
    store << call(i, 20);
  }
  QVariantList people;
  for (int i = 0; i < 200; ++i) people << entry(i);
  const AppLocalizations& texts = AppLocalizationScope::instance().current(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    InboxList::Inbox inbox;
    inbox.conversations = people;
    state.ResumeTiming();
    const auto merged = CallLogRules::merge(shown, store);
    benchmark::DoNotOptimize(CallLogRules::removeDuplicates(*merged).size());
    for (const CallLogRules::InboxPreview& p : CallLogRules::inboxPreviews(*merged, {}, texts))
      benchmark::DoNotOptimize(InboxList::ensureConversationEntry(inbox, p.person, InboxList::Interaction::callPreview,
                                                                  p.at, p.text, p.outgoing));
  }
}
BENCHMARK(BM_MergeCallLogs200)->Unit(benchmark::kMillisecond);

}  // namespace
