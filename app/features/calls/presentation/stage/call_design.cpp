/*
 * Derives the stage's colours, aperture size and hue seed from the values passed in, keeping no
 * state of its own.
 */
#include "features/calls/presentation/stage/call_design.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <algorithm>

// Video over a light theme sets both flags; a dark theme sets only darkGround, since its own text
// colours already suit the ground.
CallPalette CallPalette::of(const HalvixColors& colors, bool overVideo) {
  CallPalette palette;
  palette.colors = colors;
  palette.darkGround = colors.isDark() || overVideo;
  palette.forcedDark = overVideo && !colors.isDark();
  return palette;
}

CallPalette CallPalette::of(const QWidget* widget, bool overVideo) { return of(hv(widget), overVideo); }

QList<QColor> CallPalette::fieldStops() const { return {colors.brandStart, colors.brandMid, colors.brandEnd}; }

QColor CallPalette::textMuted() const {
  if (!forcedDark) return colors.textMuted;
  QColor muted = colors.textInverse;
  muted.setAlphaF(0.72);
  return muted;
}

QColor CallPalette::stateTone(CallVisualState) const { return colors.primary; }

bool callMotionOff(const QWidget*) { return HalvixMotion::reduced(); }

// A width of 320 gives min(198.4, 280) = 198.4; 100 gives 60, raised to 120; 600 gives 300.
double CallMetrics::apertureFor(double screenWidth) {
  const double narrow = std::clamp(0.62 * screenWidth, 0.0, 300.0);
  const double inset = std::clamp(screenWidth - 40, 0.0, 300.0);
  return std::clamp(std::min(narrow, inset), 120.0, 300.0);
}

int callSeedFor(const QString& callerId) {
  if (callerId.isEmpty()) return 0;
  // Any stable hash serves; this one is the same in every run.
  quint32 hash = 0;
  // Unsigned arithmetic wraps on long ids without harm. "ab" gives 97 × 31 + 98 = 3105, and 3105 %
  // 360 = 225.
  for (const QChar c : callerId) hash = hash * 31 + c.unicode();
  return int(hash % 360);
}
