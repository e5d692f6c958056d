/*
 * Adapts AppTheme to the model the theme picker works with. Getters read AppTheme directly,
 * choices start its setter tasks, and its changed signal is passed on as the model's own. No value
 * is copied here, so the picker cannot show something AppTheme does not hold.
 */
#include "core/theme/app_theme_appearance.h"

#include "core/runtime/async.h"
#include "core/theme/app_theme.h"
#include "l10n/keys/appearance.h"
#include "l10n/keys/core.h"

AppThemeAppearance::AppThemeAppearance(QObject* parent) : HalvixAppearanceModel(parent) {
  connect(&AppTheme::instance(), &AppTheme::changed, this, &HalvixAppearanceModel::changed);
}

HalvixDesign AppThemeAppearance::design() const { return AppTheme::design(); }
HalvixPalette AppThemeAppearance::palette() const { return AppTheme::palette(); }
HalvixThemeMode AppThemeAppearance::mode() const { return AppTheme::mode(); }

void AppThemeAppearance::chooseDesign(HalvixDesign design) {
  // The true is keepPalette: picking a design leaves the user's palette alone, where the default
  // would go on to set and store the design's own palette.
  fireAndForget(AppTheme::setDesign(design, true), QStringLiteral("theme.setDesign"));
}

void AppThemeAppearance::choosePalette(HalvixPalette palette) {
  fireAndForget(AppTheme::setPalette(palette), QStringLiteral("theme.setPalette"));
}

void AppThemeAppearance::chooseMode(HalvixThemeMode mode) {
  fireAndForget(AppTheme::setMode(mode), QStringLiteral("theme.setMode"));
}

HalvixThemePickerTexts AppThemeAppearance::pickerTexts(const AppLocalizations& l10n) {
  HalvixThemePickerTexts t;
  t.design = l10n.text(tx::coreThemeDesign);
  t.colour = l10n.text(tx::coreThemeColour);
  t.appearance = l10n.text(tx::coreThemeAppearance);
  t.modeLight = l10n.text(tx::coreThemeModeLight);
  t.modeAuto = l10n.text(tx::coreThemeModeAuto);
  t.modeDark = l10n.text(tx::coreThemeModeDark);
  // The entries of this list and the next carry no key, only a position, so their order must stay
  // in step with what the picker expects.
  t.structures = {l10n.text(tx::appearanceStructureGlass), l10n.text(tx::appearanceStructureFlat), l10n.text(tx::appearanceStructureFrosted),
                  l10n.text(tx::appearanceStructureKinetic), l10n.text(tx::appearanceStructureWarm)};
  t.designs = {l10n.text(tx::appearanceThemeTidal), l10n.text(tx::appearanceThemeDaylight), l10n.text(tx::appearanceThemeFrost),
               l10n.text(tx::appearanceThemeVelocity), l10n.text(tx::appearanceThemeHorizon)};
  return t;
}
