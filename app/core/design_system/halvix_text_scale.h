#pragma once

// How large text is drawn: the design's sizes are pixels at the desktop's
// usual font size, turned into points and scaled by how much larger the
// desktop's own font is. Larger desktop text (a bigger font, or a higher
// font DPI) makes every component's text larger; a smaller one leaves the
// design's sizes as they are.

#include <QtGlobal>

class QFont;

namespace HalvixTextScale {
// The desktop font size the design's sizes are drawn for, in points.
inline constexpr qreal referencePoints = 10;

// The scale in effect; 1 until the desktop's font is read or one is set.
qreal value();
// A new scale (clamped to 1..3): the application font and every component restyle.
void setValue(qreal scale);
// The scale a desktop font of `points` asks for.
qreal forDesktopPoints(qreal points);
// Reads the desktop's font, before the theme sets the application's own.
void followDesktop();

// The point size of a design size given in pixels.
qreal points(qreal designPixels);
// Sets `font` to a design size given in pixels.
void apply(QFont& font, qreal designPixels);
// The design size of `font` (what apply was given), for sizes derived from it.
qreal designPixels(const QFont& font);
}  // namespace HalvixTextScale
