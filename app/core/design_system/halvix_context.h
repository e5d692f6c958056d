#pragma once

// How components reach the theme in effect: `hv` for the token set and its
// shapes, `textTheme` for the type scale, and a restyle hook that keeps a
// widget in step with theme changes.

#include "core/design_system/halvix_theme_host.h"

#include <QMetaObject>
#include <QWidget>

namespace HalvixContext {

// The active token set. Without one (no theme, or a theme that was not built
// from the tokens) the tidal colours for the brightness of the widget's palette.
HalvixColors hv(const QWidget* widget = nullptr);
inline const HalvixStructure& s(const HalvixColors& colors) { return colors.s(); }
// True when the theme in effect carries a token set.
bool hasExtension();
const HalvixTextTheme& textTheme();

// Calls `restyle` now and after every theme step, for as long as `widget` lives.
template <typename F>
QMetaObject::Connection onThemeChanged(QWidget* widget, F restyle) {
  restyle();
  return QObject::connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, widget, restyle);
}

}  // namespace HalvixContext

using HalvixContext::hv;
