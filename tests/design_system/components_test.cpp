/*
 * Checks how the design-system widgets look, lay out and paint, by building them, setting their
 * state and then reading back properties, geometry or rendered pixels. Widget tests share a
 * fixture that puts the process-wide theme host into a known state; they switch themes through it,
 * and widgets already built are expected to follow. Tests that render usually show the page, let
 * pending events run so that layouts and shadows settle, and then draw into an image to compare
 * with a reference drawing, another widget or another spot. Theme, texts and kept pictures outlive
 * a single widget, so tests that replace the texts put the earlier source back, and cache tests
 * measure growth from counts.
 */
#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_chat_bubble.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_wallet_card.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_otp_field.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/hv_surface.h"
#include "l10n/keys/core.h"
#include "l10n/keys/devices.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

namespace {

// The largest difference of one colour channel between two pixels.
int channelGap(QRgb a, QRgb b) {
  // Alpha is left out, so this suits frames that are opaque where they are compared. Pixels (10,
  // 20, 30) and (12, 15, 30) differ by 2, 5 and 0, which gives 5.
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The theme host is one object for the whole process, so the fixture resets it on both sides of a
// test: a theme chosen by one test does not reach the next. Tests that never call `use` run in
// tidal dark with its default palette.
class Components : public ::testing::Test {
protected:
  void SetUp() override {
    auto& host = HalvixThemeHost::instance();
    // The reset comes before the two switches and the theme, so that nothing set below is undone
    // by it.
    host.reset();
    host.setApplyToApplication(false);
    // Tests read colours and shadows right after a theme change; with animations on they could
    // catch a value halfway between the two themes.
    host.setAnimationsEnabled(false);
    use(HalvixDesign::tidal, HalvixBrightness::dark);
  }
  void TearDown() override { HalvixThemeHost::instance().reset(); }

  // Hands the host a light and a dark theme of the same design and palette, then names one of them
  // by an explicit mode, so the result does not hang on the brightness the desktop is set to. It
  // may be called again in the middle of a test to change the theme under live widgets.
  static void use(HalvixDesign design, HalvixBrightness brightness,
                  std::optional<HalvixPalette> palette = std::nullopt) {
    // Without a palette the design's own default is taken, so most callers name just a design and
    // a brightness.
    const HalvixPalette p = palette.value_or(HalvixDesignMeta::defaultPalette(design));
    HalvixThemeHost::instance().setThemes(HalvixTokens::themeFor(design, p, HalvixBrightness::light),
                                          HalvixTokens::themeFor(design, p, HalvixBrightness::dark),
                                          brightness == HalvixBrightness::dark ? HalvixThemeMode::dark
                                                                               : HalvixThemeMode::light);
  }
};

// Each row fixes what one design and highlight state must give. Highlighting adds 0.5 to the
// border in the designs listed both ways: tidal goes from 1.0 to 1.5, daylight from 1.25 to 1.75.
// It turns the small shadow into a glow for velocity but not for daylight or horizon.
TEST_F(Components, SurfaceLookFollowsDesignAndHighlight) {
  struct Case {
    HalvixDesign design;
    bool highlighted;
    // These stand for the three expected shadow lists: an empty one, the theme's `shadowSm`, and
    // the theme's `glow()`. The real lists depend on the theme and so can't be written into the
    // table.
    enum { none, small, glow } shadow;
    qreal width;
    bool hairline;
  } cases[] = {
      {HalvixDesign::tidal, false, Case::none, 1.0, false},
      {HalvixDesign::tidal, true, Case::none, 1.5, false},  // glass without glow: no shadow at all
      {HalvixDesign::frost, true, Case::none, 1.5, false},
      {HalvixDesign::daylight, false, Case::small, 1.25, false},
      {HalvixDesign::daylight, true, Case::small, 1.75, false},
      {HalvixDesign::velocity, false, Case::small, 1.0, true},
      {HalvixDesign::velocity, true, Case::glow, 1.5, true},
      {HalvixDesign::horizon, true, Case::small, 1.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(halvixName(c.design).toStdString() + (c.highlighted ? " highlighted" : ""));
    use(c.design, HalvixBrightness::dark);
    // Read after `use`, since the tokens must be those of the row's design; read earlier, they
    // would belong to the row before.
    const HalvixColors t = hv();
    HvSurface surface;
    surface.setHighlighted(c.highlighted);
    const HvSurface::Look look = surface.look();
    EXPECT_EQ(look.radius, t.s().cardRadius);
    EXPECT_EQ(look.border, c.highlighted ? t.primary : t.border);
    EXPECT_DOUBLE_EQ(look.borderWidth, c.width);
    EXPECT_EQ(look.glass, t.s().glass);
    EXPECT_EQ(look.fill, t.s().glass ? t.surfaceGlass : t.surface);
    // The expected list comes from the same tokens the surface draws on, so this checks which list
    // is chosen, not the offsets or blurs inside it.
    EXPECT_EQ(look.shadows, c.shadow == Case::none ? HalvixShadows{} : c.shadow == Case::glow ? t.glow() : t.shadowSm);
    EXPECT_EQ(look.hairline, c.hairline);
  }
}

// An explicit fill or border colour beats the highlight colour, but the highlight still sets the
// width: the surface here is tidal, whose plain border is 1.0, and it must report 1.5 along with
// the given border colour.
TEST_F(Components, SurfaceOverridesWinAlsoWhenHighlighted) {
  HvSurface surface;
  surface.setHighlighted(true);
  surface.setBackground(QColor("#123456"));
  surface.setBorderColor(QColor("#654321"));
  const HvSurface::Look look = surface.look();
  EXPECT_EQ(look.fill, QColor("#123456"));
  EXPECT_EQ(look.border, QColor("#654321"));
  EXPECT_DOUBLE_EQ(look.borderWidth, 1.5);
}

TEST_F(Components, SurfaceRipplesOnlyWhenTappable) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* plain = new HvSurface(new QLabel("plain"));
  auto* tappable = new HvSurface(new QLabel("tap"));
  int taps = 0;
  // The callback is what makes a surface tappable. The counter is captured by reference, so it has
  // to live as long as the clicks sent below.
  tappable->setOnTap([&] { ++taps; });
  layout->addWidget(plain);
  layout->addWidget(tappable);
  page.resize(300, 200);
  page.show();
  // Press and release are sent apart, because the ripple is looked at while the button is still
  // down.
  QTest::mousePress(plain, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_FALSE(plain->isRippling());
  QTest::mouseRelease(plain, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mousePress(tappable, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_TRUE(tappable->isRippling());
  QTest::mouseRelease(tappable, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(taps, 1);
  // A ripple near a corner is clipped to the rounded shape: the corner pixel keeps the page's colour.
  QTest::mousePress(tappable, Qt::LeftButton, {}, QPoint(2, 2));
  // The press at (2, 2) has not been released, so the ripple has been started next to the corner
  // when the picture is taken. `grab()` paints the surface without the page behind it, so a pixel
  // outside the rounded shape shows up as alpha 0.
  const QImage img = tappable->grab().toImage();
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
}

TEST_F(Components, ShadowIsCastOutsideTheSurfaceWithoutTakingSpace) {
  use(HalvixDesign::velocity, HalvixBrightness::dark);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  // The margins leave 40 pixels around the surface. The layout places the surface alone, and the
  // shadow reaches into the margin.
  layout->setContentsMargins(40, 40, 40, 40);
  auto* surface = new HvSurface(new QLabel("glow"));
  surface->setHighlighted(true);
  layout->addWidget(surface);
  page.resize(300, 200);
  page.show();
  // Geometry is assigned once the layout has run, so both rectangles are read after pending events
  // are handled.
  QCoreApplication::processEvents();
  HalvixShadowLayer* shadow = page.findChild<HalvixShadowLayer*>();
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->isVisible());
  EXPECT_TRUE(shadow->geometry().contains(surface->geometry()));
  // Containment alone would also hold for a layer of exactly the surface's size; being strictly
  // wider shows that the shadow reaches out past it.
  EXPECT_GT(shadow->geometry().width(), surface->width());
  EXPECT_EQ(shadow->shadows(), hv().glow());
  // Glass designs cast none.
  use(HalvixDesign::frost, HalvixBrightness::dark);
  // Frost is a glass design and the highlight is taken off too, so no shadow is left to cast. The
  // layer is expected to be hidden and not deleted, since the same pointer is read afterwards.
  surface->setHighlighted(false);
  EXPECT_FALSE(shadow->isVisible());
}

// A component's shadow is a sibling beside it: it goes when the component
// goes, whether the component stood in a page (a list rebuilt) or alone.
TEST_F(Components, AShadowGoesWithItsComponent) {
  // The counts below rely on a theme in which a chip casts a shadow, so the design and brightness
  // are set here instead of taking the fixture's dark theme.
  use(HalvixDesign::tidal, HalvixBrightness::light);
  // Looks at direct children only, which is where a shadow belongs: beside its component, with the
  // same parent. The cast checks the real type of each child.
  const auto shadowsIn = [](const QObject& holder) {
    int count = 0;
    for (QObject* o : holder.children())
      if (dynamic_cast<HalvixShadowLayer*>(o)) ++count;
    return count;
  };
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  for (int i = 0; i < 3; ++i) layout->addWidget(new HalvixChip(QStringLiteral("Chip %1").arg(i)));
  page.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(shadowsIn(page), 3);
  // Deleting one chip outright, while the page lives on, must take one shadow with it: three
  // become two, and the other chips keep theirs.
  delete page.findChild<HalvixChip*>();
  EXPECT_EQ(shadowsIn(page), 2);

  // A chip without a parent has no page to hold its shadow, so a shadow left behind would be a
  // top-level widget. The count is taken before the chip's scope opens and compared after it
  // closes; one forgotten layer would make it one higher.
  const qsizetype windows = QApplication::topLevelWidgets().size();
  { HalvixChip alone(QStringLiteral("Alone")); }
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "no window of a shadow left behind";
}

TEST_F(Components, GlassPanelsMakeTheirShadowOnlyOnceADesignCastsOne) {
  // The layer has no meta-object of its own: findChild would take any widget for it.
  const auto shadowIn = [](QWidget& page) -> HalvixShadowLayer* {
    // Walks every descendant widget and tests its real type, giving null when there is no layer.
    // Callers can thus tell a layer that was never made from one that is merely hidden.
    for (QWidget* w : page.findChildren<QWidget*>())
      if (auto* layer = dynamic_cast<HalvixShadowLayer*>(w)) return layer;
    return nullptr;
  };
  // Frost casts no shadow, so the panel's first showing must not create a layer at all.
  use(HalvixDesign::frost, HalvixBrightness::light);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(40, 40, 40, 40);
  auto* surface = new HvSurface(new QLabel("glass"));
  layout->addWidget(surface);
  page.resize(300, 200);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(shadowIn(page), nullptr);
  // A design with shadows casts one under the panel already shown.
  use(HalvixDesign::velocity, HalvixBrightness::light);
  // The panel was on show before the theme changed; this gives the new layer the chance to be
  // created and placed before it is looked for.
  QCoreApplication::processEvents();
  HalvixShadowLayer* shadow = shadowIn(page);
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->isVisible());
  EXPECT_TRUE(shadow->geometry().contains(surface->geometry()));
  EXPECT_GT(shadow->geometry().width(), surface->width());
  // Qt paints sibling widgets in the order of the parent's child list, later ones on top. An index
  // exactly one below the panel's means the shadow lies right under it, with no other sibling
  // between that it could darken.
  EXPECT_EQ(page.children().indexOf(shadow) + 1, page.children().indexOf(surface));
}

// The same rule as for glass panels, but here the change comes from the button's variant and not
// from the theme: ghost casts nothing at rest, primary does.
TEST_F(Components, AButtonMakesItsShadowOnlyOnceItsLookCastsOne) {
  const auto shadowIn = [](QWidget& page) -> HalvixShadowLayer* {
    for (QWidget* w : page.findChildren<QWidget*>())
      if (auto* layer = dynamic_cast<HalvixShadowLayer*>(w)) return layer;
    return nullptr;
  };
  use(HalvixDesign::tidal, HalvixBrightness::light);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(40, 40, 40, 40);
  auto* button = new HalvixButton(QStringLiteral("Forgot password?"), [] {}, HalvixButtonVariant::ghost);
  layout->addWidget(button);
  page.resize(300, 200);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(shadowIn(page), nullptr) << "a ghost button at rest casts none";
  // The variant changes on a button already laid out and visible, so the layer has to be made
  // late, take the right place in the stack and fit the geometry the button already has.
  button->setVariant(HalvixButtonVariant::primary);
  QCoreApplication::processEvents();
  HalvixShadowLayer* shadow = shadowIn(page);
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->isVisible());
  EXPECT_TRUE(shadow->geometry().contains(button->geometry()));
  EXPECT_EQ(page.children().indexOf(shadow) + 1, page.children().indexOf(button)) << "drawn under the button";
  // The layer is a sibling, so Qt does not hide it along with the button. The test expects it to
  // be gone at once, with no events handled in between.
  button->hide();
  EXPECT_FALSE(shadow->isVisible());
}

TEST_F(Components, CardHeaderNeedsATitle) {
  // A subtitle counts only together with a title: row two has a subtitle alone and must show
  // neither header nor subtitle.
  struct Case {
    QString title, subtitle;
    bool header, subtitleShown;
  } cases[] = {
      {"", "", false, false},
      {"", "Only a subtitle", false, false},
      {"Title", "", true, false},
      {"Title", "Subtitle", true, true},
  };
  for (const auto& c : cases) {
    HalvixCard card(new QLabel("body"));
    card.setTitle(c.title);
    card.setSubtitle(c.subtitle);
    EXPECT_EQ(card.isHeaderShown(), c.header) << c.title.toStdString() << "/" << c.subtitle.toStdString();
    EXPECT_EQ(card.isSubtitleShown(), c.subtitleShown);
    // Giving a card texts must not switch its highlight on.
    EXPECT_FALSE(card.isHighlighted());
  }
  // A card made without a body or any setting still has its default padding of 16 on each side.
  HalvixCard card;
  EXPECT_EQ(card.padding(), QMargins(16, 16, 16, 16));
}

TEST_F(Components, SettingsSectionDividesRowsAndUppercasesItsHeading) {
  use(HalvixDesign::tidal, HalvixBrightness::light);  // labels are not tracked in tidal
  for (int rows : {1, 2, 3}) {
    HalvixSettingsSection section(QStringLiteral("General settings"));
    for (int i = 0; i < rows; ++i) section.addRow(new HalvixSettingsRow(QStringLiteral("Row"), QIcon()));
    // Dividers stand between rows and not around them: one row gives 0, three rows give 2.
    EXPECT_EQ(section.dividerCount(), rows - 1);
    // The heading was passed in mixed case; what is reported is the text as displayed.
    EXPECT_EQ(section.headingText(), "GENERAL SETTINGS");
  }
}

TEST_F(Components, SettingsRowChevron) {
  // The chevron is missing in just one of the four combinations: a trailing widget with the
  // chevron not asked for. A row without a trailing widget shows it even when `showChevron` is
  // false, and asking for it brings it back beside a trailing widget.
  struct Case {
    bool trailing, showChevron, chevron;
  } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    HalvixSettingsRow row(QStringLiteral("Sounds"), QIcon());
    if (c.trailing) row.setTrailing(new QCheckBox);
    row.setShowChevron(c.showChevron);
    EXPECT_EQ(row.isChevronShown(), c.chevron) << c.trailing << c.showChevron;
  }
  HalvixSettingsRow row(QStringLiteral("Sounds"), QIcon());
  // The row has no layout to size it, and `mouseClick` without a position aims at the middle of
  // the widget, so it needs a real size first.
  row.resize(300, 64);
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_FALSE(row.isRippling());  // no callback: no reaction
  int taps = 0;
  // The same row is given its callback after an ignored click. One further click must count once,
  // so the earlier one was not stored up.
  row.setOnTap([&] { ++taps; });
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(Components, WalletCardTexts) {
  // The arguments are amount, currency, card number and currency symbol. With an empty symbol the
  // amount stays bare, and the number gets four bullets and a space in front.
  HalvixWalletCard bare(QStringLiteral("1,200.00"), QStringLiteral("USD"), QStringLiteral("4821"), QString());
  EXPECT_EQ(bare.amountText(), "1,200.00");
  EXPECT_EQ(bare.digitsText(), QStringLiteral("\u2022\u2022\u2022\u2022 4821"));
  HalvixWalletCard numberless(QStringLiteral("3.00"), QStringLiteral("GBP"), QString(), QString());
  EXPECT_EQ(numberless.digitsText(), "") << "no mask without a number";
  // The symbol goes directly before the amount with no space, and a number with leading zeros is
  // kept as text.
  HalvixWalletCard euro(QStringLiteral("9.50"), QStringLiteral("EUR"), QStringLiteral("0001"), QStringLiteral("€"));
  EXPECT_EQ(euro.amountText(), QStringLiteral("€9.50"));
  struct Case {
    HalvixDesign d;
    qreal radius;
  } cases[] = {{HalvixDesign::tidal, 20}, {HalvixDesign::daylight, 16}, {HalvixDesign::horizon, 26}};
  for (const auto& c : cases) {
    use(c.d, HalvixBrightness::light);
    // This card was built before the loop and is asked again after each theme change, so its
    // radius has to come from the theme in effect and not from the one it was made under.
    EXPECT_EQ(euro.cornerRadius(), c.radius);
  }
}

// Two directions are kept apart here: the side a bubble sits on depends on who sent it, and the
// direction of its text on the script. Neither follows the application's direction, which is why
// the table sets the two against each other, as with "Hi" in a right-to-left page.
TEST_F(Components, ChatBubblePlacementCornersAndDirection) {
  struct Case {
    HalvixDesign design;
    bool outgoing;
    Qt::LayoutDirection appDirection;
    QString text;
    Qt::LayoutDirection textDirection;
  } cases[] = {
      {HalvixDesign::tidal, true, Qt::LeftToRight, QStringLiteral("Hello"), Qt::LeftToRight},
      {HalvixDesign::tidal, true, Qt::RightToLeft, QStringLiteral("\u0633\u0644\u0627\u0645"), Qt::RightToLeft},
      {HalvixDesign::horizon, false, Qt::RightToLeft, QStringLiteral("Hi"), Qt::LeftToRight},
      {HalvixDesign::daylight, false, Qt::LeftToRight, QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), Qt::RightToLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    use(c.design, HalvixBrightness::light);
    QWidget page;
    page.setLayoutDirection(c.appDirection);
    auto* layout = new QVBoxLayout(&page);
    // Without margins the bubble widget spans the whole page, so the edges of the bubble's
    // rectangle can be compared with 0 and the widget's width.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new HalvixChatBubble(c.text, c.outgoing);
    layout->addWidget(bubble);
    page.resize(500, 200);
    page.show();
    QCoreApplication::processEvents();
    // The rectangle is in the widget's own coordinates: it is the painted bubble, which can be
    // narrower than the widget that holds it.
    const QRectF r = bubble->bubbleRect();
    if (c.outgoing)
      EXPECT_DOUBLE_EQ(r.right(), bubble->width());  // at the right edge, whatever the app's direction
    else
      EXPECT_DOUBLE_EQ(r.left(), 0);
    EXPECT_LE(r.width(), HalvixChatBubble::kMaxWidth);
    EXPECT_EQ(r.top(), HalvixChatBubble::kMargin);
    EXPECT_EQ(bubble->textDirection(), c.textDirection);
    const bool horizon = c.design == HalvixDesign::horizon;
    // Horizon has rounder bubbles than the other designs in the table, both at the full corners
    // and at the tail.
    const qreal big = horizon ? 22 : 16;
    const qreal tail = horizon ? 8 : 4;
    const auto radii = bubble->cornerRadii();  // tl, tr, br, bl
    EXPECT_EQ(radii[0], big);
    EXPECT_EQ(radii[1], big);
    // The tail is the tighter bottom corner on the sender's side: bottom right when outgoing,
    // bottom left when incoming. An incoming horizon bubble therefore reads 22, 22, 22, 8.
    EXPECT_EQ(radii[2], c.outgoing ? tail : big);
    EXPECT_EQ(radii[3], c.outgoing ? big : tail);
  }
}

TEST_F(Components, LongBubbleWrapsAtTheMaximumWidth) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  // Two runs of 40 wide letters with one space between them. The space is the natural place to
  // break, and the 800 pixel page leaves the bubble's own maximum as the limit on its width.
  auto* bubble = new HalvixChatBubble(QString(40, QLatin1Char('w')) + " " + QString(40, QLatin1Char('w')), false);
  layout->addWidget(bubble);
  page.resize(800, 400);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_LE(bubble->bubbleRect().width(), HalvixChatBubble::kMaxWidth);
  // Two lines of 20.8 with the padding above and below; the 1 taken off leaves room for rounding.
  EXPECT_GT(bubble->bubbleRect().height(), 2 * 20.8 + 2 * HalvixChatBubble::kPadV - 1);  // at least two lines
  EXPECT_EQ(bubble->textFont().families().value(0), "Inter");
  // The font follows the script of the current message, so replacing a Latin text with a Persian
  // one must choose the family anew and not keep the one from construction.
  bubble->setMessage(QStringLiteral("\u06A9\u062A\u0627\u0628"));
  EXPECT_EQ(bubble->textFont().families().value(0), "YekanBakh");
}

// Blurs a white 5 by 5 square in the middle of a transparent image. The image is large enough for
// the blur to fade out before it meets an edge, so no alpha is lost over the border and the totals
// can be compared.
TEST(Paint, BlurSpreadsEvenlyAndKeepsTheTotal) {
  QImage img(61, 61, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 28; y <= 32; ++y)
    for (int x = 28; x <= 32; ++x) img.setPixel(x, y, qRgba(255, 255, 255, 255));
  // Alpha alone stands for the amount of ink. The square starts with 25 pixels of 255, a total of
  // 6375.
  auto total = [](const QImage& i) {
    qint64 sum = 0;
    for (int y = 0; y < i.height(); ++y)
      for (int x = 0; x < i.width(); ++x) sum += qAlpha(i.pixel(x, y));
    return sum;
  };
  const qint64 before = total(img);
  HalvixPaint::blur(img, 4);
  const int centre = qAlpha(img.pixel(30, 30));
  // Both bounds matter: 0 would mean the square was lost, and 255 that its middle was not blurred
  // at all.
  EXPECT_GT(centre, 0);
  EXPECT_LT(centre, 255);
  // Left and right must match exactly, as must top and bottom: a blur whose window sat off centre
  // would shift the picture and fail here.
  EXPECT_EQ(qAlpha(img.pixel(30 - 6, 30)), qAlpha(img.pixel(30 + 6, 30)));
  EXPECT_EQ(qAlpha(img.pixel(30, 30 - 6)), qAlpha(img.pixel(30, 30 + 6)));
  EXPECT_NEAR(qAlpha(img.pixel(30 - 6, 30)), qAlpha(img.pixel(30, 30 - 6)), 1);  // rounding per pass
  // Further from the middle there must be less: 6 pixels out is stronger than 10 pixels out.
  EXPECT_GT(qAlpha(img.pixel(30 - 6, 30)), qAlpha(img.pixel(30 - 10, 30)));
  // The corner lies beyond the blur's reach and must stay wholly clear, not faintly tinted.
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  // Premultiplied colour stays with its alpha: white stays white where it is opaque enough.
  EXPECT_EQ(qRed(img.pixel(30, 30)), centre);
  // Rounding in the passes may gain or lose a little: 4 percent of 6375 is 255, the weight of one
  // opaque pixel.
  EXPECT_NEAR(double(total(img)), double(before), before * 0.04);
}

// A translucent shadow matches the shape filled in its colour and blurred,
// whatever its alpha, scale, shape and corners.
TEST(Paint, ShadowsCastTheirColourAsFilledAndBlurred) {
  // Shape and radius have defaults, so the first rows vary just colour and scale, while the later
  // ones bring in fractional positions, a pill, a narrow shape and square corners.
  struct Case {
    QColor color;
    qreal dpr;
    QRectF shape = QRectF(30, 30, 180, 140);
    qreal radius = 12;
  } cases[] = {{QColor(0, 0, 0, 40), 1.0},
               {QColor(20, 60, 200, 128), 1.0},
               {QColor(0, 0, 0, 255), 1.0},
               {QColor(10, 10, 30, 90), 2.0},
               {QColor(0, 0, 0, 120), 1.5, QRectF(30.5, 30, 171.5, 137.25), 10},
               {QColor(0, 0, 0, 120), 1.0, QRectF(30.5, 30, 171.5, 137.25), 10},  // off whole pixels
               {QColor(0, 0, 0, 120), 1.0, QRectF(30, 60, 180, 40), 999},  // a pill
               {QColor(0, 0, 0, 120), 1.25, QRectF(40, 30, 30, 150), 6},   // too narrow to cut across
               {QColor(0, 0, 0, 120), 1.0, QRectF(30, 30, 180, 140), 0}};
  for (const Case& c : cases) {
    const QRectF shape = c.shape;
    SCOPED_TRACE(c.color.name(QColor::HexArgb).toStdString() + " at " + std::to_string(c.dpr) + " radius " +
                 std::to_string(c.radius));
    const HalvixShadow shadow{c.color, QPointF(0, 4), 16, 0};
    // The image is sized in device pixels: at a scale of 2.0 the 240 by 210 area becomes 480 by
    // 420. Setting the ratio on it afterwards lets the drawing below keep using logical
    // coordinates.
    QImage drawn(QSize(240, 210) * c.dpr, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(c.dpr);
    drawn.fill(Qt::transparent);
    {
      // The painter lives in a block of its own so that it has ended before the image's pixels are
      // read; the reference images below are drawn the same way.
      QPainter p(&drawn);
      HalvixPaint::drawShadows(p, shape, c.radius, HalvixShadows{shadow});
    }
    const qreal sigma = HalvixPaint::sigmaForRadius(shadow.blurRadius);
    // Three sigmas on each side hold practically all of a Gaussian, so the reference blur is not
    // cut off at the rim of its image.
    const qreal pad = std::ceil(sigma * 3);
    QImage blurred((shape.size() + QSizeF(2 * pad, 2 * pad)).toSize() * c.dpr, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    {
      QPainter p(&blurred);
      p.setRenderHint(QPainter::Antialiasing);
      // This image carries no device pixel ratio, so the scale is applied by hand, and shape and
      // padding can stay in logical units.
      p.scale(c.dpr, c.dpr);
      p.fillPath(HalvixPaint::roundedRect(QRectF(pad, pad, shape.width(), shape.height()), c.radius), c.color);
    }
    // The blur works on the raw pixels, so sigma has to grow with the scale. Left at its logical
    // size, the reference would be too sharp at 2.0.
    HalvixPaint::blur(blurred, sigma * c.dpr);
    QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      QPainter p(&expected);
      // Moves the blurred picture to where the shadow falls. The padding is taken off because the
      // shape starts that far inside the picture: a shape at (30, 30) with an offset of (0, 4)
      // puts the image at (30 - pad, 34 - pad), times the scale, rounded to whole pixels.
      p.drawImage(((shape.topLeft() + shadow.offset - QPointF(pad, pad)) * c.dpr).toPoint(), blurred);
    }
    int worst = 0;
    qint64 alphaTotal = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb a = drawn.pixel(x, y);
        const QRgb b = expected.pixel(x, y);
        alphaTotal += qAlpha(a);
        // Here alpha is compared as well, since both images are translucent and a shadow of the
        // right colour but the wrong strength has to fail.
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    // Two empty images would match perfectly, so something must have been drawn for the comparison
    // to mean anything.
    EXPECT_GT(alphaTotal, 0);
    EXPECT_LE(worst, 2);
  }
}

TEST(Paint, RadiiThatDoNotFitMakeAPill) {
  // A height of 36 allows corners of at most 18, so a radius of 999 has to be cut down to that,
  // giving two half circles around (18, 18) and (102, 18).
  const QRectF r(0, 0, 120, 36);
  const QPainterPath pill = HalvixPaint::roundedRect(r, 999);
  EXPECT_EQ(pill.boundingRect(), r);
  EXPECT_TRUE(pill.contains(QPointF(60, 18)));
  EXPECT_TRUE(pill.contains(QPointF(18, 2)));   // on the round end's arc
  // The point (2, 2) lies about 22.6 from the centre at (18, 18), more than the radius of 18, so
  // it falls outside the round end even though it is inside the rectangle.
  EXPECT_FALSE(pill.contains(QPointF(2, 2)));   // outside the round end
  const QPainterPath card = HalvixPaint::roundedRect(r, 8);
  // With a radius that fits, the corner stays small: (6, 6) is under 3 away from the centre at (8,
  // 8) and well inside.
  EXPECT_TRUE(card.contains(QPointF(6, 6)));
}

}  // namespace


// A text label starts at the start edge of its layout, whatever script its
// text is in; one its owner aligned otherwise keeps that alignment.
TEST_F(Components, TextLabelsStartAtTheLayoutsStartEdge) {
  QWidget page;
  // This label is never given an alignment, so it is the one that must follow the page; the next
  // one is aligned by its owner and must be left alone.
  auto* name = new HalvixTextLabel(QStringLiteral("Living room TV"), &page);
  auto* centred = new HalvixTextLabel(QStringLiteral("Living room TV"), &page);
  centred->setAlignment(Qt::AlignCenter);
  // `AlignAbsolute` keeps Qt from mirroring left and right a second time in a right-to-left
  // layout. The label works out the side itself and stores the result.
  EXPECT_EQ(name->alignment(), Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
  page.setLayoutDirection(Qt::RightToLeft);
  // The direction is set on the page and passed down to its children, so the label has to react to
  // the change and not just read the direction when it is made.
  EXPECT_EQ(name->alignment(), Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
  page.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(name->alignment(), Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
}

// A wrapped label keeps its heights only while what they depend on stays:
// after each change it answers as a plain QLabel of the same settings.
TEST_F(Components, WrappedLabelsAnswerAsQLabelAfterEveryChange) {
  const QString shortText = QStringLiteral("Kitchen lights");
  const QString longText = QStringLiteral("The kitchen lights turn on at sunset and off when the last person leaves home");
  HalvixPlainLabel kept(shortText);
  QLabel plain(shortText);
  HalvixTextLabel text(shortText);
  // The cast is there because the braces need one element type, and `kept` is of a derived class.
  for (QLabel* l : {static_cast<QLabel*>(&kept), &plain}) {
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
  }
  text.setWordWrap(true);
  // The changes pile up: each step runs on labels that still have the settings of those before it.
  // The first changes nothing, so that heights have been asked for, and may be kept, before
  // anything is altered.
  const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> changes{
      {"first answers", [](QLabel&) {}},
      {"longer text", [&](QLabel& l) { l.setText(longText); }},
      {"bigger font", [](QLabel& l) { QFont f = l.font(); f.setPixelSize(22); l.setFont(f); }},
      {"contents margins", [](QLabel& l) { l.setContentsMargins(4, 9, 4, 13); }},
      {"margin", [](QLabel& l) { l.setMargin(7); }},
      {"minimum size", [](QLabel& l) { l.setMinimumSize(60, 90); }},
      {"unwrapped", [](QLabel& l) { l.setWordWrap(false); }},
      {"wrapped again", [](QLabel& l) { l.setWordWrap(true); }},
      {"text again", [&](QLabel& l) { l.setText(shortText); }},
  };
  for (const auto& [what, change] : changes) {
    change(kept);
    change(plain);
    // Width 40 is asked first and again last. The second time its answer can come from what was
    // kept, after other widths have been asked in between, and it must still be right.
    for (int width : {40, 120, 300, 40})
      EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
  }
  // The text label is held against itself: at 120 wide the long text needs more lines than the
  // short one, so a height kept from the old text would show as equal.
  const int oneLine = text.heightForWidth(120);
  text.setText(longText);
  EXPECT_GT(text.heightForWidth(120), oneLine) << "the text label measures its new text";
}

// A text label paints its text, on one line or wrapped, from a layout the
// process keeps: pixel for pixel what QLabel paints, in every alignment,
// direction, script, margin and size (cut off when too small), the first
// time and from the kept layout; a plain label paints the same way.
TEST_F(Components, TextLabelsPaintTheirLineAsQLabelDoes) {
  // Two weights and sizes are shared by the rows, so a layout kept for one font would be noticed
  // if it were used for the other.
  QFont bold = HalvixPaint::font(QStringLiteral("Inter"), 700, 17);
  QFont small = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
  const QString wrappedText =
      QStringLiteral("The plan renews on the first of each month; credits bought on top of it do not expire.");
  // Rows leave out direction, margin and wrapping when they match the defaults: left to right, no
  // margin, one line. `what` appears in the failure messages.
  struct Case {
    const char* what;
    QString text;
    QFont font;
    Qt::Alignment align;  // 0: the label's own
    QSize size;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int margin = 0;
    bool wrap = false;
  } cases[] = {
      {"start edge", QStringLiteral("Living room TV"), bold, {}, QSize(220, 40)},
      {"centred", QStringLiteral("Living room TV"), small, Qt::AlignCenter, QSize(220, 40)},
      {"right, top", QStringLiteral("Kitchen · 21 °C"), small, Qt::AlignRight | Qt::AlignTop, QSize(200, 50)},
      {"bottom, margin", QStringLiteral("Hall light"), bold, Qt::AlignLeft | Qt::AlignBottom, QSize(160, 60),
       Qt::LeftToRight, 5},
      {"cut off", QStringLiteral("A caption far longer than its label is wide"), bold, {}, QSize(120, 14)},
      {"right to left layout", QStringLiteral("Garage door"), small, {}, QSize(180, 30), Qt::RightToLeft},
      {"Arabic", QStringLiteral("غرفة المعيشة"), bold, {}, QSize(200, 44), Qt::RightToLeft},
      {"Arabic in a left to right page", QStringLiteral("غرفة المعيشة"), small, Qt::AlignHCenter | Qt::AlignVCenter,
       QSize(200, 44)},
      {"mixed", QStringLiteral("Camera «الباب» 2"), small, {}, QSize(200, 30)},
      {"relative alignment, right to left", QStringLiteral("Porch"), small, Qt::AlignLeft | Qt::AlignVCenter,
       QSize(150, 30), Qt::RightToLeft},
      {"wrapped", wrappedText, small, {}, QSize(180, 120), Qt::LeftToRight, 0, true},
      {"wrapped, centred at the top", wrappedText, bold, Qt::AlignHCenter | Qt::AlignTop, QSize(230, 200),
       Qt::LeftToRight, 0, true},
      {"wrapped, right, bottom, margin", wrappedText, small, Qt::AlignRight | Qt::AlignBottom, QSize(200, 140),
       Qt::LeftToRight, 4, true},
      {"wrapped, cut off", wrappedText, bold, {}, QSize(150, 50), Qt::LeftToRight, 0, true},
      {"wrapped in a right to left page", wrappedText, small, {}, QSize(170, 110), Qt::RightToLeft, 0, true},
      {"wrapped on one line", QStringLiteral("Hall light"), small, {}, QSize(200, 30), Qt::LeftToRight, 0, true},
      {"wrapped Arabic", QStringLiteral("تتجدد الخطة في أول كل شهر ولا تنتهي صلاحية الرصيد الإضافي"), small, {},
       QSize(160, 120), Qt::RightToLeft, 0, true},
  };
  // The image is exactly the label's size and starts out white, so whole images can be compared
  // with `==`, and text that runs past the label is cut at the same place in both.
  const auto drawn = [](QLabel& label) {
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label.render(&image);
    return image;
  };
  for (const Case& c : cases) {
    QWidget page;
    page.setLayoutDirection(c.direction);
    // All the labels share one page as parent and so inherit the same direction and surroundings.
    auto* kept = new HalvixTextLabel(c.text, &page);
    auto* plain = new QLabel(&page);
    plain->setTextFormat(Qt::PlainText);
    plain->setText(c.text);
    auto* plainKept = new HalvixPlainLabel(c.text, &page);
    plainKept->setTextFormat(Qt::PlainText);
    for (QLabel* l : {static_cast<QLabel*>(kept), plain, static_cast<QLabel*>(plainKept)}) {
      l->setFont(c.font);
      l->setMargin(c.margin);
      l->setWordWrap(c.wrap);
      if (c.align) l->setAlignment(c.align);
      l->resize(c.size);
    }
    // A text label settles its own start edge, which a plain QLabel does not do in the same way.
    // Copying alignment and margins from it, after all other settings are made, leaves the
    // painting itself as the thing compared.
    plain->setAlignment(kept->alignment());
    plain->setContentsMargins(kept->contentsMargins());
    plainKept->setAlignment(kept->alignment());
    plainKept->setContentsMargins(kept->contentsMargins());
    const QImage expected = drawn(*plain);
    // The first drawing may have to build the layout and the second can use the kept one, so the
    // order of these two lines is part of the test.
    EXPECT_EQ(drawn(*kept), expected) << c.what << " (first paint)";
    EXPECT_EQ(drawn(*kept), expected) << c.what << " (from the kept layout)";
    EXPECT_EQ(drawn(*plainKept), expected) << c.what << " (a plain label)";
    // Another label of the same text paints from the same layout.
    HalvixTextLabel again(c.text, &page);
    again.setFont(c.font);
    again.setMargin(c.margin);
    again.setWordWrap(c.wrap);
    if (c.align) again.setAlignment(c.align);
    again.resize(c.size);
    // `again` is declared after the page, so it is destroyed first and takes itself out of the
    // page's children before the page deletes what it owns.
    EXPECT_EQ(drawn(again), expected) << c.what << " (another label)";
  }
}

// A label painted once and then shown in another language's direction, in
// another look's colour or at another size paints as QLabel does then: the
// layout it kept for the first paint is not the one it paints from.
TEST_F(Components, ALabelsKeptLineFollowsADirectionColourOrSizeChange) {
  QWidget page;
  auto* kept = new HalvixTextLabel(QStringLiteral("Ann Lee"), &page);
  auto* plain = new QLabel(&page);
  plain->setTextFormat(Qt::PlainText);
  plain->setText(kept->text());
  // Applies one change to both labels, so they differ only in how they paint. Steps that alter the
  // page ignore the label they are given and simply run twice with the same value.
  const auto both = [&](const std::function<void(QLabel*)>& change) {
    for (QLabel* l : {static_cast<QLabel*>(kept), plain}) change(l);
  };
  both([](QLabel* l) {
    l->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 14));
    l->resize(220, 30);
  });
  const auto drawn = [](QLabel& label) {
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label.render(&image);
    return image;
  };
  // The steps are not undone: the dark colour set in the third still holds in the last two, and
  // the larger font is still there when the direction turns back.
  struct Step {
    const char* what;
    std::function<void(QLabel*)> change;
  } steps[] = {
      {"left to right", [](QLabel*) {}},
      {"Arabic's direction", [&page](QLabel*) { page.setLayoutDirection(Qt::RightToLeft); }},
      {"the dark look's colour", [](QLabel* l) {
         // `WindowText` is the palette role a label takes its text colour from. Only that entry is
         // replaced, in a copy of the palette the label already has.
         QPalette pal = l->palette();
         pal.setColor(QPalette::WindowText, QColor(0xE8, 0xF1, 0xF0));
         l->setPalette(pal);
       }},
      {"a larger scale's font", [](QLabel* l) { l->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 18)); }},
      {"back to left to right", [&page](QLabel*) { page.setLayoutDirection(Qt::LeftToRight); }},
  };
  for (const Step& step : steps) {
    both(step.change);
    // Copied again at every step because the text label's stored side flips with the page's
    // direction; an alignment copied once would soon be out of date.
    plain->setAlignment(kept->alignment());
    EXPECT_EQ(drawn(*kept), drawn(*plain)) << step.what;
  }
}

// Glass panels side by side share one blurred backdrop, yet each shows what
// lies behind its own place; a panel over another glass panel still sees it.
TEST_F(Components, GlassPanelsShowWhatLiesBehindTheirOwnPlace) {
  use(HalvixDesign::frost, HalvixBrightness::light);
  // Paints one flat colour over its whole area, so the tests know exactly what lies behind each
  // panel.
  class Painted final : public QWidget {
  public:
    explicit Painted(QColor c, QWidget* parent) : QWidget(parent), m_c(c) {}

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_c); }

