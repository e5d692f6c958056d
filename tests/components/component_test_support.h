#pragma once

#include "core/design_system/halvix_theme_host.h"

// Puts the design's namesake palette in effect at once, in `mode`.
inline void useComponentDesign(HalvixDesign design, HalvixThemeMode mode = HalvixThemeMode::dark) {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(design);
  host.setThemes(HalvixTokens::themeFor(design, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(design, palette, HalvixBrightness::dark), mode);
}
