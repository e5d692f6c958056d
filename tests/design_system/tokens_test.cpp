#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <stdexcept>

namespace {

TEST(ColorParser, ReadsBothFormsByTheRules) {
  struct Case {
    const char* text;
    QRgb argb;
  } cases[] = {
      {"#0A7C72", 0xFF0A7C72},                 // six digits: opaque
      {"800A7C72", 0x800A7C72},                // eight digits carry their own alpha
      {"#80#0A7C72", 0x800A7C72},              // every '#' is dropped
      {"  #FFFFFF \t", 0xFFFFFFFF},            // blanks at both ends
      {"rgba(255,255,255,0.72)", 0xB8FFFFFF},  // 0.72 × 255 = 183.6 → 184
      {"rgba(0,0,0,0.30)", 0x4D000000},        // 76.5 goes away from zero: 77
      {"rgba(0,0,0,0.10)", 0x1A000000},        // 25.5 → 26
      {"rgba(0,0,0,0.50)", 0x80000000},        // 127.5 → 128
      {"rgba(1,2,3,1)", 0xFF010203},
      {"rgb(13, 62, 59)", 0xFF0D3E3B},         // three numbers: opaque
      {" rgba( 13 ,62,59 , 0.55 ) ", 0x8C0D3E3B},
      {"rgba(300,256,0,1)", 0xFF2C0000},       // channels keep their low 8 bits
      {"rgb(1,2,3,0.5,9)", 0x80010203},        // runs after the fourth are ignored
      {"#123", 0x00000123},                    // other lengths read as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HalvixTokens::parseColor(QString::fromLatin1(c.text)).rgba(), c.argb);
  }
}

TEST(ColorParser, RejectsTextOfNeitherForm) {
  EXPECT_THROW(HalvixTokens::parseColor("teal"), std::invalid_argument);
  EXPECT_THROW(HalvixTokens::parseColor(""), std::invalid_argument);
  EXPECT_THROW(HalvixTokens::parseColor("rgba(1,2)"), std::out_of_range);
  EXPECT_THROW(HalvixTokens::parseColor("rgb()"), std::out_of_range);
}

TEST(Names, PersistedAndTextForms) {
  const char* names[] = {"tidal", "daylight", "frost", "velocity", "horizon"};
  for (int i = 0; i < 5; ++i) {
    const auto d = kHalvixDesigns[i];
    const auto p = kHalvixPalettes[i];
    EXPECT_EQ(halvixName(d), names[i]);
    EXPECT_EQ(halvixName(p), names[i]);
    EXPECT_EQ(halvixTextForm(d), QStringLiteral("HalvixDesign.") + names[i]);
    EXPECT_EQ(halvixTextForm(p), QStringLiteral("HalvixPalette.") + names[i]);
    EXPECT_EQ(halvixDesignFromName(names[i]), d);
    EXPECT_EQ(halvixPaletteFromName(names[i]), p);
    EXPECT_EQ(HalvixDesignMeta::defaultPalette(d), p);
    EXPECT_EQ(HalvixDesignMeta::label(d), HalvixPaletteMeta::label(p));
  }
  EXPECT_EQ(HalvixDesignMeta::label(HalvixDesign::velocity), "Velocity");
  EXPECT_FALSE(halvixDesignFromName("Tidal").has_value());
  EXPECT_FALSE(halvixPaletteFromName("").has_value());
}

TEST(Structure, RowsOfEveryDesign) {
  struct Row {
    HalvixDesign d;
    qreal card, control, tile;
    bool glass;
    qreal blur;
    bool glow, pill, grow, gradient, circular;
    qreal border;
    bool tracked;
    qreal tileMin, tileMax;
    int delta;
  } rows[] = {
      {HalvixDesign::tidal, 20, 14, 20, true, 16, false, false, false, false, false, 1.0, false, 180, 250, 0},
      {HalvixDesign::daylight, 16, 10, 16, false, 0, false, false, false, false, false, 1.25, true, 172, 242, 0},
      {HalvixDesign::frost, 20, 14, 20, true, 24, false, false, false, false, false, 1.0, false, 185, 255, 0},
      {HalvixDesign::velocity, 14, 10, 14, false, 0, true, false, true, false, true, 1.0, true, 150, 200, 1},
      {HalvixDesign::horizon, 18, 999, 18, false, 0, false, true, false, true, false, 1.0, false, 196, 272, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(halvixName(r.d).toStdString());
    const HalvixStructure& s = HalvixDesignMeta::structure(r.d);
    EXPECT_EQ(s.design, r.d);
    EXPECT_EQ(s.cardRadius, r.card);
    EXPECT_EQ(s.controlRadius, r.control);
    EXPECT_EQ(s.iconTileRadius, r.tile);
    EXPECT_EQ(s.glass, r.glass);
    EXPECT_EQ(s.blurSigma, r.blur);
    EXPECT_EQ(s.glow, r.glow);
    EXPECT_EQ(s.pillButtons, r.pill);
    EXPECT_EQ(s.pressGrow, r.grow);
    EXPECT_EQ(s.gradientFills, r.gradient);
    EXPECT_EQ(s.circularIcons, r.circular);
    EXPECT_EQ(s.borderWidth, r.border);
    EXPECT_EQ(s.trackedLabels, r.tracked);
    EXPECT_EQ(s.tileMinWidth, r.tileMin);
    EXPECT_EQ(s.tileMaxWidth, r.tileMax);
    EXPECT_EQ(s.gridColumnDelta, r.delta);
  }
}

QString hexOf(const QColor& c) {
  return c.alpha() == 255 ? c.name(QColor::HexRgb).toUpper()
                          : QStringLiteral("rgba(%1,%2,%3,%4)")
                                .arg(c.red())
                                .arg(c.green())
                                .arg(c.blue())
                                .arg(c.alpha());
}

TEST(Palettes, ColumnsHoldTheDesignedValues) {
  using B = HalvixBrightness;
  using P = HalvixPalette;
  struct Case {
    P p;
    B b;
    QColor HalvixColors::*field;
    const char* value;
  } cases[] = {
      {P::tidal, B::dark, &HalvixColors::bg, "#04201E"},
      {P::tidal, B::light, &HalvixColors::primary, "#0A7C72"},
      {P::tidal, B::dark, &HalvixColors::surfaceGlass, "rgba(13,62,59,140)"},
      {P::daylight, B::dark, &HalvixColors::borderStrong, "#2E4A8A"},
      {P::daylight, B::light, &HalvixColors::brandEnd, "#6366F1"},
      {P::frost, B::dark, &HalvixColors::textMuted, "#B0A6D6"},
      {P::frost, B::light, &HalvixColors::onPrimary, "#1F1430"},
      {P::frost, B::light, &HalvixColors::scrim, "rgba(40,32,77,87)"},
      {P::velocity, B::dark, &HalvixColors::primary, "#C084FC"},
      {P::velocity, B::light, &HalvixColors::info, "#06B6D4"},
      {P::horizon, B::dark, &HalvixColors::aurora, "#28140A"},
      {P::horizon, B::light, &HalvixColors::highlight, "#EA580C"},
      {P::horizon, B::light, &HalvixColors::primaryStrong, "#A83D08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hexOf(HalvixTokens::colors(c.p, c.b).*c.field), c.value);
  }
}

TEST(Palettes, EveryColumnParsesAndKeepsItsEqualities) {
  for (auto p : kHalvixPalettes) {
    for (auto b : {HalvixBrightness::dark, HalvixBrightness::light}) {
      const HalvixColors c = HalvixTokens::colors(p, b);
      const auto& fields = HalvixColors::colorFields();
      for (int i = 0; i < HalvixColors::kColorCount; ++i)
        EXPECT_EQ(c.*fields[i], HalvixTokens::parseColor(HalvixTokens::literal(p, b, i)))
            << HalvixColors::colorFieldNames()[i];
      EXPECT_EQ(c.highlight, c.toggleOn);
      EXPECT_EQ(c.highlight, c.brandMid);
      if (b == HalvixBrightness::light) {
        EXPECT_EQ(hexOf(c.surface), "#FFFFFF");
        EXPECT_EQ(hexOf(c.textInverse), "#FFFFFF");
      }
      EXPECT_EQ(c.palette, p);
      EXPECT_EQ(c.brightness, b);
    }
  }
}

TEST(Palettes, ShadowListsHoldOneShadowEach) {
  struct Case {
    HalvixPalette p;
    HalvixBrightness b;
    const char* sm;
    const char* md;
    qreal mdY, mdBlur;
    const char* lg;
    qreal lgY, lgBlur;
  } cases[] = {
      {HalvixPalette::tidal, HalvixBrightness::dark, "rgba(0,0,0,102)", "rgba(0,0,0,128)", 6, 18,
       "rgba(0,0,0,153)", 16, 40},
      {HalvixPalette::frost, HalvixBrightness::light, "rgba(36,27,61,13)", "rgba(36,27,61,23)", 4, 16,
       "rgba(36,27,61,36)", 12, 34},
      {HalvixPalette::velocity, HalvixBrightness::dark, "rgba(0,0,0,115)", "rgba(192,132,252,56)", 6, 22,
       "rgba(192,132,252,77)", 16, 44},
      {HalvixPalette::horizon, HalvixBrightness::light, "rgba(61,27,7,15)", "rgba(234,88,12,36)", 4, 16,
       "rgba(234,88,12,51)", 12, 34},
  };
  for (const auto& c : cases) {
    const HalvixColors t = HalvixTokens::colors(c.p, c.b);
    ASSERT_EQ(t.shadowSm.size(), 1);
    ASSERT_EQ(t.shadowMd.size(), 1);
    ASSERT_EQ(t.shadowLg.size(), 1);
    EXPECT_EQ(hexOf(t.shadowSm[0].color), c.sm);
    EXPECT_EQ(t.shadowSm[0].offset, QPointF(0, 1));
    EXPECT_EQ(t.shadowSm[0].blurRadius, 2);
    EXPECT_EQ(hexOf(t.shadowMd[0].color), c.md);
    EXPECT_EQ(t.shadowMd[0].offset, QPointF(0, c.mdY));
    EXPECT_EQ(t.shadowMd[0].blurRadius, c.mdBlur);
    EXPECT_EQ(hexOf(t.shadowLg[0].color), c.lg);
    EXPECT_EQ(t.shadowLg[0].offset, QPointF(0, c.lgY));
    EXPECT_EQ(t.shadowLg[0].blurRadius, c.lgBlur);
    for (const auto* list : {&t.shadowSm, &t.shadowMd, &t.shadowLg}) EXPECT_EQ((*list)[0].spreadRadius, 0);
  }
}

TEST(Colors, DesignDefaultsToThePalettesNamesake) {
  const HalvixColors frost = HalvixTokens::colors(HalvixPalette::frost, HalvixBrightness::dark);
  EXPECT_EQ(frost.design, HalvixDesign::frost);
  const HalvixColors mixed =
      HalvixTokens::colors(HalvixPalette::frost, HalvixBrightness::dark, HalvixDesign::horizon);
  EXPECT_EQ(mixed.design, HalvixDesign::horizon);
  EXPECT_EQ(mixed.bg, frost.bg);
  EXPECT_EQ(mixed.s().controlRadius, 999);
  EXPECT_EQ(mixed.withDesign(HalvixDesign::frost), frost);
}

TEST(Colors, GlowAndGradients) {
  const HalvixColors c = HalvixTokens::colors(HalvixPalette::velocity, HalvixBrightness::dark);
  const HalvixShadows glow = c.glow();
  ASSERT_EQ(glow.size(), 1);
  EXPECT_EQ(glow[0].color.rgb(), c.primary.rgb());
  EXPECT_EQ(glow[0].color.alpha(), 115);
  EXPECT_EQ(glow[0].offset, QPointF(0, 0));
  EXPECT_EQ(glow[0].blurRadius, 16);

  const QRectF r(10, 20, 100, 50);
  const QLinearGradient h = c.brandGradient(r);
  EXPECT_EQ(h.start(), QPointF(10, 45));
  EXPECT_EQ(h.finalStop(), QPointF(110, 45));
  const QLinearGradient d = c.brandGradientDiag(r);
  EXPECT_EQ(d.start(), r.topLeft());
  EXPECT_EQ(d.finalStop(), r.bottomRight());
  ASSERT_EQ(d.stops().size(), 3);
  EXPECT_EQ(d.stops()[0], qMakePair(0.0, c.brandStart));
  EXPECT_EQ(d.stops()[1], qMakePair(0.5, c.brandMid));
  EXPECT_EQ(d.stops()[2], qMakePair(1.0, c.brandEnd));
}

TEST(Lerp, IdentitySwitchesAtHalfAndColoursBlendPerChannel) {
  const HalvixColors a = HalvixTokens::colors(HalvixPalette::tidal, HalvixBrightness::dark);
  const HalvixColors b = HalvixTokens::colors(HalvixPalette::horizon, HalvixBrightness::light);
  struct Case {
    double t;
    bool takesOther;
  } cases[] = {{0.0, false}, {0.49, false}, {0.5, true}, {1.0, true}, {std::nan(""), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const HalvixColors m = a.lerp(b, c.t);
    const HalvixColors& id = c.takesOther ? b : a;
    EXPECT_EQ(m.design, id.design);
    EXPECT_EQ(m.palette, id.palette);
    EXPECT_EQ(m.brightness, id.brightness);
    EXPECT_EQ(m.shadowSm, id.shadowSm);
    EXPECT_EQ(m.shadowMd, id.shadowMd);
    EXPECT_EQ(m.shadowLg, id.shadowLg);
  }
  // bg: #04201E → #FFF8F2 at 0.5 is (4+251×0.5, 32+216×0.5, 30+212×0.5), truncated.
  const HalvixColors half = a.lerp(b, 0.5);
  EXPECT_EQ(half.bg, QColor(129, 140, 136, 255));
  // surfaceGlass alpha 140 → 194 blends too.
  EXPECT_EQ(half.surfaceGlass.alpha(), 167);
  EXPECT_EQ(a.lerp(b, 0.0), a);
  EXPECT_EQ(a.lerp(b, 1.0), b);
}

TEST(Context, WithoutATokenSetFallsBackToTidal) {
  HalvixThemeHost::instance().reset();
  QWidget dark;
  QPalette p = dark.palette();
  p.setColor(QPalette::Window, QColor("#101010"));
  dark.setPalette(p);
  const HalvixColors c = hv(&dark);
  EXPECT_EQ(c.bg.name().toUpper(), "#04201E");
  EXPECT_EQ(c.s(), HalvixDesignMeta::structure(HalvixDesign::tidal));

  QWidget light;
  p.setColor(QPalette::Window, QColor("#F0F0F0"));
  light.setPalette(p);
  EXPECT_EQ(hv(&light).bg.name().toUpper(), "#EAF6F5");
  EXPECT_FALSE(HalvixContext::hasExtension());
}

}  // namespace
