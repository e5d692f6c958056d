/*
 * Searches a text for UTF-16 code units of the Arabic-script and Hebrew blocks and picks a font
 * and a layout direction from the answer. One match anywhere decides for the whole text.
 */
#include "core/design_system/halvix_script_text.h"

#include "core/design_system/halvix_fonts.h"

#include <QRegularExpression>

namespace {

// One character class each, matched on UTF-16 code units.
const QRegularExpression& persianScriptPattern() {
  static const QRegularExpression re(QStringLiteral("[\\x{0600}-\\x{06FF}\\x{0750}-\\x{077F}\\x{08A0}-\\x{08FF}]"));
  return re;
}

const QRegularExpression& rtlScriptPattern() {
  static const QRegularExpression re(
      QStringLiteral("[\\x{0590}-\\x{05FF}\\x{0600}-\\x{06FF}\\x{0750}-\\x{077F}\\x{08A0}-\\x{08FF}]"));
  return re;
}

}  // namespace

bool HalvixScriptText::usesPersianScript(const QString& text) { return persianScriptPattern().match(text).hasMatch(); }

bool HalvixScriptText::usesRtlScript(const QString& text) { return rtlScriptPattern().match(text).hasMatch(); }

QFont HalvixScriptText::styleFor(const QString& text, const QFont& font) {
  // Hebrew alone returns here: it keeps its font, though directionFor() lays it out right to left.
  if (!usesPersianScript(text)) return font;
  HalvixFonts::ensureFamily(HalvixFonts::persian());
  QFont out = font;
  // setFamilies() replaces the family list only; size, weight and spacing stay as in `font`.
  out.setFamilies({HalvixFonts::persian()});
  return out;
}

Qt::LayoutDirection HalvixScriptText::directionFor(const QString& text) {
  return usesRtlScript(text) ? Qt::RightToLeft : Qt::LeftToRight;
}
