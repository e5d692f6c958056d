#pragma once

// How many characters of a text a font draws as the "missing glyph" box,
// after the font's own fallbacks: what a person would see as empty boxes.

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

namespace GlyphCheck {

inline int missingGlyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  int missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0 ? 1 : 0;
  return missing;
}

}  // namespace GlyphCheck
