/*
 * Checks a button from its plain numbers up to its pixels. The metric and look functions are asked
 * for values directly, while live widgets are driven with mouse events and activate() to see when
 * the action runs. Tests that show or draw a button set the design first, since its look follows
 * the active theme. Theme, reduced motion and text scale are shared settings, so a change made for
 * one comparison has to be undone before the next.
 */
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_button.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest/QTest>

#include <functional>

TEST(HalvixButton, SizesAndRadiusPerDesign) {
  struct Size {
    HalvixButtonSize size;
    int height;
    qreal font, icon, spinner;
    int padding;
  } sizes[] = {{HalvixButtonSize::sm, 36, 13, 16, 17, 14},
               {HalvixButtonSize::md, 44, 15, 18, 19, 20},
               {HalvixButtonSize::lg, 52, 16, 19, 20, 20}};
  for (const auto& s : sizes) {
    const auto m = HalvixButtonMetrics::of(s.size);
    EXPECT_EQ(m.height, s.height);
    EXPECT_EQ(m.fontSize, s.font);
    // Icon and spinner sizes follow the label's font: at md a font of 15 gives an icon of 18 and a
    // spinner box of 19.
    EXPECT_EQ(m.iconSize, s.font + 3);
    EXPECT_EQ(m.spinnerBox, s.font + 4);
    EXPECT_EQ(m.horizontalPadding, s.padding);
    HalvixButton b(QStringLiteral("Save"), [] {}, HalvixButtonVariant::primary, s.size);
    EXPECT_EQ(b.sizeHint().height(), s.height);
  }
  struct Radius {
    HalvixDesign design;
    qreal radius;
  } radii[] = {{HalvixDesign::tidal, 16}, {HalvixDesign::daylight, 10}, {HalvixDesign::frost, 16},
               {HalvixDesign::velocity, 10}, {HalvixDesign::horizon, 999}};
  // The corner radius depends on the design's structure alone; no palette, brightness or button
  // size goes into it.
  for (const auto& r : radii) EXPECT_EQ(HalvixButtonLook::radiusFor(HalvixDesignMeta::structure(r.design)), r.radius);
}

TEST(HalvixButton, VariantLooks) {
  const HalvixColors tidal = HalvixTokens::colors(HalvixPalette::tidal, HalvixBrightness::dark);
  const HalvixColors horizon = HalvixTokens::colors(HalvixPalette::horizon, HalvixBrightness::light);
  const HalvixColors daylight = HalvixTokens::colors(HalvixPalette::daylight, HalvixBrightness::light);
  const HalvixColors velocity = HalvixTokens::colors(HalvixPalette::velocity, HalvixBrightness::dark);
  using V = HalvixButtonVariant;

  // The three flags given to resolve are pressed, focused and enabled, in that order.
  auto primary = HalvixButtonLook::resolve(tidal, V::primary, false, false, true);
  EXPECT_EQ(primary.fill, tidal.primary);
  EXPECT_EQ(primary.content, tidal.onPrimary);
  EXPECT_EQ(primary.shadows, tidal.shadowSm);
  EXPECT_EQ(HalvixButtonLook::resolve(tidal, V::primary, true, false, true).fill, tidal.primaryPressed);

  // In this palette the primary variant is itself filled with a gradient, and a pressed one casts
  // the medium shadow.
  auto gradient = HalvixButtonLook::resolve(horizon, V::primary, true, false, true);
  EXPECT_TRUE(gradient.gradientFill);
  EXPECT_EQ(gradient.shadows, horizon.shadowMd);
  EXPECT_EQ(gradient.family, "Poppins");

  // The border depends on palette and variant together: secondary has one in daylight but none in
  // tidal, and ghost in daylight gets a slightly wider one.
  EXPECT_EQ(HalvixButtonLook::resolve(daylight, V::secondary, false, false, true).borderWidth, 1);
  EXPECT_EQ(HalvixButtonLook::resolve(tidal, V::secondary, false, false, true).borderWidth, 0);
  EXPECT_EQ(HalvixButtonLook::resolve(daylight, V::ghost, false, false, true).borderWidth, 1.25);

  auto danger = HalvixButtonLook::resolve(velocity, V::danger, false, false, true);
  // An assert, because the next line reads element 0 and must not run on an empty list.
  ASSERT_EQ(danger.shadows.size(), 1);
  EXPECT_EQ(danger.shadows[0].blurRadius, 16);
  EXPECT_EQ(danger.content, velocity.textInverse);
  EXPECT_EQ(HalvixButtonLook::resolve(velocity, V::primary, false, false, true).shadows, velocity.glow());
  // The palette's pressGrow flag decides whether a pressed button grows to 1.04 or shrinks to
  // 0.96, and this holds for a ghost button too.
  EXPECT_EQ(velocity.s().pressGrow ? 1.04 : 0.96, HalvixButtonLook::resolve(velocity, V::ghost, true, false, true).pressedScale);
  EXPECT_EQ(HalvixButtonLook::resolve(tidal, V::ghost, true, false, true).pressedScale, 0.96);

  // Disabled buttons cast nothing; keyboard focus adds the ring to any variant.
  EXPECT_TRUE(HalvixButtonLook::resolve(tidal, V::primary, false, false, false).shadows.isEmpty());
  auto ghostFocus = HalvixButtonLook::resolve(tidal, V::ghost, false, true, true);
  // The focus ring is an entry in the shadow list, with spread 2 and blur 3; here it is the sole
  // entry.
  ASSERT_EQ(ghostFocus.shadows.size(), 1);
  EXPECT_EQ(ghostFocus.shadows[0].spreadRadius, 2);
  EXPECT_EQ(ghostFocus.shadows[0].blurRadius, 3);
}

