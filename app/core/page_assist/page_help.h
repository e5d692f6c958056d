#pragma once

// A page's written guide: what the page is for, what its controls do and how
// the common tasks are done. Each control and task is one line of a block,
// written as a label, a dash and the detail.

#include <QList>
#include <QString>

struct PageHelpLine {
  QString label;
  QString detail;  // empty when the line has no separator

  // The line trimmed and split at the first separator that counts, tried in
  // a fixed order: " — ", " – ", " - ", "—", "–". A separator counts only
  // after the first character, so a leading dash stays in the label.
  static PageHelpLine parse(const QString& line);
  // Each non-blank line of the block, in order.
  static QList<PageHelpLine> parseBlock(const QString& text);

  bool operator==(const PageHelpLine&) const = default;
};

struct PageHelp {
  QString purpose;
  QList<PageHelpLine> controls;
  QList<PageHelpLine> tasks;

  static PageHelp fromStrings(const QString& purpose, const QString& controls, const QString& tasks);
};
