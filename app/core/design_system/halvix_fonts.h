#pragma once

// The font families the design names. The files ship as application
// resources; "YekanBakh" is served by Vazirmatn (free licence) through a
// family substitution, so code keeps naming the family the design names.

#include <QString>

struct HalvixFonts {
  // Registers the bundled fonts once; safe to call from anywhere on the UI thread.
  static void ensureLoaded();
  static bool loaded();

  static QString inter() { return QStringLiteral("Inter"); }
  static QString poppins() { return QStringLiteral("Poppins"); }
  static QString persian() { return QStringLiteral("YekanBakh"); }
};
