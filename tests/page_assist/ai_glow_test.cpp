// The assistant's glow: its widths and colours, a fade that animations can
// skip, and a layer that never takes the pointer.

#include "page_assist_world.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/widgets/ai/qov_ai_activity_controller.h"
#include "core/widgets/ai/qov_ai_glow_overlay.h"

#include <gtest/gtest.h>

namespace {

TEST(QovAiGlowTest, WidthsAndColoursByLevel) {
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::baseWidth(QSizeF(300, 600)), 13.5);
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::baseWidth(QSizeF(200, 200)), 10);
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::baseWidth(QSizeF(2000, 1000)), 45);
  const QColor primary(0, 0, 200), secondary(200, 0, 0), tertiary(0, 200, 0);
  EXPECT_EQ(QovAiGlowOverlay::glowColorFor(QovAiActivity::level1, primary, secondary, tertiary), primary);
  EXPECT_EQ(QovAiGlowOverlay::glowColorFor(QovAiActivity::level2, primary, secondary, tertiary), QColor(100, 0, 100));
  EXPECT_EQ(QovAiGlowOverlay::glowColorFor(QovAiActivity::level3, primary, secondary, tertiary), tertiary);
  EXPECT_EQ(QovAiGlowOverlay::glowColorFor(QovAiActivity::level3, primary, secondary), secondary)
      << "a scheme without a tertiary colour";
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::opacityFor(QovAiActivity::idle), 0);
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::opacityFor(QovAiActivity::level1), 0.55);
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::opacityFor(QovAiActivity::level2), 0.7);
  EXPECT_DOUBLE_EQ(QovAiGlowOverlay::opacityFor(QovAiActivity::level3), 0.9);
}

class QovAiGlowLayerTest : public PageAssistWorld {
protected:
  void SetUp() override {
    PageAssistWorld::SetUp();
    QovAiGlowOverlay::attach();
  }
  void TearDown() override {
    QovAiActivityController::instance().setValue(QovAiActivity::idle);
    HalvixThemeHost::instance().setAnimationsEnabled(true);
    PageAssistWorld::TearDown();
  }
  // Made the first time the assistant is active.
  static QovAiGlowOverlay* glow() { return AppLayer::named("ai-glow-overlay")->findChild<QovAiGlowOverlay*>(); }
};

TEST_F(QovAiGlowLayerTest, IdleIsAnEmptyBoxAndActiveGlowLetsClicksThrough) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  QWidget* body = scaffold()->body();
  const QPoint centre = body->mapTo(root.get(), body->rect().center());
  EXPECT_FALSE(glow()) << "no glow is made before the assistant is first active";
  EXPECT_TRUE(body->isAncestorOf(root->childAt(centre)) || root->childAt(centre) == body);

  HalvixThemeHost::instance().setAnimationsEnabled(false);
  QovAiActivityController::instance().setValue(QovAiActivity::level3);
  QovAiGlowOverlay* glow = this->glow();
  ASSERT_TRUE(glow);
  EXPECT_EQ(glow->objectName(), "qov-ai-glow-paint");
  EXPECT_DOUBLE_EQ(glow->opacity(), 0.9) << "at once with animations off";
  EXPECT_EQ(glow->geometry(), root->rect()) << "over the whole window";
  const QWidget* under = root->childAt(centre);
  EXPECT_TRUE(under == body || body->isAncestorOf(under)) << "the glow never takes the pointer";
  QTest::mouseClick(help(), Qt::LeftButton, {}, help()->rect().center());
  settle();
  EXPECT_TRUE(help()->anchor().isOpen()) << "a click on the page still lands";
  help()->anchor().close();

  QovAiActivityController::instance().setValue(QovAiActivity::idle);
  EXPECT_TRUE(glow->isHidden());
  EXPECT_DOUBLE_EQ(glow->opacity(), 0);
}

TEST_F(QovAiGlowLayerTest, ALevelFadesInOverTwoHundredFortyMilliseconds) {
  QovAiActivityController::instance().setValue(QovAiActivity::level1);
  QovAiGlowOverlay* glow = this->glow();
  ASSERT_TRUE(glow);
  EXPECT_DOUBLE_EQ(glow->targetOpacity(), 0.55);
  clock.advance(Millis(120));
  QCoreApplication::processEvents();
  EXPECT_GT(glow->opacity(), 0.1);
  EXPECT_LT(glow->opacity(), 0.5);
  clock.advance(Millis(200));
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(glow->opacity(), 0.55);
}

TEST_F(QovAiGlowLayerTest, Shots) {
  HalvixThemeHost::instance().setAnimationsEnabled(false);
  const std::pair<HalvixThemeMode, const char*> looks[] = {
      {HalvixThemeMode::light, nullptr}, {HalvixThemeMode::dark, nullptr}, {HalvixThemeMode::light, "ar"}};
  const char* names[] = {"light", "dark", "rtl"};
  for (int i = 0; i < 3; ++i) {
    setLook(looks[i].first, looks[i].second);
    ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
    QovAiActivityController::instance().setValue(QovAiActivity::level3);
    shootWindow(QStringLiteral("glow_") + QString::fromLatin1(names[i]));
    QovAiActivityController::instance().setValue(QovAiActivity::idle);
  }
}

}  // namespace
