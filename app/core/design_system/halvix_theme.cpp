/*
 * Turns one resolved token set into a complete theme, and a theme into fonts and style sheet text.
 * HalvixTokens::themeFor picks the tokens, and the builder copies them into the component groups,
 * text styles and Qt palette. styleSheet() then reads mostly those groups, not the tokens, so a
 * theme built without tokens can still be rendered. Text sizes stay in design pixels until a
 * style's font() applies the text scale in effect; lengths in the sheet are plain pixels and don't
 * follow that scale.
 */
#include "core/design_system/halvix_theme.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_text_scale.h"

#include <QStringList>

namespace {

// QColor::name() would drop the alpha by default, so the channels are written out: black at alpha
// 128 of 255 becomes rgba(0,0,0,0.502).
QString sheetColor(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}

// QString::number ignores the user's locale, so the decimal separator is a point, as a style sheet
// needs: 12 becomes 12.00px.
QString sheetPx(qreal v) { return QString::number(v, 'f', 2) + QStringLiteral("px"); }

// Qt style sheets draw odd shapes for radii past half the height; the stock
// controls are 36 px tall, so a pill is radius 18.
qreal sheetRadius(qreal r) { return std::min<qreal>(r, 18); }

HalvixTextStyle themeStyle(const QString& family, int weight, qreal size, const QColor& color) {
  return HalvixTextStyle{family, weight, size, color};
}

}  // namespace