TEST(HalvixButton, DisabledAndLoadingNeverRunTheAction) {
  useComponentDesign(HalvixDesign::tidal);
  int presses = 0;
  HalvixButton button(QStringLiteral("Go"), [&] { ++presses; });
  button.resize(button.sizeHint());
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);

  button.setLoading(true);
  // Loading counts as disabled in the button's own sense and in Qt's, and takes the button out of
  // the Tab order.
  EXPECT_TRUE(button.isDisabled());
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(&button, Qt::LeftButton);
  // Qt holds mouse events back from a disabled widget, but a direct call is not filtered, so
  // activate() has to check the state itself.
  button.activate();
  EXPECT_EQ(presses, 1);

  button.setLoading(false);
  button.activate();
  EXPECT_EQ(presses, 2);

  // A button built without an action starts out disabled, as there is nothing it could run.
  HalvixButton none(QStringLiteral("No action"));
  EXPECT_TRUE(none.isDisabled());
  EXPECT_FALSE(none.isEnabled());
}

TEST(HalvixButton, SwitchedOffFromOutsideIsOneDisabledStateAndLooksIt) {
  useComponentDesign(HalvixDesign::velocity);
  const HalvixColors c = hv();
  int presses = 0;
  QWidget form;
  auto* button = new HalvixButton(QStringLiteral("Try again in 5s"), [&] { ++presses; },
                                  HalvixButtonVariant::gradient, HalvixButtonSize::md, &form);
  button->resize(button->sizeHint());
  form.show();
  // Taken while the button is on, as the reference that the switched-off look must differ from.
  const HalvixButtonLook live = button->look();

  // Two routes to the same state: the button's own flag, and the parent's, which Qt passes down to
  // its children. Each comes with the step that undoes it.
  struct Off {
    const char* how;
    std::function<void()> off, on;
  } offs[] = {{"itself", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); }},
              {"its form", [&] { form.setEnabled(false); }, [&] { form.setEnabled(true); }}};
  for (const Off& o : offs) {
    o.off();
    // Loading coming and going keeps the switch-off.
    button->setLoading(true);
    // The end of loading must not simply enable the button, or it would override a switch-off made
    // from outside.
    button->setLoading(false);
    EXPECT_TRUE(button->isDisabled()) << o.how;
    EXPECT_FALSE(button->isEnabled()) << o.how;
    button->activate();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 0) << o.how;
    const HalvixButtonLook l = button->look();
    // The gradient variant has to give up its gradient as well: a switched-off button is a flat
    // surfaceAlt with muted text.
    EXPECT_FALSE(l.gradientFill) << o.how;
    EXPECT_EQ(l.fill, c.surfaceAlt) << o.how;
    EXPECT_EQ(l.content, c.textMuted) << o.how;
    EXPECT_NE(l.content, live.content) << o.how;
    o.on();
    EXPECT_FALSE(button->isDisabled()) << o.how;
  }
  // Still at 0 after both rounds, the count now goes to 1, which shows that switching back on
  // restored the action.
  button->activate();
  EXPECT_EQ(presses, 1);

  // Switching on from outside never gives an action it does not have.
  button->setOnPressed({});
  button->setEnabled(true);
  EXPECT_FALSE(button->isEnabled());
}

