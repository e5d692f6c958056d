#pragma once

// The scroll bars of the application's style sheet, painted a band of rows
// at a time. The sheet's thumb is a translucent rounded bar as tall as a
// page, and Qt's raster engine splits a fill of more than about 96 rows
// over painting threads of its own, which then wait half a minute for more:
// the first long page (the sign-in screen in a short window) would start
// four of them for one thin bar. Painted in bands, every fill stays on the
// UI thread; the look is the style's, drawn the same way.

namespace HalvixScrollBars {
// From now on, for every stock vertical scroll bar (once per process).
void install();
// Tests: back to Qt's own painting.
void remove();
}  // namespace HalvixScrollBars
