#pragma once

// The appearance picker: design chips, palette swatches and the theme-mode
// control. It holds no choice of its own: it shows the model's values and
// hands every choice to the model, which applies and stores it.

#include "core/design_system/halvix_tokens.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class HalvixTextLabel;
class QAbstractButton;

// The appearance choice as the picker sees it (the app theme implements it).
class HalvixAppearanceModel : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual HalvixDesign design() const = 0;
  virtual HalvixPalette palette() const = 0;
  virtual HalvixThemeMode mode() const = 0;
  // Picking a design keeps the current palette.
  virtual void chooseDesign(HalvixDesign design) = 0;
  virtual void choosePalette(HalvixPalette palette) = 0;
  virtual void chooseMode(HalvixThemeMode mode) = 0;

Q_SIGNALS:
  void changed();
};

struct HalvixThemePickerTexts {
  QString design = QStringLiteral("Design");
  QString colour = QStringLiteral("Colour");
  QString appearance = QStringLiteral("Appearance");
  QString modeLight = QStringLiteral("Light");
  QString modeAuto = QStringLiteral("Auto");
  QString modeDark = QStringLiteral("Dark");
  // Structure names in design order: Glass, Flat, Frosted, Kinetic, Warm.
  std::array<QString, 5> structures = {QStringLiteral("Glass"), QStringLiteral("Flat"), QStringLiteral("Frosted"),
                                       QStringLiteral("Kinetic"), QStringLiteral("Warm")};
  // Design names in design order, which are also the palettes' names.
  std::array<QString, 5> designs = {QStringLiteral("Tidal"), QStringLiteral("Daylight"), QStringLiteral("Frost"),
                                    QStringLiteral("Velocity"), QStringLiteral("Horizon")};
};

class HalvixThemePicker : public QWidget {
  Q_OBJECT
public:
  explicit HalvixThemePicker(HalvixAppearanceModel* model, QWidget* parent = nullptr);

  void setTexts(const HalvixThemePickerTexts& texts);

  // What is shown, for tests and people.
  QString chipLabel(HalvixDesign design) const;
  bool isDesignSelected(HalvixDesign design) const;
  bool isPaletteSelected(HalvixPalette palette) const;
  HalvixThemeMode selectedMode() const;
  QString captionText() const;  // empty when the caption is not shown

  QAbstractButton* designChip(HalvixDesign design) const;
  QAbstractButton* paletteSwatch(HalvixPalette palette) const;
  QAbstractButton* modeSegment(HalvixThemeMode mode) const;
  // What casts the selected swatch's shadow in the picker's parent (null
  // until the picker is shown in one).
  QWidget* swatchShadowCaster() const;

private:
  void sync();
  void restyle();

  QPointer<HalvixAppearanceModel> m_model;
  HalvixThemePickerTexts m_texts;
  HalvixTextLabel* m_designHeading;
  HalvixTextLabel* m_colourHeading;
  HalvixTextLabel* m_appearanceHeading;
  HalvixTextLabel* m_caption;
  QWidget* m_swatchRow;
  QObject* m_swatchShadow;  // casts the selected swatch's shadow
  std::array<QAbstractButton*, 5> m_chips{};
  std::array<QAbstractButton*, 5> m_swatches{};
  std::array<QAbstractButton*, 3> m_segments{};  // light, system, dark
};
