/*
 * Builds a settings page's sections: an upper-case heading over a card that stacks rows with
 * hairline dividers between them. A row lays out an icon tile, a title with an optional subtitle,
 * and an end part holding a trailing widget, a chevron or both. Mouse, keyboard and accessibility
 * activation all run the row's callback first and then emit tapped(). The card, divider, tile and
 * chevron read the theme's colours while painting, so a theme change needs only update() for them,
 * while the labels are styled again by restyle().
 */
#include "core/design_system/halvix_settings.h"

#include "core/design_system/halvix_focus.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/halvix_text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The section's card. Its corners and edges come from one small picture of
// the same card (stroking an antialiased outline as large as the section
// took a good share of every frame of a page of sections); the straight
// parts of the outline are the same all along, so a one-pixel strip of the
// picture stands for them. At a fractional pixel ratio the strips would not
// meet on whole pixels: the card is drawn whole there.
class SettingsBox final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    const int corner = static_cast<int>(std::ceil(s.cardRadius)) + 1;
    // The smallest card the picture can hold: two corners and one pixel between them. A card
    // radius of 14 gives corner 15 and side 31.
    const int side = 2 * corner + 1;
    // Below `side` the corner pieces would overlap, so a small card is drawn whole as well.
    if (ratio != std::floor(ratio) || width() < side || height() < side) {
      drawCard(p, rect(), c.surface, c.border, s.cardRadius, s.borderWidth);
      return;
    }
    // The picture depends on colours, radius, border and pixel ratio but not on the widget's size,
    // so resizing the section reuses it. Anything new that drawCard() comes to depend on has to
    // join this test, or a stale picture stays on screen.
    if (m_piece.isNull() || m_fill != c.surface || m_edge != c.border || m_radius != s.cardRadius ||
        m_border != s.borderWidth || m_ratio != ratio) {
      m_fill = c.surface;
      m_edge = c.border;
      m_radius = s.cardRadius;
      m_border = s.borderWidth;
      m_ratio = ratio;
      m_piece = QPixmap(QSize(side, side) * ratio);
      m_piece.setDevicePixelRatio(ratio);
      m_piece.fill(Qt::transparent);
      // `q` ends with this block, before the picture is used as a source below.
      QPainter q(&m_piece);
      drawCard(q, QRect(0, 0, side, side), m_fill, m_edge, m_radius, m_border);
    }
    const int w = width(), h = height(), k = corner, r = static_cast<int>(ratio);
    // Targets are in logical pixels, sources in the picture's device pixels. With corner 15, side
    // 31 and ratio 2, the far corners start at (31 - 15) * 2 = 32 and are 30 wide, which leaves
    // columns 30 and 31 as the strip to stretch, one logical pixel.
    const int far = (side - k) * r, kk = k * r;
    p.drawPixmap(QRect(0, 0, k, k), m_piece, QRect(0, 0, kk, kk));
    p.drawPixmap(QRect(w - k, 0, k, k), m_piece, QRect(far, 0, kk, kk));
    p.drawPixmap(QRect(0, h - k, k, k), m_piece, QRect(0, far, kk, kk));
    p.drawPixmap(QRect(w - k, h - k, k, k), m_piece, QRect(far, far, kk, kk));
    // The edges are stretched along their length only; across it they keep their scale, so the
    // outline keeps its thickness.
    p.drawPixmap(QRect(k, 0, w - 2 * k, k), m_piece, QRect(kk, 0, r, kk));
    p.drawPixmap(QRect(k, h - k, w - 2 * k, k), m_piece, QRect(kk, far, r, kk));
    p.drawPixmap(QRect(0, k, k, h - 2 * k), m_piece, QRect(0, kk, kk, r));
    p.drawPixmap(QRect(w - k, k, k, h - 2 * k), m_piece, QRect(far, kk, kk, r));
    // The middle is plain fill, which holds as long as the border is no thicker than a corner
    // piece.
    p.fillRect(QRect(k, k, w - 2 * k, h - 2 * k), m_fill);
  }

private:
  static void drawCard(QPainter& p, const QRect& box, const QColor& fill, const QColor& edge, qreal radius,
                       qreal border) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = box;
    p.fillPath(HalvixPaint::roundedRect(r, radius), fill);
    // A pen is centred on its path, so the path moves in by half the border to keep the whole
    // stroke inside the box. A border of 1 and a radius of 14 give an inset of 0.5 and a path
    // radius of 13.5, and the stroke's outer edge follows the filled shape.
    const qreal inset = border / 2;
    p.setPen(QPen(edge, border));
    p.setBrush(Qt::NoBrush);
    p.drawPath(HalvixPaint::roundedRect(r.adjusted(inset, inset, -inset, -inset), radius - inset));
  }

  QPixmap m_piece;
  QColor m_fill;
  QColor m_edge;
  qreal m_radius = -1;
  qreal m_border = -1;
  qreal m_ratio = 0;
};

