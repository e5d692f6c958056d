// The banner that says the AI credit is used up: its texts, the button to
// billing, one row from 340 px and the button underneath below that, in the
// light and dark looks and in Arabic.

#include "ai_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "core/widgets/ai/ai_credit_gate_banner.h"
#include "l10n/keys/ai.h"
#include "support/glyph_check.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace {

class AiCreditBannerTest : public AiWorld {
protected:
  void SetUp() override {
    AiWorld::SetUp();
    // The theme root is made after the base world and dropped before it in TearDown.
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    // Pushes made through the app-wide navigator now reach the recording one. The key points at a
    // member, so TearDown clears it first.
    AppNavigator::setKey(&navigator);
  }
  void TearDown() override {
    AppNavigator::setKey(nullptr);
    themeRoot.reset();
    AiWorld::TearDown();
  }
  // Without a locale the controller is given no choice of its own, which also undoes an Arabic set
  // by an earlier look. The settle afterwards lets both changes reach the widgets.
  void setLook(HalvixThemeMode mode, const char* locale = nullptr) {
    runTask(AppTheme::setMode(mode));
    runTask(LocaleController::instance().setLocale(locale ? std::optional<AppLocale>(AppLocale(locale)) : std::nullopt));
    settle();
  }
  // Laid out at `width` first, then given the height its texts need there.
  std::unique_ptr<AiCreditGateBanner> showBanner(int width) {
    // No parent and no outer margins, so the width given here is the width the banner has for its
    // own layout.
    auto banner = std::make_unique<AiCreditGateBanner>(nullptr, QMargins());
    banner->resize(width, 300);
    banner->show();
    settle();
    // The height depends on how the texts wrap at this width. A widget without such a rule answers
    // -1, and then the size hint is used.
    const int height = banner->heightForWidth(width);
    banner->resize(width, height > 0 ? height : banner->sizeHint().height());
    settle();
    return banner;
  }

  std::unique_ptr<AppThemeRoot> themeRoot;
  AiRecordingNavigator navigator;
};

// Gives a child's place in the banner's coordinates, so that widgets with different parents can be
// compared. The banner has to be an ancestor of the widget.
QRect inBanner(const QWidget* w, const QWidget* banner) { return QRect(w->mapTo(banner, QPoint(0, 0)), w->size()); }

}  // namespace

TEST_F(AiCreditBannerTest, TheButtonGoesBelowUnder340) {
  setLook(HalvixThemeMode::light);
  // 339 and 340 stand on either side of the switch; 480 shows that the single row stays at larger
  // widths.
  for (int width : {339, 340, 480}) {
    SCOPED_TRACE(width);
    auto banner = showBanner(width);
    EXPECT_EQ(banner->objectName(), "ai-credit-gate-banner");
    auto* button = banner->findChild<HalvixButton*>("ai-credit-gate-billing");
    auto* body = banner->findChild<QLabel*>("ai-credit-gate-body");
    ASSERT_TRUE(button && body);
    const QRect b = inBanner(button, banner.get());
    const QRect texts = inBanner(body, banner.get());
    const bool oneRow = width >= 340;
    EXPECT_EQ(banner->isOneRow(), oneRow);
    if (oneRow) {
      // The button starts above the bottom edge of the body text and to the right of it, which
      // together mean beside and not below.
      EXPECT_LT(b.top(), texts.bottom()) << "beside the texts";
      EXPECT_GT(b.left(), texts.right());
    } else {
      EXPECT_GE(b.top(), texts.bottom()) << "under the texts";
      // Whole-number division: at 339 the bound is 254, so the button has to be wider than 254 px.
      EXPECT_GT(b.width(), width * 3 / 4) << "across the panel";
    }
    EXPECT_LE(b.right(), width) << "not clipped";
    EXPECT_LE(b.bottom(), banner->height());
  }
}

// The expected texts are read through the banner's own localizations, so the test does not break
// when the wording changes.
TEST_F(AiCreditBannerTest, TheButtonOpensTheSubscriptionScreen) {
  setLook(HalvixThemeMode::light);
  auto banner = showBanner(400);
  const AppLocalizations& t = AppLocalizations::of(banner.get());
  EXPECT_EQ(banner->findChild<QLabel*>("ai-credit-gate-title")->text(), t.text(tx::aiCreditExhaustedTitle));
  EXPECT_EQ(banner->findChild<QLabel*>("ai-credit-gate-body")->text(), t.text(tx::aiCreditExhaustedBody));
  auto* button = banner->findChild<HalvixButton*>("ai-credit-gate-billing");
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  settle();
  // The full list is compared, so a second push from one click would fail as well.
  EXPECT_EQ(navigator.pushed, QStringList({"/dashboard/subscription"}));
}

// Saves six pictures, three looks at two widths, so each look is seen in both layouts. The Arabic
// look is also checked for direction and text.
TEST_F(AiCreditBannerTest, Shots) {
  struct Look {
    const char* name;
    HalvixThemeMode mode;
    const char* locale;
  };
  const QDir dir = shotDir("ai_platform");
  for (const Look& look : {Look{"light", HalvixThemeMode::light, nullptr}, Look{"dark", HalvixThemeMode::dark, nullptr},
                           Look{"rtl", HalvixThemeMode::light, "ar"}}) {
    setLook(look.mode, look.locale);
    for (int width : {339, 340}) {
      SCOPED_TRACE(testing::Message() << look.name << " " << width);
      auto banner = showBanner(width);
      // Only the Arabic look names a locale, so these checks are left out for the other two.
      if (look.locale) {
        EXPECT_EQ(banner->layoutDirection(), Qt::RightToLeft);
        const auto* title = banner->findChild<QLabel*>("ai-credit-gate-title");
        EXPECT_NE(title->text(), "AI credit used up") << "the Arabic text, not the English one";
        // A character the font lacks would be drawn as an empty box, and the picture would still
        // be saved without an error.
        EXPECT_EQ(GlyphCheck::missingGlyphs(title->text(), title->font()), 0);
      }
      // For example "credit_banner_dark_339.png".
      const QString file = dir.filePath(QStringLiteral("credit_banner_%1_%2.png").arg(look.name).arg(width));
      EXPECT_TRUE(banner->grab().save(file)) << file.toStdString();
    }
  }
  // Theme mode and locale are app-wide, so the light look without a locale is put back for the
  // tests that follow.
  setLook(HalvixThemeMode::light);
}
