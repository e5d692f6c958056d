#pragma once

// Painting helpers shared by the components: Gaussian blur, cached shadows
// and rounded shapes.

#include "core/design_system/halvix_tokens.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QString>

#include <functional>

class QLabel;
class QPainter;

struct HalvixPaint {
  // The blur sigma of a shadow's blur radius (as the shadow model defines it).
  static qreal sigmaForRadius(qreal blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
  // How far a shadow reaches past its shape on each side.
  static QMarginsF shadowExtent(const HalvixShadows& shadows);

  // In-place Gaussian blur (three box passes) of a premultiplied image.
  static void blur(QImage& image, qreal sigma);

  static QPainterPath roundedRect(const QRectF& rect, qreal radius);
  // Fills the rounded rectangle `box` and frames it as a pen of `width`
  // stroked along its outline would, the frame filled as the band between the
  // outline grown and shrunk by half the width: stroking a long outline costs
  // several times that.
  static void fillFramed(QPainter& painter, const QRectF& box, qreal radius, const QBrush& fill, const QColor& frame,
                         qreal width);

  // The text flag that lays a short label out in the direction of its own
  // letters, as a label does, whatever the app's: "1.2 kW" stays in that
  // order on a right-to-left page, and a label in Arabic script reads right
  // to left on a left-to-right one. Alignment still follows the widget.
  static int ownTextDirection(const QString& text) {
    return text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
  }
  static QPainterPath roundedRect(const QRectF& rect, qreal topLeft, qreal topRight, qreal bottomRight,
                                  qreal bottomLeft);

  // Draws the shadows of a rounded rectangle. The blurred image of each
  // (size, radius, blur, colour) is made once and kept.
  static void drawShadows(QPainter& painter, const QRectF& rect, qreal radius, const HalvixShadows& shadows);
  static int shadowCacheSize();

  // A picture that many widgets show alike (a tile, a pill, a bar), painted
  // by `draw` once into a transparent pixmap of `size` at `dpr` and kept
  // under `key` with its size and ratio. Painting shapes large enough for
  // the raster engine to spread over threads costs more than showing one
  // image, so steady frames show the image.
  static QPixmap cachedPicture(const QString& key, QSize size, qreal dpr, const std::function<void(QPainter&)>& draw);
  // Runs `draw` once per band of `area` (painter coordinates), clipped to the
  // band: the raster engine spreads a fill of many rows over its thread
  // pool, which on a busy or single core costs more than it saves, and
  // keeps one of a few rows on the painting thread.
  static void inBands(QPainter& painter, const QRect& area, const std::function<void()>& draw);

  // A font of the bundled families: CSS weight, the design's size (pixels at
  // the usual desktop text size, drawn in points scaled with the desktop's
  // text, see HalvixTextScale), letter spacing.
  static QFont font(const QString& family, int weight, qreal pixelSize, qreal letterSpacing = 0);
  // Plain text, font and colour of a label that a component owns.
  static void styleLabel(QLabel* label, const QFont& font, const QColor& color);

  static QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
  }
};
