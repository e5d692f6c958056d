#include "features/calls/presentation/widgets/group_call_layout.h"

#include <algorithm>
#include <cmath>

namespace GroupCallLayout {

Kind choose(const Choice& choice) {
  if (choice.anyoneSharing) return Kind::stage;
  if (choice.spotlightFound) return Kind::spotlight;
  if (choice.tiles == 2) return Kind::duo;
  return Kind::grid;
}

QList<int> rowsFor(int tiles, bool landscape) {
  switch (tiles) {
    case 1: return {1};
    case 2: return landscape ? QList<int>{2} : QList<int>{1, 1};
    case 3: return landscape ? QList<int>{3} : QList<int>{1, 2};
    case 4: return {2, 2};
    case 5: return landscape ? QList<int>{3, 2} : QList<int>{2, 3};
    case 6: return {3, 3};
    default: return {1};
  }
}

int columnsFor(int tiles, const QSizeF& screen) {
  const bool portrait = screen.height() >= screen.width();
  if (tiles <= 1) return 1;
  if (tiles == 2) return portrait ? 1 : 2;
  if (tiles <= 4) return 2;
  return portrait ? 2 : 3;
}

QRectF gridArea(const QSizeF& screen, const QMarginsF& insets) {
  const qreal top = insets.top();
  const qreal bottom = std::max(top, screen.height() - insets.bottom() - bottomBand);
  return QRectF(4, top, std::max<qreal>(0, screen.width() - 8), bottom - top);
}

namespace {

// Each tile's side, kept between 80 and what is there (exactly 80 when
// there is no more than that).
qreal tileSide(qreal available, int count) {
  const qreal side = (available - (count - 1) * gap) / count;
  if (available <= minTile) return minTile;
  return std::clamp(side, minTile, available);
}

}  // namespace

Grid grid(int tiles, const QSizeF& screen, const QMarginsF& insets) {
  Grid out;
  if (tiles <= 0) return out;
  const QRectF area = gridArea(screen, insets);
  if (tiles <= 6) {
    const QList<int> rows = rowsFor(tiles, area.width() > area.height());
    const qreal rowHeight = area.height() / rows.size();
    int placed = 0;
    for (int r = 0; r < rows.size(); ++r) {
      const int inRow = rows[r];
      const qreal tileWidth = area.width() / inRow;
      for (int i = 0; i < inRow && placed < tiles; ++i, ++placed)
        out.tiles.append(QRectF(area.left() + i * tileWidth, area.top() + r * rowHeight, tileWidth, rowHeight)
                             .adjusted(gap / 2, gap / 2, -gap / 2, -gap / 2));
    }
    out.contentHeight = area.height();
    return out;
  }
  const int columns = columnsFor(tiles, screen);
  const int rows = (tiles + columns - 1) / columns;
  const qreal w = tileSide(area.width(), columns);
  const qreal h = tileSide(area.height(), rows);
  for (int i = 0; i < tiles; ++i)
    out.tiles.append(QRectF(area.left() + (i % columns) * (w + gap), area.top() + (i / columns) * (h + gap), w, h));
  out.contentHeight = rows * h + (rows - 1) * gap;
  return out;
}

Duo duo(const QSizeF& screen, const QMarginsF& insets) {
  return {QRectF(QPointF(0, 0), screen),
          QRectF(screen.width() - 12 - 104, insets.top() + 12, 104, 150)};
}

Spotlight spotlight(const QSizeF& screen, const QMarginsF& insets, int stripCount) {
  Spotlight out;
  const qreal top = insets.top() + 4;
  const qreal band = std::max(top, screen.height() - insets.bottom() - bottomBand);
  const qreal width = std::max<qreal>(0, screen.width() - 12);
  if (stripCount <= 0) {
    out.main = QRectF(6, top, width, std::max<qreal>(0, band - top));
    return out;
  }
  const qreal stripHeight = 96;
  const qreal stripTop = std::max(top, band - stripHeight);
  out.main = QRectF(6, top, width, std::max<qreal>(0, stripTop - gap - top));
  out.strip = QRectF(6, stripTop, width, stripHeight);
  const qreal tileWidth = stripHeight * 0.75;
  for (int i = 0; i < stripCount; ++i)
    out.stripTiles.append(QRectF(out.strip.left() + i * (tileWidth + gap), stripTop, tileWidth, stripHeight));
  return out;
}

QPointF initialShareCard(const QSizeF& stage) {
  return {stage.width() - shareCard.width() - 12, stage.height() - shareCard.height() - 12};
}

QPointF clampShareCard(const QPointF& topLeft, const QSizeF& stage) {
  const qreal maxX = std::max<qreal>(8, stage.width() - shareCard.width() - 8);
  const qreal maxY = std::max<qreal>(8, stage.height() - shareCard.height() - 8);
  return {std::clamp<qreal>(topLeft.x(), 8, maxX), std::clamp<qreal>(topLeft.y(), 8, maxY)};
}

}  // namespace GroupCallLayout
