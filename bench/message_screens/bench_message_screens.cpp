// The message search and a conversation's shared media over a real
// chat_cache.db. One query over 100,000 stored messages, its hits built and
// the list laid out and painted within 100 ms, so results follow the typing
// pause at once; 500 attachment and 300 link rows read, the four tabs
// counted and the grid laid out and painted within 200 ms, a first paint.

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
#include "core/shared/services/storage/preferences.h"
#include "features/messages/presentation/screens/chat_search_controller.h"
#include "features/messages/presentation/screens/chat_search_screen.h"
#include "features/messages/presentation/screens/chat_shared_media_controller.h"
#include "features/messages/presentation/screens/chat_shared_media_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace {

// Puts the paths, preferences, secure store, database choice and theme in place before a screen
// exists. Declare it first in a benchmark, so that the screen is destroyed before the temporary
// folder is removed.
class MessageScreensBenchWorld {
public:
  MessageScreensBenchWorld() {
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    ChatDbFactory::selectDesktopSqlite();
    auto& host = HalvixThemeHost::instance();
    // With animations and motion off, one render can stand for the settled screen and not for a
    // moment of a transition.
    host.setAnimationsEnabled(false);
    HalvixMotion::setReduced(true);
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  }
  QTemporaryDir dir;
};

// Each search word used below stands in just one of these eight lines, so it occurs in one message
// of eight: 12,500 of 100,000.
const QStringList benchLines = {
    "Are we still on for the lake on Saturday?", "I'll bring the blue tent and the stove.",
    "The heating schedule starts at six now.",   "Can you check the garage camera later?",
    "Shopping list: milk, bread, batteries.",    "See you at the station at ten.",
    "The hallway light stayed on all night.",    "Did the parcel arrive today?",
};

void fillMessages(int total) {
  // Message i is dated i minutes after this start, so the newest, i = total - 1, lies one minute
  // before now; 100,000 messages reach back about 69 days.
  const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(total) * 60'000;
  constexpr int peers = 50;
  for (int p = 0; p < peers; ++p) {
    const QString peer = QStringLiteral("peer%1").arg(p);
    QVariantList rows;
    // Stepping by the peer count deals the messages out: peer3 gets 3, 53, 103 and so on, 2,000 of
    // 100,000. As 50 is even, i keeps its parity within a peer, so a conversation runs one way:
    // peer3's rows are all from me, peer4's all to me.
    for (int i = p; i < total; i += peers)
      rows << QVariantMap{{"id", QStringLiteral("m%1").arg(i)},
                          {"from", i % 2 ? "me" : peer},
                          {"to", i % 2 ? peer : "me"},
                          {"body", benchLines.at(i % benchLines.size())},
                          {"timestamp", start + qint64(i) * 60'000}};
    (void)runTask(ChatLocalDb::saveMessages(QStringLiteral("me"), peer, rows), Millis(600000));
  }
}

QString benchThumb() {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 160));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 70);
  // The picture travels inside the URL itself, so a thumbnail needs no download.
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

