#pragma once

// The user's appearance choice (theme mode, palette, design), kept in the
// profile's preferences and published to the design system.

#include "core/design_system/halvix_theme.h"

#include <QObject>

#include <qcoro/qcorotask.h>

class AppTheme : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static inline const QString kModeKey = QStringLiteral("app_theme_mode");
  static inline const QString kPaletteKey = QStringLiteral("app_theme_palette");
  static inline const QString kDesignKey = QStringLiteral("app_theme_design");

  static AppTheme& instance();

  // Current values; system, tidal, tidal until load() has run.
  static HalvixThemeMode mode() { return instance().m_mode; }
  static HalvixPalette palette() { return instance().m_palette; }
  static HalvixDesign design() { return instance().m_design; }

  // Reads the three preferences; unknown values give system / tidal / tidal.
  static QCoro::Task<> load();
  // Each setter changes the value (and signals) before it stores; a failed
  // write fails the task.
  static QCoro::Task<> setMode(HalvixThemeMode mode);
  static QCoro::Task<> setPalette(HalvixPalette palette);
  static QCoro::Task<> setDesign(HalvixDesign design, bool keepPalette = false);

  static HalvixTheme themeData(HalvixBrightness brightness);

  static HalvixThemeMode modeFromStored(const QString& stored);

Q_SIGNALS:
  void modeChanged(HalvixThemeMode mode);
  void paletteChanged(HalvixPalette palette);
  void designChanged(HalvixDesign design);
  // Any of the three changed (the listenable the root and the picker follow).
  void changed();

private:
  void assignMode(HalvixThemeMode mode);
  void assignPalette(HalvixPalette palette);
  void assignDesign(HalvixDesign design);
  static void syncController();

  HalvixThemeMode m_mode = HalvixThemeMode::system;
  HalvixPalette m_palette = HalvixPalette::tidal;
  HalvixDesign m_design = HalvixDesign::tidal;
};
