/*
 * Makes styled labels and glyph buttons and places tiles in a grid. Label and button colours are
 * set in callbacks registered with the theme, while font sizes and weights are set once when the
 * part is made. The grid works out its height and its tile positions from the same tile width, so
 * the height it asks of its parent's layout is the one its rows fill.
 */
#include "core/shared/widgets/device_screen_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A flat button drawn with one control glyph. The back arrow points the way
// the page reads, and turns when the page's direction does.
class GlyphToolButton : public QToolButton {
public:
  GlyphToolButton(HalvixControlGlyph glyph, QWidget* parent) : QToolButton(parent), m_glyph(glyph) {}

  // A pixmap has its colour baked in, so the icon is made anew whenever theme or direction
  // changes. The disabled state gets its own muted picture.
  void showGlyph() {
    const HalvixColors c = hv(this);
    QIcon icon;
    icon.addPixmap(glyphIn(c.text), QIcon::Normal);
    icon.addPixmap(glyphIn(c.textMuted), QIcon::Disabled);
    setIcon(icon);
  }

protected:
  void changeEvent(QEvent* event) override {
    QToolButton::changeEvent(event);
    // Only the back arrow depends on the direction; the other glyphs need no new picture.
    if (event->type() == QEvent::LayoutDirectionChange && m_glyph == HalvixControlGlyph::back) showGlyph();
  }

private:
  QPixmap glyphIn(const QColor& color) const {
    if (m_glyph == HalvixControlGlyph::back)
      return HalvixGlyphs::pixmap(HalvixGlyph::arrowBack, 22, color, devicePixelRatioF(), layoutDirection());
    return HalvixControlGlyphs::pixmap(m_glyph, 22, color, devicePixelRatioF());
  }

  HalvixControlGlyph m_glyph;
};

}  // namespace

namespace DeviceScreenParts {

QLabel* label(const QString& text, std::function<QColor(const HalvixColors&)> color, int pixelSize, int weight,
              QWidget* parent) {
  // Leading edge in either direction, whatever script the text starts with.
  return styled(new HalvixTextLabel(text, parent), std::move(color), pixelSize, weight);
}

QLabel* styled(QLabel* l, std::function<QColor(const HalvixColors&)> color, int pixelSize, int weight) {
  QFont f = l->font();
  HalvixTextScale::apply(f, pixelSize);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  // Starts from the label's present palette, so only the text colour changes and the other roles
  // stay.
  HalvixContext::onThemeChanged(l, [l, color = std::move(color)] {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color(hv(l)));
    l->setPalette(pal);
  });
  return l;
}

QToolButton* glyphButton(HalvixControlGlyph glyph, const QString& tooltip, std::function<void()> onClick,
                         QWidget* parent) {
  auto* b = new GlyphToolButton(glyph, parent);
  b->setToolTip(tooltip);
  // The button shows no text, so a screen reader depends on this name.
  b->setAccessibleName(tooltip);
  b->setAutoRaise(true);
  b->setIconSize(QSize(22, 22));
  b->setCursor(Qt::PointingHandCursor);
  // The button is also the context object, so the connection ends with it. An empty callback
  // leaves a button that can be pressed without effect.
  QObject::connect(b, &QToolButton::clicked, b, [onClick = std::move(onClick)] {
    if (onClick) onClick();
  });
  HalvixContext::onThemeChanged(b, [b] { b->showGlyph(); });
  return b;
}

// Equal stretches above and below keep the child in the middle. The holder takes over the child
// but has no parent itself, so the caller must place it.
QWidget* centered(QWidget* child) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->addStretch(1);
  column->addWidget(child, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return holder;
}

}  // namespace DeviceScreenParts

// At least one column, since the count is used as a divisor.
DeviceTileGrid::DeviceTileGrid(int columns, qreal ratio, int spacing, QWidget* parent)
    : QWidget(parent), m_columns(std::max(1, columns)), m_ratio(ratio), m_spacing(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Makes the parent's layout ask heightForWidth, so the height follows the width given.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The grid becomes the tile's parent. A new tile may open a new row, so the layout is told to ask
// for the height again.
void DeviceTileGrid::addTile(QWidget* tile) {
  tile->setParent(this);
  m_tiles.append(tile);
  updateGeometry();
}

int DeviceTileGrid::tileWidth(int width) const {
  // Three columns with a spacing of 12 in 480 pixels give (480 - 24) / 3 = 152.
  return std::max(1, (width - m_spacing * (m_columns - 1)) / m_columns);
}

int DeviceTileGrid::heightForWidth(int width) const {
  // Rounds up, so a part-filled row counts: 7 tiles in 3 columns make 3 rows. At a width of 480,
  // spacing 12 and ratio 2, a tile is 76 high and the grid 3 * 76 + 2 * 12 = 252.
  const int rows = int((m_tiles.size() + m_columns - 1) / m_columns);
  if (rows == 0) return 0;
  const int h = int(tileWidth(width) / m_ratio);
  return rows * h + (rows - 1) * m_spacing;
}

QSize DeviceTileGrid::sizeHint() const { return {480, heightForWidth(480)}; }

void DeviceTileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = tileWidth(width());
  const int h = int(w / m_ratio);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < m_tiles.size(); ++i) {
    const int col = i % m_columns;
    const int row = i / m_columns;
    int x = col * (w + m_spacing);
    // Mirrors the column: in 480 pixels with tiles of 152, the first tile stands at 328, the right
    // edge.
    if (rtl) x = width() - x - w;
    m_tiles[i]->setGeometry(x, row * (h + m_spacing), w, h);
  }
}