class SettingsDivider final : public QWidget {
public:
  explicit SettingsDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setObjectName(QStringLiteral("halvix-settings-divider"));
  }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), hv(this).border); }
};

// A rounded square with the row's icon centred on it; a null icon leaves the bare square.
class SettingsIconTile final : public QWidget {
public:
  explicit SettingsIconTile(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }
  void setIcon(const QIcon& icon) {
    m_icon = icon;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(HalvixPaint::roundedRect(rect(), 8), c.primarySoft);
    if (m_icon.isNull()) return;
    // The icon is drawn as a mask in the primary colour.
    const qreal dpr = devicePixelRatioF();
    // The pixmap is asked for at the screen's ratio so the glyph stays sharp, and the
    // premultiplied format has the alpha channel that the tinting below works on.
    QImage glyph = m_icon.pixmap(QSize(19, 19), dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
      QPainter g(&glyph);
      // SourceIn keeps the glyph's alpha and replaces its colour, so an icon of several colours
      // comes out in one.
      g.setCompositionMode(QPainter::CompositionMode_SourceIn);
      g.fillRect(glyph.rect(), c.primary);
    }
    glyph.setDevicePixelRatio(dpr);
    // Centred by the size actually delivered, since an icon may return less than it was asked for.
    // A glyph of 38 pixels at ratio 2 is 19 wide and starts at (36 - 19) / 2 = 8.5.
    const QSizeF logical = QSizeF(glyph.size()) / dpr;
    p.drawImage(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), glyph);
  }

private:
  QIcon m_icon;
};

