/*
 * Tests the clear-cache page mostly over fakes: sizes, failures and the confirm answer are set on
 * one object, and the messages the page shows are collected there. A test opens the page, waits
 * for the first measuring to end, presses buttons and reads the labels back. Clearing is
 * asynchronous, so each press is followed by a wait for its message and then a short settling time
 * before sizes are read. One test swaps the fake measures for the real ones, to show that a slow
 * folder walk does not block the interface.
 */
#include "storage_fakes.h"
#include "storage_world.h"

#include "support/look_shots.h"

#include "core/config/app_paths.h"
#include "core/design_system/widgets/halvix_button.h"
#include "features/settings/presentation/screens/clear_cache_screen.h"
#include "features/settings/presentation/widgets/installed_models_section.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

class ClearCacheScreenTest : public StorageWorld {
protected:
  // The fakes are declared before the page and members are destroyed in reverse order, so the page
  // goes first while both fakes are still there.
  std::shared_ptr<FakeCaches> caches = std::make_shared<FakeCaches>();
  std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
  std::unique_ptr<ClearCacheScreen> page;

  void open(ClearCachePorts ports) {
    // Opening again builds the new page before the old one is destroyed, so both exist for a
    // moment.
    page = std::make_unique<ClearCacheScreen>(std::move(ports), models->ports(models));
    page->resize(480, 1800);
    page->show();
    // The end of loading is not enough: sizeText gives an empty string while a label is hidden, so
    // this also waits until a size is really on screen.
    ASSERT_TRUE(driveUntil(clock, [this] { return !page->controller().isLoading() && sizeText(CacheKind::aiUsage) != ""; }));
  }
  void open() { open(caches->ports(caches)); }

  // Drops the first ten characters of the kind's name. What remains has to equal the ending of the
  // widget names, such as "chat" in "clear-cache-clear-chat".
  static QString key(CacheKind kind) { return CacheMaintenanceService::kindName(kind).mid(10); }
  QString sizeText(CacheKind kind) {
    auto* label = page->findChild<QLabel*>(QStringLiteral("clear-cache-size-") + key(kind));
    return label && label->isVisible() ? label->text() : QString();
  }
  HalvixButton* clearButton(CacheKind kind) {
    return page->findChild<HalvixButton*>(QStringLiteral("clear-cache-clear-") + key(kind));
  }
  QString total() {
    auto* label = page->findChild<QLabel*>("clear-cache-total");
    return label ? label->text() : QString();
  }
  void press(HalvixButton* button) {
    ASSERT_TRUE(button);
    // Activates the button directly, without a mouse event, so its place on the page does not
    // matter.
    button->activate();
  }
  // The condition never holds, so the full time passes and follow-up work such as a new measure
  // can finish.
  void settle() { (void)driveUntil(clock, [] { return false; }, 150); }
};

TEST_F(ClearCacheScreenTest, NothingCachedShowsEmptyEverywhereAndFailedMeasuresShowADash) {
  for (CacheKind kind : CacheMaintenanceService::kinds()) caches->sizes.insert(kind, 0);
  open();
  for (CacheKind kind : CacheMaintenanceService::kinds()) {
    EXPECT_EQ(sizeText(kind), "Empty");
    ASSERT_TRUE(clearButton(kind));
    EXPECT_EQ(clearButton(kind)->label(), "Empty");
    EXPECT_TRUE(clearButton(kind)->isDisabled());
  }
  EXPECT_EQ(total(), "Empty");

  // With no entries left, the fake has no size to give for any kind. That is unlike the stored
  // zeros above: zero disables the button, unknown keeps it usable.
  caches->sizes.clear();
  open();
  for (CacheKind kind : CacheMaintenanceService::kinds()) {
    EXPECT_EQ(sizeText(kind), "\u2014");
    EXPECT_FALSE(clearButton(kind)->isDisabled()) << "an unknown size can still be cleared";
  }
  EXPECT_EQ(total(), "\u2014");
}

TEST_F(ClearCacheScreenTest, AFailingKindSaysSoAndTheOthersClear) {
  caches->sizes = {{CacheKind::appData, 2048}, {CacheKind::chat, 1536}, {CacheKind::images, 1023},
                   {CacheKind::temp, 0},       {CacheKind::facePictures, std::nullopt}, {CacheKind::aiUsage, 100}};
  caches->failing = {CacheKind::chat};
  open();
  EXPECT_EQ(sizeText(CacheKind::appData), "2.0 KB");
  // 2048 + 1536 + 1023 + 0 + 100 = 4707 bytes, and 4707 / 1024 is 4.597, shown as 4.6 KB.
  EXPECT_EQ(total(), "4.6 KB") << "the unknown size is left out";

  press(clearButton(CacheKind::chat));
  // Messages are counted over the whole test, so each wait below expects one more than the last.
  ASSERT_TRUE(driveUntil(clock, [this] { return caches->messages.size() == 1; }));
  EXPECT_EQ(caches->messages.last(), "Couldn't clear Chat & messages");
  settle();
  EXPECT_EQ(sizeText(CacheKind::chat), "1.5 KB") << "measured again: what is left";

  press(clearButton(CacheKind::appData));
  ASSERT_TRUE(driveUntil(clock, [this] { return caches->messages.size() == 2; }));
  EXPECT_EQ(caches->messages.last(), "App data cache cleared.");
  settle();
  EXPECT_EQ(sizeText(CacheKind::appData), "Empty");

  // Clear all, cancelled then confirmed: one message names the kind that stayed.
  caches->confirmAnswer = false;
  press(page->findChild<HalvixButton*>("clear-cache-clear-all"));
  settle();
  // The cancelled attempt adds no message, which is why the confirmed one below waits for the
  // third and not the fourth.
  EXPECT_EQ(caches->confirms, 1);
  EXPECT_EQ(sizeText(CacheKind::images), "1023 B") << "cancelled: nothing cleared";
  caches->confirmAnswer = true;
  // Read before the press, because the check further down is for exactly one step up, even though
  // one kind fails to clear.
  const int generation = page->controller().listGeneration();
  press(page->findChild<HalvixButton*>("clear-cache-clear-all"));
  ASSERT_TRUE(driveUntil(clock, [this] { return caches->messages.size() == 3; }));
  EXPECT_EQ(caches->messages.last(), "Couldn't clear Chat & messages");
  settle();
  EXPECT_EQ(sizeText(CacheKind::images), "Empty");
  EXPECT_EQ(page->controller().listGeneration(), generation + 1) << "the models below are made anew";

  caches->failing.clear();
  press(page->findChild<HalvixButton*>("clear-cache-clear-all"));
  ASSERT_TRUE(driveUntil(clock, [this] { return caches->messages.size() == 4; }));
  EXPECT_EQ(caches->messages.last(), "Cache cleared.");
}

