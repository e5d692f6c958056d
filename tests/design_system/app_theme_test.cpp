/*
 * Checks that a theme choice travels from the stored preferences through AppTheme to the theme
 * controller, the theme host, the shown widgets and the picker, and that a change made at either
 * end is written back to the store. Most tests share a fixture that resets the process-wide
 * singletons and gives the test a preferences file in a temporary directory. Tests that look at
 * host colours start an AppThemeRoot, which carries AppTheme and desktop changes to the host.
 * Asynchronous setters are run to completion before their effects are read. The two tests at the
 * end use SystemAppearance without the fixture.
 */
#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_controller.h"
#include "core/design_system/halvix_theme_picker.h"
#include "core/i18n/app_locale.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_appearance.h"
#include "core/theme/app_theme_root.h"
#include "core/theme/system_appearance.h"
#include "l10n/app_localizations.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDBusVariant>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace {

// Takes the task by value so that this coroutine's frame owns it across the suspension. The caller
// must keep both pointees alive until done is true. The flag is set last, after either outcome, so
// a reader that sees it can rely on the error being final.
QCoro::Task<> captureFailure(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

// Runs a task to its end and hands back what it threw.
std::exception_ptr failureOf(QCoro::Task<> task) {
  std::exception_ptr error;
  bool done = false;
  // Held in a named local so the wrapper task lives until the loop has seen it finish.
  auto runner = captureFailure(std::move(task), &error, &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Null means that the task ended without throwing.
  return error;
}

class AppThemeTest : public ::testing::Test {
protected:
  // Settings are applied after the resets, so a reset cannot undo them. The empty store comes last
  // and replaces whatever Preferences instance was there before.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    HalvixThemeController::instance().reset();
    HalvixThemeHost::instance().reset();
    HalvixThemeHost::instance().setApplyToApplication(false);
    HalvixThemeHost::instance().setAnimationsEnabled(false);
    SystemAppearance::instance().setAnimationsEnabled(false);
    usePreferences({});
  }
  // Undoes what would outlive the test: animations go back on for tests without the fixture, and
  // the Preferences instance is dropped before m_dir goes and removes the directory its file lives
  // in.
  void TearDown() override {
    SystemAppearance::instance().setAnimationsEnabled(true);
    HalvixThemeHost::instance().reset();
    Preferences::setInstance(nullptr);
  }

  // Installs a new store holding exactly the given entries. The counter is raised before use, so
  // SetUp gets prefs-1.json and the next call in the same test prefs-2.json; a later store never
  // picks up an earlier one's file.
  void usePreferences(const QMap<QString, QString>& stored) {
    auto prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++m_files)));
    for (auto it = stored.begin(); it != stored.end(); ++it) prefs->setString(it.key(), it.value());
    Preferences::setInstance(std::move(prefs));
  }
  // Reads from whichever Preferences instance is installed now. An absent key gives nullopt, which
  // lets a test tell "never written" from a written value.
  static std::optional<QString> stored(const QString& key) { return Preferences::instance().getString(key); }

  QTemporaryDir m_dir;
  int m_files = 0;
};