void fillShared(int attachments, int links) {
  const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(attachments + links) * 60'000;
  const QString thumb = benchThumb();
  QVariantList rows;
  for (int i = 0; i < attachments; ++i) {
    const int kind = i % 10;  // six photos, two videos, one file, one voice in ten
    QVariantMap a{{"url", QStringLiteral("https://cdn.example.org/a%1").arg(i)},
                  {"fileName", QStringLiteral("item-%1").arg(i)},
                  {"size", 1000 + i}};
    // Of 500 attachments this makes 300 images, 100 videos, 50 files and 50 voice notes; the last
    // two kinds carry no thumbnail.
    if (kind < 6) {
      a.insert("kind", "image");
      a.insert("thumbnailUrl", thumb);
    } else if (kind < 8) {
      a.insert("kind", "video");
      a.insert("thumbnailUrl", thumb);
    } else if (kind == 8) {
      a.insert("kind", "file");
    } else {
      a.insert("kind", "audio");
    }
    rows << QVariantMap{{"id", QStringLiteral("a%1").arg(i)}, {"from", i % 2 ? "me" : "friend"}, {"to", i % 2 ? "friend" : "me"},
                        {"body", ""}, {"timestamp", start + qint64(i) * 60'000}, {"attachment", a}};
  }
  // Links are dated after the attachments: with 500 of those, link 0 falls at minute 500 and link
  // 299 at minute 799. The URL stands in the body text, with no attachment entry.
  for (int i = 0; i < links; ++i)
    rows << QVariantMap{{"id", QStringLiteral("l%1").arg(i)}, {"from", "friend"}, {"to", "me"},
                        {"body", QStringLiteral("Look at https://www.example.org/page/%1 tonight").arg(i)},
                        {"timestamp", start + qint64(attachments + i) * 60'000}};
  (void)runTask(ChatLocalDb::saveMessages(QStringLiteral("me"), QStringLiteral("friend"), rows), Millis(600000));
}

void benchPaint(QWidget& screen, QImage& target) {
  // The painter ends with this function, so drawing on the image is finished before the caller
  // reads its pixels.
  QPainter p(&target);
  screen.render(&p);
}

void BM_ChatSearchRun(benchmark::State& state) {
  MessageScreensBenchWorld world;
  // The library may call the benchmark several times to settle on an iteration count; each call
  // fills a new database, outside the timed loop.
  fillMessages(int(state.range(0)));
  ChatSearchController::Options options;
  options.myUserId = QStringLiteral("me");
  options.nameFor = [](const QString& id) { return QStringLiteral("Person ") + id; };
  ChatSearchScreen screen(std::move(options));
  screen.setAttribute(Qt::WA_DontShowOnScreen);
  screen.resize(900, 800);
  screen.show();
  QCoreApplication::processEvents();
  QImage target(900, 800, QImage::Format_ARGB32_Premultiplied);
  const QStringList queries = {"lake", "camera", "tent", "station"};
  int n = 0;
  for (auto _ : state) {
    ChatSearchController* c = screen.controller();
    // Read before the query is submitted, so that results published at once still count as a
    // change. The wait below ends when the revision has moved and loading is over, and it runs the
    // event loop itself so that queued answers can arrive on this thread.
    const quint64 before = c->resultsRevision();
    c->setQuery(queries.at(n++ % queries.size()));
    c->submit();
    while (c->resultsRevision() == before || c->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    benchPaint(screen, target);
    benchmark::DoNotOptimize(target.bits());
    // Overwritten on each pass, so the report shows the hits of the last query and not a sum.
    state.counters["hits"] = double(c->hits().size());
  }
}

void BM_SharedMediaOpen(benchmark::State& state) {
  MessageScreensBenchWorld world;
  const int rows = int(state.range(0));
  // An argument of 800 gives 500 attachments and 300 links.
  fillShared(rows * 5 / 8, rows * 3 / 8);
  QImage target(480, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto screen = std::make_unique<ChatSharedMediaScreen>(
        ChatSharedMediaController::Options{QStringLiteral("me"), QStringLiteral("friend"), QStringLiteral("Friend")}, nullptr,
        false);
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(480, 800);
    screen->show();
    (void)runTask(screen->controller()->load(), Millis(60000));
    QCoreApplication::processEvents();
    benchPaint(*screen, target);
    benchmark::DoNotOptimize(target.bits());
    // Reading the counts and tearing the screen down stay out of the measured time. Events left in
    // the queue run before the clock starts again, so they do not fall into the next pass.
    state.PauseTiming();
    state.counters["media"] = screen->controller()->count(ChatSharedMediaController::Tab::media);
    state.counters["links"] = screen->controller()->count(ChatSharedMediaController::Tab::links);
    screen.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_ChatSearchRun)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedMediaOpen)->Arg(800)->Unit(benchmark::kMillisecond);
