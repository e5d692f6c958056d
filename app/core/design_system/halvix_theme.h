#pragma once

// The application theme built from one token set: the Qt palette, fonts and
// style sheet that make stock controls follow the design, plus the token set
// itself for the design system's own components.

#include "core/design_system/halvix_tokens.h"

#include <QFont>
#include <QPalette>

struct HalvixButtonShape {
  bool pill = false;  // stadium without a border side
  qreal radius = 0;   // when not a pill
  bool operator==(const HalvixButtonShape&) const = default;
};

struct HalvixTextStyle {
  QString family;
  int weight = 400;       // CSS weight
  qreal pixelSize = 14;
  QColor color;
  QFont font() const;
  bool operator==(const HalvixTextStyle&) const = default;
};

// Sizes follow the Material 2021 type scale, which the design keeps.
struct HalvixTextTheme {
  HalvixTextStyle displayLarge, displayMedium, displaySmall;
  HalvixTextStyle headlineLarge, headlineMedium, headlineSmall;
  HalvixTextStyle titleLarge, titleMedium, titleSmall;
  HalvixTextStyle bodyLarge, bodyMedium, bodySmall;
  HalvixTextStyle labelLarge, labelMedium, labelSmall;
  bool operator==(const HalvixTextTheme&) const = default;
};

struct HalvixTheme {
  HalvixBrightness brightness = HalvixBrightness::dark;
  QString fontFamily;     // default body family
  QString headingFamily;  // headings, titles
  QColor pageBackground;
  QColor dividerColor;

  struct {
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
  } scheme;
  struct {
    QColor background, foreground;
    HalvixTextStyle title;
  } appBar;
  struct {
    QColor color, borderColor;
    qreal radius = 0, borderWidth = 0;
  } card;
  struct {
    QColor fill, borderColor, focusColor;
    qreal radius = 0, borderWidth = 1, focusWidth = 2;
  } input;
  struct {
    QColor background, selected, unselected;
  } bottomBar;
  struct {
    QColor background;
    qreal radius = 0;
    HalvixTextStyle title, content;
  } dialog;
  HalvixButtonShape buttonShape;
  struct {
    QColor background, foreground;
    int labelWeight = 700;
  } filledButton;
  struct {
    QColor foreground, outline;
    qreal outlineWidth = 1;
  } outlinedButton;
  struct {
    QColor foreground;
  } textButton;
  struct {
    QColor background, foreground;
  } fab;
  struct {
    QColor background, outline, label;
  } chip;
  struct {
    QColor background, text;
    qreal radius = 0;
  } menu;
  struct {
    QColor background, foreground;
    qreal bottomRadius = 0, topRadius = 0;
  } bottomSheet;
  struct {
    QColor background, foreground;
    qreal radius = 0;
    bool floating = true;
  } snackBar, tooltip;
  struct {
    QColor foreground, selectedBackground, selectedForeground;
  } segmented;
  struct {
    qreal radius = 0;
    QColor icon, text;
  } listTile;
  struct {
    QColor thumbOn, thumbOff, trackOn, trackOff;
  } switchTheme;
  struct {
    QColor color;
    qreal thickness = 1;
  } divider;

  HalvixTextTheme text;
  QPalette palette;
  // Absent in a theme that was not built from the tokens.
  std::optional<HalvixColors> colors;

  QFont font() const;
  // Style sheet for the stock widgets (QPushButton, QLineEdit, QMenu …).
  QString styleSheet() const;
  // Its scroll bar rules alone, for a bar that shows before the sheet is on
  // the application.
  QString scrollBarSheet() const;
};

struct HalvixThemeBuilder {
  // The mapping from an already resolved token set (HalvixTokens::themeFor
  // resolves the set first).
  static HalvixTheme themeFor(const HalvixColors& colors);
  static QPalette paletteFor(const HalvixColors& colors);
  static QString headingFamily(HalvixDesign design);
};
