#pragma once

// Where the floating call window may sit: the four corners it snaps to, the
// two edges it tucks against and the maths of both, as pure functions of an
// offset inside the movable area, the area's size and the window's size.

#include <QPointF>
#include <QSizeF>

enum class PipCorner { topLeft, topRight, bottomLeft, bottomRight };
enum class PipEdge { none, left, right };

// The corner the window snaps to: one for the whole run, top-right at
// first; it outlives a call and the next call starts there.
struct PipSessionPosition {
  static PipCorner& corner();
};

struct PipPositioner {
  static constexpr qreal margin = 16;
  // The part of a tucked window that stays inside the area.
  static constexpr qreal tuckedStrip = 26;
  static constexpr qreal hideAtFraction = 0.12;

  QSizeF area;
  QSizeF window;

  QPointF clampInside(QPointF offset) const;
  QPointF offsetForCorner(PipCorner corner) const;
  // By the window's centre; a centre on a half line counts as right or bottom.
  PipCorner nearestCorner(QPointF offset) const;
  // Left when the centre is within 12 % of the width from the left, right
  // within 12 % from the right.
  PipEdge edgeToHideAt(QPointF offset) const;
  QPointF offsetForHiddenEdge(PipEdge edge, qreal top) const;
};
