/*
 * Turns the guide's raw text into label and detail pairs, splitting blocks into lines and each
 * line at one dash.
 */
#include "core/page_assist/page_help.h"

#include <QStringView>

PageHelpLine PageHelpLine::parse(const QString& line) {
  const QString trimmed = line.trimmed();
  // The order of trial decides, not where a separator stands in the line.
  static const QString separators[] = {QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "), QStringLiteral(" - "),
                                       QStringLiteral("\u2014"), QStringLiteral("\u2013")};
  // "A - b — c" gives the label "A - b" and the detail "c", because the spaced em dash is tried
  // before the hyphen.
  for (const QString& separator : separators) {
    const qsizetype at = trimmed.indexOf(separator);
    // Skips both a missing separator (-1) and one at the start (0); "—a—b" therefore stays whole,
    // as only the first occurrence is looked at.
    if (at < 1) continue;
    return {trimmed.left(at).trimmed(), trimmed.mid(at + separator.size()).trimmed()};
  }
  return {trimmed, QString()};
}

QList<PageHelpLine> PageHelpLine::parseBlock(const QString& text) {
  QList<PageHelpLine> lines;
  for (QStringView piece : QStringView(text).split(u'\n')) {
    const QStringView trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) lines.append(parse(trimmed.toString()));
  }
  return lines;
}

PageHelp PageHelp::fromStrings(const QString& purpose, const QString& controls, const QString& tasks) {
  return {purpose.trimmed(), PageHelpLine::parseBlock(controls), PageHelpLine::parseBlock(tasks)};
}
