/*
 * Shows a message's actions and quick reactions as a card over the window, and offers two bottom
 * sheets, one for copying and one for more reactions. Opening the layer wraps the callbacks so
 * that it is dismissed before they act, places the card near the anchor and gives it the keyboard.
 * The card holds real buttons but paints the surfaces behind them itself, with a still picture in
 * place of the buttons while it grows in. The layer handles outside presses and navigation keys.
 * The sheets hand their answer back to a waiting coroutine instead.
 */
#include "features/messages/presentation/widgets/message_context_menu.h"

#include "features/messages/services/messages_process_state.h"
#include "features/messages/presentation/widgets/message_sheet_panel.h"
#include "features/messages/presentation/widgets/message_text_glyphs.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Returned by reference so that setEntranceDuration can write to it. The constructor hands the
// value to the animation, so a change reaches cards made later; showEvent reads it again to decide
// whether to animate at all.
Millis& entranceTime() {
  return MessagesProcessState::instance().contextMenuEntrance.get([] { return MessageContextMenuCard::kEntrance; });
}

// The layout and estimateHeight both use these sizes, so a change here keeps the placed height in
// step with the built one.
constexpr int kMenuRowHeight = 40;
constexpr int kMenuBarHeight = 48;
constexpr int kMenuBarGap = 8;
constexpr int kMenuPanelPad = 6;
constexpr int kMenuShadow = 10;  // room around the card for its shadow

// Each value is one code point, which may take two QChars: 0x1F44D alone gives a string of length
// 2. In {0x2764, 0xFE0F} the second is a variation selector that asks for the emoji form of the
// heart.
QString emojiText(std::initializer_list<char32_t> points) {
  QString out;
  for (char32_t p : points) out += QString::fromUcs4(&p, 1);
  return out;
}

// The ink is drawn into the pixmap, so the caller has to choose it before asking for the icon. The
// switch has no default, which lets a compiler warn about an action without a case; such a value
// gives a null pixmap.
QPixmap actionIcon(MessageMenuAction action, const QColor& ink, qreal dpr) {
  constexpr int s = 18;
  switch (action) {
    case MessageMenuAction::reply:
      return HalvixGlyphs::svg(QStringLiteral("assets/icons/reply.svg"), s, ink, dpr);
    case MessageMenuAction::forward:
      return messageTextGlyphPixmap(MessageTextGlyph::forward, s, ink, dpr);
    case MessageMenuAction::copy:
    case MessageMenuAction::copyMessage:
      return messageTextGlyphPixmap(MessageTextGlyph::copy, s, ink, dpr);
    case MessageMenuAction::star:
      return messagesGlyphPixmap(MessagesGlyph::star, s, ink, dpr);
    case MessageMenuAction::unstar:
      return messagesGlyphPixmap(MessagesGlyph::starFilled, s, ink, dpr);
    case MessageMenuAction::pin:
      return messagesGlyphPixmap(MessagesGlyph::pin, s, ink, dpr);
    case MessageMenuAction::unpin:
      return messagesGlyphPixmap(MessagesGlyph::pinFilled, s, ink, dpr);
    case MessageMenuAction::edit:
      return HalvixGlyphs::pixmap(HalvixGlyph::edit, s, ink, dpr);
    case MessageMenuAction::deleteMessage:
      return HalvixGlyphs::pixmap(HalvixGlyph::bin, s, ink, dpr);
    case MessageMenuAction::save:
    case MessageMenuAction::deleteLocalCopy:
      return HalvixGlyphs::svg(QStringLiteral("assets/icons/download.svg"), s, ink, dpr);
    case MessageMenuAction::info:
      return HalvixGlyphs::pixmap(HalvixGlyph::info, s, ink, dpr);
    case MessageMenuAction::select:
      return HalvixGlyphs::pixmap(HalvixGlyph::check, s, ink, dpr);
  }
  return {};
}

QFont emojiFont(qreal size) {
  QFont f = HalvixPaint::font(HalvixFonts::inter(), 400, size);
  // The emoji family comes first so that a character found in both fonts is drawn as an emoji; the
  // second family fills in what the first lacks.
  f.setFamilies({HalvixFonts::emoji(), HalvixFonts::inter()});
  return f;
}

