#pragma once

// Region colours as the training pictures store them: written as #RRGGBB
// (opacity travels on its own), read from any of the forms older writers
// left behind.

#include <QColor>
#include <QList>
#include <QString>

namespace RegionColors {
inline const QColor kMaterialGreen = QColor::fromRgba(0xFF4CAF50);
// The four swatches, in the order they are offered.
const QList<QColor>& swatches();
QString toHex(const QColor& color);
// Empty or unreadable text gives Material green.
QColor fromHex(const QString& text);
}  // namespace RegionColors
