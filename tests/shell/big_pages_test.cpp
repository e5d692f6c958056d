// The application against the demo backend: each of the big pages is opened
// from the dashboard, left to run, and left for the dashboard again. Back
// home, the process uses what it used on the dashboard before: its CPU
// falls back to idle and its memory comes back, whether the page was
// destroyed or, as the Cameras tab, kept out of sight in the shell.

#include "shell_test_support.h"

#include "support/demo_backend_process.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "shell/navigation/my_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace {

// CPU seconds of the whole process so far.
double processCpu() {
  rusage use {};
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The process's own memory in MiB: heap, stacks and buffers, not the
// libraries mapped from their files (which stay mapped once a page used them).
// What the allocator holds free is handed back first, as the program does a
// little after a page lets go, so that only what is still in use counts.
double anonymousMib() {
  malloc_trim(0);
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// The run time of each thread so far (ns), by thread id, with its name.
QMap<QString, std::pair<QString, qint64>> threadTimes() {
  QMap<QString, std::pair<QString, qint64>> out;
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/self/task/" + tid + "/schedstat");
    QFile comm("/proc/self/task/" + tid + "/comm");
    if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
    out.insert(tid, {QString::fromUtf8(comm.readAll()).trimmed(), stat.readAll().split(' ').value(0).toLongLong()});
  }
  return out;
}

// The threads that ran the most between two readings, for a failure's message.
std::string busiest(const QMap<QString, std::pair<QString, qint64>>& before,
                    const QMap<QString, std::pair<QString, qint64>>& after) {
  QList<std::pair<qint64, QString>> used;
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    used.append({it->second - before.value(it.key(), {it->first, 0}).second, it->first});
  std::sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList names;
  for (qsizetype i = 0; i < std::min<qsizetype>(4, used.size()); ++i)
    names << QStringLiteral("%1 %2 ms").arg(used[i].second).arg(used[i].first / 1000000);
  return names.join(", ").toStdString();
}

class BigPagesTest : public TestWorld {
public:
  void TearDown() override {
    app.reset();
    TestWorld::TearDown();
  }

  Navigator* nav() const { return app->navigator(); }
  // Real time passes, and the app clock with it, as in the program.
  void live(Millis span) {
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + span.count();
    while (QDateTime::currentMSecsSinceEpoch() < until) {
      QTest::qWait(20);
      clock.advance(Millis(20));
    }
  }
  struct Rest {
    double cpuPerMinute;
    double memoryMib;
    std::string busiest;
  };
  // Real time passes until the program has asked the demo nothing for a
  // second: a dashboard built anew (Cameras replaces the whole stack) first
  // loads every list, and a busy machine spreads that over seconds.
  void quiet(const DemoBackend& demo) {
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    qsizetype asked = demo.requests().size();
    qint64 lastAsked = start;
    for (qint64 now = start; now - lastAsked < 1000 && now - start < 30000; now = QDateTime::currentMSecsSinceEpoch()) {
      live(Millis(100));
      if (const qsizetype n = demo.requests().size(); n != asked) {
        asked = n;
        lastAsked = QDateTime::currentMSecsSinceEpoch();
      }
    }
  }
  Rest rest(const DemoBackend& demo) {
    quiet(demo);
    const double before = processCpu();
    const auto threads = threadTimes();
    live(Millis(2500));
    return {(processCpu() - before) * 60 / 2.5, anonymousMib(), busiest(threads, threadTimes())};
  }
  void home() {
    // The bottom bar's Home, as a person goes back.
    QWidget* destination = nullptr;
    for (QWidget* w : nav()->findChildren<QWidget*>("bottom-nav:/dashboard"))
      if (w->isVisible()) destination = w;
    ASSERT_TRUE(destination);
    QTest::mouseClick(destination, Qt::LeftButton, {}, destination->rect().center());
    ASSERT_TRUE(driveUntil(clock, [&] {
      const DashboardShell* shell = DashboardShell::of(nav()->currentRoute() ? nav()->currentRoute()->page() : nullptr);
      return shell && shell->currentRoute() == "/dashboard" && !nav()->isAnimating();
    }));
  }

  std::unique_ptr<MyApp> app;
};

TEST_F(BigPagesTest, BackHomeFromEachBigPageTheCpuIsIdleAndTheMemoryComesBack) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in its quarantine and runs every page
  // many times slower: neither figure says anything about the program.
  GTEST_SKIP() << "memory and CPU figures are the sanitizer's under it";
#endif
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  // The account's camera AI off: its background face detection, which the
  // Cameras page's first sync would start, keeps webcams open on every page.
  ASSERT_TRUE(demo.start({"--no-camera-ai"}));
  taskResult(ApiClient::login(demo.printed("account"), demo.printed("password")), Millis(20000));
  app = std::make_unique<MyApp>();
  app->resize(1280, 800);
  app->show();
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard" && !nav()->isAnimating(); }, 20000));

  struct Page {
    const char* name;
    std::function<void(BigPagesTest&)> open;
  };
  const auto push = [](const char* route) {
    return [route](BigPagesTest& t) { t.nav()->pushNamed(route); };
  };
  const Page pages[] = {
      {"cameras", [](BigPagesTest& t) { t.nav()->pushNamedAndRemoveAll("/dashboard/cameras"); }},
      {"the map", push("/dashboard/location-tracking")},
      {"the AI host", [](BigPagesTest& t) { fireAndForget(AiHostScreen::open(t.nav()), "test.ai_host"); }},
      {"the wallet", push("/dashboard/wallet")},
      {"the support console", push("/dashboard/support-console")},
      {"the company", push("/dashboard/company")},
  };
  const auto visit = [&](const Page& page) {
    page.open(*this);
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentRoute()->page() && !nav()->isAnimating(); }, 10000));
    live(Millis(2000));
    ASSERT_NO_FATAL_FAILURE(home());
  };
  // Each page once first: what its first visit loads for the whole process
  // (the media libraries' own state, fonts, the tile memory) is no page's
  // to give back.
  for (const Page& page : pages) ASSERT_NO_FATAL_FAILURE(visit(page));
  const Rest before = rest(demo);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    ASSERT_NO_FATAL_FAILURE(visit(page));
    const Rest after = rest(demo);
    EXPECT_LE(after.cpuPerMinute, before.cpuPerMinute + 0.6)
        << "on the dashboard " << before.cpuPerMinute << " s a minute, back from the page " << after.cpuPerMinute
        << " (" << after.busiest << ")";
    EXPECT_LE(after.memoryMib, before.memoryMib + 20)
        << "on the dashboard " << before.memoryMib << " MiB, back from the page " << after.memoryMib;
  }
}

}  // namespace