// A round emoji button; filled when chosen.
class EmojiButton : public QToolButton {
public:
  // The parent must be given its place in the window beforehand only for its localizations; the
  // spoken name is read from it here, once, and doesn't follow a later change of language.
  EmojiButton(const QString& emoji, qreal size, bool chosen, QWidget* parent) : QToolButton(parent), m_chosen(chosen) {
    setText(emoji);
    setFont(emojiFont(size));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(MessageReactions::spokenName(AppLocalizations::of(parent), emoji));
    if (chosen) {
      // A reader hears which reactions are the user's own.
      setCheckable(true);
      setChecked(true);
    }
    setProperty("chosen", chosen);
    // The diameter leaves room around the glyph: size 20 gives 25 + 10 = 35, size 24 gives 30 + 10
    // = 40.
    const int d = int(std::ceil(size * 1.25)) + 10;
    setFixedSize(d, d);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A chosen button keeps its fill wherever the mouse is; the others get a faint one only under
    // it.
    if (m_chosen || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(m_chosen ? c.primarySoft : HalvixPaint::withAlpha(c.text, 0.06));
      p.drawEllipse(QRectF(rect()));
    }
    p.setFont(font());
    p.setPen(c.text);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

private:
  // Painting goes by this fixed value and not by the checked state, which a click would toggle.
  bool m_chosen;
};

// Used by the card, which passes a tighter inset and gap, and by the copy sheet, which keeps the
// defaults. The key becomes the object name by which the row can be found.
QToolButton* sheetRow(QWidget* parent, const QString& key, const QString& label, const QPixmap& icon, const QColor& ink,
                      int height, const QFont& font, int inset = 16, int gap = 16) {
  auto* row = new MessageSheetRow(label, icon, ink, height, inset, gap, font, parent);
  row->setObjectName(key);
  return row;
}

}  // namespace

// The order is part of the contract: spokenName turns the position in this list into a name, so
// reordering or inserting here needs the same change there. The list is built on the first call
// and the reference stays valid afterwards.
const QStringList& MessageReactions::quick() {
  static const QStringList list = {emojiText({0x1F44D}), emojiText({0x2764, 0xFE0F}), emojiText({0x1F602}),
                                   emojiText({0x1F62E}), emojiText({0x1F622}),         emojiText({0x1F64F})};
  return list;
}

// The match is on the exact string, so a heart without its variation selector isn't found. An
// emoji outside the quick list has index -1 and is returned as it is, leaving its name to the
// screen reader.
QString MessageReactions::spokenName(const AppLocalizations& t, const QString& emoji) {
  const QStringList& bar = quick();
  switch (bar.indexOf(emoji)) {
    case 0: return t.text(tx::msgReactionThumbsUp);
    case 1: return t.text(tx::msgReactionHeart);
    case 2: return t.text(tx::msgReactionLaughing);
    case 3: return t.text(tx::msgReactionSurprised);
    case 4: return t.text(tx::msgReactionSad);
    case 5: return t.text(tx::msgReactionThanks);
    default: return emoji;
  }
}

// The lambda runs once, on the first call. The 48 entries fill six rows of eight in the sheet's
// grid. The quick reactions are among them, written with the same code points, so spokenName names
// them here too.
const QStringList& MessageReactions::choices() {
  static const QStringList list = [] {
    const std::initializer_list<char32_t> singles[] = {
        {0x1F44D}, {0x1F44E}, {0x2764, 0xFE0F}, {0x1F525}, {0x1F970}, {0x1F44F}, {0x1F601}, {0x1F602},
        {0x1F923}, {0x1F60A}, {0x1F60D},        {0x1F929}, {0x1F618}, {0x1F61C}, {0x1F914}, {0x1F928},
        {0x1F610}, {0x1F634}, {0x1F62E},        {0x1F622}, {0x1F62D}, {0x1F605}, {0x1F606}, {0x1F643},
        {0x1F92F}, {0x1F631}, {0x1F621},        {0x1F976}, {0x1F607}, {0x1F917}, {0x1F64F}, {0x1F4AA},
        {0x1F389}, {0x2728},  {0x2B50},         {0x1F49A}, {0x1F4AF}, {0x2705},  {0x274C},  {0x26A1},
        {0x1F340}, {0x1F339}, {0x2600, 0xFE0F}, {0x1F319}, {0x1F37E}, {0x2615},  {0x1F431}, {0x1F436}};
    QStringList out;
    for (const auto& points : singles) out << emojiText(points);
    return out;
  }();
  return list;
}

