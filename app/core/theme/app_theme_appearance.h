#pragma once

// The app theme as the theme picker's model: shows AppTheme's values and
// hands each choice to its setters without waiting for the write.

#include "core/design_system/halvix_theme_picker.h"

class AppLocalizations;

class AppThemeAppearance : public HalvixAppearanceModel {
  Q_OBJECT
public:
  explicit AppThemeAppearance(QObject* parent = nullptr);

  HalvixDesign design() const override;
  HalvixPalette palette() const override;
  HalvixThemeMode mode() const override;
  void chooseDesign(HalvixDesign design) override;
  void choosePalette(HalvixPalette palette) override;
  void chooseMode(HalvixThemeMode mode) override;

  // The picker's texts in the catalogue's language.
  static HalvixThemePickerTexts pickerTexts(const AppLocalizations& l10n);
};
