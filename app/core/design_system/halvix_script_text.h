#pragma once

// Per-message choice of font and reading direction: Arabic-script text (Persian
// among it) takes the Persian family, and Arabic-script or Hebrew text reads
// right to left. The whole text takes the result.

#include <QFont>
#include <QString>

struct HalvixScriptText {
  static bool usesPersianScript(const QString& text);
  static bool usesRtlScript(const QString& text);
  // `font` with the family "YekanBakh" for Persian-script text, else unchanged.
  static QFont styleFor(const QString& text, const QFont& font);
  static Qt::LayoutDirection directionFor(const QString& text);
};