void MessageContextMenuCard::setEntranceDuration(Millis duration) { entranceTime() = duration; }

// Gives the visible height without the shadow margin. Five actions with reactions come to 200 + 56
// + 12 + 4 = 272; without reactions to 216.
qreal MessageContextMenuCard::estimateHeight(int actions, bool showReactions) {
  return kMenuRowHeight * actions + (showReactions ? kMenuBarHeight + kMenuBarGap : 0) + 2 * kMenuPanelPad + 4;
}

// Copy and copyMessage share an icon, as do save and deleteLocalCopy, so the label is what tells
// them apart. A new action needs a case here, in keyOf and in actionIcon; without one its row has
// no text.
QString MessageContextMenuCard::label(const AppLocalizations& t, MessageMenuAction action) {
  switch (action) {
    case MessageMenuAction::reply: return t.text(tx::msgActionReply);
    case MessageMenuAction::forward: return t.text(tx::msgActionForward);
    case MessageMenuAction::copy: return t.text(tx::msgActionCopyText);
    case MessageMenuAction::copyMessage: return t.text(tx::msgActionCopyMessage);
    case MessageMenuAction::star: return t.text(tx::msgActionStar);
    case MessageMenuAction::unstar: return t.text(tx::msgActionUnstar);
    case MessageMenuAction::pin: return t.text(tx::msgActionPin);
    case MessageMenuAction::unpin: return t.text(tx::msgActionUnpin);
    case MessageMenuAction::edit: return t.text(tx::msgActionEdit);
    case MessageMenuAction::deleteMessage: return t.text(tx::commonDelete);
    case MessageMenuAction::save: return t.text(tx::commonSave);
    case MessageMenuAction::deleteLocalCopy: return t.text(tx::msgActionDeleteDownloadedCopy);
    case MessageMenuAction::info: return t.text(tx::msgActionMessageInfo);
    case MessageMenuAction::select: return t.text(tx::msgActionSelect);
  }
  return {};
}

// These names don't depend on the language, so a row can be found by its object name whatever its
// label says.
QString MessageContextMenuCard::keyOf(MessageMenuAction action) {
  switch (action) {
    case MessageMenuAction::reply: return QStringLiteral("menu-reply");
    case MessageMenuAction::forward: return QStringLiteral("menu-forward");
    case MessageMenuAction::copy: return QStringLiteral("menu-copy");
    case MessageMenuAction::copyMessage: return QStringLiteral("menu-copyMessage");
    case MessageMenuAction::star: return QStringLiteral("menu-star");
    case MessageMenuAction::unstar: return QStringLiteral("menu-unstar");
    case MessageMenuAction::pin: return QStringLiteral("menu-pin");
    case MessageMenuAction::unpin: return QStringLiteral("menu-unpin");
    case MessageMenuAction::edit: return QStringLiteral("menu-edit");
    case MessageMenuAction::deleteMessage: return QStringLiteral("menu-delete");
    case MessageMenuAction::save: return QStringLiteral("menu-save");
    case MessageMenuAction::deleteLocalCopy: return QStringLiteral("menu-deleteLocalCopy");
    case MessageMenuAction::info: return QStringLiteral("menu-info");
    case MessageMenuAction::select: return QStringLiteral("menu-select");
  }
  return {};
}

// Decides which row gets the alert colour; deleteLocalCopy keeps the normal one.
bool MessageContextMenuCard::isDestructive(MessageMenuAction action) { return action == MessageMenuAction::deleteMessage; }