TEST_F(AppThemeTest, LoadReadsStoredValuesExactly) {
  // Each row pairs store contents with the state expected after loading. Names must match exactly:
  // "Dark" and "Frost" differ only in case and " frost" only by a leading space, yet they fall
  // back to system and tidal just as the unknown "neon" does.
  struct Case {
    QMap<QString, QString> stored;
    HalvixThemeMode mode;
    HalvixPalette palette;
    HalvixDesign design;
  } cases[] = {
      {{}, HalvixThemeMode::system, HalvixPalette::tidal, HalvixDesign::tidal},
      {{{"app_theme_mode", "dark"}, {"app_theme_palette", "frost"}, {"app_theme_design", "horizon"}},
       HalvixThemeMode::dark, HalvixPalette::frost, HalvixDesign::horizon},
      {{{"app_theme_mode", "light"}, {"app_theme_palette", "velocity"}, {"app_theme_design", "daylight"}},
       HalvixThemeMode::light, HalvixPalette::velocity, HalvixDesign::daylight},
      {{{"app_theme_mode", "Dark"}, {"app_theme_palette", "Frost"}, {"app_theme_design", "neon"}},
       HalvixThemeMode::system, HalvixPalette::tidal, HalvixDesign::tidal},
      {{{"app_theme_mode", "system"}, {"app_theme_palette", ""}, {"app_theme_design", " frost"}},
       HalvixThemeMode::system, HalvixPalette::tidal, HalvixDesign::tidal},
      // A stored design does not pull in its default palette.
      {{{"app_theme_design", "velocity"}}, HalvixThemeMode::system, HalvixPalette::tidal, HalvixDesign::velocity},
  };
  for (const auto& c : cases) {
    // Without this, values kept from the previous row could hide a field that load() failed to
    // set.
    AppRoot::current().destroy<AppTheme>();  // a new run
    usePreferences(c.stored);
    taskResult(AppTheme::load());
    EXPECT_EQ(AppTheme::mode(), c.mode);
    EXPECT_EQ(AppTheme::palette(), c.palette);
    EXPECT_EQ(AppTheme::design(), c.design);
    // Loading must also reach the controller, not just AppTheme's own getters.
    auto& controller = HalvixThemeController::instance();
    EXPECT_EQ(controller.mode(), c.mode);
    EXPECT_EQ(controller.palette(), c.palette);
    EXPECT_EQ(controller.design(), c.design);
    // Unknown names stay in the store until the next write.
    if (c.stored.contains("app_theme_palette")) {
      // In the "Frost" row the palette in force is tidal while the store still says "Frost", so
      // load() must not write its fallback back.
      EXPECT_EQ(stored("app_theme_palette"), c.stored["app_theme_palette"]);
    }
  }
}

// Covers both forms of setDesign, the text stored for each mode, and a repeated value.
TEST_F(AppThemeTest, SettersSignalFirstAndStoreNames) {
  QSignalSpy changed(&AppTheme::instance(), &AppTheme::changed);
  QSignalSpy palettes(&AppTheme::instance(), &AppTheme::paletteChanged);

  taskResult(AppTheme::setDesign(HalvixDesign::frost));
  EXPECT_EQ(stored("app_theme_design"), "frost");
  EXPECT_EQ(stored("app_theme_palette"), "frost");  // the design's default palette
  // One signal for the design and one for the palette that came with it; paletteChanged fires for
  // the second alone.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(palettes.count(), 1);
  EXPECT_EQ(HalvixThemeController::instance().design(), HalvixDesign::frost);
  EXPECT_EQ(HalvixThemeController::instance().palette(), HalvixPalette::frost);

  // An empty store proves that any key found below was written by the next call. AppTheme itself
  // keeps its frost palette.
  usePreferences({});
  changed.clear();
  // With true as the second argument the design changes alone: no palette key is written, frost
  // stays, and a single changed signal is sent.
  taskResult(AppTheme::setDesign(HalvixDesign::horizon, true));
  EXPECT_EQ(stored("app_theme_design"), "horizon");
  EXPECT_FALSE(stored("app_theme_palette").has_value());
  EXPECT_EQ(AppTheme::palette(), HalvixPalette::frost);
  EXPECT_EQ(changed.count(), 1);

  // The list ends on system because the repeat after the loop sets system again and counts on it
  // being the current mode.
  struct ModeCase {
    HalvixThemeMode mode;
    const char* text;
  } modes[] = {{HalvixThemeMode::light, "light"}, {HalvixThemeMode::dark, "dark"}, {HalvixThemeMode::system, "system"}};
  for (const auto& m : modes) {
    taskResult(AppTheme::setMode(m.mode));
    EXPECT_EQ(stored("app_theme_mode"), m.text);
    EXPECT_EQ(HalvixThemeController::instance().mode(), m.mode);
  }

  // The same value again signals nothing but is still written.
  Preferences::instance().remove("app_theme_mode");
  // Drops the signals raised by the loop, so the zero below counts the repeated call only.
  changed.clear();
  taskResult(AppTheme::setMode(HalvixThemeMode::system));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(stored("app_theme_mode"), "system");
}