  private:
    QColor m_c;
  };
  Painted page(Qt::red, nullptr);
  page.resize(600, 300);
  auto* blue = new Painted(Qt::blue, &page);
  // Blue covers the left half of the red page. The left panel, x from 60 to 239, lies wholly on
  // blue, and the right one, from 360 to 539, wholly on red.
  blue->setGeometry(0, 0, 300, 300);
  auto* left = new HvSurface(nullptr, &page);
  left->setGeometry(60, 60, 180, 180);
  auto* right = new HvSurface(nullptr, &page);
  right->setGeometry(360, 60, 180, 180);
  auto* over = new HvSurface(nullptr, &page);  // above `right`, overlapping it
  over->setGeometry(420, 120, 160, 160);
  // The page counts as shown, so layouts run and children become visible, yet no window comes up
  // on the screen.
  page.setAttribute(Qt::WA_DontShowOnScreen);
  page.show();
  QCoreApplication::processEvents();
  QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
  page.render(&frame);

  // The tint pales whatever lies behind the glass, so the pixel need not be pure. One channel
  // leading the other by more than 40 is enough to tell blue from red.
  auto mostly = [](QRgb px, char channel) {
    const int r = qRed(px), b = qBlue(px);
    return channel == 'b' ? b > r + 40 : r > b + 40;
  };
  EXPECT_TRUE(left->hasBackdrop() && right->hasBackdrop() && over->hasBackdrop());
  EXPECT_TRUE(mostly(frame.pixel(150, 150), 'b')) << "left shows the blue behind it";
  EXPECT_TRUE(mostly(frame.pixel(400, 90), 'r')) << "right shows the red behind it";
  // Where `over` covers `right`, its backdrop holds right's pale glass, not the bare red.
  const QRgb bare = frame.pixel(570, 90);
  // The point (450, 150) lies inside both `right` and `over`, while (570, 90) is outside every
  // panel and shows the plain page. Pure red has no green, so any extra green comes from the
  // glass.
  const QRgb onGlass = frame.pixel(450, 150);
  EXPECT_GT(qGreen(onGlass), qGreen(bare)) << "the lower panel's glass shows through";

  // A theme step takes the backdrops again.
  const QRgb before = frame.pixel(150, 150);
  use(HalvixDesign::frost, HalvixBrightness::dark);
  page.render(&frame);
  EXPECT_NE(frame.pixel(150, 150), before);
}