// The scale is read at the call, so a font fetched earlier keeps its size when the scale changes
// and has to be fetched again. At scale 1, 14 design pixels give 10.5 points. The weight needs no
// table: QFont::Weight uses CSS numbers, 400 for normal and 700 for bold.
QFont HalvixTextStyle::font() const {
  HalvixFonts::ensureFamily(family);
  QFont f(family);
  HalvixTextScale::apply(f, pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QFont HalvixTheme::font() const { return text.bodyMedium.font(); }

// Only horizon gets a heading family of its own; the other designs use inter(), the body family,
// for headings too.
QString HalvixThemeBuilder::headingFamily(HalvixDesign design) {
  return design == HalvixDesign::horizon ? HalvixFonts::poppins() : HalvixFonts::inter();
}

QPalette HalvixThemeBuilder::paletteFor(const HalvixColors& c) {
  QPalette p;
  // Active and Inactive get the same colours, so a selection looks the same when its window loses
  // focus; Disabled mutes the text and takes the primary colour off the highlight. During a
  // transition the host passes blended colours here, so the result must depend on nothing but c.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    const QColor& fg = disabled ? c.textMuted : c.text;
    p.setColor(group, QPalette::Window, c.bg);
    p.setColor(group, QPalette::WindowText, fg);
    p.setColor(group, QPalette::Base, c.surface);
    p.setColor(group, QPalette::AlternateBase, c.surfaceAlt);
    p.setColor(group, QPalette::Text, fg);
    p.setColor(group, QPalette::PlaceholderText, c.textMuted);
    p.setColor(group, QPalette::Button, c.surface);
    p.setColor(group, QPalette::ButtonText, fg);
    p.setColor(group, QPalette::BrightText, c.textInverse);
    p.setColor(group, QPalette::Highlight, disabled ? c.surfaceAlt : c.primary);
    p.setColor(group, QPalette::HighlightedText, disabled ? c.textMuted : c.onPrimary);
    p.setColor(group, QPalette::ToolTipBase, c.text);
    p.setColor(group, QPalette::ToolTipText, c.bg);
    p.setColor(group, QPalette::Link, c.primary);
    p.setColor(group, QPalette::LinkVisited, c.primaryPressed);
    p.setColor(group, QPalette::Light, c.surfaceAlt);
    p.setColor(group, QPalette::Midlight, c.border);
    p.setColor(group, QPalette::Mid, c.borderStrong);
    p.setColor(group, QPalette::Dark, c.borderStrong);
    p.setColor(group, QPalette::Shadow, c.scrim);
  }
  return p;
}

HalvixTheme HalvixTokens::themeFor(HalvixDesign design, HalvixPalette palette, HalvixBrightness brightness) {
  return HalvixThemeBuilder::themeFor(HalvixTokens::colors(palette, brightness, design));
}

HalvixTheme HalvixThemeBuilder::themeFor(const HalvixColors& c) {
  const HalvixStructure& s = c.s();
  const QString body = HalvixFonts::inter();
  const QString heading = headingFamily(s.design);

  HalvixTheme t;
  t.brightness = c.brightness;
  t.fontFamily = body;
  t.headingFamily = heading;
  t.pageBackground = c.bg;
  t.dividerColor = c.border;

  // These lists fill the header's structs by position. Most members are QColor, so reordering
  // fields there would swap colours without a compile error. onPrimary appears twice because it
  // also serves as onSecondary.
  t.scheme = {c.primary, c.onPrimary, c.secondary, c.onPrimary, c.alert, c.textInverse, c.surface, c.text};

  t.appBar.background = s.glass ? c.surfaceGlass : c.surface;
  t.appBar.foreground = c.text;
  t.appBar.title = themeStyle(heading, 700, 20, c.text);

  t.card = {c.surface, c.border, s.cardRadius, s.borderWidth};
  t.input.fill = c.surface;
  t.input.borderColor = c.borderStrong;
  t.input.focusColor = c.primary;
  t.input.radius = s.controlRadius;
  t.input.borderWidth = 1;
  t.input.focusWidth = 2;

  t.bottomBar = {s.glass ? c.surfaceGlass : c.surface, c.primary, c.textMuted};

  t.dialog.background = c.surface;
  t.dialog.radius = s.cardRadius;
  t.dialog.title = themeStyle(heading, 700, 18, c.text);
  t.dialog.content = themeStyle(body, 400, 14, c.text);

  // A pill's radius is left 0 because it isn't read: styleSheet() checks pill first and
  // substitutes its own value.
  t.buttonShape = s.pillButtons ? HalvixButtonShape{true, 0} : HalvixButtonShape{false, s.controlRadius};
  t.filledButton = {c.primary, c.onPrimary, 700};
  t.outlinedButton = {c.primary, c.border, 1};
  t.textButton = {c.primary};
  t.fab = {c.primary, c.onPrimary};
  t.chip = {c.surfaceAlt, c.border, c.text};
  t.menu = {c.surface, c.text, s.cardRadius};
  // Set by name: bottomRadius is declared before topRadius, and only the top corners are rounded.
  t.bottomSheet.background = c.surface;
  t.bottomSheet.foreground = c.text;
  t.bottomSheet.topRadius = s.cardRadius;
  t.bottomSheet.bottomRadius = 0;
  t.snackBar.background = c.text;
  t.snackBar.foreground = c.bg;
  t.snackBar.radius = s.controlRadius;
  t.snackBar.floating = true;
  t.tooltip.background = c.text;
  t.tooltip.foreground = c.bg;
  t.tooltip.radius = s.controlRadius;
  t.segmented = {c.textMuted, c.primarySoft, c.primary};
  t.listTile = {s.controlRadius, c.textMuted, c.text};
  t.switchTheme = {c.primary, c.textMuted, c.primarySoft, c.surfaceAlt};
  t.divider = {c.border, s.borderWidth};

  HalvixTextTheme& tt = t.text;
  tt.displayLarge = themeStyle(body, 400, 57, c.text);
  tt.displayMedium = themeStyle(body, 400, 45, c.text);
  tt.displaySmall = themeStyle(body, 400, 36, c.text);
  tt.headlineLarge = themeStyle(heading, 800, 32, c.text);
  tt.headlineMedium = themeStyle(heading, 700, 28, c.text);
  tt.headlineSmall = themeStyle(heading, 700, 24, c.text);
  tt.titleLarge = themeStyle(heading, 700, 22, c.text);
  tt.titleMedium = themeStyle(heading, 600, 16, c.text);
  tt.titleSmall = themeStyle(body, 500, 14, c.text);
  tt.bodyLarge = themeStyle(body, 400, 16, c.text);
  tt.bodyMedium = themeStyle(body, 400, 14, c.text);
  tt.bodySmall = themeStyle(body, 400, 12, c.text);
  tt.labelLarge = themeStyle(body, 500, 14, c.text);
  tt.labelMedium = themeStyle(body, 500, 12, c.text);
  tt.labelSmall = themeStyle(body, 500, 11, c.text);

  t.palette = paletteFor(c);
  // Having the tokens in the theme lets the host blend from one theme to the next; without them it
  // switches at once.
  t.colors = c;
  return t;
}

// The host compares this text to decide whether a theme differs and whether the sheet must be laid
// again, so equal themes must give identical text.
QString HalvixTheme::styleSheet() const {
  // A pill asks for 999 and is capped to 18.00px; a control radius of 12 stays 12.00px.
  const QString btnRadius = sheetPx(sheetRadius(buttonShape.pill ? 999 : buttonShape.radius));
  const QString inRadius = sheetPx(sheetRadius(input.radius));
  QStringList r;
  r << QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3;"
                      " font-weight: %4; min-height: 36px; padding: 0 18px; }")
           .arg(sheetColor(filledButton.background), sheetColor(filledButton.foreground), btnRadius)
           .arg(filledButton.labelWeight);
  // Disabled buttons have no group of their own and borrow the chip's background and the list
  // tile's icon colour.
  r << QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
           .arg(sheetColor(chip.background), sheetColor(listTile.icon));
  r << QStringLiteral("QPushButton:flat { background: transparent; color: %1; }").arg(sheetColor(textButton.foreground));
  r << QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
                      " background: %1; color: %2; border: %3 solid %4; border-radius: %5; min-height: 34px;"
                      " padding: 0 10px; selection-background-color: %6; selection-color: %7; }")
           .arg(sheetColor(input.fill), sheetColor(scheme.onSurface), sheetPx(input.borderWidth), sheetColor(input.borderColor), inRadius,
                sheetColor(scheme.primary), sheetColor(scheme.onPrimary));
  // Replaces just the border; fill, radius and padding carry over from the rule above.
  r << QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus,"
                      " QDoubleSpinBox:focus, QComboBox:focus { border: %1 solid %2; }")
           .arg(sheetPx(input.focusWidth), sheetColor(input.focusColor));
  // Text views drawn as part of a larger surface (a reply's prose, a code
  // block's body) say so with the "halvixBare" property rather than a style
  // sheet of their own: a sheet on a widget makes it and everything below it
  // slow to build.
  r << QStringLiteral("QTextEdit[halvixBare=\"true\"], QTextEdit[halvixBare=\"true\"]:focus,"
                      " QTextEdit[halvixBare=\"true\"]:hover, QPlainTextEdit[halvixBare=\"true\"],"
                      " QPlainTextEdit[halvixBare=\"true\"]:focus, QPlainTextEdit[halvixBare=\"true\"]:hover"
                      " { background: transparent; border: none; }");
  r << QStringLiteral("QTextEdit[halvixBare=\"true\"] { padding: 0; }");
  r << QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: 6px; }")
           .arg(sheetColor(menu.background), sheetColor(menu.text), sheetColor(divider.color), sheetPx(sheetRadius(menu.radius)));
  r << QStringLiteral("QMenu::item:selected { background: %1; color: %2; border-radius: 6px; }")
           .arg(sheetColor(segmented.selectedBackground), sheetColor(segmented.selectedForeground));
  r << QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: %3; padding: 6px 10px; }")
           .arg(sheetColor(tooltip.background), sheetColor(tooltip.foreground), sheetPx(sheetRadius(tooltip.radius)));
  r << QStringLiteral("QToolBar, QMenuBar { background: %1; color: %2; border: none; }")
           .arg(sheetColor(appBar.background), sheetColor(appBar.foreground));
  // Tabs reuse the button radius, so a pill design rounds them to 18.00px too.
  r << QStringLiteral("QTabBar::tab { color: %1; padding: 6px 14px; border-radius: %2; }")
           .arg(sheetColor(segmented.foreground), btnRadius);
  r << QStringLiteral("QTabBar::tab:selected { background: %1; color: %2; }")
           .arg(sheetColor(segmented.selectedBackground), sheetColor(segmented.selectedForeground));
  r << QStringLiteral("QDialog { background: %1; }").arg(sheetColor(dialog.background));
  // The host also lays these rules on single bars before the application has its sheet; using the
  // same method keeps both looks equal.
  r << scrollBarSheet();
  return r.join(QLatin1Char('\n'));
}