// Builds all controls at once, in their final places: the optional reaction bar, then the panel of
// actions. The two button lists are filled in the order seen on screen, which keyboard movement
// relies on. The animation's value is linear because paintEvent uses it directly for opacity and
// eases the scale itself.
MessageContextMenuCard::MessageContextMenuCard(MessageContextMenuOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)),
      m_entrance(this, 0, entranceTime(), QEasingCurve::Linear, [this] {
        // At the end of the entrance the body that showEvent hid comes back. The null check is
        // there because the animation is set up before the body is created.
        if (m_entrance.value() >= 1 && m_body) m_body->show();
        update();
      }) {
  setObjectName(QStringLiteral("message-context-menu"));
  setAttribute(Qt::WA_NoSystemBackground);
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const qreal dpr = devicePixelRatioF();
  m_body = new QWidget(this);
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (m_options.showReactions) {
    auto* bar = new QWidget(m_body);
    // paintEvent looks up the bar and the panel by their object names to paint the surfaces behind
    // them; under another name they would have no background.
    bar->setObjectName(QStringLiteral("quick-react-bar"));
    bar->setFixedHeight(kMenuBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    for (const QString& emoji : MessageReactions::quick()) {
      auto* b = new EmojiButton(emoji, 20, m_options.myReactions.contains(emoji), bar);
      b->setObjectName(QStringLiteral("quick-react-") + emoji);
      connect(b, &QToolButton::clicked, this, [this, emoji] {
        if (m_options.onReact) m_options.onReact(emoji);
      });
      row->addWidget(b);
      m_reactions.append(b);
    }
    auto* more = new QToolButton(bar);
    more->setObjectName(QStringLiteral("quick-react-more"));
    more->setAutoRaise(true);
    more->setFixedSize(34, 34);
    more->setIconSize(QSize(20, 20));
    more->setIcon(QIcon(messagesGlyphPixmap(MessagesGlyph::plus, 20, c.textMuted, dpr)));
    more->setAccessibleName(t.text(tx::msgReactTitle));
    // A radius of 17 is half of the fixed size of 34, which makes the button round.
    more->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:17px;}").arg(c.surfaceAlt.name()));
    connect(more, &QToolButton::clicked, this, [this] {
      if (m_options.onMoreReactions) m_options.onMoreReactions();
    });
    row->addWidget(more);
    m_reactions.append(more);
    column->addWidget(bar, 0, Qt::AlignLeft);
    column->addSpacing(kMenuBarGap);
  }
  auto* panel = new QWidget(m_body);
  panel->setObjectName(QStringLiteral("menu-panel"));
  panel->setFixedWidth(kWidth);
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(0, kMenuPanelPad, 0, kMenuPanelPad);
  rows->setSpacing(0);
  const QFont rowFont = HalvixPaint::font(HalvixFonts::inter(), 500, 13.5);
  for (MessageMenuAction action : m_options.actions) {
    const QColor ink = isDestructive(action) ? c.alert : c.text;
    QToolButton* row = sheetRow(panel, keyOf(action), label(t, action), actionIcon(action, ink, dpr), ink,
                                kMenuRowHeight, rowFont, 14, 12);
    connect(row, &QToolButton::clicked, this, [this, action] {
      if (m_options.onSelected) m_options.onSelected(action);
    });
    rows->addWidget(row);
    m_rows.append(row);
  }
  column->addWidget(panel, 0, Qt::AlignLeft);
  auto* outer = new QVBoxLayout(this);
  // The margin holds the shadow, which paintEvent draws outside the bar and the panel. The layer
  // shifts the card by the same amount when it places it.
  outer->setContentsMargins(kMenuShadow, kMenuShadow, kMenuShadow, kMenuShadow);
  outer->addWidget(m_body);
  // No layout of the parent manages the card, so it takes its size from its own layout here.
  resize(sizeHint());
}

MessageContextMenuCard::~MessageContextMenuCard() = default;

void MessageContextMenuCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The entrance plays on the first show only; a later show leaves the card as it is.
  if (m_started) return;
  m_started = true;
  // Without motion the value goes straight to 1 and the body is never hidden.
  if (HalvixMotion::reduced() || entranceTime().count() <= 0) {
    m_entrance.jumpTo(1);
    return;
  }
  // While it grows in, the card is drawn from a still of itself.
  m_still = m_body->grab();
  // The body may be hidden only after the grab. Until the animation reaches 1 its buttons can't be
  // clicked; the callback set in the constructor shows it again.
  m_body->hide();
  m_entrance.animateTo(1);
}

