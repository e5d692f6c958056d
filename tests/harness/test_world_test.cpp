// What one test leaves in the process does not reach the next: the look
// the widgets paint with starts over with every test's world.

#include "support/test_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"

#include <QApplication>
#include <QWidget>

namespace {

class TestWorldLookTest : public TestWorld {};

TEST_F(TestWorldLookTest, ADarkThemeOfOneTestIsGoneInTheNext) {
  const QPalette before = QApplication::palette();
  ASSERT_EQ(hv().brightness, HalvixBrightness::light);
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark),
                 HalvixThemeMode::dark);
  ASSERT_NE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));

  restartApp();  // what the next test starts from
  QWidget screen;
  EXPECT_EQ(hv(&screen).brightness, HalvixBrightness::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

}  // namespace
