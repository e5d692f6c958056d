/*
 * Finds the named parts of a window and turns what is wrong with them into sentences. Each part is
 * tested in steps, from being there at all to its side in Arabic, and one that is missing, hidden
 * or without size skips the later steps. All rectangles are in the window's coordinates, so parts
 * from different frames can be compared. The places measured in a left-to-right look are passed
 * back in as the reference for the mirrored one.
 */
#include "support/look_check.h"

#include "support/text_walk.h"

#include <QWidget>

namespace {

// The window itself may be a named part, and findChild looks only at descendants.
QWidget* partOf(QWidget* window, const QString& name) {
  if (window->objectName() == name) return window;
  return window->findChild<QWidget*>(name);
}

// What of `part` can be seen: its rectangle cut by every frame it sits in.
QRect seenOf(QWidget* part, QWidget* window) {
  QRect seen(part->mapTo(window, QPoint(0, 0)), part->size());
  for (QWidget* frame = part->parentWidget(); frame && frame != window; frame = frame->parentWidget())
    seen &= QRect(frame->mapTo(window, QPoint(0, 0)), frame->size());
  return seen & window->rect();
}

bool holds(QWidget* outer, QWidget* inner) { return outer == inner || outer->isAncestorOf(inner); }

// Which third of the window's width a part's middle lies in: -1 the left,
// 1 the right, 0 neither clearly.
int sideOf(const QRect& place, int width) {
  // QRect::right() is left plus width minus 1, hence the added 1. A part at 300 that is 80 wide
  // has its middle at 340; in a window of 400 that is 0.85, so the right.
  const double middle = (place.left() + place.right() + 1) / 2.0 / width;
  if (middle < 0.4) return -1;
  if (middle > 0.6) return 1;
  return 0;
}

}  // namespace

namespace LookCheck {

QHash<QString, QRect> places(QWidget* window, const QStringList& parts) {
  QHash<QString, QRect> out;
  for (const QString& name : parts)
    if (QWidget* part = partOf(window, name))
      out.insert(name, QRect(part->mapTo(window, QPoint(0, 0)), part->size()));
  return out;
}

QStringList problems(QWidget* window, const Shows& shows, const QString& language,
                     const QHash<QString, QRect>& leftToRight) {
  QStringList out;
  QList<QWidget*> found;
  for (const QString& name : shows.parts) {
    QWidget* part = partOf(window, name);
    if (!part) {
      out << QStringLiteral("\"%1\" is not on the page").arg(name);
      continue;
    }
    // isVisibleTo asks whether the part would show if the window did, so the window need not be on
    // screen.
    if (!part->isVisibleTo(window)) {
      out << QStringLiteral("\"%1\" is hidden").arg(name);
      continue;
    }
    const QRect place(part->mapTo(window, QPoint(0, 0)), part->size());
    if (place.isEmpty()) {
      out << QStringLiteral("\"%1\" has no size").arg(name);
      continue;
    }
    const QRect seen = seenOf(part, window);
    if (seen != place)
      out << QStringLiteral("\"%1\" is cut off: %2x%3 of %4x%5 seen")
                 .arg(name)
                 .arg(seen.width())
                 .arg(seen.height())
                 .arg(place.width())
                 .arg(place.height());
    for (QWidget* other : found) {
      // A part inside another always shares its area, so only unrelated parts are compared. The
      // visible areas are used: two parts that meet only where a frame cuts them off do not
      // overlap.
      if (holds(other, part) || holds(part, other)) continue;
      const QRect both = seen & seenOf(other, window);
      if (!both.isEmpty())
        out << QStringLiteral("\"%1\" overlaps \"%2\" by %3x%4")
                   .arg(name, other->objectName())
                   .arg(both.width())
                   .arg(both.height());
    }
    found << part;
    if (shows.unmirrored || !leftToRight.contains(name)) continue;
    // In Arabic the page reads from the right: a part at one side of the
    // left-to-right page is at the other.
    const int before = sideOf(leftToRight.value(name), window->width());
    const int now = sideOf(place, window->width());
    // A part near the middle has no side to change, so 0 is never reported, neither before nor now
    // for a part that moved there.
    if (before != 0 && now == before)
      out << QStringLiteral("\"%1\" stays on the %2 in Arabic").arg(name, before < 0 ? u"left" : u"right");
  }
  if (language != u"en" && !shows.madeInEnglish)
    for (const QString& problem : TextWalk::problems(TextWalk::shownTexts(window), language, shows.ownTexts))
      out << problem;
  return out;
}

}  // namespace LookCheck
