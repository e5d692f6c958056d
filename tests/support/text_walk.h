#pragma once

// What a screen shows, read the way a reader meets it: every run of text
// painted (labels, buttons, chips, list rows, fields' hints) and every
// label's whole text. `problems` names what a language's reader should not
// find there: a text that is still its English catalogue text although the
// language has its own, and, in Arabic and Persian, numbers in two digit
// systems on one screen.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace TextWalk {

// The texts `root` (a shown window or one of its widgets) paints now, in
// painting order, and the whole text of each of its visible labels.
QStringList shownTexts(QWidget* root);

// What the screen wrote into its visible fields itself (the user has not
// typed there): a value to change, in the form the screen gives it.
QStringList writtenInFields(QWidget* root);

// What no reader should find in a field the screen filled in: a machine's
// stamp, an id, a phone's instruction. Its digits and words are the value's.
QStringList fieldProblems(const QStringList& texts, const QString& language, const QSet<QString>& allowed = {});

// Everything wrong with `texts` for a reader of `language` ("de", "ar",
// "zh"…); `allowed` are texts that stay as they are (names and messages of
// the data a screen shows), and every run painted of them. Each problem
// names its text.
QStringList problems(const QStringList& texts, const QString& language, const QSet<QString>& allowed = {});

// What the catalogue of `language` holds that no reader should meet,
// wherever a text is shown: an id, a stamp or a developer's path; in
// another language than English, English's "e.g." and, in Persian, Arabic
// and Chinese, a text left as English ("yourname"). Each names its key.
QStringList catalogueProblems(const QString& language);

// `window` in Arabic, Persian (both right to left), German and Chinese: for
// each, `settle` runs after the change of language, a picture is written as
// "<name>_<language>.png" under $HALVIX_SHOT_DIR/<area>/ and what it shows
// is checked with `problems`, every problem a test failure. The language
// and direction go back to the system's afterwards.
void readerShots(const QString& area, const QString& name, QWidget* window, const std::function<void()>& settle,
                 const QSet<QString>& allowed = {});

}  // namespace TextWalk