// A page that comes back as it stood finds its glass pictures kept; the
// pictures of pages seen long before, whose blurred backdrops are no longer
// kept and so can never be found again, do not stay behind to fill the
// cache a little more with every page seen.
TEST_F(Components, GlassPicturesAreKeptOnlyWhileAPageCanFindThemAgain) {
  use(HalvixDesign::frost, HalvixBrightness::light);
  // Builds, shows and draws a page with one glass panel, then destroys it all on return. What is
  // still counted afterwards is held by the class and not by a widget.
  auto visit = [](QColor colour) {
    QWidget page;
    // With this set, Qt fills the page with its `Window` colour, which makes that colour the
    // backdrop and so decides whether a later page can find the same pictures.
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, colour);
    page.setPalette(palette);
    page.resize(300, 200);
    auto* panel = new HvSurface(nullptr, &page);
    panel->setGeometry(40, 40, 200, 100);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&frame);
  };
  visit(QColor(30, 60, 90));
  const int kept = HvSurface::keptGlassPictures();
  // If nothing were kept, the checks that follow would pass without showing anything.
  ASSERT_GT(kept, 0);
  visit(QColor(30, 60, 90));
  EXPECT_EQ(HvSurface::keptGlassPictures(), kept) << "the page that came back drew from what was kept";

  // Forty pages of forty different colours, from (40, 200, 60) to (196, 44, 60), so no page can
  // use another's backdrop. Keeping even one picture for each would leave at least 40, far above
  // the limit of 16.
  for (int i = 0; i < 40; ++i) visit(QColor(40 + 4 * i, 200 - 4 * i, 60));
  EXPECT_LE(HvSurface::keptGlassPictures(), 16) << "a page's pictures outlived the backdrop they were cut from";
}

