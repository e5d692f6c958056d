// The live resource card on the AI provider page: meters while expanded,
// chips while collapsed, placeholders until the first sample, and the
// monitor held only while the card lives.

#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/settings/presentation/engine/system_resource_panel.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The monitor is one shared instance, so each test gives it a probe of its own and takes that
// probe away again at the end.
class ResourcePanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each sample returns whatever next holds at that moment, so a test changes the figures by
    // assigning next before the following sample. The probe captures the fixture and must not
    // outlive it.
    DeviceResourceMonitor::instance().setProbe([this]() -> QCoro::Task<DeviceResources> {
      ++probes;
      DeviceResources r = next;
      co_return r;
    });
  }
  void TearDown() override {
    // The panel goes first, letting go of the monitor while the probe is still valid. Only then is
    // the probe that points at this fixture replaced.
    panel.reset();
    DeviceResourceMonitor::instance().setProbe({});
  }
  void make() {
    panel = std::make_unique<SystemResourcePanel>();
    panel->resize(420, 320);
    panel->show();
    settle();
  }
  // Twelve rounds of 50 ms make 600 ms of fake time. Events run between the rounds, so work queued
  // by one timer is done before the clock moves again.
  void settle() {
    for (int i = 0; i < 12; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  // Several labels may share a name; the first one that is visible and not marked _gone counts.
  // The fallback text keeps an absent label apart from an empty one.
  QString text(const QString& name) const {
    for (QLabel* l : panel->findChildren<QLabel*>(name))
      if (!l->property("_gone").toBool() && l->isVisibleTo(panel.get())) return l->text();
    return QStringLiteral("<missing>");
  }
  bool has(const QString& name) const {
    for (QWidget* w : panel->findChildren<QWidget*>(name))
      if (w->isVisibleTo(panel.get())) return true;
    return false;
  }
  // Figures chosen near rounding and unit limits: 1536 MB is 1.5 GB, 100.4 lies just over a full
  // load, and the two network rates lie on either side of 1024 KB/s.
  static DeviceResources full() {
    DeviceResources r;
    r.ramTotalMb = 16384;
    r.ramAvailMb = 1536;
    r.diskTotalMb = 512000;
    r.diskFreeMb = 100000;
    r.cpuUsage = 100.4;
    r.processors = 8;
    r.gpu = QStringLiteral("Intel Corporation UHD Graphics 620");
    r.netRxKBps = 1023.6;
    r.netTxKBps = 1024.0;
    return r;
  }

  // Declared before the panel, so it is destroyed after it.
  ScopedFakeClock clock;
  DeviceResources next;
  int probes = 0;
  std::unique_ptr<SystemResourcePanel> panel;
};

}  // namespace

TEST_F(ResourcePanelTest, PlaceholdersUntilTheFirstFiguresThenMeters) {
  make();
  // The 600 ms that make() lets pass must not bring a second sample, and next is still empty here,
  // which gives the placeholders below.
  EXPECT_EQ(probes, 1) << "the card's start samples at once";
  EXPECT_TRUE(panel->isExpanded());
  EXPECT_EQ(text("resource-meter-memory-value"), QStringLiteral("—"));
  EXPECT_EQ(text("resource-meter-memory-note"), QStringLiteral("unknown"));
  EXPECT_EQ(text("resource-meter-cpu-label"), QStringLiteral("CPU"));
  EXPECT_EQ(text("resource-meter-cpu-note"), QStringLiteral("measuring…"));
  EXPECT_EQ(text("resource-meter-network-value"), QStringLiteral("—"));
  EXPECT_EQ(text("resource-meter-network-note"), QStringLiteral("not available"));
  EXPECT_EQ(text("resource-meter-gpu-value"), QStringLiteral("—"));

  next = full();
  // One full period brings the second sample, which reads the new figures.
  clock.advance(DeviceResourceMonitor::period);
  settle();
  EXPECT_EQ(text("resource-meter-memory-value"), QStringLiteral("1.5 GB"));
  EXPECT_EQ(text("resource-meter-memory-note"), QStringLiteral("free of 16 GB"));
  EXPECT_EQ(text("resource-meter-cpu-label"), QStringLiteral("CPU · 8 cores"));
  EXPECT_EQ(text("resource-meter-cpu-value"), QStringLiteral("100%"));
  // The unit is chosen before rounding: 1023.6 is below 1024 and stays in KB/s although it shows
  // as 1024, while 1024.0 becomes 1.0 MB/s.
  EXPECT_EQ(text("resource-meter-network-value"), QStringLiteral("↓ 1024 KB/s  ↑ 1.0 MB/s"));
  EXPECT_EQ(text("resource-meter-network-note"), QStringLiteral("live"));
  auto* cpuBar = panel->findChild<ResourceMeterBar*>(QStringLiteral("resource-meter-cpu-bar"));
  ASSERT_TRUE(cpuBar);
  // A load of 100.4 is held at a full bar.
  EXPECT_EQ(cpuBar->fraction(), 1.0);
  // The GPU has a name but no load figure, so it gets no bar.
  EXPECT_FALSE(panel->findChild<ResourceMeterBar*>(QStringLiteral("resource-meter-gpu-bar")));
}

