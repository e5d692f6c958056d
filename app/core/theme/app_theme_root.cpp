/*
 * Feeds the theme host from two sources, the desktop's appearance and the user's choice in
 * AppTheme. start() copies the desktop's present values, connects to later changes of both and
 * ends with a rebuild, so the host has themes at once.
 */
#include "core/theme/app_theme_root.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_appearance.h"

AppThemeRoot::AppThemeRoot(QObject* parent, SystemAppearance* appearance)
    : QObject(parent), m_appearance(appearance ? appearance : &SystemAppearance::instance()) {}

void AppThemeRoot::start() {
  auto& host = HalvixThemeHost::instance();
  SystemAppearance& appearance = *m_appearance;
  // Comes before the values are read: on Windows it fills them in directly. Elsewhere the answers
  // arrive later, through the signals connected below.
  appearance.start();
  host.setSystemBrightness(appearance.brightness());
  host.setAnimationsEnabled(appearance.animationsEnabled());
  HalvixMotion::setReduced(!appearance.animationsEnabled());
  connect(&appearance, &SystemAppearance::brightnessChanged, this,
          [](HalvixBrightness b) { HalvixThemeHost::instance().setSystemBrightness(b); });
  connect(&appearance, &SystemAppearance::animationsEnabledChanged, this,
          [](bool on) {
            HalvixThemeHost::instance().setAnimationsEnabled(on);
            HalvixMotion::setReduced(!on);
          });
  connect(&AppTheme::instance(), &AppTheme::changed, this, &AppThemeRoot::rebuild);
  rebuild();
}

void AppThemeRoot::rebuild() {
  // Light and dark are both handed over with the mode, so a change of the desktop's brightness
  // needs only setSystemBrightness and no rebuild.
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
}