namespace {
// A page that fills itself with plain red, for the glass panels on it to show.
void fillRed(QWidget& page) {
  // Child widgets do not fill their background by default, so without this the red in the palette
  // would not be painted on a widget placed inside another.
  page.setAutoFillBackground(true);
  QPalette red = page.palette();
  red.setColor(QPalette::Window, Qt::red);
  page.setPalette(red);
}
}  // namespace

// What is stacked above a glass panel (a badge over it, the buttons of a form
// beside its card) is not behind it: none of it is blurred into the panel.
TEST_F(Components, WhatLiesAboveAGlassPanelStaysOutOfItsBlur) {
  use(HalvixDesign::frost, HalvixBrightness::light);
  // Builds the same page with or without the green pieces, so the two frames can differ only
  // through them.
  auto render = [](bool withBadge) {
    QWidget page;
    fillRed(page);
    page.resize(400, 300);
    auto* panel = new HvSurface(nullptr, &page);
    panel->setGeometry(50, 50, 300, 200);
    if (withBadge) {
      // A sibling made later is stacked above the earlier ones, so creating the badge after the
      // panel is what puts it on top.
      auto* badge = new QWidget(&page);  // made after the panel: above it
      badge->setAutoFillBackground(true);
      QPalette green = badge->palette();
      green.setColor(QPalette::Window, Qt::green);
      badge->setPalette(green);
      badge->setGeometry(190, 140, 20, 20);
      auto* beside = new QWidget(&page);  // above, beside the panel
      beside->setAutoFillBackground(true);
      beside->setPalette(green);
      // The panel ends at y = 249 and this strip starts at 255: close enough for a blur to pull it
      // in, though it covers no part of the panel.
      beside->setGeometry(50, 255, 300, 40);
    }
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&frame);
    return frame;
  };
  const QImage bare = render(false);
  const QImage badged = render(true);
  // None of these points is covered by green: two are 20 pixels from the badge's near edge or
  // corner lines and the third is 15 above the strip. Any added green there would have come
  // through the blur.
  for (const QPoint at : {QPoint(170, 150), QPoint(200, 120), QPoint(200, 240)})
    EXPECT_LE(std::abs(qGreen(badged.pixel(at)) - qGreen(bare.pixel(at))), 2) << at.x() << "," << at.y();
}