TEST_F(ResourcePanelTest, TheHeaderFoldsItIntoChips) {
  next = full();
  // Cleared before make(), since the first sample is taken as soon as the card starts.
  next.cpuUsage.reset();
  make();
  QWidget* header = panel->findChild<QWidget*>(QStringLiteral("resource-panel-header"));
  ASSERT_TRUE(header);
  EXPECT_TRUE(has("resource-panel-live"));
  QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
  settle();
  EXPECT_FALSE(panel->isExpanded());
  EXPECT_FALSE(has("resource-panel-live"));
  EXPECT_EQ(text("resource-chip-ram-text"), QStringLiteral("RAM 1.5 GB"));
  // 100000 / 1024 is 97.66, shown as 98.
  EXPECT_EQ(text("resource-chip-disk-text"), QStringLiteral("Disk 98 GB"));
  EXPECT_FALSE(has("resource-chip-cpu")) << "no CPU chip while its load is unknown";
  EXPECT_FALSE(has("resource-meter-memory"));
  // The same pointer is clicked again, so folding has to keep the header widget alive.
  QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
  settle();
  EXPECT_TRUE(has("resource-meter-memory"));
}

TEST_F(ResourcePanelTest, TheCardHoldsTheMonitorWhileItCanBeSeen) {
  DeviceResourceMonitor& monitor = DeviceResourceMonitor::instance();
  make();
  // Built but not shown: the hold comes with showing a card, not with constructing it.
  auto second = std::make_unique<SystemResourcePanel>();
  settle();
  EXPECT_EQ(monitor.holders(), 1) << "a card not shown yet samples nothing";
  second->show();
  settle();
  EXPECT_EQ(monitor.holders(), 2);
  // Destroying one visible card gives back only its own hold, so sampling goes on for the other.
  second.reset();
  EXPECT_TRUE(monitor.sampling());
  panel->hide();
  settle();
  EXPECT_EQ(monitor.holders(), 0);
  EXPECT_FALSE(monitor.sampling()) << "nobody sees the card";
  panel->show();
  settle();
  EXPECT_TRUE(monitor.sampling());
  panel.reset();
  // Checked without settling, so the destructor itself has to give the hold back.
  EXPECT_EQ(monitor.holders(), 0);
  EXPECT_FALSE(monitor.sampling());
}

TEST_F(ResourcePanelTest, Shots) {
  next = full();
  make();
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host_engines"));
  QDir().mkpath(dir.path());
  struct Look {
    const char* lang;
    HalvixThemeMode mode;
    const char* suffix;
  };
  for (bool expanded : {true, false}) {
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
      // Language and theme are set before the panel is built again, so that it is made under them.
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      panel.reset();
      make();
      panel->setLayoutDirection(look.lang == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
      panel->setExpanded(expanded);
      settle();
      // With the settling on both sides, 1800 ms pass after the fold state is set, leaving
      // animations time to end before the picture.
      clock.advance(Millis(600));
      settle();
      panel->resize(420, panel->sizeHint().height());
      settle();
      const QString name = QStringLiteral("resource_panel_%1_%2")
                               .arg(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"),
                                    QString::fromLatin1(look.suffix));
      EXPECT_TRUE(panel->grab().save(dir.filePath(name + QStringLiteral(".png"))));
    }
  }
  // Both settings are shared by the whole process and are put back for later tests.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}
