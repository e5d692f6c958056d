/*
 * Builds the two kinds of shortcut card and the press area they share. The press area turns mouse
 * and key input into run, edit, dragMoved or dropped callbacks, and each card paints its own
 * background from the area's pressed state. One mouse gesture ends as a run, an edit, a drop or
 * nothing, decided by m_pressed, m_dragging and m_longPressed together. The cards change no data
 * themselves: what happens is up to the callbacks in ShortcutTileActions, and an empty callback is
 * skipped.
 */
#include "features/shortcuts/presentation/widgets/shortcut_tiles.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "features/shortcuts/presentation/shortcut_colors.h"
#include "l10n/keys/common.h"
#include "l10n/keys/ext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pixmap is painted for the parent's pixel ratio so that it stays sharp on scaled displays.
// Mouse events pass through the label, so pressing the icon counts as pressing the area around it.
QLabel* iconLabel(const ShortcutIcon& icon, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(paintShortcutIcon(icon, size, color, parent->devicePixelRatioF()));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Names are typed by the user, so any markup in them is shown as typed and not interpreted.
  label->setTextFormat(Qt::PlainText);
  // A name in another script keeps to the page's reading side.
  label->setAlignment(shortcutTextAlignment());
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

QToolButton* dotsButton(const QString& name, const QString& tooltip, const QColor& color, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setText(QStringLiteral("⋮"));
  button->setToolTip(tooltip);
  QFont f = button->font();
  HalvixTextScale::apply(f, 22);
  f.setBold(true);
  button->setFont(f);
  // The menu-indicator rule hides the small arrow Qt adds to a tool button with a menu, leaving
  // just the dots.
  button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px 8px; }"
                                       "QToolButton::menu-indicator { image: none; width: 0; }")
                            .arg(color.name()));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

ShortcutPressArea::ShortcutPressArea(QWidget* parent) : QWidget(parent) {
  HalvixAccessibility::install();
  // Lets the area take focus by Tab as well as by click; without focus, keyPressEvent would not be
  // reached.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

// Also serves the keyboard, so both ways in run the shortcut without touching the mouse gesture
// state.
void ShortcutPressArea::accessibleActivate() {
  if (m_actions.run) m_actions.run();
}

void ShortcutPressArea::setPressed(bool pressed) {
  if (m_pressed == pressed) return;
  m_pressed = pressed;
  // The card behind the area paints the pressed look, so it is the parent that needs the repaint.
  if (parentWidget()) parentWidget()->update();
}

// Starts a new gesture and clears what the last one left behind. The position is kept in global
// coordinates, which stay comparable even if the card itself moves.
void ShortcutPressArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_pressAt = event->globalPosition().toPoint();
  m_dragging = false;
  m_longPressed = false;
  setPressed(true);
  m_longPressTimer = Clock::instance().startTimer(longPress, false, this, [this] {
    // A press that has ended or become a drag must not open the editor.
    if (!m_pressed || m_dragging) return;
    // Set before edit is called, so the release that follows does not also run the shortcut. Since
    // m_pressed is cleared too, later movement with the button still held cannot start a drag.
    m_longPressed = true;
    setPressed(false);
    if (m_actions.edit) m_actions.edit();
  });
}

void ShortcutPressArea::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed && !m_dragging) return QWidget::mouseMoveEvent(event);
  const QPoint at = event->globalPosition().toPoint();
  // Small jitters still count as a tap. With a drag distance of 10, moving from (100, 100) to
  // (106, 105) gives 6 + 5 = 11 and starts a drag. Once started, it stays a drag even if the
  // pointer returns to where it began.
  if (!m_dragging && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    m_dragging = true;
    // Holding a dragged card still must not turn into a long press.
    m_longPressTimer.cancel();
  }
  if (m_dragging && m_actions.dragMoved) m_actions.dragMoved(at);
}