// A glass panel's rounded corners are cut out of its picture: the page shows
// there, and the tint begins along the arc. Panels of other sizes and the
// same radius have theirs at their own corners.
TEST_F(Components, GlassPanelsShowThePageInTheirCorners) {
  use(HalvixDesign::frost, HalvixBrightness::light);
  QWidget page;
  fillRed(page);
  page.resize(600, 300);
  // Different sizes at one radius: a corner picture kept from one panel must be placed by the size
  // of the panel that uses it.
  const std::vector<QRect> panels = {QRect(50, 50, 300, 200), QRect(400, 20, 90, 260), QRect(510, 120, 70, 40)};
  for (const QRect& g : panels) (new HvSurface(nullptr, &page))->setGeometry(g);
  page.setAttribute(Qt::WA_DontShowOnScreen);
  page.show();
  QCoreApplication::processEvents();
  QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
  page.render(&frame);
  // An unparented surface is made just to ask for the radius; its look depends on the current
  // theme, which is the one the panels use.
  const qreal radius = HvSurface().look().radius;
  for (const QRect& g : panels) {
    SCOPED_TRACE(QStringLiteral("%1×%2").arg(g.width()).arg(g.height()).toStdString());
    // The outermost corner pixels lie outside the arc, so they must be the page's exact red with
    // no tint mixed in.
    for (const QPoint corner : {g.topLeft(), g.topRight(), g.bottomLeft(), g.bottomRight()})
      EXPECT_EQ(frame.pixel(corner), qRgb(255, 0, 0)) << corner.x() << "," << corner.y();
    // Inside the arc, a little in from each corner along its diagonal.
    const int in = int(std::ceil(radius * 0.3)) + 2;
    // Along the diagonal, an arc of radius r starts about 0.293 r in from each side. Taking 0.3 r
    // rounded up, plus 2, lands just inside: a radius of 20 gives 8, against an arc at about 5.9.
    for (const QPoint inside : {g.topLeft() + QPoint(in, in), g.topRight() + QPoint(-in, in),
                                g.bottomLeft() + QPoint(in, -in), g.bottomRight() + QPoint(-in, -in)})
      EXPECT_NE(frame.pixel(inside), qRgb(255, 0, 0)) << inside.x() << "," << inside.y();
    EXPECT_NE(frame.pixel(g.center()), qRgb(255, 0, 0));
    // One pixel in from the left edge at half height is far from the corners, so the tint has to
    // be there; red would mean the corner cut had been stretched along the side.
    EXPECT_NE(frame.pixel(QPoint(g.left() + 1, g.center().y())), qRgb(255, 0, 0)) << "no cut along the straight edge";
  }
}