void MessageContextMenuCard::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal v = m_entrance.value();
  if (v <= 0) return;
  if (v < 1) {
    // OutBack passes 1 before it settles: at v = 0.5 the scale is already about 1.09. Opacity
    // takes v itself, which stays within 0 and 1.
    const qreal scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(v);
    p.setOpacity(v);
    const QPointF topCentre(m_body->geometry().center().x(), m_body->geometry().top());
    // Moving the origin there and back makes the card scale about the middle of its top edge, so
    // that edge stays put while the rest grows.
    p.translate(topCentre);
    p.scale(scale, scale);
    p.translate(-topCentre);
  }
  // The bar and the panel have positions relative to the body, so both are moved by its top left
  // corner to get the card's coordinates.
  const QRect body = m_body->geometry();
  if (auto* bar = m_body->findChild<QWidget*>(QStringLiteral("quick-react-bar"))) {
    const QRectF r = QRectF(bar->geometry()).translated(body.topLeft());
    HalvixPaint::drawShadows(p, r, r.height() / 2, c.shadowMd);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    // The inset of half a pixel puts the line of width 1 on whole pixels. Half the height as
    // radius, 24 for a bar of 48, gives round ends.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
  }
  if (auto* panel = m_body->findChild<QWidget*>(QStringLiteral("menu-panel"))) {
    const QRectF r = QRectF(panel->geometry()).translated(body.topLeft());
    HalvixPaint::drawShadows(p, r, 12, c.shadowMd);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  // The still goes over the painted surfaces under the same scale and opacity. At 1 it is no
  // longer drawn, as the real buttons are back.
  if (v < 1 && !m_still.isNull()) p.drawPixmap(body.topLeft(), m_still);
}

MessageContextMenuLayer::MessageContextMenuLayer(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("message-context-menu-layer"));
  setAttribute(Qt::WA_NoSystemBackground);
  // The keyboard is on the card's controls; the layer only catches what
  // they leave (Escape) and taps outside.
  setFocusPolicy(Qt::NoFocus);
  // Enter presses the focused row, as Space does.
  HalvixAccessibility::install();
  // The layer covers the whole window, so presses beside the card land on it. The filter on the
  // window lets it follow later size changes.
  setGeometry(window->rect());
  window->installEventFilter(this);
}

// Returns null without a context or without actions, even if reactions were asked for. Otherwise
// the window owns the layer, which deletes itself after dismiss, so the returned pointer is good
// only until then.
MessageContextMenuLayer* MessageContextMenuLayer::open(QWidget* context, QPointF globalAnchor,
                                                       MessageContextMenuOptions options) {
  if (!context || options.actions.isEmpty()) return nullptr;
  QWidget* window = context->window();
  auto* layer = new MessageContextMenuLayer(window);
  // Read before the focus moves to the card, so that dismiss can give it back.
  layer->m_returnFocus = window->focusWidget();
  const QPointer<MessageContextMenuLayer> guard(layer);
  // Every callback closes the layer first, then acts.
  const auto closing = [guard](auto run) {
    // An unset callback still closes the menu: the wrapper itself is never empty, so the card's
    // checks pass, and run is tested here instead.
    return [guard, run](auto&&... args) {
      if (guard) guard->dismiss();
      if (run) run(args...);
    };
  };
  MessageContextMenuOptions wired = options;
  wired.onSelected = closing(options.onSelected);
  wired.onReact = closing(options.onReact);
  wired.onMoreReactions = closing(options.onMoreReactions);
  layer->m_card = new MessageContextMenuCard(std::move(wired), layer);
  const QSizeF box(MessageContextMenuCard::kReservedWidth,
                   MessageContextMenuCard::estimateHeight(int(options.actions.size()), options.showReactions));
  const QPointF at = clampMenuPosition(box, QSizeF(window->size()), window->mapFromGlobal(globalAnchor));
  // The position was worked out for the card without its shadow margin. For a result of (100, 200)
  // the widget goes to (90, 190), which puts the visible part at the intended spot.
  layer->m_card->move((at - QPointF(kMenuShadow, kMenuShadow)).toPoint());
  // As an event filter the layer sees the keys before the focused button does, so arrows and Tab
  // follow the menu's order.
  for (QWidget* stop : layer->stops()) {
    stop->setFocusPolicy(Qt::StrongFocus);
    stop->installEventFilter(layer);
  }
  layer->show();
  // The layer has to lie above the window's other children to receive the presses meant to close
  // it.
  layer->raise();
  layer->m_card->show();
  const QList<QWidget*>& rows = layer->m_card->actionRows();
  // The first row (Reply, mostly) has the keyboard, as a menu's first item.
  // While the card grows in its controls are hidden: they take it once shown.
  if (!rows.isEmpty()) rows.first()->setFocus(Qt::PopupFocusReason);
  return layer;
}

