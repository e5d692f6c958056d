#pragma once

// Small pieces the device screens share: themed plain-text labels, glyph
// buttons, a centred holder and a grid of tiles with a fixed aspect ratio.

#include "core/design_system/widgets/halvix_control_glyphs.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class HalvixColors;

namespace DeviceScreenParts {

// A plain-text label whose colour is re-read from the tokens on every theme step.
QLabel* label(const QString& text, std::function<QColor(const HalvixColors&)> color, int pixelSize = 14,
              int weight = 400, QWidget* parent = nullptr);
// Gives `l` the size, weight and token colour `label` gives its own labels.
QLabel* styled(QLabel* l, std::function<QColor(const HalvixColors&)> color, int pixelSize, int weight);
// A flat icon button drawn with a control glyph in the tokens' text colour.
QToolButton* glyphButton(HalvixControlGlyph glyph, const QString& tooltip, std::function<void()> onClick,
                         QWidget* parent = nullptr);
QWidget* centered(QWidget* child);

}  // namespace DeviceScreenParts

// Lays its tiles out in `columns` equal columns, each tile width / ratio high.
class DeviceTileGrid : public QWidget {
public:
  DeviceTileGrid(int columns, qreal ratio, int spacing, QWidget* parent = nullptr);
  void addTile(QWidget* tile);
  int columns() const { return m_columns; }
  const QList<QWidget*>& tiles() const { return m_tiles; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  int tileWidth(int width) const;
  int m_columns;
  qreal m_ratio;
  int m_spacing;
  QList<QWidget*> m_tiles;
};