TEST_F(ClearCacheScreenTest, ASlowFolderWalkLeavesThePageAnswering) {
  // The real measures, with a walk of the cache folder that takes its time on the worker.
  writeFile(QDir(AppPaths::cacheDir()).filePath("media/clip.bin"), 3000);
  ClearCachePorts ports = caches->ports(caches);
  // With these two left null, measuring takes the service's own route and reaches the folder walk
  // replaced below.
  ports.service.measure = nullptr;
  ports.service.clear = nullptr;
  ports.service.folderSize = [](const QString& folder) {
    // The walk lasts at least 700 ms and the click must be answered within 300, so a walk on the
    // interface thread could not pass unnoticed.
    QThread::msleep(700);
    return CacheMaintenanceService::dirSize(folder);
  };
  // As on a machine with one core: Qt's raster engine shares its global
  // pool out for large fills and the painting thread waits for it, so a walk
  // there would freeze the page however many cores this machine has.
  QThreadPool& qtPool = *QThreadPool::globalInstance();
  const int qtThreads = qtPool.maxThreadCount();
  qtPool.setMaxThreadCount(1);
  // Restores the pool on every way out, including an early return from a failed assertion;
  // otherwise later tests in the same process would keep a single thread.
  const auto restore = qScopeGuard([&qtPool, qtThreads] { qtPool.setMaxThreadCount(qtThreads); });
  QElapsedTimer timer;
  timer.start();
  // Built by hand because open() waits for loading to end, and this test needs the page while it
  // is still measuring.
  page = std::make_unique<ClearCacheScreen>(std::move(ports), models->ports(models));
  page->show();
  QPushButton other(QStringLiteral("elsewhere"));
  other.show();
  int clicks = 0;
  QObject::connect(&other, &QPushButton::clicked, [&clicks] { ++clicks; });
  QTest::mouseClick(&other, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
  // Without this check, a walk that had already finished would let the click test pass without
  // proving anything.
  EXPECT_TRUE(page->controller().isLoading()) << "still measuring";
  EXPECT_LT(timer.elapsed(), 300) << "the click was answered before the walk ended";
  ASSERT_TRUE(driveUntil(clock, [this] { return !page->controller().isLoading(); }));
  // A lower bound, as the cache folder may hold more than the 3000 byte clip.
  EXPECT_GE(page->controller().sizeOf(CacheKind::temp).value_or(0), 3000);
}

TEST_F(ClearCacheScreenTest, Shots) {
  caches->sizes = {{CacheKind::appData, 48 * 1024}, {CacheKind::chat, 3 * 1024 * 1024}, {CacheKind::images, 12 * 1024 * 1024},
                   {CacheKind::temp, 0},            {CacheKind::facePictures, std::nullopt}, {CacheKind::aiUsage, 900}};
  // Chat fails to clear, so its tile still has a size to show in the picture after the press.
  caches->failing = {CacheKind::chat};
  models->catalogue = {modelEntry("gemma", "Gemma 3 1B", "gemma3-1b.task", "Google"),
                       modelEntry("qwen", "Qwen 2.5 0.5B", "qwen.task", "")};
  models->files = {{"gemma3-1b.task", 560LL * 1024 * 1024}, {"qwen.task", 380LL * 1024 * 1024}};
  LookShots shots(clock);
  shots.take(QStringLiteral("storage"), QStringLiteral("clear_cache"), [this]() -> QWidget* {
    auto* screen = new ClearCacheScreen(caches->ports(caches), models->ports(models));
    screen->resize(480, 1500);
    screen->show();
    (void)driveUntil(clock, [screen] { return !screen->controller().isLoading(); });
    // Pressed only after loading has ended, so the picture shows the page after a failed clear
    // rather than during the first measure.
    screen->findChild<HalvixButton*>("clear-cache-clear-chat")->activate();
    (void)driveUntil(clock, [] { return false; }, 200);
    return screen;
  }, QSize(480, 1500), {.parts = {"clear-cache-header", "clear-cache-total", "clear-cache-clear-all", "clear-cache-tile-chat",
                                  "clear-cache-size-chat", "clear-cache-clear-chat", "clear-cache-size-aiUsage",
                                  "installed-model-gemma", "installed-model-delete-qwen"},
                        .ownTexts = {"Gemma 3 1B", "Qwen 2.5 0.5B"}});
}

}  // namespace