// The flag makes a second call do nothing, so closed is emitted once however many ways of closing
// coincide.
void MessageContextMenuLayer::dismiss() {
  if (m_closing) return;
  m_closing = true;
  // Asked before hide, since hiding takes the focus away from the card's buttons. The focus is
  // given back only if the card had it, so a widget that took it meanwhile keeps it.
  const bool hadKeyboard = m_card && m_card->isAncestorOf(QApplication::focusWidget());
  hide();
  if (hadKeyboard && m_returnFocus && m_returnFocus->isVisible()) m_returnFocus->setFocus(Qt::PopupFocusReason);
  Q_EMIT closed();
  // Deletion waits for the event loop because dismiss can be called from a click or key event of
  // one of the layer's own buttons, which must outlive that event.
  deleteLater();
}

// Reactions come before rows, as on screen; moveFocus walks this order.
QList<QWidget*> MessageContextMenuLayer::stops() const {
  if (!m_card) return {};
  return m_card->reactionButtons() + m_card->actionRows();
}

// Down, Up and Tab go through all controls and wrap around at the ends. Left and Right move only
// within the reaction bar and are mirrored in right-to-left layouts; from an action row they find
// no target and the focus stays.
void MessageContextMenuLayer::moveFocus(QWidget* from, int key) {
  const QList<QWidget*> all = stops();
  const QList<QWidget*>& rows = m_card->actionRows();
  const QList<QWidget*>& bar = m_card->reactionButtons();
  QWidget* to = nullptr;
  const auto step = [](const QList<QWidget*>& list, QWidget* w, int by) {
    // Adding the size before the remainder keeps the index from going negative. With 12 stops, a
    // step back from the first gives (0 - 1 + 12) % 12 = 11, the last. A widget outside the list
    // has index -1 and gives no target.
    const qsizetype at = list.indexOf(w);
    if (at < 0 || list.isEmpty()) return static_cast<QWidget*>(nullptr);
    return list[(at + by + list.size()) % list.size()];
  };
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Tab: to = step(all, from, 1); break;
    case Qt::Key_Up:
    case Qt::Key_Backtab: to = step(all, from, -1); break;
    case Qt::Key_Right: to = step(bar, from, rtl ? -1 : 1); break;
    case Qt::Key_Left: to = step(bar, from, rtl ? 1 : -1); break;
    // Home and End go to the first and last action, also when the focus is on a reaction.
    case Qt::Key_Home: to = rows.isEmpty() ? nullptr : rows.first(); break;
    case Qt::Key_End: to = rows.isEmpty() ? nullptr : rows.last(); break;
    default: break;
  }
  if (to) to->setFocus(key == Qt::Key_Backtab || key == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

// Watches two kinds of objects: the window, for its size, and the card's controls, for their keys.
// Key presses on the window itself are left alone.
bool MessageContextMenuLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (event->type() == QEvent::KeyPress && watched != parentWidget()) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        dismiss();
        return true;
      case Qt::Key_Down:
      case Qt::Key_Up:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Shift is let through because Shift+Tab arrives as Backtab, and the keypad flag because
        // arrow keys can carry it. With another modifier, such as Ctrl, the key goes on to the
        // button.
        if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) break;
        moveFocus(static_cast<QWidget*>(watched), key->key());
        // Returning true keeps the button and Qt's own focus chain from handling the key a second
        // time, even if the focus didn't move.
        return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MessageContextMenuLayer::mousePressEvent(QMouseEvent* event) {
  // A press that reaches the layer is outside the card: primary or secondary, it closes.
  event->accept();
  dismiss();
}

void MessageContextMenuLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The answer passed to close is 0 for the text and 1 for the whole message, and show relies on
// these numbers. A blank text gets no row, so a message with only one of them offers just that
// one.
QWidget* MessageCopyMenu::buildContent(QWidget* context, const QString& text, const QString& wholeMessage,
                                       const std::function<void(const QVariant&)>& close) {
  const HalvixColors c = hv(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
  auto* content = new MessageSheetPanel(close);
  content->setObjectName(QStringLiteral("message-copy-menu"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  const QFont font = HalvixPaint::font(HalvixFonts::inter(), 500, 15);
  const QPixmap icon = messageTextGlyphPixmap(MessageTextGlyph::copy, 20, c.text, dpr);
  if (!text.trimmed().isEmpty()) {
    auto* row = sheetRow(content, QStringLiteral("copy-text"), t.text(tx::msgActionCopyText), icon, c.text, 48, font);
    QObject::connect(row, &QToolButton::clicked, row, [close] { close(QVariant(0)); });
    column->addWidget(row);
  }
  if (!wholeMessage.trimmed().isEmpty()) {
    auto* row = sheetRow(content, QStringLiteral("copy-message"), t.text(tx::msgActionCopyMessage), icon, c.text, 48, font);
    QObject::connect(row, &QToolButton::clicked, row, [close] { close(QVariant(1)); });
    column->addWidget(row);
  }
  return content;
}

// Both strings are taken by value, and the builder holds copies of its own, so they remain
// available after the wait for the sheet.
QCoro::Task<> MessageCopyMenu::show(QWidget* context, QString text, QString wholeMessage) {
  QPointer<QWidget> guard(context);
  HalvixBottomSheet::ContentBuilder build = [context, text, wholeMessage](const HalvixOverlayPresenter::Close& close) {
    return buildContent(context, text, wholeMessage, close);
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(context, std::move(build), QString());
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  // Closing the sheet without a choice gives no value, and the clipboard keeps what it had. The
  // guard covers a context destroyed meanwhile, which the notice needs for its text.
  if (!chosen || !guard) co_return;
  // Copied as written, spaces and all.
  QGuiApplication::clipboard()->setText(chosen->toInt() == 0 ? text : wholeMessage);
  MessageService::show(AppLocalizations::of(context).text(tx::msgCopiedToClipboard));
}

// Each button closes the sheet with the emoji itself, so show needs no index to look up.
QWidget* ReactionEmojiSheet::buildContent(QWidget* context, const std::function<void(const QVariant&)>& close) {
  const HalvixColors c = hv(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* content = new MessageSheetPanel(close);
  content->setObjectName(QStringLiteral("reaction-emoji-sheet"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(12);
  auto* title = new QLabel(content);
  title->setObjectName(QStringLiteral("reaction-emoji-title"));
  HalvixPaint::styleLabel(title, HalvixPaint::font(HalvixFonts::inter(), 600, 15), c.text);
  title->setText(t.text(tx::msgReactTitle));
  column->addWidget(title);
  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  const QStringList& choices = MessageReactions::choices();
  for (int i = 0; i < choices.size(); ++i) {
    // The sheet isn't told about the user's own reactions, so no button is marked as chosen.
    auto* b = new EmojiButton(choices[i], 24, false, content);
    b->setObjectName(QStringLiteral("reaction-emoji-") + choices[i]);
    const QString emoji = choices[i];
    QObject::connect(b, &QToolButton::clicked, b, [close, emoji] { close(QVariant(emoji)); });
    // Eight to a row: the button with i = 10 goes to row 1, column 2, both counted from 0.
    grid->addWidget(b, i / 8, i % 8, Qt::AlignCenter);
  }
  column->addLayout(grid);
  return content;
}

QCoro::Task<std::optional<QString>> ReactionEmojiSheet::show(QWidget* context) {
  HalvixBottomSheet::ContentBuilder build = [context](const HalvixOverlayPresenter::Close& close) {
    return buildContent(context, close);
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(context, std::move(build), QString());
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  // An empty string counts as no choice, so a returned value always holds text. The context isn't
  // used after the wait and therefore needs no guard here.
  if (!chosen || chosen->toString().isEmpty()) co_return std::nullopt;
  co_return chosen->toString();
}
