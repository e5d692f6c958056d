#pragma once

// What every call stage surface shares: the visual state of the call, the
// stage's palette made from the design's colours, whether motion is off,
// the size of the caller's aperture and the hue seed of a caller.

#include "core/design_system/halvix_tokens.h"

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

enum class CallVisualState { ringingIn, ringingOut, connecting, live, ended };

struct CallPalette {
  HalvixColors colors;
  // The ground under the text is dark: a dark theme, or video behind it.
  bool darkGround = false;
  // Drawn over video on a light theme: light text on the dark ground.
  bool forcedDark = false;

  // The design's colours for `widget`; `overVideo` for what lies over the
  // stage's moving field.
  static CallPalette of(const QWidget* widget, bool overVideo = false);
  static CallPalette of(const HalvixColors& colors, bool overVideo = false);
  // The design's three field colours, in order.
  QList<QColor> fieldStops() const;
  QColor text() const { return forcedDark ? colors.textInverse : colors.text; }
  QColor textMuted() const;
  QColor stateTone(CallVisualState state) const;
};

// The platform asks for no animations.
bool callMotionOff(const QWidget* widget = nullptr);

namespace CallMetrics {
// The smaller of 0.62 × width and width − 40, within 120 … 300.
double apertureFor(double screenWidth);
}  // namespace CallMetrics

// A stable hue from 0 to 359 for a caller (0 for an empty id).
int callSeedFor(const QString& callerId);
