#include "core/theme/app_theme_appearance.h"

#include "core/runtime/async.h"
#include "core/theme/app_theme.h"
#include "l10n/app_localizations.h"

AppThemeAppearance::AppThemeAppearance(QObject* parent) : HalvixAppearanceModel(parent) {
  connect(&AppTheme::instance(), &AppTheme::changed, this, &HalvixAppearanceModel::changed);
}

HalvixDesign AppThemeAppearance::design() const { return AppTheme::design(); }
HalvixPalette AppThemeAppearance::palette() const { return AppTheme::palette(); }
HalvixThemeMode AppThemeAppearance::mode() const { return AppTheme::mode(); }

void AppThemeAppearance::chooseDesign(HalvixDesign design) {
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
  t.design = l10n.coreThemeDesign();
  t.colour = l10n.coreThemeColour();
  t.appearance = l10n.coreThemeAppearance();
  t.modeLight = l10n.coreThemeModeLight();
  t.modeAuto = l10n.coreThemeModeAuto();
  t.modeDark = l10n.coreThemeModeDark();
  t.structures = {l10n.appearanceStructureGlass(), l10n.appearanceStructureFlat(), l10n.appearanceStructureFrosted(),
                  l10n.appearanceStructureKinetic(), l10n.appearanceStructureWarm()};
  return t;
}