// Glass over a smooth page is smooth: what it is put together from meets
// without a seam, a gap or a step, in its corners too, and a part of it drawn
// again (a child repainting) is what the whole frame has there.
TEST_F(Components, GlassOverASmoothPageShowsNoSeams) {
  class Ramp final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* e) override {
      QPainter p(this);
      // Only the asked-for part is painted, and each pixel's colour depends on its own position
      // alone, so a partial repaint gives the same picture as a full one. Over 340 by 300 pixels
      // the whole-number ramps rise by at most 1 from one pixel to the next.
      const QRect r = e->rect();
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          p.fillRect(x, y, 1, 1, QColor(x * 255 / 340, 90, 255 - y * 255 / 300));
    }
  };
  struct Case {
    const char* label;
    HalvixDesign design;
    HalvixBrightness brightness;
    bool highlighted;
    QRect panel;
  };
  const std::vector<Case> cases = {
      {"frost light", HalvixDesign::frost, HalvixBrightness::light, false, QRect(90, 80, 160, 140)},
      {"frost light, odd sizes", HalvixDesign::frost, HalvixBrightness::light, false, QRect(85, 77, 171, 147)},
      {"tidal dark, highlighted", HalvixDesign::tidal, HalvixBrightness::dark, true, QRect(90, 80, 160, 140)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    use(c.design, c.brightness);
    Ramp page;
    page.resize(340, 300);
    auto* panel = new HvSurface(nullptr, &page);
    panel->setPadding(QMargins());
    panel->setHighlighted(c.highlighted);
    panel->setGeometry(c.panel);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&frame);
    const HvSurface::Look look = panel->look();
    // The seam check is about glass, so a case whose design turned out to be opaque is stopped
    // here.
    ASSERT_TRUE(look.glass);
    // Inside the border, neighbours differ by what the ramp does over a pixel.
    const qreal inset = std::ceil(look.borderWidth) + 2;
    // The radius shrinks by the same amount as the rectangle, which keeps the inner outline
    // parallel to the border in the corners. A 1.5 border rounds up to 2 and gives an inset of 4.
    const QPainterPath inner = HalvixPaint::roundedRect(QRectF(c.panel).adjusted(inset, inset, -inset, -inset),
                                                        look.radius - inset);
    // Pixels are tested at their centres, half a pixel in from their top left corner.
    auto inside = [&](int x, int y) { return inner.contains(QPointF(x + 0.5, y + 0.5)); };
    int worst = 0;
    QPoint where;
    for (int y = c.panel.top(); y <= c.panel.bottom(); ++y)
      for (int x = c.panel.left(); x <= c.panel.right(); ++x)
        for (const QPoint next : {QPoint(x + 1, y), QPoint(x, y + 1)}) {
          // Each pixel is compared with its right and lower neighbours, so every touching pair is
          // seen once. Pairs that reach into the border are left out, since there a jump is right.
          if (!inside(x, y) || !inside(next.x(), next.y())) continue;
          const QRgb a = frame.pixel(x, y), b = frame.pixel(next);
          const int d = channelGap(a, b);
          if (d > worst) {
            worst = d;
            where = QPoint(x, y);
          }
        }
    // The page itself changes by at most 1 per pixel, so a limit of 2 leaves room for rounding in
    // blur and tint but not for a visible line.
    EXPECT_LE(worst, 2) << "at " << where.x() << "," << where.y();

    // Across the top left corner and the middle.
    const QRect part(c.panel.topLeft() + QPoint(7, 5), QSize(50, 60));
    // The copy is blacked out first, so any pixel the partial drawing leaves untouched differs
    // from the full frame.
    QImage again = frame.copy();
    again.fill(Qt::black);
    // `render` puts the region's top left corner at the given target point. Passing the part's own
    // corner keeps the pixels at the same coordinates as in the whole frame.
    page.render(&again, part.topLeft(), QRegion(part));
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x)
        ASSERT_EQ(again.pixel(part.topLeft() + QPoint(x, y)), frame.pixel(part.topLeft() + QPoint(x, y)))
            << "at " << part.x() + x << "," << part.y() + y;
  }
}

