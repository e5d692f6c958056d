/*
 * Keeps one process-wide scale and converts between design pixels and point sizes with it; a
 * change reaches the application font first and then the host's colorsChanged signal.
 */
#include "core/design_system/halvix_text_scale.h"

#include "core/design_system/halvix_theme_host.h"

#include <QApplication>
#include <QFont>

#include <algorithm>

namespace {
qreal& scaleValue() {
  static qreal scale = 1;
  return scale;
}
// A CSS pixel is 3/4 of a point at the 96 dots per inch the design is drawn at.
constexpr qreal kPointsPerPixel = 0.75;
}  // namespace

qreal HalvixTextScale::value() { return scaleValue(); }

qreal HalvixTextScale::forDesktopPoints(qreal points) {
  // pointSizeF() is -1 for a font sized in pixels; the negated test catches that, zero and NaN.
  // Otherwise 13 points gives 13 / 10 = 1.3, and 8 gives 1.
  if (!(points > 0)) return 1;
  return std::clamp(points / referencePoints, 1.0, 3.0);
}

void HalvixTextScale::setValue(qreal scale) {
  scale = std::clamp(scale, 1.0, 3.0);
  if (qFuzzyCompare(scale, scaleValue())) return;
  scaleValue() = scale;
  HalvixThemeHost& host = HalvixThemeHost::instance();
  if (host.hasTheme() && qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::setFont(host.theme().font());
  Q_EMIT host.colorsChanged();
}

void HalvixTextScale::followDesktop() {
  if (!QCoreApplication::instance()) return;
  setValue(forDesktopPoints(QGuiApplication::font().pointSizeF()));
}

qreal HalvixTextScale::points(qreal designPixels) {
  // At scale 1.5, 16 design pixels become 16 * 0.75 * 1.5 = 18 points.
  return std::max<qreal>(1, designPixels * kPointsPerPixel * scaleValue());
}

void HalvixTextScale::apply(QFont& font, qreal designPixels) { font.setPointSizeF(points(designPixels)); }

qreal HalvixTextScale::designPixels(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() / (kPointsPerPixel * scaleValue());
}
