/*
 * Converts between a window offset and the corner or edge it stands for. An offset is the window's
 * top-left point, so its furthest value on an axis is the area's length minus the window's. The
 * position functions depend only on the sizes in the struct and their arguments, while the
 * remembered corner lives in the process-wide call state and is handed out by reference, so its
 * callers read and write one value.
 */
#include "features/calls/presentation/widgets/pip_positioner.h"

#include "features/calls/services/calls_process_state.h"

#include <algorithm>

// The corner the picture-in-picture last stood in, for the whole run.
struct PipStoredCorner {
  PipCorner corner = PipCorner::topRight;
};

PipCorner& PipSessionPosition::corner() { return CallsProcessState::instance().pipPosition.get().corner; }

QPointF PipPositioner::clampInside(QPointF offset) const {
  // std::clamp is undefined when its upper bound is below its lower, so the bound is held at 0: a
  // window 300 wide in an area 200 wide stays at x = 0.
  return {std::clamp(offset.x(), 0.0, std::max(0.0, area.width() - window.width())),
          std::clamp(offset.y(), 0.0, std::max(0.0, area.height() - window.height()))};
}

QPointF PipPositioner::offsetForCorner(PipCorner corner) const {
  const qreal right = area.width() - window.width() - margin;
  const qreal bottom = area.height() - window.height() - margin;
  switch (corner) {
    case PipCorner::topLeft:
      return clampInside({margin, margin});
    case PipCorner::topRight:
      return clampInside({right, margin});
    case PipCorner::bottomLeft:
      return clampInside({margin, bottom});
    case PipCorner::bottomRight:
      break;
  }
  return clampInside({right, bottom});
}

PipCorner PipPositioner::nearestCorner(QPointF offset) const {
  // In an area 400 wide, a window 100 wide is left at x = 149 and right from x = 150.
  const bool left = offset.x() + window.width() / 2 < area.width() / 2;
  const bool top = offset.y() + window.height() / 2 < area.height() / 2;
  if (top) return left ? PipCorner::topLeft : PipCorner::topRight;
  return left ? PipCorner::bottomLeft : PipCorner::bottomRight;
}

PipEdge PipPositioner::edgeToHideAt(QPointF offset) const {
  const qreal centre = offset.x() + window.width() / 2;
  if (centre <= hideAtFraction * area.width()) return PipEdge::left;
  if (centre >= (1 - hideAtFraction) * area.width()) return PipEdge::right;
  return PipEdge::none;
}

QPointF PipPositioner::offsetForHiddenEdge(PipEdge edge, qreal top) const {
  const qreal y = std::clamp(top, 0.0, std::max(0.0, area.height() - window.height()));
  switch (edge) {
    case PipEdge::right:
      return {area.width() - tuckedStrip, y};
    case PipEdge::left:
      // A window 100 wide gets x = -74, so its last 26 px remain in view.
      return {tuckedStrip - window.width(), y};
    case PipEdge::none:
      break;
  }
  return {std::max(0.0, area.width() - window.width()), y};
}