TEST(HalvixButton, PressScalesByDesign) {
  // With reduced motion the scale takes its final value at once, so it can be read right after the
  // press without waiting for an animation.
  HalvixMotion::setReduced(true);
  for (auto [design, scale] : {std::pair{HalvixDesign::velocity, 1.04}, std::pair{HalvixDesign::daylight, 0.96}}) {
    useComponentDesign(design);
    HalvixButton button(QStringLiteral("Hold"), [] {});
    button.resize(120, 44);
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.scale(), scale);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(500, 500));  // released outside: no tap
    EXPECT_DOUBLE_EQ(button.scale(), 1.0);
  }
  // The setting is static and would carry over into later tests.
  HalvixMotion::setReduced(false);
}

TEST(HalvixButton, ButtonsThatLookAlikeDrawAlikeAndAnyDifferenceIsDrawnAnew) {
  // Buttons at rest share what was drawn for one that looked the same: a
  // button differing in any one thing must not show another's picture.
  useComponentDesign(HalvixDesign::tidal);
  using V = HalvixButtonVariant;
  // Builds a new button for each picture and destroys it afterwards, so a shared drawing has to
  // outlive the button it was made for. The tweak runs last and can override the fixed size.
  const auto drawn = [](const QString& label, V variant, const std::function<void(HalvixButton&)>& tweak = {}) {
    HalvixButton button(label, [] {}, variant, HalvixButtonSize::md);
    button.setFixedSize(160, 44);
    if (tweak) tweak(button);
    return button.grab().toImage();
  };
  // Drawn first, so that its picture is the one a later button would wrongly show if a difference
  // were overlooked.
  const QImage save = drawn(QStringLiteral("Save"), V::primary);
  struct Case {
    const char* what;
    std::function<QImage()> draw;
  } cases[] = {
      {"another label", [&] { return drawn(QStringLiteral("Send"), V::primary); }},
      {"another variant", [&] { return drawn(QStringLiteral("Save"), V::secondary); }},
      {"switched off", [&] { return drawn(QStringLiteral("Save"), V::primary, [](HalvixButton& b) { b.setEnabled(false); }); }},
      {"another size", [&] {
         // Images of different sizes are unequal whatever they show, so the 170 wide picture is
         // cut to 160 by 44 and the comparison rests on the pixels.
         return drawn(QStringLiteral("Save"), V::primary, [](HalvixButton& b) { b.setFixedSize(170, 44); }).copy(0, 0, 160, 44);
       }},
      {"an icon", [&] {
         return drawn(QStringLiteral("Save"), V::primary, [](HalvixButton& b) {
           QPixmap dot(18, 18);
           dot.fill(Qt::white);
           b.setIcon(QIcon(dot));
         });
       }},
      {"larger text", [&] {
         // The scale is raised just for this drawing and put back before returning; otherwise the
         // remaining cases would differ from the first picture because of it.
         HalvixTextScale::setValue(1.5);
         const QImage image = drawn(QStringLiteral("Save"), V::primary);
         HalvixTextScale::setValue(1);
         return image;
       }},
      {"the other brightness", [&] {
         useComponentDesign(HalvixDesign::tidal, HalvixThemeMode::light);
         const QImage image = drawn(QStringLiteral("Save"), V::primary);
         // Returns to the design call made at the top of the test, which the closing comparison
         // relies on.
         useComponentDesign(HalvixDesign::tidal);
         return image;
       }},
  };
  // The drawings are made here, one by one in table order, not when the table is built.
  for (const Case& c : cases) EXPECT_NE(c.draw(), save) << c.what;
  // And one that looks the same, after all those, draws the same pixels.
  EXPECT_EQ(drawn(QStringLiteral("Save"), V::primary), save);
}