class SettingsChevron final : public QWidget {
public:
  explicit SettingsChevron(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setObjectName(QStringLiteral("halvix-settings-chevron"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hv(this).textMuted, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Points to the end edge: right in left-to-right layouts, left otherwise.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // x1 is the tip and x0 the two open ends: left to right, the line runs (8, 6), (12, 10), (8,
    // 14).
    const qreal x0 = rtl ? 12 : 8;
    const qreal x1 = rtl ? 8 : 12;
    QPainterPath path;
    path.moveTo(x0, 6);
    path.lineTo(x1, 10);
    path.lineTo(x0, 14);
    p.drawPath(path);
  }
};

}  // namespace

// m_boxLayout is constructed on m_box, so m_box has to be declared ahead of it in the class:
// members are initialised in the order of declaration, not of this list.
HalvixSettingsSection::HalvixSettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent), m_heading(new HalvixTextLabel(this)), m_box(new SettingsBox(this)), m_boxLayout(new QVBoxLayout(m_box)) {
  m_heading->setObjectName(QStringLiteral("halvix-settings-heading"));
  m_box->setObjectName(QStringLiteral("halvix-settings-box"));
  m_boxLayout->setContentsMargins(0, 0, 0, 0);
  m_boxLayout->setSpacing(0);
  HalvixFocus::markArrowScope(m_box);

  auto* headingRow = new QHBoxLayout;  // mirrors in right-to-left layouts, so the gap stays at the start
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->addSpacing(4);
  headingRow->addWidget(m_heading, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(headingRow);
  layout->addSpacing(8);
  layout->addWidget(m_box);
  // Also gives the heading its first font and colour, as setTitle() ends in restyle().
  setTitle(title);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

void HalvixSettingsSection::setTitle(const QString& title) {
  // The title is kept as given beside the upper-case heading, and restyle() tests it for its
  // script. Letter spacing depends on that script, so a new title needs a new style too.
  m_title = title;
  m_heading->setText(title.toUpper());
  restyle();
}

QString HalvixSettingsSection::headingText() const { return m_heading->text(); }

// Appends a row, with a divider before it unless it is the first: three rows have two dividers.
// `row` must not be null. The section becomes its parent, so the row is deleted with it.
void HalvixSettingsSection::addRow(QWidget* row) {
  // A row that went since leaves its dividers behind: those are laid out anew.
  if (m_rows.contains(nullptr)) {
    m_rows.append(row);
    rebuild();
    return;
  }
  // Otherwise the new row goes after the last, so a section of many rows is built in one pass.
  if (!m_rows.isEmpty()) {
    auto* divider = new SettingsDivider(m_box);
    m_dividers.append(divider);
    m_boxLayout->addWidget(divider);
  }
  m_rows.append(row);
  // A row created under rowParent() skips the move. Reparenting hides a widget, hence the show()
  // below.
  if (row->parentWidget() != m_box) row->setParent(m_box);
  m_boxLayout->addWidget(row);
  row->show();
}

QWidget* HalvixSettingsSection::rowParent() const { return m_box; }

int HalvixSettingsSection::dividerCount() const { return int(m_dividers.size()); }

// Lays the section out again from m_rows. With rows A, a deleted one and C, it ends with A, one
// divider and C.
void HalvixSettingsSection::rebuild() {
  // Deleting a divider also takes it out of the layout. What the loop below then deletes are
  // layout items, not the row widgets, which stay children of the box.
  qDeleteAll(m_dividers);
  m_dividers.clear();
  m_rows.removeAll(nullptr);
  while (m_boxLayout->count() > 0) delete m_boxLayout->takeAt(0);
  for (int i = 0; i < m_rows.size(); ++i) {
    if (i > 0) {
      auto* divider = new SettingsDivider(m_box);
      m_dividers.append(divider);
      m_boxLayout->addWidget(divider);
    }
    m_rows[i]->setParent(m_box);
    m_boxLayout->addWidget(m_rows[i]);
    m_rows[i]->show();
  }
}

void HalvixSettingsSection::restyle() {
  const HalvixColors c = hv(this);
  // Letter spacing would break the joining of Arabic-script headings.
  const qreal tracking = HalvixScriptText::usesPersianScript(m_title) ? 0 : 0.5;
  HalvixPaint::styleLabel(m_heading, HalvixPaint::font(HalvixFonts::inter(), 700, 11, tracking), c.textMuted);
  m_box->update();
  for (auto* d : m_dividers) d->update();
}

// The end part is ordered trailing widget, gap, chevron. The gap is a widget rather than layout
// spacing so that updateEnd() can hide it.
HalvixSettingsRow::HalvixSettingsRow(const QString& title, const QIcon& icon, QWidget* parent)
    : QWidget(parent),
      m_tile(new SettingsIconTile(this)),
      m_titleLabel(new HalvixTextLabel(this)),
      m_subtitleLabel(new HalvixTextLabel(this)),
      m_endLayout(new QHBoxLayout),
      m_endGap(new QWidget(this)),
      m_chevron(new SettingsChevron(this)),
      m_ink(this) {
  m_titleLabel->setObjectName(QStringLiteral("halvix-settings-row-title"));
  m_subtitleLabel->setObjectName(QStringLiteral("halvix-settings-row-subtitle"));
  // Plain text shows a title such as "<b>" literally instead of reading it as markup.
  m_titleLabel->setTextFormat(Qt::PlainText);
  m_subtitleLabel->setTextFormat(Qt::PlainText);
  m_titleLabel->setWordWrap(true);
  m_subtitleLabel->setWordWrap(true);
  m_subtitleLabel->hide();
  m_endGap->setFixedWidth(6);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  texts->addWidget(m_titleLabel);
  texts->addWidget(m_subtitleLabel);

  m_endLayout->setContentsMargins(0, 0, 0, 0);
  m_endLayout->setSpacing(0);
  m_endLayout->addWidget(m_endGap);
  m_endLayout->addWidget(m_chevron);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(0);
  row->addWidget(m_tile, 0, Qt::AlignVCenter);
  row->addSpacing(14);
  row->addLayout(texts, 1);
  row->addLayout(m_endLayout);

  setTitle(title);
  setIcon(icon);
  // With no trailing widget yet, this shows the chevron and hides the gap.
  updateEnd();
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

void HalvixSettingsRow::setTitle(const QString& title) { m_titleLabel->setText(title); }

void HalvixSettingsRow::setSubtitle(const QString& subtitle) {
  m_subtitleLabel->setText(subtitle);
  // A hidden label takes no room in the layout, so the title alone is centred against the tile;
  // accessibleState() also goes by this to leave out the description.
  m_subtitleLabel->setVisible(!subtitle.isEmpty());
}

void HalvixSettingsRow::setIcon(const QIcon& icon) { static_cast<SettingsIconTile*>(m_tile)->setIcon(icon); }

// Takes over `trailing` and disposes of the one before; null just removes it.
void HalvixSettingsRow::setTrailing(QWidget* trailing) {
  // Without this, setting the same widget again would schedule it for deletion while it is still
  // in use.
  if (m_trailing == trailing) return;
  if (m_trailing) {
    m_endLayout->removeWidget(m_trailing);
    // Deferred, so a trailing widget can be replaced from within one of its own signals.
    m_trailing->deleteLater();
  }
  m_trailing = trailing;
  // Index 0 puts it before the gap and the chevron, which stay in the layout throughout.
  if (trailing) m_endLayout->insertWidget(0, trailing, 0, Qt::AlignVCenter);
  updateEnd();
}

// Matters only beside a trailing widget: a row without one shows its chevron even after
// setShowChevron(false).
void HalvixSettingsRow::setShowChevron(bool show) {
  m_showChevron = show;
  updateEnd();
}

// An empty function turns the row back into plain content: no hand cursor, no keyboard focus, and
// each way of activating it checks m_onTap first.
void HalvixSettingsRow::setOnTap(std::function<void()> onTap) {
  m_onTap = std::move(onTap);
  setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

// isHidden() reports the row's own choice; isVisible() would also be false while the window is not
// yet shown.
bool HalvixSettingsRow::isChevronShown() const { return !m_chevron->isHidden(); }

void HalvixSettingsRow::updateEnd() {
  const bool chevron = !m_trailing || m_showChevron;
  m_chevron->setHidden(!chevron);
  // The gap separates two things, so it shows only when both are there: no trailing widget gives
  // the chevron alone, one with m_showChevron gives all three, one without it gives neither gap
  // nor chevron.
  m_endGap->setHidden(!(m_trailing && chevron));
}

void HalvixSettingsRow::restyle() {
  const HalvixColors c = hv(this);
  const HalvixTextTheme& tt = HalvixContext::textTheme();
  HalvixPaint::styleLabel(m_titleLabel, HalvixPaint::font(HalvixFonts::inter(), 600, tt.bodyMedium.pixelSize),
                          c.text);
  HalvixPaint::styleLabel(m_subtitleLabel, HalvixPaint::font(HalvixFonts::inter(), 400, 12), c.textMuted);
  m_tile->update();
  m_chevron->update();
  update();
}

// Child widgets paint after their parent, so the ink lies beneath the tile and the texts.
void HalvixSettingsRow::paintEvent(QPaintEvent*) {
  if (!m_ink.isActive()) return;
  QPainter p(this);
  QPainterPath clip;
  clip.addRect(rect());
  m_ink.paint(p, clip, HalvixPaint::withAlpha(hv(this).text, 0.12));
}

void HalvixSettingsRow::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the press, so on a row without a callback it goes on to the parent.
  if (!m_onTap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_ink.press(event->position());
  // Accepting the press makes this row receive the matching release, even outside its bounds.
  event->accept();
}

void HalvixSettingsRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_onTap || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The ink is let go before the bounds are checked, so a press dragged off the row ends its ink
  // without counting as a tap.
  m_ink.release();
  if (rect().contains(event->position().toPoint())) {
    m_onTap();
    Q_EMIT tapped();
  }
  event->accept();
}

HalvixAccessibleState HalvixSettingsRow::accessibleState() const {
  HalvixAccessibleState state;
  // Being a choice outranks being tappable: after setChoice(false), a row with a callback is an
  // unchecked radio button, not a button.
  state.role = m_choice ? QAccessible::RadioButton : m_onTap ? QAccessible::Button : QAccessible::StaticText;
  state.checkable = m_choice;
  state.checked = m_choice && m_chosen;
  state.name = m_titleLabel->text();
  if (!m_subtitleLabel->isHidden()) state.description = m_subtitleLabel->text();
  return state;
}

void HalvixSettingsRow::setChoice(bool chosen) {
  // The first call goes through even for false, since it also turns the row into a choice; nothing
  // here turns it back. Later calls with the same value announce nothing.
  if (m_choice && m_chosen == chosen) return;
  m_choice = true;
  m_chosen = chosen;
  // Comes after both fields are set, because accessibleState() reads them. Nothing is repainted
  // here.
  HalvixAccessibility::notifyStateChanged(this);
}

// Activates the row as a click does, but without ink.
void HalvixSettingsRow::accessibleActivate() {
  if (!m_onTap) return;
  m_onTap();
  Q_EMIT tapped();
}

void HalvixSettingsRow::keyPressEvent(QKeyEvent* event) {
  if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    m_onTap();
    Q_EMIT tapped();
    return;
  }
  // Up and down go from row to row of the section, as in a list of choices.
  if (!(event->modifiers() & ~Qt::KeypadModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
      HalvixFocus::moveAlong(this, event->key() == Qt::Key_Up ? -1 : 1))
    return;
  // Other keys, arrows with a modifier such as Shift, and arrows for which moveAlong() returns
  // false go to the base class, which leaves them to the parent.
  QWidget::keyPressEvent(event);
}