// A panel's border is its rounded outline stroked, whatever its size: big
// panels take kept corners and stretched edges, which must land on the same
// pixels as the stroke, at every corner and along every edge.
TEST_F(Components, APanelsBorderIsItsOutlineStroked) {
  struct Case {
    const char* label;
    HalvixDesign design;
    bool highlighted;
    QSize size;
  };
  // Thin, tall, small and wide sizes are mixed, since a panel may be put together from corner
  // pieces or drawn in one go depending on whether two corners fit along a side.
  const std::vector<Case> cases = {
      {"daylight, wide", HalvixDesign::daylight, false, QSize(300, 120)},
      {"daylight, highlighted, tall", HalvixDesign::daylight, true, QSize(90, 260)},
      {"velocity, just past two corners", HalvixDesign::velocity, false, QSize(30, 30)},
      {"velocity, highlighted, wide", HalvixDesign::velocity, true, QSize(241, 57)},
      {"daylight, smaller than two corners", HalvixDesign::daylight, false, QSize(24, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    use(c.design, HalvixBrightness::light);
    HvSurface panel;
    panel.setPadding(QMargins());
    panel.setHighlighted(c.highlighted);
    panel.resize(c.size);
    // A minimum size could make the panel larger than asked; the images are made in the requested
    // size, so the comparison would then be off.
    ASSERT_EQ(panel.size(), c.size);
    const HvSurface::Look look = panel.look();
    ASSERT_GT(look.borderWidth, 0);
    QImage drawn(c.size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    panel.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());  // the panel alone: no shadow, no hairline
    QImage stroked(c.size, QImage::Format_ARGB32_Premultiplied);
    stroked.fill(Qt::white);
    {
      QPainter p(&stroked);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF bounds(QPointF(0, 0), QSizeF(c.size));
      p.fillPath(HalvixPaint::roundedRect(bounds, look.radius), look.fill);
      // A pen draws half its width on either side of the path. Pulling the path in by half the
      // border, 0.625 for a width of 1.25, keeps the whole stroke within the panel.
      const qreal inset = look.borderWidth / 2;
      p.setPen(QPen(look.border, look.borderWidth));
      p.setBrush(Qt::NoBrush);
      // The radius gets the same inset, so that the stroke's outer edge follows the filled shape,
      // and it stops at 0 when the border is wider than the corner is round.
      p.drawPath(HalvixPaint::roundedRect(bounds.adjusted(inset, inset, -inset, -inset),
                                          std::max<qreal>(0, look.radius - inset)));
    }
    int worst = 0;
    QPoint where;
    for (int y = 0; y < c.size.height(); ++y)
      for (int x = 0; x < c.size.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = stroked.pixel(x, y);
        const int d = channelGap(a, b);
        if (d > worst) {
          worst = d;
          where = QPoint(x, y);
        }
      }
    EXPECT_LE(worst, 2) << "at " << where.x() << "," << where.y();
  }
}

// Panels along the far edges of a page whose size does not divide by the
// blur's scale still have a backdrop there, and a panel's tint is even up
// to its border, including where the panel runs out of the window.
TEST_F(Components, GlassPanelsAlongTheFarEdgesAreTintedEvenly) {
  use(HalvixDesign::frost, HalvixBrightness::light);  // the widest blur, the smallest backdrop
  struct Case {
    const char* label;
    QRect panel;
  };
  // The first panel ends exactly at the page's right and bottom edges. The second runs 100 pixels
  // past each of them, so part of it has no page behind it at all.
  const std::vector<Case> cases = {
      {"right and bottom edges", QRect(303, 0, 300, 299)},
      {"partly outside the window", QRect(403, 99, 300, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QWidget page;
    fillRed(page);
    page.resize(603, 299);  // 75.375 × 37.375 at the backdrop's scale
    auto* panel = new HvSurface(nullptr, &page);
    panel->setGeometry(c.panel);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    // Black is neither the page's colour nor the glass tint, so a strip left undrawn at the far
    // edge stands out.
    frame.fill(Qt::black);
    page.render(&frame);
    const QPoint middle = panel->geometry().center();
    const QRgb expected = frame.pixel(middle);
    // The page ends at x = 602 and y = 298, so these points are 2 pixels from each far edge. The
    // middle of the panel, (452, 149) in the first case and (552, 248) in the second, gives the
    // tint they are held against.
    for (const QPoint at : {QPoint(600, middle.y()), QPoint(middle.x(), 296)}) {
      const QRgb px = frame.pixel(at);
      EXPECT_LE(std::abs(qRed(px) - qRed(expected)) + std::abs(qGreen(px) - qGreen(expected)) +
                    std::abs(qBlue(px) - qBlue(expected)),
                6)
          << "at " << at.x() << "," << at.y() << ": " << std::hex << px << " against " << expected;
    }
  }
}

// A glass panel far taller than the page it scrolls in is drawn where it
// shows: wherever it is scrolled to, its corners are cut at their place and
// its tint is the same.
TEST_F(Components, ATallGlassPanelIsWholeWhereverItIsScrolledTo) {
  use(HalvixDesign::frost, HalvixBrightness::light);
  QWidget page;
  fillRed(page);
  page.resize(400, 300);
  auto* scroll = new QScrollArea(&page);
  scroll->setGeometry(page.rect());
  scroll->setFrameShape(QFrame::NoFrame);
  // With the bars off, the viewport keeps the full 400 by 300, so page and viewport coordinates
  // match.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  fillRed(*content);
  content->resize(400, 3000);
  auto* panel = new HvSurface(nullptr, content);
  panel->setGeometry(20, 20, 360, 2960);
  // The scroll area takes ownership of the content here, and the panel belongs to the content.
  scroll->setWidget(content);
  page.setAttribute(Qt::WA_DontShowOnScreen);
  page.show();
  QCoreApplication::processEvents();
  QScrollBar* bar = scroll->verticalScrollBar();
  // Empty until the first scroll position has been drawn; its middle pixel then becomes the tint
  // that the later positions must match.
  std::optional<QRgb> tint;
  // Top, middle and end. The content is 3000 tall in a viewport of 300, so the end is at 2700. At
  // 1400 the panel fills the view from top to bottom and none of its corners can be seen.
  for (const int value : {0, 1400, bar->maximum()}) {
    SCOPED_TRACE(value);
    bar->setValue(value);
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&frame);
    // Just the visible part of the panel: at scroll 0 that is y from 20 to 299, at 2700 it is y
    // from 0 to 279. Its centre is therefore always inside the frame.
    const QRect shown = QRect(panel->mapTo(&page, QPoint(0, 0)), panel->size()).intersected(page.rect());
    const QRgb middle = frame.pixel(shown.center());
    EXPECT_NE(middle, qRgb(255, 0, 0));
    if (!tint) tint = middle;
    EXPECT_LE(std::abs(qRed(middle) - qRed(*tint)) + std::abs(qGreen(middle) - qGreen(*tint)) +
                  std::abs(qBlue(middle) - qBlue(*tint)),
              6);
    EXPECT_NE(frame.pixel(QPoint(shown.left() + 1, shown.center().y())), qRgb(255, 0, 0)) << "the straight edge";
    const QRect g(panel->mapTo(&page, QPoint(0, 0)), panel->size());
    for (const QPoint corner : {g.topLeft(), g.topRight(), g.bottomLeft(), g.bottomRight()}) {
      // Corners scrolled out of the page have no pixel in the frame. At the top the upper two are
      // checked, at the end the lower two.
      if (!page.rect().contains(corner)) continue;
      EXPECT_EQ(frame.pixel(corner), qRgb(255, 0, 0)) << corner.y();
    }
  }
}

namespace {

// A catalogue whose every text is its key in brackets, to tell it from English.
class BracketTexts final : public AppLocalizationsEn {
protected:
  // The key for `coreBalance` comes out as "[coreBalance]", so a text that did not go through the
  // catalogue is seen at once.
  QString getterText(int id) const override { return QLatin1Char('[') + keyName(id) + QLatin1Char(']'); }
};

}  // namespace

// A live device card set to new values shows what a card made with them
// shows, in the same places, whatever it showed before.
TEST_F(Components, ADeviceCardSetToNewValuesLooksLikeOneMadeWithThem) {
  struct Values {
    QString title;
    // Absent and empty are two different values here: the last case goes from a real subtitle to
    // an empty string, not to none.
    std::optional<QString> subtitle;
    bool reachable;
    std::optional<QString> status;
    bool busy;
    int chips;
  };
  // Builds a fresh set of options on each call, with new chip labels, so the two cards never share
  // a widget.
  auto options = [](const Values& v) {
    HvDeviceCardOptions o;
    o.iconAsset = hvIotIconAsset(QStringLiteral("kettle"));
    o.title = v.title;
    o.subtitle = v.subtitle;
    o.reachable = v.reachable;
    o.statusLabel = v.status;
    o.busy = v.busy;
    for (int i = 0; i < v.chips; ++i) o.metrics.append(new QLabel(QStringLiteral("chip %1").arg(i)));
    return o;
  };
  // The pairs go from nothing to everything, from everything to nothing, through changed values,
  // and to an empty subtitle, so each optional part is both added and removed.
  const std::vector<std::pair<Values, Values>> cases = {
      {{"Kettle", {}, false, {}, false, 0}, {"Kettle", "Strip 1", true, "On", true, 2}},
      {{"Kettle", "Strip 1", true, "On", false, 2}, {"Toaster", {}, false, {}, false, 0}},
      {{"Kettle", "Strip 1", false, "Off", true, 1}, {"Kettle", "Strip 2", true, "…", false, 3}},
      {{"Kettle", "Strip 1", true, {}, false, 0}, {"Kettle", "", true, {}, false, 1}},
  };
  for (const auto& [from, to] : cases) {
    HvDeviceCard live(options(from));
    // The setters are called one by one with what a new card would get at once; the result must
    // not depend on the parts left over from `from`.
    HvDeviceCardOptions next = options(to);
    live.setIconAsset(next.iconAsset);
    live.setTitle(next.title);
    live.setSubtitle(next.subtitle);
    live.setReachable(next.reachable);
    live.setStatusLabel(next.statusLabel);
    live.setBusy(next.busy);
    live.setMetrics(next.metrics);
    HvDeviceCard made(options(to));
    // Both cards get the same size and are shown, since positions inside them can be compared only
    // once each has been laid out.
    for (HvDeviceCard* card : {&live, &made}) {
      card->resize(220, 168);
      card->show();
    }
    QCoreApplication::processEvents();
    const QString name = from.title + u'>' + to.title + u' ' + to.subtitle.value_or("-");
    EXPECT_EQ(live.titleLabel()->text(), made.titleLabel()->text()) << name.toStdString();
    // Stops when one card has a subtitle label and the other has not. Past this line both are
    // present or both are null, so checking one of them covers the two reads below.
    ASSERT_EQ(live.subtitleLabel() == nullptr, made.subtitleLabel() == nullptr) << name.toStdString();
    if (made.subtitleLabel()) {
      EXPECT_EQ(live.subtitleLabel()->text(), made.subtitleLabel()->text()) << name.toStdString();
      EXPECT_EQ(live.subtitleLabel()->font(), made.subtitleLabel()->font()) << name.toStdString();
      EXPECT_EQ(live.subtitleLabel()->geometry(), made.subtitleLabel()->geometry()) << name.toStdString();
    }
    EXPECT_EQ(live.titleLabel()->geometry(), made.titleLabel()->geometry()) << name.toStdString();
    EXPECT_EQ(live.reach(), made.reach()) << name.toStdString();
    EXPECT_EQ(live.look().border, made.look().border) << name.toStdString();
    EXPECT_EQ(live.look().fill, made.look().fill) << name.toStdString();
    EXPECT_EQ(live.statusPill()->accessibleName(), made.statusPill()->accessibleName()) << name.toStdString();
    ASSERT_EQ(live.metricsArea() == nullptr, made.metricsArea() == nullptr) << name.toStdString();
    if (made.metricsArea()) {
      EXPECT_EQ(live.metricsArea()->geometry(), made.metricsArea()->geometry()) << name.toStdString();
      // Counts the labels really inside the area. Chips of the earlier values that were merely
      // dropped from the list, but not removed from the widget, would show up here.
      EXPECT_EQ(live.metricsArea()->findChildren<QLabel*>().size(), to.chips) << "the chips shown before are gone";
    }
    EXPECT_EQ(live.metrics().size(), to.chips) << name.toStdString();
  }
}

// The wallet heading and the device card's status pill show the texts the
// shell hands over, and follow when they change.
TEST_F(Components, CardsReadTheirTextsThroughTheTextsPort) {
  HalvixWalletCard wallet(QStringLiteral("9.50"), QStringLiteral("EUR"), QStringLiteral("0001"), QStringLiteral("€"));
  HvDeviceCardOptions options;
  options.title = QStringLiteral("Kettle");
  options.reachable = true;
  HvDeviceCard card(options);
  auto* heading = wallet.findChild<HalvixTextLabel*>(QStringLiteral("halvix-wallet-heading"));
  ASSERT_NE(heading, nullptr);
  // The pill's text is read as a screen reader would get it, through the accessibility interface.
  QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(card.statusPill());
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(heading->text(), HalvixTexts::current().text(tx::coreBalance));
  EXPECT_EQ(pill->text(QAccessible::Name), HalvixTexts::current().text(tx::devicesStatusOnline));

  // The source is shared by the whole process, so the present one is kept here to be put back
  // later.
  const HalvixTexts::Source shell = HalvixTexts::instance().source();
  BracketTexts brackets;
  // The function returns a reference to the local catalogue, so this source must be replaced
  // before `brackets` goes out of scope.
  HalvixTexts::instance().setSource({[&]() -> const AppLocalizations& { return brackets; }, {}});
  // Both widgets were built under the earlier source, so this checks that they follow the change
  // without being made again.
  EXPECT_EQ(heading->text(), QStringLiteral("[coreBalance]"));
  EXPECT_EQ(pill->text(QAccessible::Name), QStringLiteral("[devicesStatusOnline]"));
  // A heading set by the caller takes the place of the catalogue's. Returning to the first source
  // then has to change the pill and leave the heading as it is.
  wallet.setHeading(QStringLiteral("Guthaben"));
  HalvixTexts::instance().setSource(shell);
  EXPECT_EQ(heading->text(), QStringLiteral("Guthaben")) << "a heading of the caller's stays";
  EXPECT_EQ(pill->text(QAccessible::Name), HalvixTexts::current().text(tx::devicesStatusOnline));
}

// The components' own texts come from the catalogue in effect, never from
// English literals.
TEST_F(Components, TheirOwnTextsComeFromTheCatalogue) {
  const HalvixTexts::Source shell = HalvixTexts::instance().source();
  BracketTexts brackets;
  // The catalogue is swapped before any of the widgets are built, so even a text read just once,
  // in a constructor, has to show brackets.
  HalvixTexts::instance().setSource({[&]() -> const AppLocalizations& { return brackets; }, {}});

  // Builds the dialog's content without opening it, so nothing waits for an answer; the test owns
  // the panel and deletes it.
  std::unique_ptr<QWidget> dialog(HalvixDialog::buildPanel(QStringLiteral("Title"), nullptr, QStringLiteral("OK"), {},
                                                           [](bool) {}));
  // Only the confirm label was passed in. The cancel button's label is the dialog's own text,
  // which is why it is the one checked.
  auto* cancel = dialog->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-cancel"));
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->label(), "[commonCancel]");

  HalvixOtpField otp(6, {});
  auto* code = otp.findChild<QWidget*>(QStringLiteral("halvix-otp-input"));
  ASSERT_TRUE(code);
  // The input shows no caption of its own to read here, so its text is checked by the name it
  // gives to assistive tools.
  EXPECT_EQ(code->accessibleName(), "[commAuthVerificationCode]");

  HalvixIrRemote remote({}, [] {}, QStringLiteral("TV"));
  ASSERT_TRUE(remote.powerButton());
  EXPECT_EQ(remote.powerButton()->accessibleName(), "[designRemotePower]");
  HalvixTexts::instance().setSource(shell);
}

// A button stretched with its window through many widths leaves no picture
// behind at each of them; the width another button still shows stays kept.
TEST_F(Components, AButtonStretchedThroughManyWidthsLeavesNoPictureAtEach) {
  const QString label = QStringLiteral("Stretched");
  // `twin` stays at 200 throughout and keeps that width's picture in use while `button` is
  // stretched away from it.
  HalvixButton twin(label, [] {}), button(label, [] {});
  twin.resize(200, 44);
  button.resize(200, 44);
  twin.grab();
  button.grab();
  // Counted after both have been painted at the same width, so the count already includes the
  // picture they can share.
  const int kept = HalvixButton::keptPictures();
  for (int width = 201; width <= 240; ++width) {
    button.resize(width, 44);
    button.grab();
  }
  // Forty widths are drawn, from 201 to 240, but only the last is still on show, so at most one
  // picture may have been added.
  EXPECT_LE(HalvixButton::keptPictures(), kept + 1);
  HalvixButton again(label, [] {});
  again.resize(200, 44);
  // The new button has not been painted yet. With the same label and size as the twin, its first
  // painting should find a picture and leave the count alone.
  const int before = HalvixButton::keptPictures();
  again.grab();
  EXPECT_EQ(HalvixButton::keptPictures(), before) << "the width the twin shows was found again";
}

// A wide button is a narrow one of the same label drawn apart: the same
// ends, the same label about its middle, and between them the straight
// edge the narrow one has beside its label, at every width. The narrow one,
// with only a few columns of edge beside its label, is drawn whole.
TEST_F(Components, AWideButtonIsANarrowOneDrawnApart) {
  QPixmap square(40, 40);
  square.fill(Qt::black);
  struct Case {
    const char* label;
    HalvixDesign design;
    HalvixButtonVariant variant;
    HalvixButtonSize size;
    QString text;
    bool icon;
    Qt::LayoutDirection direction;
  };
  const std::vector<Case> cases = {
      {"primary", HalvixDesign::tidal, HalvixButtonVariant::primary, HalvixButtonSize::md, QStringLiteral("Sign in"), false, Qt::LeftToRight},
      {"secondary, bordered, with an icon", HalvixDesign::daylight, HalvixButtonVariant::secondary, HalvixButtonSize::md, QStringLiteral("Sign in with QR"), true, Qt::LeftToRight},
      {"ghost, small", HalvixDesign::velocity, HalvixButtonVariant::ghost, HalvixButtonSize::sm, QStringLiteral("Forgot password?"), false, Qt::LeftToRight},
      {"danger, right to left, with an icon", HalvixDesign::frost, HalvixButtonVariant::danger, HalvixButtonSize::md, QStringLiteral("إضافة مقبس"), true, Qt::RightToLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    use(c.design, HalvixBrightness::light);
    auto drawn = [&](int width) {
      // Each width gets a new button, so nothing in a widget carries over from one to the next;
      // only kept pictures can.
      HalvixButton button(c.text, [] {}, c.variant, c.size);
      button.setLayoutDirection(c.direction);
      if (c.icon) button.setIcon(QIcon(square));
      button.resize(width, button.sizeHint().height());
      button.grab();  // the picture made; the second draws from it
      return button.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // The probe gives the measures of the button without its icon, which is why the narrow width
    // below adds room for one.
    HalvixButton probe(c.text, [] {}, c.variant, c.size);
    const int hint = probe.sizeHint().width(), h = probe.sizeHint().height();
    // How far in from either side the rounded ends reach.
    const int end = int(std::ceil(std::min<qreal>(probe.look().radius, h / 2.0) + probe.look().borderWidth)) + 1;
    // Compares one column of pixels in full height. Used within a single image it tells plain edge
    // from label, since plain columns between the ends are all alike.
    auto sameColumn = [](const QImage& a, int ax, const QImage& b, int bx) {
      for (int y = 0; y < a.height(); ++y)
        if (a.pixel(ax, y) != b.pixel(bx, y)) return false;
      return true;
    };
    for (const int extra : {60, 300}) {
      const QImage wide = drawn(hint + extra);
      // The label's columns, and a narrow button with a few columns of edge
      // beside them, too few to be drawn apart (and room for the label).
      int first = end, last = wide.width() - 1 - end;
      while (first < last && sameColumn(wide, first, wide, end)) ++first;
      while (last > first && sameColumn(wide, last, wide, end)) --last;
      // The column just past the rounded end serves as the plain one. The search moves in from
      // both sides while columns equal it and stops at the first and last that hold part of the
      // label or icon.
      ASSERT_GT(last, first) << "the label is drawn";
      // Wide enough for the label's columns, the two ends and 4 plain columns on each side, and
      // never below the size hint. With 60 label columns and ends of 10 this asks for 60 + 2 * 14
      // = 88.
      int narrowWidth = std::max(hint + (c.icon ? 26 : 0), (last - first + 1) + 2 * (end + 4));
      // Makes the two widths both even or both odd, so that half their difference is a whole
      // number. Against a wide button of 161, a narrow one of 100 becomes 101 and the shift is 30;
      // without this the label would sit half a pixel off.
      narrowWidth += (wide.width() - narrowWidth) % 2;
      const QImage narrow = drawn(narrowWidth);
      ASSERT_EQ(wide.height(), narrow.height());
      const int shift = (wide.width() - narrow.width()) / 2;
      int worst = 0;
      QPoint where;
      auto compare = [&](int wx, int nx) {
        for (int y = 0; y < h; ++y) {
          const QRgb a = wide.pixel(wx, y), b = narrow.pixel(nx, y);
          const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
          if (d > worst) {
            worst = d;
            where = QPoint(wx, y);
          }
        }
      };
      for (int x = 0; x < end; ++x) {
        compare(x, x);  // the left end
        compare(wide.width() - 1 - x, narrow.width() - 1 - x);  // the right end
      }
      // The label is centred in both buttons, so column x of the narrow one is found `shift`
      // columns further right in the wide one.
      for (int x = end; x < narrow.width() - end; ++x) compare(shift + x, x);  // the label
      // The columns the wide button has in addition, `shift` on each side, are held against one
      // plain column of the narrow one. Together with the ends and the middle, this covers the
      // wide button's full width.
      for (int x = end; x < end + shift; ++x) {
        compare(x, end);  // the edge between
        compare(wide.width() - 1 - x, end);
      }
      // No tolerance here: the wide button is expected to be made of the same pixels, so any
      // rounding or stretching of the label counts as a failure.
      EXPECT_EQ(worst, 0) << extra << " wider, at " << where.x() << "," << where.y();
    }
  }
}

// A button's icon leads its label: at the left, and at the right in a
// right-to-left layout, never over the text.
TEST_F(Components, AButtonsIconLeadsItsLabelInBothDirections) {
  QPixmap square(40, 40);
  square.fill(Qt::black);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    // The label is Arabic in both rounds, so the icon's side has to come from the layout direction
    // and not from the script of the text.
    HalvixButton button(QStringLiteral("إضافة مقبس"), [] {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
    button.setLayoutDirection(direction);
    button.setIcon(QIcon(square));
    // The extra 60 pixels leave free space around the centred content, so the icon's side is
    // judged by the button's middle.
    button.resize(button.sizeHint().width() + 60, button.sizeHint().height());
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor ink = button.look().content;
    // The icon is the one long run of the label's colour across the middle row.
    const int y = image.height() / 2;
    int bestStart = -1, bestLength = 0, run = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QColor at = image.pixelColor(x, y);
      // The three channel differences are added up, and less than 30 counts as the label's colour,
      // which lets slightly blended pixels through.
      const bool inked = std::abs(at.red() - ink.red()) + std::abs(at.green() - ink.green()) +
                             std::abs(at.blue() - ink.blue()) < 30;
      run = inked ? run + 1 : 0;
      // Only a longer run replaces the best one, so the first of two equals is kept. A run of 20
      // that ends at column 49 starts at 49 - 20 + 1 = 30.
      if (run > bestLength) {
        bestLength = run;
        bestStart = x - run + 1;
      }
    }
    // A shorter best run would mean that only strokes of letters were found, and the position
    // worked out below would say nothing about the icon.
    ASSERT_GE(bestLength, 12) << "the icon is drawn";
    const int iconCentre = bestStart + bestLength / 2;
    if (direction == Qt::RightToLeft)
      EXPECT_GT(iconCentre, image.width() / 2);
    else
      EXPECT_LT(iconCentre, image.width() / 2);
  }
}
