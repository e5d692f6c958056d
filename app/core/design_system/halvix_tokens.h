#pragma once

// The design tokens: five designs (shape rules), five palettes (colours) and
// two brightnesses, combined freely. Every component and screen reads the
// resolved set through `hv` (halvix_context.h).

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

enum class HalvixDesign { tidal, daylight, frost, velocity, horizon };
enum class HalvixPalette { tidal, daylight, frost, velocity, horizon };
enum class HalvixBrightness { light, dark };
enum class HalvixThemeMode { system, light, dark };

inline constexpr std::array<HalvixDesign, 5> kHalvixDesigns = {
    HalvixDesign::tidal, HalvixDesign::daylight, HalvixDesign::frost, HalvixDesign::velocity, HalvixDesign::horizon};
inline constexpr std::array<HalvixPalette, 5> kHalvixPalettes = {
    HalvixPalette::tidal, HalvixPalette::daylight, HalvixPalette::frost, HalvixPalette::velocity,
    HalvixPalette::horizon};

// Persisted names ("tidal" …) and text forms ("HalvixDesign.tidal").
QString halvixName(HalvixDesign design);
QString halvixName(HalvixPalette palette);
QString halvixName(HalvixThemeMode mode);  // "system", "light", "dark"
QString halvixTextForm(HalvixDesign design);
QString halvixTextForm(HalvixPalette palette);
std::optional<HalvixDesign> halvixDesignFromName(const QString& name);
std::optional<HalvixPalette> halvixPaletteFromName(const QString& name);

struct HalvixShadow {
  QColor color;
  QPointF offset;
  qreal blurRadius = 0;
  qreal spreadRadius = 0;
  bool operator==(const HalvixShadow&) const = default;
};
using HalvixShadows = QList<HalvixShadow>;

struct HalvixStructure {
  HalvixDesign design;
  qreal cardRadius;
  qreal controlRadius;
  qreal iconTileRadius;
  bool glass;
  qreal blurSigma;
  bool glow;
  bool pillButtons;
  bool pressGrow;
  bool gradientFills;
  bool circularIcons;
  qreal borderWidth;
  bool trackedLabels;
  qreal tileMinWidth;
  qreal tileMaxWidth;
  int gridColumnDelta;
  bool operator==(const HalvixStructure&) const = default;
};

class HalvixColors {
public:
  HalvixDesign design = HalvixDesign::tidal;
  HalvixPalette palette = HalvixPalette::tidal;
  HalvixBrightness brightness = HalvixBrightness::dark;

  QColor bg, bgAlt, surface, surfaceAlt, surfaceGlass, border, borderStrong, scrim;
  QColor text, textMuted, textInverse, onPrimary;
  QColor primary, primaryStrong, primaryPressed, primarySoft, secondary, accent, highlight, toggleOn, track;
  QColor online, offline, alert, success, warning, info;
  QColor brandStart, brandMid, brandEnd, aurora;

  HalvixShadows shadowSm, shadowMd, shadowLg;

  static constexpr int kColorCount = 31;
  // The 31 colour fields in table order, for code that walks them all.
  static const std::array<QColor HalvixColors::*, kColorCount>& colorFields();
  static const std::array<const char*, kColorCount>& colorFieldNames();

  const HalvixStructure& s() const;
  bool isDark() const { return brightness == HalvixBrightness::dark; }

  // Left-centre to right-centre, and top-left to bottom-right, of `rect`.
  QLinearGradient brandGradient(const QRectF& rect) const;
  QLinearGradient brandGradientDiag(const QRectF& rect) const;
  HalvixShadows glow() const;

  // Identity, shadows and brightness switch over at t = 0.5 (and for NaN);
  // colours blend channel by channel.
  HalvixColors lerp(const HalvixColors& other, double t) const;
  HalvixColors withDesign(HalvixDesign design) const;

  bool operator==(const HalvixColors&) const = default;
};

struct HalvixDesignMeta {
  static const HalvixStructure& structure(HalvixDesign design);
  static HalvixPalette defaultPalette(HalvixDesign design);
  // The five names read the same in every language.
  static QString label(HalvixDesign design);
};

struct HalvixPaletteMeta {
  static QString label(HalvixPalette palette);
};

struct HalvixTheme;

struct HalvixTokens {
  // The application theme for one choice (halvix_theme.h); keeps no state.
  static HalvixTheme themeFor(HalvixDesign design, HalvixPalette palette, HalvixBrightness brightness);

  // A new token set; without `design`, the palette's namesake design.
  static HalvixColors colors(HalvixPalette palette, HalvixBrightness brightness,
                             std::optional<HalvixDesign> design = std::nullopt);

  // "#RRGGBB", "#AARRGGBB" or "rgb(a)(r,g,b[,a])". Throws std::invalid_argument
  // for other text and std::out_of_range for an rgb form with fewer than three numbers.
  static QColor parseColor(const QString& text);

  // The literal table cell, as written in the design table.
  static QString literal(HalvixPalette palette, HalvixBrightness brightness, int colorIndex);
};
