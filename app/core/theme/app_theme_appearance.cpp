#include "core/theme/app_theme_appearance.h"

#include "core/runtime/async.h"
#include "core/theme/app_theme.h"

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