QString HalvixTheme::scrollBarSheet() const {
  QStringList r;
  // Scroll bars: a thin rounded thumb on no track and without arrows, in the
  // muted text colour, firmer under the pointer.
  QColor thumb = colors ? colors->textMuted : listTile.icon;
  // Copied before any alpha is set; setAlphaF replaces the alpha rather than multiplying it, so a
  // translucent colour still ends at 0.38 and 0.62.
  QColor thumbActive = thumb;
  thumb.setAlphaF(0.38f);
  thumbActive.setAlphaF(0.62f);
  r << QStringLiteral("QScrollBar:vertical { background: transparent; border: none; width: 10px; margin: 0; }");
  r << QStringLiteral("QScrollBar:horizontal { background: transparent; border: none; height: 10px; margin: 0; }");
  // The 10px bar less a 2px margin on both sides leaves a 6px thumb, and radius 3 makes its ends
  // round. The minimum length keeps it easy to grab on a long page.
  r << QStringLiteral("QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; margin: 2px; }")
           .arg(sheetColor(thumb));
  r << QStringLiteral("QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; margin: 2px; }")
           .arg(sheetColor(thumb));
  r << QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %1; }").arg(sheetColor(thumbActive));
  // Zero-sized arrow buttons leave the thumb the full length of the bar.
  r << QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0; height: 0; }");
  r << QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
  return r.join(QLatin1Char('\n'));
}