void ShortcutPressArea::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_longPressTimer.cancel();
  // Saved first because setPressed clears the flag, and the tap test below still needs it.
  const bool wasPressed = m_pressed;
  setPressed(false);
  if (m_dragging) {
    // The state is reset before the callback, and the return keeps a drop from also running the
    // shortcut.
    m_dragging = false;
    if (m_actions.dropped) m_actions.dropped(event->globalPosition().toPoint());
    return;
  }
  // A tap counts only if the release is inside the area, so sliding off the card and letting go
  // cancels it.
  if (wasPressed && !m_longPressed && rect().contains(event->position().toPoint()) && m_actions.run) m_actions.run();
}

// Key_Return is the main key and Key_Enter the one on the keypad. Other keys go to the base class,
// so the parent can still handle them.
void ShortcutPressArea::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accessibleActivate();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The press area and the menu each keep their own copy of the actions. A later setActions on the
// area therefore leaves the menu entries as they were. Deleting is offered through the menu only.
ShortcutTile::ShortcutTile(const UserShortcut& shortcut, const QStringList& summaries, ShortcutTileActions actions,
                           QWidget* parent)
    : QWidget(parent), m_id(shortcut.id), m_colorKey(shortcut.colorKey) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QColor color = shortcutColorFor(shortcut.colorKey, c);
  setObjectName(QStringLiteral("shortcut-tile-") + shortcut.id);
  setAccessibleName(t.text(tx::extShortcutsSemanticTile, shortcut.name, summaries.join(QStringLiteral(" · "))));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(4);

  m_area = new ShortcutPressArea(this);
  m_area->setObjectName(QStringLiteral("shortcut-run-") + shortcut.id);
  m_area->setAccessibleLabel(t.text(tx::extShortcutsRunSemantic, shortcut.name));
  m_area->setActions(actions);
  auto* areaRow = new QHBoxLayout(m_area);
  areaRow->setContentsMargins(8, 8, 8, 8);
  areaRow->setSpacing(14);
  auto* square = new QWidget(m_area);
  square->setObjectName(QStringLiteral("shortcut-icon"));
  square->setFixedSize(44, 44);
  QColor tint = color;
  tint.setAlphaF(0.16);
  square->setAttribute(Qt::WA_StyledBackground);
  // The id selector limits the background to the square, so the icon label inside does not inherit
  // it.
  square->setStyleSheet(QStringLiteral("#shortcut-icon { background-color: rgba(%1,%2,%3,%4); border-radius: 12px; }")
                            .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alphaF()));
  // The square and the label in it let the mouse through, so a press here lands on the press area.
  square->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* squareLayout = new QHBoxLayout(square);
  squareLayout->setContentsMargins(0, 0, 0, 0);
  squareLayout->addWidget(iconLabel(shortcutIconFor(shortcut.iconKey), 24, color, square), 0, Qt::AlignCenter);
  areaRow->addWidget(square, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = plainLabel(shortcut.name, m_area);
  name->setObjectName(QStringLiteral("shortcut-name"));
  QFont bold = name->font();
  bold.setBold(true);
  HalvixTextScale::apply(bold, 16);
  name->setFont(bold);
  name->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  texts->addWidget(name);
  if (!summaries.isEmpty()) {
    auto* summary = plainLabel(summaries.join(QStringLiteral(" · ")), m_area);
    summary->setObjectName(QStringLiteral("shortcut-summary"));
    summary->setWordWrap(true);
    // Leaves room for two lines and a little slack: a line spacing of 17 gives 36 pixels, and
    // longer text is cut off.
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 2);
    summary->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    texts->addWidget(summary);
  }
  areaRow->addLayout(texts, 1);
  // The dots button sits beside the press area, not inside it, so opening the menu cannot start a
  // tap, a long press or a drag.
  row->addWidget(m_area, 1);

  auto* more = dotsButton(QStringLiteral("shortcut-menu-") + shortcut.id, t.text(tx::extShortcutsOptions), c.textMuted, this);
  more->setAccessibleName(t.text(tx::extShortcutsOptionsFor, shortcut.name));
  // Owned by the button, so the menu goes away with the card.
  m_menu = new QMenu(more);
  m_menu->setObjectName(QStringLiteral("shortcut-options"));
  struct Entry {
    const char* value;
    QString text;
    std::function<void()> action;
  };
  for (const Entry& e : {Entry{"run", t.text(tx::extShortcutsRunNow), actions.run}, Entry{"edit", t.text(tx::extShortcutsEdit), actions.edit},
                         Entry{"delete", t.text(tx::commonDelete), actions.remove}}) {
    QAction* item = m_menu->addAction(e.text);
    // The value makes the item's object name, such as shortcut-option-edit, and is stored as its
    // data, so an item can be found without its translated text.
    item->setObjectName(QStringLiteral("shortcut-option-") + QLatin1String(e.value));
    item->setData(QString::fromLatin1(e.value));
    // Copied because the entries are temporaries that are gone after the loop, while the
    // connection lives as long as the card.
    std::function<void()> action = e.action;
    connect(item, &QAction::triggered, this, [action] {
      if (action) action();
    });
  }
  more->setMenu(m_menu);
  more->setPopupMode(QToolButton::InstantPopup);
  row->addWidget(more, 0, Qt::AlignVCenter);
  // The content needs at least 72 pixels: the 44 pixel square, 16 from the area's margins and 12
  // from the card's. The minimum is slightly above that.
  setMinimumHeight(76);
}

