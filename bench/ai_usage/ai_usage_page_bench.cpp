// The AI usage page opened over a 6,000-record ledger and 300 rows of the
// user's other computer: from creation to the page painted with every answer
// in (the merged rows, the limits, the balance and the session), against the
// tests' loopback backend, in the program's window and look.

#include "../common/warm_connections.h"
#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/presentation/ai_usage_screen.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

bool usagePageSpin(const std::function<bool()>& done, int limitMs = 20000) {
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

FakeReply usagePageOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// User "u1" signed in with a full ledger and a laptop's uploaded rows.
struct UsagePageWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  UsagePageWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    QList<AiUsageRecord> records;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 6000; ++i)
      records.append(AiUsageRecord{i % 3 ? QStringLiteral("served") : QStringLiteral("consumed"),
                                   QStringLiteral("ollama-model-%1:8b").arg(i % 40),
                                   i % 3 ? QStringLiteral("peer-%1").arg(i % 30) : QStringLiteral("local"),
                                   QStringLiteral("Person %1").arg(i % 30),
                                   UsageBuckets::fiveHourStartMs(now - qint64(6000 - i) * 3600 * 1000), 1200 + i % 97,
                                   800 + i % 61});
    Preferences::instance().setString(QStringLiteral("ai_usage:records:v1:u1"),
                                      QString::fromUtf8(AiUsageStore::encode(records)));
    // Written as the older builds kept it, then carried into the ledger's
    // table as the program does once in its life: a page open reads the table.
    {
      AiUsageStore carry(Preferences::instance(), QStringLiteral("u1"));
      (void)carry.all();
    }
    Preferences::instance().setString(QStringLiteral("ai_usage_device_id"), QStringLiteral("bench-pc"));
    QJsonArray rows;
    for (int i = 0; i < 300; ++i)
      rows.append(QJsonObject{{"deviceId", "laptop"}, {"deviceName", "Laptop"}, {"section", "consumed"},
                              {"model", QStringLiteral("cloud-model-%1").arg(i % 25)}, {"peerUserId", "local"},
                              {"windowKind", "month"}, {"bucketStartUtc", "2026-01-01T00:00:00.000Z"},
                              {"sentTokens", 100 + i}, {"receivedTokens", 200 + i}});
    backend.on("GET", "/AiUsage/aggregate",
               usagePageOk(QJsonObject{{"rows", rows},
                                       {"totals", QJsonObject{{"sentTokens", 1}, {"receivedTokens", 1}}}}));
    backend.on("POST", "/AiUsage/aggregate", usagePageOk(QJsonObject{}));
    backend.on("GET", "/AiUsage/limits",
               usagePageOk(QJsonObject{{"self", QJsonObject{{"weeklyTokenLimit", 2000000}}}}));
    backend.on("GET", "/AiProvider/credits", usagePageOk(QJsonObject{{"monthlyTotal", 1000}, {"monthlyUsed", 10}}));
    backend.on("GET", "/AiPlatform/usage/windows", usagePageOk(QJsonObject{{"windows", QJsonArray{}}}));
    // What the page's frame asks on each open, answered as a real server
    // does: unanswered, the frame asks again on every open and logs each
    // failure, which a signed-in program does not.
    backend.on("GET", "/User/get", usagePageOk(QJsonObject{{"id", "u1"}, {"firstName", "Ann"}, {"lastName", "Lee"}}));
    backend.on("GET", "/AiSelection", usagePageOk(QJsonObject{{"source", "managed"}}));
    backend.on("GET", "/notification/inbox/unread-count", usagePageOk(QJsonObject{{"unreadCount", 0}}));
    backend.on("GET", "/orgs", usagePageOk(QJsonArray{}));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
    // The program's look: its style sheet is on every widget.
    HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                          AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
  }
  ~UsagePageWorld() { qApp->setStyleSheet(QString()); }
};

bool usagePageMerged(const ai_usage::AiUsageScreen& page) {
  const ai_usage::AiUsageController& c = *page.controller();
  if (c.isLoading()) return false;
  for (const AiAggregateRow& r : c.shown().rows)
    if (r.deviceId == u"laptop") return true;
  return false;
}

// Sees the page painted with every answer in: the balance card (from the
// first picture when the session read a balance before, else with the
// answers) and the totals of the merged rows, which the answers' picture
// writes. A picture whose content is shorter than its cards and rows need is
// not the one the user is left with: the page is painted again once its
// content is fitted.
class UsagePageAnswersPainted final : public QObject {
public:
  explicit UsagePageAnswersPainted(ai_usage::AiUsageScreen* page) : m_page(page) { qApp->installEventFilter(this); }
  ~UsagePageAnswersPainted() override { qApp->removeEventFilter(this); }
  bool painted() const { return m_painted; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (m_painted || event->type() != QEvent::Paint || !m_page || !watched->isWidgetType() ||
        !m_page->isAncestorOf(static_cast<QWidget*>(watched)) || !usagePageMerged(*m_page))
      return false;
    const auto* list = m_page->findChild<QScrollArea*>(QStringLiteral("ai-usage-list"));
    const auto* balance = m_page->findChild<QWidget*>(QStringLiteral("ai-usage-balance"));
    const auto* sum = m_page->findChild<QLabel*>(QStringLiteral("ai-usage-total-sum"));
    if (!list || !list->widget() || !balance || !balance->isVisible() || !sum) return false;
    const QWidget* content = list->widget();
    const ai_usage::UsageRows& rows = m_page->controller()->shown();
    QString shown = sum->text();
    shown.remove(QChar(0x2068));
    shown.remove(QChar(0x2069));
    m_painted = shown == AiChatRoomScreenState::fmtTokens(rows.sent + rows.received) &&
                content->height() >= content->heightForWidth(content->width());
    return false;
  }

private:
  QPointer<ai_usage::AiUsageScreen> m_page;
  bool m_painted = false;
};

// Opens the page in `window` and returns once the window has painted the
// answers' picture (a grab would paint the page once more); empty when it
// did not load.
std::unique_ptr<ai_usage::AiUsageScreen> openUsagePage(QWidget& window) {
  auto page = std::make_unique<ai_usage::AiUsageScreen>();
  UsagePageAnswersPainted answers(page.get());
  page->setParent(&window);
  page->setGeometry(window.rect());
  page->show();
  if (!usagePageSpin([&] { return answers.painted() && usagePageMerged(*page); })) return nullptr;
  return page;
}

void BM_UsagePageFirstPaint6000(benchmark::State& state) {
  UsagePageWorld world;
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  WarmConnections::open(world.backend);
  // The page opens in a window that is already up, as the navigator puts a
  // route's page into its host, and the window paints it.
  QWidget window;
  window.resize(900, 1400);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  // Before anyone can open this page the program's window has drawn its
  // chrome and other pages: the font engines are loaded and the first glass
  // images and icons made. The process's first open pays for them here,
  // outside the clock, and is shown as a counter of its own (it also holds
  // the session's first read of the ledger).
  QElapsedTimer firstOpen;
  firstOpen.start();
  if (!openUsagePage(window)) {
    state.SkipWithError("the page did not load");
    return;
  }
  const double processFirstOpenMs = double(firstOpen.nsecsElapsed()) / 1e6;
  QCoreApplication::processEvents();
  for (auto _ : state) {
    std::unique_ptr<ai_usage::AiUsageScreen> page = openUsagePage(window);
    if (!page) {
      state.SkipWithError("the page did not load");
      return;
    }
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["process_first_open_ms"] = processFirstOpenMs;
}
BENCHMARK(BM_UsagePageFirstPaint6000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
