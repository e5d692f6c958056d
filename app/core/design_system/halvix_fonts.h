#pragma once

// The font families the design names. The files ship as uncompressed
// application resources; "YekanBakh" is served by Vazirmatn (free licence)
// through a family substitution, so code keeps naming the family the design
// names.

#include <QFont>
#include <QString>
#include <QStringList>

struct HalvixFonts {
  // Makes `family` available when it is one the app bundles: nothing when the
  // system already has it, else its bundled files are registered straight from
  // resource memory. Each family is looked at once; UI thread only.
  static void ensureFamily(const QString& family);
  // The bundled families registered so far from the resources.
  static QStringList registeredFamilies();

  static QString inter() { return QStringLiteral("Inter"); }
  static QString poppins() { return QStringLiteral("Poppins"); }
  static QString persian() { return QStringLiteral("YekanBakh"); }
  // Debian's colour emoji font, which draws the flags.
  static QString emoji() { return QStringLiteral("Noto Color Emoji"); }
  // A face for flag emoji at `pixelSize`: the colour emoji font first, then
  // the body family for a system without it.
  static QFont flagFont(qreal pixelSize);
  // `font` with the bundled Arabic-script family after its own, for texts
  // that may hold signs the Latin families lack (the rial's "\uFDFC").
  static QFont withArabicScript(QFont font);
};
