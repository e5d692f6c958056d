/*
 * Builds the sidebar's column and paints its rows by hand. State comes in through setState, which
 * hands selection, badge and initials to the rows and then refreshes the texts. Clicks and typing
 * go out as signals only: a tapped row does not select itself but waits for a new state to say so.
 * Glyphs and elided labels are kept in two caches shared by all sidebars of the process; these
 * have no lock and belong to the GUI thread.
 */
#include "features/messages/presentation/widgets/messages_sidebar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "l10n/keys/core.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/nav.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The widget only reserves a line of one pixel in the layout. MessagesSidebar::paintEvent finds it
// by this object name and paints the line, so the name must be the same in both places.
QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("messages-sidebar-divider"));
  line->setFixedHeight(1);
  return line;
}

QFont sized(QFont f, int px, int weight) {
  HalvixTextScale::apply(f, px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A row's glyph drawn once for each kind, size, colour and scale: the rows
// paint the same few on every frame and in every inbox made.
QPixmap sidebarGlyph(MessagesGlyph glyph, const QSize& size, const QColor& color, qreal scale) {
  static QHash<QString, QPixmap> kept;
  // Whatever changes the pixels is in the key. The colour is taken with its alpha, so the faded
  // glyph of a muted row is kept apart from the solid one, and a move to a screen of another scale
  // draws anew.
  const QString key = QStringLiteral("%1:%2x%3:%4:%5")
                          .arg(int(glyph))
                          .arg(size.width())
                          .arg(size.height())
                          .arg(color.rgba(), 0, 16)
                          .arg(scale);
  if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  // The cache is emptied as a whole at 128 entries instead of tracking use. Pixmaps already handed
  // out stay valid, because QPixmap shares its data by reference count.
  if (kept.size() >= 128) kept.clear();
  QPixmap drawn((QSizeF(size) * scale).toSize());
  drawn.setDevicePixelRatio(scale);
  drawn.fill(Qt::transparent);
  {
    // The painter lives in a block of its own so that it has ended before the pixmap is copied
    // into the cache.
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    drawMessagesGlyph(p, glyph, QRectF(QPointF(0, 0), QSizeF(size)), color);
  }
  kept.insert(key, drawn);
  return drawn;
}

// A row's label cut to its room and laid out once for the process: the
// sidebar is made again with each inbox, and its rows paint the same few
// texts at the same widths.
QStaticText sidebarLabel(const QString& text, const QFont& font, int width) {
  static QHash<QString, QStaticText> kept;
  QString key = font.key();
  // A control character separates the parts, and the free text comes last, so a label that starts
  // with digits cannot be mistaken for part of the width.
  key += QChar(0x1f) + QString::number(width) + QChar(0x1f) + text;
  if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  if (kept.size() >= 256) kept.clear();
  const QStaticText line = HalvixLabelSize::elidedLine(text, font, width);
  kept.insert(key, line);
  return line;
}

}  // namespace

MessagesSidebarRow::MessagesSidebarRow(Kind kind, int glyph, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_glyph(glyph) {
  setCursor(Qt::PointingHandCursor);
  // Focus comes by Tab only, so a click on a row does not take the keyboard from the search field.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An unchanged value returns early, which matters because setState calls this for every row on
// each new state. The flag m_selected is what paintEvent reads.
void MessagesSidebarRow::setSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  setCheckable(true);
  setChecked(selected);
  setCheckable(false);
  update();
}

void MessagesSidebarRow::setBadge(const QString& badge) {
  if (m_badge == badge) return;
  m_badge = badge;
  update();
}

QSize MessagesSidebarRow::sizeHint() const {
  switch (m_kind) {
    case Kind::cta:
      // The 24 is the sidebar's left and right margin of 12 each. The vertical policy is Fixed, so
      // these heights are the rows' real heights.
      return {MessagesSidebar::columnWidth - 24, 44};
    case Kind::account:
      return {MessagesSidebar::columnWidth - 24, 52};
    default:
      return {MessagesSidebar::columnWidth - 24, 42};
  }
}

void MessagesSidebarRow::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void MessagesSidebarRow::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// Positions are worked out as if the row read left to right and are mirrored by `vis` for
// right-to-left languages. The edge `x` moves inwards past the icon and `right` moves inwards past
// the chevron and badge; the label gets what remains between them.
void MessagesSidebarRow::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect();
  const Qt::LayoutDirection dir = layoutDirection();
  const auto vis = [&](const QRect& logical) { return QStyle::visualRect(dir, r, logical); };

  QColor fg = c.text;
  // Being selected wins over being muted, so a muted row would still show the accent colour once
  // selected.
  if (m_kind == Kind::cta || m_selected) fg = c.accent;
  else if (m_muted) {
    fg = c.textMuted;
    fg.setAlphaF(0.75);
  }
  // Keyboard focus shares the hover background, which makes it visible; the accent fill of the
  // call to action and of the selected row takes precedence over both.
  if (m_kind == Kind::cta || m_selected || m_hover || hasFocus()) {
    QColor bg = (m_kind == Kind::cta || m_selected) ? c.primarySoft : c.surfaceAlt;
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

  // Labels start at 12 + 32 + 10 = 54 on the account row and at 12 + 18 + 12 = 42 on the others.
  int x = 12;
  if (m_kind == Kind::account) {
    const QRect circle = vis(QRect(x, (r.height() - 32) / 2, 32, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    p.drawEllipse(circle);
    if (m_initials.isEmpty()) {
      drawMessagesGlyph(p, MessagesGlyph::person, QRectF(circle).adjusted(7, 7, -7, -7), c.accent);
    } else {
      p.setPen(c.accent);
      p.setFont(sized(font(), 13, QFont::Bold));
      p.drawText(circle, Qt::AlignCenter, m_initials);
    }
    x += 32 + 10;
  } else {
    const QRect icon = vis(QRect(x, (r.height() - 18) / 2, 18, 18));
    // Only the icon's place is mirrored, not its picture. The settings icon stays muted whatever
    // the row's state.
    p.drawPixmap(icon.topLeft(), sidebarGlyph(MessagesGlyph(m_glyph), icon.size(), m_kind == Kind::settings ? c.textMuted : fg,
                                              devicePixelRatioF()));
    x += 18 + 12;
  }

  int right = r.width() - 12;
  if (m_kind == Kind::account) {
    const QRect chevron = vis(QRect(right - 10, (r.height() - 12) / 2, 8, 12));
    p.setPen(QPen(c.textMuted, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const bool rtl = dir == Qt::RightToLeft;
    // The tip points towards the row's trailing edge, so the two ends swap sides in a
    // right-to-left layout.
    const qreal tipX = rtl ? chevron.left() : chevron.right();
    const qreal baseX = rtl ? chevron.right() : chevron.left();
    p.drawLine(QPointF(baseX, chevron.top()), QPointF(tipX, chevron.center().y()));
    p.drawLine(QPointF(tipX, chevron.center().y()), QPointF(baseX, chevron.bottom()));
    right -= 18;
  }
  if (!m_badge.isEmpty()) {
    const QFont bf = sized(font(), 11, QFont::Bold);
    // The pill is at least 22 wide, so a single digit still gets a nearly round shape; longer
    // texts add 6 of padding on each side. The width is needed first, as the pill is placed back
    // from the right edge.
    const int w = std::max(22, QFontMetrics(bf).horizontalAdvance(m_badge) + 12);
    const QRect pill = vis(QRect(right - w, (r.height() - 20) / 2, w, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawRoundedRect(QRectF(pill), 10, 10);
    p.setPen(c.onPrimary);
    p.setFont(bf);
    p.drawText(pill, Qt::AlignCenter, m_badge);
    right -= w + 8;
  }
  const int weight = (m_kind == Kind::cta || m_kind == Kind::account || m_selected) ? QFont::Bold : QFont::DemiBold;
  const QFont lf = sized(font(), 14, weight);
  p.setFont(lf);
  p.setPen(m_kind == Kind::settings || m_kind == Kind::account ? c.text : fg);
  // In a very narrow row the icon and badge may already meet, and the width must not turn negative
  // before it goes to the label cache.
  const int w = std::max(0, right - x);
  const QRect box = vis(QRect(x, 0, w, r.height()));
  const QStaticText label = sidebarLabel(text(), lf, w);
  // A static text is drawn from its top left corner and knows no alignment here, so right-to-left
  // labels are pushed to the box's right edge by their measured width.
  const qreal lx = dir == Qt::RightToLeft ? box.x() + box.width() - label.size().width() : box.x();
  const qreal ly = box.y() + (box.height() - QFontMetricsF(lf).height()) / 2;
  p.drawStaticText(QPointF(lx, ly), label);
}

MessagesSidebar::MessagesSidebar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("messages-sidebar"));
  setFixedWidth(columnWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  m_newChat = new MessagesSidebarRow(MessagesSidebarRow::Kind::cta, int(MessagesGlyph::plus), this);
  m_newChat->setObjectName(QStringLiteral("messages-sidebar-new-chat"));
  connect(m_newChat, &QAbstractButton::clicked, this, &MessagesSidebar::newChatRequested);
  column->addWidget(m_newChat);

  m_search = new HalvixSearchField(QString(), this);
  m_search->setObjectName(QStringLiteral("messages-sidebar-search"));
  // Reached by Tab like any field; it never takes the keyboard by itself.
  m_search->editor()->setFocusPolicy(Qt::StrongFocus);
  AutoDirectionInput::attach(m_search->editor());
  connect(m_search->editor(), &QLineEdit::textChanged, this, &MessagesSidebar::searchChanged);
  column->addWidget(m_search);
  column->addStretch(1);
  column->addWidget(divider(this));

  const struct {
    const char* key;
    MessagesGlyph glyph;
    MessagesSidebarSection section;
  } rows[4] = {
      {"messages-sidebar-nav-messages", MessagesGlyph::message, MessagesSidebarSection::chats},
      {"messages-sidebar-nav-calls", MessagesGlyph::call, MessagesSidebarSection::calls},
      {"messages-sidebar-nav-starred", MessagesGlyph::star, MessagesSidebarSection::starred},
      {"messages-sidebar-nav-blocked", MessagesGlyph::block, MessagesSidebarSection::blocked},
  };
  // A row's index is its meaning elsewhere: retranslate and setState address m_rows by number, so
  // a change of order here must be repeated in both.
  for (int i = 0; i < 4; ++i) {
    auto* row = new MessagesSidebarRow(MessagesSidebarRow::Kind::nav, int(rows[i].glyph), this);
    row->setObjectName(QString::fromLatin1(rows[i].key));
    // The section is copied for the lambda, since the table of rows is gone once the constructor
    // returns.
    const MessagesSidebarSection section = rows[i].section;
    connect(row, &QAbstractButton::clicked, this, [this, section] { Q_EMIT sectionSelected(section); });
    column->addWidget(row);
    m_rows[i] = row;
  }
  m_rows[3]->setMuted(true);
  column->addWidget(divider(this));

  m_settings = new MessagesSidebarRow(MessagesSidebarRow::Kind::settings, int(MessagesGlyph::settings), this);
  m_settings->setObjectName(QStringLiteral("messages-sidebar-settings"));
  connect(m_settings, &QAbstractButton::clicked, this, &MessagesSidebar::settingsRequested);
  column->addWidget(m_settings);

  // The glyph number is a filler: paintEvent draws the circle for an account row and does not read
  // it.
  m_account = new MessagesSidebarRow(MessagesSidebarRow::Kind::account, 0, this);
  m_account->setObjectName(QStringLiteral("messages-sidebar-account"));
  connect(m_account, &QAbstractButton::clicked, this, &MessagesSidebar::accountRequested);
  column->addWidget(m_account);

  retranslate();
  setState(m_state);
}

QLineEdit* MessagesSidebar::searchEditor() const { return m_search->editor(); }

// Zero or less gives an empty string, which the row takes as no badge. 99 is shown as it is, and
// from 100 on the text becomes 99+.
QString MessagesSidebar::badgeFor(int count) {
  if (count <= 0) return QString();
  return HalvixTexts::digits(count >= 100 ? QStringLiteral("99+") : QString::number(count));
}

// A missing name is skipped, so "sara" with no last name gives "S". With both missing the result
// is empty, and an account row given that draws the person glyph instead.
QString MessagesSidebar::initialsFor(const QString& firstName, const QString& lastName) {
  QString out;
  if (!firstName.isEmpty()) out += firstName.at(0);
  if (!lastName.isEmpty()) out += lastName.at(0);
  return out.toUpper();
}

// Runs on a language or direction change and also at the end of setState, because the account
// row's label depends on the stored state as well as on the language.
void MessagesSidebar::retranslate() {
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(this);
  m_newChat->setText(l10n.text(tx::msgSidebarNewChat));
  m_search->editor()->setPlaceholderText(l10n.text(tx::msgSidebarSearchHint));
  m_search->editor()->setAccessibleName(l10n.text(tx::msgSidebarSearchHint));
  m_rows[0]->setText(l10n.text(tx::navMessages));
  m_rows[1]->setText(l10n.text(tx::msgTitleCalls));
  m_rows[2]->setText(l10n.text(tx::msgTabStarred));
  m_rows[3]->setText(l10n.text(tx::msgSettingsBlockedUsers));
  m_settings->setText(l10n.text(tx::msgSettingsTitle));
  const QString name = m_state.accountName.trimmed();
  // A name of spaces only counts as missing and falls back to the general label. Trimming serves
  // this test alone; a real name is shown as given.
  m_account->setText(name.isEmpty() ? l10n.text(tx::coreNavAccount) : m_state.accountName);
  // The accessible names are copied from the texts, so this loop has to follow the calls that set
  // them.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_newChat, m_rows[0], m_rows[1], m_rows[2],
                                                                    m_rows[3], m_settings, m_account})
    b->setAccessibleName(b->text());
}

void MessagesSidebar::setState(const MessagesSidebarState& state) {
  // Stored before anything else because retranslate, called last, reads the account name from
  // m_state rather than from the argument.
  m_state = state;
  const MessagesSidebarSection sections[3] = {MessagesSidebarSection::chats, MessagesSidebarSection::calls,
                                              MessagesSidebarSection::starred};
  // A section other than these three leaves every row unselected.
  for (int i = 0; i < 3; ++i) m_rows[i]->setSelected(state.section == sections[i]);
  // The blocked users open a page of their own; the row is never the selected one.
  m_rows[3]->setSelected(false);
  m_rows[0]->setBadge(badgeFor(state.unreadCount));
  m_account->setInitials(state.accountInitials);
  retranslate();
}

void MessagesSidebar::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surface);
  p.setPen(c.border);
  // The dividers are direct children, so their geometry is already in this widget's coordinates.
  // They paint nothing themselves, and the lines drawn here show through them.
  for (QWidget* line : findChildren<QWidget*>(QStringLiteral("messages-sidebar-divider")))
    p.fillRect(line->geometry(), c.border);
}

void MessagesSidebar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  QWidget::changeEvent(event);
}
