/*
 * Cuts the first grapheme off a text with Qt's boundary finder, and nameInitial upper-cases it
 * after trimming the name.
 */
#include "core/shared/utils/name_initial.h"

#include <QTextBoundaryFinder>

QString firstGrapheme(const QString& text) {
  if (text.isEmpty()) return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = graphemes.toNextBoundary();
  return text.left(end > 0 ? end : text.size());
}

QString nameInitial(const QString& name, const QString& ifBlank) {
  const QString first = firstGrapheme(name.trimmed());
  // Upper case may be longer than one letter: "ß" becomes "SS".
  return first.isEmpty() ? ifBlank : first.toUpper();
}
