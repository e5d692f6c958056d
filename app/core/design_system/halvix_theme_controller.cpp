/*
 * Holds the chosen mode, palette and design; a setter ignores an unchanged value and otherwise
 * stores before it emits, so a slot reading the controller sees the new choice.
 */
#include "core/design_system/halvix_theme_controller.h"

#include "core/runtime/service_owner.h"

HalvixThemeController& HalvixThemeController::instance() { return AppRoot::current().get<HalvixThemeController>(); }

void HalvixThemeController::setMode(HalvixThemeMode mode) {
  if (m_mode == mode) return;
  m_mode = mode;
  Q_EMIT modeChanged(mode);
}

void HalvixThemeController::setPalette(HalvixPalette palette) {
  if (m_palette == palette) return;
  m_palette = palette;
  Q_EMIT paletteChanged(palette);
}

void HalvixThemeController::setDesign(HalvixDesign design) {
  if (m_design == design) return;
  m_design = design;
  Q_EMIT designChanged(design);
}

// Repeats the defaults of the member initialisers, so both must change together.
void HalvixThemeController::reset() {
  m_mode = HalvixThemeMode::dark;
  m_palette = HalvixPalette::tidal;
  m_design = HalvixDesign::tidal;
}
