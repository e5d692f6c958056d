/*
 * Resolves the theme for components: what the theme host holds comes first, and tidal values stand
 * in when it has none.
 */
#include "core/design_system/halvix_context.h"

#include <QApplication>

namespace HalvixContext {

HalvixColors hv(const QWidget* widget) {
  const auto& host = HalvixThemeHost::instance();
  if (host.colors()) return *host.colors();
  const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
  // A window colour with a lightness of 127 counts as dark, 128 as light.
  const bool dark = palette.color(QPalette::Window).lightness() < 128;
  return HalvixTokens::colors(HalvixPalette::tidal, dark ? HalvixBrightness::dark : HalvixBrightness::light);
}

bool hasExtension() { return HalvixThemeHost::instance().colors().has_value(); }

const HalvixTextTheme& textTheme() {
  const auto& host = HalvixThemeHost::instance();
  if (host.hasTheme()) return host.theme().text;
  // Static, so the returned reference stays valid after the call.
  static const HalvixTextTheme fallback =
      HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark).text;
  return fallback;
}

}  // namespace HalvixContext
