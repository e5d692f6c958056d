#pragma once

// The design system's own copy of the appearance choice. The app theme writes
// it on load and on every change; components read the theme, not this.

#include "core/design_system/halvix_tokens.h"

#include <QObject>

class HalvixThemeController : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static HalvixThemeController& instance();

  HalvixThemeMode mode() const { return m_mode; }
  HalvixPalette palette() const { return m_palette; }
  HalvixDesign design() const { return m_design; }

  void setMode(HalvixThemeMode mode);
  void setPalette(HalvixPalette palette);
  void setDesign(HalvixDesign design);

  // Tests: back to dark, tidal, tidal without notifying.
  void reset();

Q_SIGNALS:
  void modeChanged(HalvixThemeMode mode);
  void paletteChanged(HalvixPalette palette);
  void designChanged(HalvixDesign design);

private:
  HalvixThemeMode m_mode = HalvixThemeMode::dark;
  HalvixPalette m_palette = HalvixPalette::tidal;
  HalvixDesign m_design = HalvixDesign::tidal;
};