TEST_F(AppThemeTest, FailedWriteFailsTheTaskAfterTheChange) {
  // An ordinary file takes the place of a directory: blocker/prefs.json cannot be created beneath
  // it, so the write is bound to fail.
  QFile blocker(m_dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Preferences::setInstance(std::make_unique<Preferences>(m_dir.filePath("blocker/prefs.json")));
  QSignalSpy changed(&AppTheme::instance(), &AppTheme::changed);
  const std::exception_ptr error = failureOf(AppTheme::setPalette(HalvixPalette::horizon));
  // Must stop the test here, since rethrowing a null exception_ptr is undefined behaviour.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
  // The failed write does not roll anything back: the new palette stays in force and was signalled
  // once.
  EXPECT_EQ(AppTheme::palette(), HalvixPalette::horizon);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppThemeTest, RootKeepsTheHostInStep) {
  AppThemeRoot root;
  // Set before start(), so the first check shows that the root takes over the current brightness
  // and does not merely react to later changes.
  SystemAppearance::instance().setBrightness(HalvixBrightness::dark);
  root.start();
  auto& host = HalvixThemeHost::instance();
  EXPECT_EQ(host.colors()->brightness, HalvixBrightness::dark);  // system mode follows the desktop
  taskResult(AppTheme::setPalette(HalvixPalette::horizon));
  EXPECT_EQ(host.colors()->palette, HalvixPalette::horizon);
  // The desktop is still dark here, so a light result can come only from the explicit mode.
  taskResult(AppTheme::setMode(HalvixThemeMode::light));
  EXPECT_EQ(host.colors()->brightness, HalvixBrightness::light);
  EXPECT_EQ(*host.colors(), HalvixTokens::colors(HalvixPalette::horizon, HalvixBrightness::light, HalvixDesign::tidal));
  // SystemAppearance outlives the test and TearDown leaves its brightness alone, so light is put
  // back for the tests that follow.
  SystemAppearance::instance().setBrightness(HalvixBrightness::light);
}

TEST_F(AppThemeTest, EachChoiceRestylesTheShownWidgetsInPlace) {
  // Each row changes one of design, palette and mode from a tidal, tidal, dark start, and expects
  // the other two to stay. The change is held as a function so that it does not run until the loop
  // calls it, after the widgets are shown.
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> change;
    HalvixColors expected;
  } cases[] = {
      {"design", [] { return AppTheme::setDesign(HalvixDesign::velocity, true); },
       HalvixTokens::colors(HalvixPalette::tidal, HalvixBrightness::dark, HalvixDesign::velocity)},
      {"palette", [] { return AppTheme::setPalette(HalvixPalette::horizon); },
       HalvixTokens::colors(HalvixPalette::horizon, HalvixBrightness::dark, HalvixDesign::tidal)},
      {"mode", [] { return AppTheme::setMode(HalvixThemeMode::light); },
       HalvixTokens::colors(HalvixPalette::tidal, HalvixBrightness::light, HalvixDesign::tidal)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppRoot::current().destroy<AppTheme>();  // a new run
    taskResult(AppTheme::setMode(HalvixThemeMode::dark));
    ScopedFakeClock clock;
    // SetUp switched the host's own animations off, so the transition expected below depends on
    // this setting reaching the host.
    SystemAppearance::instance().setAnimationsEnabled(true);
    AppThemeRoot root;
    root.start();
    // A copy, not a reference, because the host's colours are about to change.
    const HalvixColors before = *HalvixThemeHost::instance().colors();

    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* card = new HalvixCard(new QWidget);
    card->setTitle(QStringLiteral("Hall"));
    // The layout belongs to page, so adding the card makes it a child of page, which then deletes
    // it.
    layout->addWidget(card);
    page.show();
    auto* title = card->findChild<QLabel*>(QStringLiteral("halvix-card-title"));

    taskResult(c.change());
    EXPECT_TRUE(HalvixThemeHost::instance().isAnimating());
    // The transition starts from the old colours: no fake time has passed yet, so nothing may have
    // moved.
    EXPECT_EQ(*HalvixThemeHost::instance().colors(), before);
    // Brackets the length of the transition: still running at 299 ms, over by 299 + 20 = 319 ms.
    clock.advance(Millis(299));
    EXPECT_TRUE(HalvixThemeHost::instance().isAnimating());
    clock.advance(Millis(20));
    EXPECT_FALSE(HalvixThemeHost::instance().isAnimating());
    EXPECT_EQ(*HalvixThemeHost::instance().colors(), c.expected);
    // The same label object must still be there, showing that the card was recoloured and not
    // rebuilt.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("halvix-card-title")), title);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), c.expected.text);
    // Returns the host to the state SetUp gave it, so the next row does not start with animations
    // on or with themes left from this one.
    SystemAppearance::instance().setAnimationsEnabled(false);
    HalvixThemeHost::instance().reset();
    HalvixThemeHost::instance().setApplyToApplication(false);
  }
}

TEST_F(AppThemeTest, PickerShowsAndWritesTheChoice) {
  AppThemeRoot root;
  root.start();
  // Chosen before the model and picker exist, so the first selection check covers the picker's
  // initial state and not an update.
  taskResult(AppTheme::setPalette(HalvixPalette::frost));
  AppThemeAppearance model;
  HalvixThemePicker picker(&model);
  picker.resize(700, 400);
  picker.show();

  EXPECT_EQ(picker.chipLabel(HalvixDesign::tidal), QStringLiteral("Tidal \u00B7 Glass"));
  EXPECT_EQ(picker.chipLabel(HalvixDesign::horizon), QStringLiteral("Horizon \u00B7 Warm"));
  EXPECT_TRUE(picker.isPaletteSelected(HalvixPalette::frost));

  QTest::mouseClick(picker.designChip(HalvixDesign::horizon), Qt::LeftButton);
  EXPECT_EQ(AppTheme::design(), HalvixDesign::horizon);
  // A chip click changes the design alone, unlike a plain setDesign call, which would have brought
  // in horizon's default palette.
  EXPECT_EQ(AppTheme::palette(), HalvixPalette::frost);  // frost colours with horizon shapes
  EXPECT_TRUE(picker.isDesignSelected(HalvixDesign::horizon));
  EXPECT_FALSE(picker.isDesignSelected(HalvixDesign::tidal));
  EXPECT_TRUE(picker.isPaletteSelected(HalvixPalette::frost));
  EXPECT_EQ(stored("app_theme_palette"), "frost");

  // Tapping the selected chip again keeps it selected.
  QTest::mouseClick(picker.designChip(HalvixDesign::horizon), Qt::LeftButton);
  EXPECT_TRUE(picker.isDesignSelected(HalvixDesign::horizon));

  QTest::mouseClick(picker.modeSegment(HalvixThemeMode::dark), Qt::LeftButton);
  // Read right after the click with no wait in the test, so the write has to be done by then.
  EXPECT_EQ(stored("app_theme_mode"), "dark");
  EXPECT_EQ(picker.selectedMode(), HalvixThemeMode::dark);
  QTest::mouseClick(picker.modeSegment(HalvixThemeMode::system), Qt::LeftButton);
  EXPECT_EQ(stored("app_theme_mode"), "system");
  EXPECT_EQ(picker.selectedMode(), HalvixThemeMode::system);
  // The mode is named in words, as its segment names it, not by its stored id.
  EXPECT_EQ(picker.captionText(), QStringLiteral("Horizon \u00B7 Frost \u00B7 Auto"));

  QTest::mouseClick(picker.paletteSwatch(HalvixPalette::daylight), Qt::LeftButton);
  EXPECT_EQ(stored("app_theme_palette"), "daylight");
  EXPECT_TRUE(picker.isPaletteSelected(HalvixPalette::daylight));
  EXPECT_FALSE(picker.isPaletteSelected(HalvixPalette::frost));
}

TEST_F(AppThemeTest, SwatchesShowTheDarkGradientInALightTheme) {
  taskResult(AppTheme::setMode(HalvixThemeMode::light));
  AppThemeRoot root;
  root.start();
  AppThemeAppearance model;
  HalvixThemePicker picker(&model);
  picker.resize(700, 400);
  picker.show();
  QAbstractButton* swatch = picker.paletteSwatch(HalvixPalette::tidal);
  const QImage img = swatch->grab().toImage();
  // The 48-pixel circle is centred across the swatch and starts at its top. In a swatch 80 wide
  // its left edge is at (80 - 48) / 2 = 16, so x is 20; row 24 is its middle.
  const int x = (swatch->width() - 48) / 2 + 4;  // just inside the circle's left edge
  // The grabbed image is in device pixels, so logical coordinates are scaled: at a ratio of 2,
  // point (20, 24) is read at (40, 48).
  const QColor seen = img.pixelColor(x * img.devicePixelRatio(), 24 * img.devicePixelRatio());
  const QColor dark = HalvixTokens::colors(HalvixPalette::tidal, HalvixBrightness::dark).brandStart;
  const QColor light = HalvixTokens::colors(HalvixPalette::tidal, HalvixBrightness::light).brandStart;
  // Sum of the channel differences: (10, 20, 30) against (12, 18, 30) gives 2 + 2 + 0 = 4.
  auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  // Compares closeness rather than equality, because a few pixels into a gradient the colour need
  // no longer be exactly its start colour.
  EXPECT_LT(distance(seen, dark), distance(seen, light));
}

TEST_F(AppThemeTest, CaptionNeedsTokensInTheTheme) {
  // A default-built theme stands in for one without tokens. No AppThemeRoot is started, so nothing
  // here replaces it with a full theme.
  HalvixTheme plain;
  HalvixThemeHost::instance().setThemes(plain, plain, HalvixThemeMode::dark);
  AppThemeAppearance model;
  HalvixThemePicker picker(&model);
  EXPECT_TRUE(picker.captionText().isEmpty());
  EXPECT_TRUE(picker.isDesignSelected(HalvixDesign::tidal));
  // The host was given dark, yet the picker shows system: its selection follows the model, not the
  // host.
  EXPECT_EQ(picker.selectedMode(), HalvixThemeMode::system);
}

// The selected swatch's shadow is cast in the picker's parent, over the
// selected circle, so the picker's edges do not cut it.
TEST_F(AppThemeTest, SelectedSwatchCastsItsShadowOutsideThePicker) {
  AppThemeRoot root;
  root.start();
  taskResult(AppTheme::setPalette(HalvixPalette::tidal));
  AppThemeAppearance model;
  QWidget section;
  auto* picker = new HalvixThemePicker(&model, &section);
  // The offset keeps picker and section coordinates apart, so a caster placed in the wrong one
  // would show up. The section leaves 12 pixels on every side: 12 + 700 + 12 = 724 and 12 + 400 +
  // 12 = 424.
  picker->move(12, 12);
  picker->resize(700, 400);
  section.resize(724, 424);
  section.show();
  // Lets pending show and layout events run before any geometry is read.
  QCoreApplication::processEvents();
  // Gives the swatch's circle in section coordinates. It is worked out anew on each call, so it
  // follows both a new selection and a moved picker.
  auto circleOf = [&](HalvixPalette p) {
    QAbstractButton* swatch = picker->paletteSwatch(p);
    return QRect(swatch->mapTo(&section, QPoint((swatch->width() - 48) / 2, 0)), QSize(48, 48));
  };
  QWidget* caster = picker->swatchShadowCaster();
  ASSERT_NE(caster, nullptr);
  EXPECT_EQ(caster->parentWidget(), &section);
  EXPECT_TRUE(caster->isVisible());
  EXPECT_EQ(caster->geometry(), circleOf(HalvixPalette::tidal));
  // Stacked under the picker, so the swatch itself covers it.
  const QObjectList order = section.children();
  // Qt keeps child widgets in stacking order from the bottom up, so the lower index lies beneath.
  EXPECT_LT(order.indexOf(caster), order.indexOf(picker));

  QTest::mouseClick(picker->paletteSwatch(HalvixPalette::horizon), Qt::LeftButton);
  EXPECT_EQ(caster->geometry(), circleOf(HalvixPalette::horizon));
  // The caster is a sibling of the picker and does not move along with it by itself; it has to be
  // repositioned by the same 28 and 18 pixels.
  picker->move(40, 30);
  EXPECT_EQ(caster->geometry(), circleOf(HalvixPalette::horizon));
}

TEST_F(AppThemeTest, PickerTextsComeFromTheCatalogue) {
  const auto l10n = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  // Guards the dereference below if the lookup returns nothing.
  ASSERT_TRUE(l10n);
  const HalvixThemePickerTexts texts = AppThemeAppearance::pickerTexts(*l10n);
  EXPECT_EQ(texts.design, "Design");
  EXPECT_EQ(texts.colour, "Colour");
  EXPECT_EQ(texts.appearance, "Appearance");
  EXPECT_EQ(texts.modeAuto, "Auto");
  AppThemeAppearance model;
  HalvixThemePicker picker(&model);
  picker.setTexts(texts);
  // The order must match kHalvixDesigns, since the loop pairs the two by index; a new design needs
  // an entry here and a higher bound. fromUtf8 relies on these narrow literals being encoded as
  // UTF-8.
  const char* chips[] = {"Tidal \u00B7 Glass", "Daylight \u00B7 Flat", "Frost \u00B7 Frosted", "Velocity \u00B7 Kinetic",
                         "Horizon \u00B7 Warm"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(picker.chipLabel(kHalvixDesigns[i]), QString::fromUtf8(chips[i]));
}

TEST(SystemAppearanceTest, ColorSchemeValues) {
  // Only an unsigned 1 means dark, whether bare or wrapped in one or two QDBusVariant layers.
  // Other numbers, the text "dark" and an invalid QVariant all give light.
  struct Case {
    QVariant value;
    HalvixBrightness brightness;
  } cases[] = {
      {QVariant::fromValue(uint(0)), HalvixBrightness::light},
      {QVariant::fromValue(uint(1)), HalvixBrightness::dark},
      {QVariant::fromValue(uint(2)), HalvixBrightness::light},
      {QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1)))), HalvixBrightness::dark},
      {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1)))))),
       HalvixBrightness::dark},
      {QVariant(QStringLiteral("dark")), HalvixBrightness::light},
      {QVariant(), HalvixBrightness::light},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemAppearance::brightnessFromColorScheme(c.value), c.brightness);
}

// Runs on the shared instance without the fixture, so it relies on earlier tests having put light
// and animations back.
TEST(SystemAppearanceTest, WithoutAPortalStaysLight) {
  auto& appearance = SystemAppearance::instance();
  appearance.start();
  // Runs the event loop for 50 ms, so that a late answer could still change the brightness before
  // it is checked.
  QTest::qWait(50);
  EXPECT_EQ(appearance.brightness(), HalvixBrightness::light);
  EXPECT_TRUE(appearance.animationsEnabled());
}

}  // namespace
