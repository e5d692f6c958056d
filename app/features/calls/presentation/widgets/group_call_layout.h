#pragma once

// Where the group call view puts its tiles: which of the four layouts a
// call gets (the shared screen's stage, a spotlight, a duo or a grid), the
// rows of a small grid and the columns of a large one, the duo's inset, the
// spotlight's area and strip, and the small camera card on the stage.

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace GroupCallLayout {

enum class Kind { stage, spotlight, duo, grid };

// The bottom bar keeps this much free above the bottom inset.
constexpr qreal bottomBand = 96;
constexpr qreal gap = 6;
constexpr qreal minTile = 80;
constexpr QSizeF shareCard{110, 150};

struct Choice {
  bool anyoneSharing = false;     // the user or a participant shares a screen
  bool spotlightFound = false;    // the spotlight key names a tile
  int tiles = 0;
};
Kind choose(const Choice& choice);

// Rows of up to six tiles, top to bottom; a count beyond the table gives one row of one.
QList<int> rowsFor(int tiles, bool landscape);
// Columns of the uniform grid of seven tiles and more; portrait when the
// height is at least the width.
int columnsFor(int tiles, const QSizeF& screen);

struct Grid {
  QList<QRectF> tiles;
  qreal contentHeight = 0;  // taller than the area: the grid scrolls
};
// The grid in `screen` with its safe `insets`: 4 in at the sides, from the
// top inset to the bottom band.
QRectF gridArea(const QSizeF& screen, const QMarginsF& insets);
Grid grid(int tiles, const QSizeF& screen, const QMarginsF& insets);

// The other person full screen and the user's 104 × 150 inset at the top right.
struct Duo {
  QRectF other;
  QRectF self;
};
Duo duo(const QSizeF& screen, const QMarginsF& insets);

// The large picture of the spotlight or the stage, the 96-high strip below
// it when other tiles exist, and the strip's tiles (3 wide for 4 high).
struct Spotlight {
  QRectF main;
  QRectF strip;
  QList<QRectF> stripTiles;
};
Spotlight spotlight(const QSizeF& screen, const QMarginsF& insets, int stripCount);

// The card's first place on a stage (bottom right, 12 in), and any place
// kept 8 inside the stage.
QPointF initialShareCard(const QSizeF& stage);
QPointF clampShareCard(const QPointF& topLeft, const QSizeF& stage);

}  // namespace GroupCallLayout
