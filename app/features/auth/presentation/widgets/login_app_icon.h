#pragma once

// The app's mark above the sign-in form: a white rounded tile holding a
// rounded square in the brand's gradient with a bold "H".

#include <QPixmap>

class HalvixColors;

namespace LoginAppIcon {
inline constexpr int kTile = 84;

QPixmap pixmap(const HalvixColors& colors, qreal dpr);
}  // namespace LoginAppIcon