void ShortcutTile::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moves the outline in by half its width; drawn on the widget's very edge, half of the one pixel
  // line would be clipped.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.border, 1));
  p.setBrush(m_area && m_area->isPressed() ? c.surfaceAlt : c.surface);
  p.drawRoundedRect(r, 16, 16);
}

// The press area fills the whole card, and there is no menu: the dots button calls edit directly,
// so run and edit are the actions used here.
ShortcutAccessibleTile::ShortcutAccessibleTile(const UserShortcut& shortcut, const QStringList& summaries,
                                               ShortcutTileActions actions, QWidget* parent)
    : QWidget(parent), m_id(shortcut.id), m_colorKey(shortcut.colorKey) {
  const AppLocalizations& t = AppLocalizations::of(this);
  setObjectName(QStringLiteral("shortcut-accessible-") + shortcut.id);
  setMinimumHeight(minHeight);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_area = new ShortcutPressArea(this);
  m_area->setObjectName(QStringLiteral("shortcut-run-") + shortcut.id);
  m_area->setAccessibleLabel(t.text(tx::extShortcutsRunSummarySemantic, shortcut.name, summaries.join(QStringLiteral(". "))));
  m_area->setActions(actions);
  m_area->setMinimumHeight(minHeight);
  auto* row = new QHBoxLayout(m_area);
  row->setContentsMargins(20, 14, 8, 14);
  row->setSpacing(16);
  row->addWidget(iconLabel(shortcutIconFor(shortcut.iconKey), 36, Qt::white, m_area), 0, Qt::AlignVCenter);
  auto* name = plainLabel(shortcut.name, m_area);
  name->setObjectName(QStringLiteral("shortcut-name"));
  // No height limit is set on the name, so a long one wraps and can make the card taller than its
  // minimum.
  name->setWordWrap(true);
  QFont f = name->font();
  HalvixTextScale::apply(f, 22);
  f.setWeight(QFont::ExtraBold);
  name->setFont(f);
  name->setStyleSheet(QStringLiteral("color: white;"));
  row->addWidget(name, 1);
  // This button lies inside the press area but takes its own clicks, so pressing it does not run
  // the shortcut.
  auto* edit = dotsButton(QStringLiteral("shortcut-edit-") + shortcut.id, t.text(tx::extShortcutsEditTooltip, shortcut.name),
                          Qt::white, m_area);
  std::function<void()> onEdit = actions.edit;
  connect(edit, &QToolButton::clicked, this, [onEdit] {
    if (onEdit) onEdit();
  });
  row->addWidget(edit, 0, Qt::AlignVCenter);
  outer->addWidget(m_area);
}

void ShortcutAccessibleTile::paintEvent(QPaintEvent*) {
  // Looked up at each paint, so the fill follows the current theme, while the icon and name stay
  // white.
  QColor fill = shortcutColorFor(m_colorKey, hv(this));
  // A factor of 118 divides the brightness by 1.18, so a value of 200 becomes about 169.
  if (m_area && m_area->isPressed()) fill = fill.darker(118);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 20, 20);
}
