/*
 * Holds the current mode, palette and design, announces changes, passes them to
 * HalvixThemeController and keeps them in Preferences. A setter goes from memory to controller to
 * storage, while load() goes from storage to memory and then to the controller. The assign methods
 * are the step both directions share.
 */
#include "core/theme/app_theme.h"

#include "core/design_system/halvix_theme_controller.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>

#include <stdexcept>

namespace {
// Inside a setter's coroutine this exception ends up in the returned task, so whoever awaits it
// sees the failed write.
void storeOrThrow(const QString& key, const QString& value) {
  if (!Preferences::instance().setString(key, value))
    throw std::runtime_error("could not store " + key.toStdString());
}
}  // namespace

AppTheme& AppTheme::instance() { return AppRoot::current().get<AppTheme>(); }

HalvixThemeMode AppTheme::modeFromStored(const QString& stored) {
  if (stored == QLatin1String("light")) return HalvixThemeMode::light;
  if (stored == QLatin1String("dark")) return HalvixThemeMode::dark;
  return HalvixThemeMode::system;
}

// The member is written before the signals go out, so a slot that reads mode() gets the new value.
// Assigning the present value emits nothing.
void AppTheme::assignMode(HalvixThemeMode mode) {
  if (m_mode == mode) return;
  m_mode = mode;
  Q_EMIT modeChanged(mode);
  Q_EMIT changed();
}

void AppTheme::assignPalette(HalvixPalette palette) {
  if (m_palette == palette) return;
  m_palette = palette;
  Q_EMIT paletteChanged(palette);
  Q_EMIT changed();
}

void AppTheme::assignDesign(HalvixDesign design) {
  if (m_design == design) return;
  m_design = design;
  Q_EMIT designChanged(design);
  Q_EMIT changed();
}

void AppTheme::syncController() {
  auto& controller = HalvixThemeController::instance();
  controller.setDesign(design());
  controller.setPalette(palette());
  controller.setMode(mode());
}

QCoro::Task<> AppTheme::load() {
  auto& self = instance();
  try {
    // All three values are read before the first is assigned, so an exception while reading leaves
    // the current choice whole.
    const Preferences& prefs = Preferences::instance();
    const HalvixThemeMode mode = modeFromStored(prefs.getString(kModeKey).value_or(QString()));
    // The first value_or covers an unset key, the second a name that matches no palette.
    const HalvixPalette palette =
        halvixPaletteFromName(prefs.getString(kPaletteKey).value_or(QString())).value_or(HalvixPalette::tidal);
    const HalvixDesign design =
        halvixDesignFromName(prefs.getString(kDesignKey).value_or(QString())).value_or(HalvixDesign::tidal);
    self.assignMode(mode);
    self.assignPalette(palette);
    self.assignDesign(design);
    // Reads the values back through the getters, so it has to follow the three assignments.
    syncController();
  } catch (const std::exception& e) {
    qDebug() << "[AppTheme] load failed:" << e.what();
  }
  co_return;
}

QCoro::Task<> AppTheme::setMode(HalvixThemeMode mode) {
  instance().assignMode(mode);
  HalvixThemeController::instance().setMode(mode);
  storeOrThrow(kModeKey, halvixName(mode));
  co_return;
}

QCoro::Task<> AppTheme::setPalette(HalvixPalette palette) {
  instance().assignPalette(palette);
  HalvixThemeController::instance().setPalette(palette);
  storeOrThrow(kPaletteKey, halvixName(palette));
  co_return;
}

QCoro::Task<> AppTheme::setDesign(HalvixDesign design, bool keepPalette) {
  instance().assignDesign(design);
  HalvixThemeController::instance().setDesign(design);
  storeOrThrow(kDesignKey, halvixName(design));
  // Reached only once the design is stored, since a failed write has thrown by then. A palette
  // that differs from the design's default makes changed() fire a second time.
  if (!keepPalette) co_await setPalette(HalvixDesignMeta::defaultPalette(design));
}

HalvixTheme AppTheme::themeData(HalvixBrightness brightness) {
  return HalvixTokens::themeFor(design(), palette(), brightness);
}
