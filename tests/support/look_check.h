#pragma once

// What a picture of a page is there to show, stated in one line and checked
// in each look: the named parts shown whole (present, visible, not cut off
// by the window's edge or a scrolled frame, clear of each other), every text
// in the look's language, and in Arabic the parts on the mirrored side.

#include <QHash>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

struct Shows {
  // Object names of the parts the picture is there to show; a part may
  // hold another, no two others overlap.
  QStringList parts;
  // Texts of the data shown (names, messages) that keep their own language.
  QSet<QString> ownTexts;
  // A page whose leading and trailing sides are the same in both directions
  // (a picture, a map): its parts stay where they are in Arabic.
  bool unmirrored = false;
  // A window made once, before the looks, that keeps the words it was made
  // with (a sheet open over a page): its texts are not read in Arabic.
  bool madeInEnglish = false;
};

namespace LookCheck {

// Where each named part of `window` is, in the window's coordinates; a part
// not found is left out.
QHash<QString, QRect> places(QWidget* window, const QStringList& parts);

// Everything wrong with `window` for `shows` in a look: `language` is the
// look's ("en", "ar"), `leftToRight` the parts' places in the left-to-right
// look when this look is right to left. Each problem names its part or text.
QStringList problems(QWidget* window, const Shows& shows, const QString& language,
                     const QHash<QString, QRect>& leftToRight = {});

}  // namespace LookCheck
