/*
 * Builds the bar above a conversation and the pinned-message strip, both from host callbacks. The
 * header's constructor creates the child widgets once; after that restyle sets inks, fonts and
 * icons and ends in refresh, which calls the host's option functions again and pushes the results
 * into the name, subtitle, dot and badge. The host's notifier leads to refresh directly, a theme
 * or direction change through restyle, a language change through retranslate. Labels and avatar
 * let the mouse through, so the title area and the banner handle taps themselves: a left press
 * arms them and a release inside fires the callback.
 */
#include "features/messages/presentation/widgets/chat_thread_header.h"

#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "features/messages/presentation/widgets/missed_call_badge.h"
#include "features/messages/presentation/widgets/typing_dots.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>
#include <utility>

// One line of plain text cut with an ellipsis at the width it is given.
class ChatThreadElidedText : public QWidget {
public:
  // The ignored width policy lets the layout hand out whatever room is left, so a long name is cut
  // instead of pushing the buttons away. The height stays fixed at the size hint.
  explicit ChatThreadElidedText(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Presses fall through to the parent, which is what turns a tap on the text into a tap on the
    // title area or the banner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Works before or after setText, since either one derives the shown font anew from the base font
  // and the current text. The height hint comes from the font, hence updateGeometry.
  void setLook(const QFont& font, const QColor& color) {
    m_font = font;
    m_shownFont = HalvixScriptText::styleFor(m_text, font);
    m_color = color;
    updateGeometry();
    update();
  }
  void setText(const QString& text) {
    m_text = text;
    m_shownFont = HalvixScriptText::styleFor(text, m_font);
    setAccessibleName(text);
    update();
  }
  QString text() const { return m_text; }
  // Cuts at the current width on each call, so a resize needs no stored state. `text()` still
  // returns the whole string.
  QString shown() const { return QFontMetricsF(m_shownFont).elidedText(m_text, Qt::ElideRight, width()); }
  QSize sizeHint() const override {
    const QFontMetricsF fm(m_shownFont);
    // Rounded up, since a hint of 80 for a text 80.2 wide would already cut it.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height())));
  }
  // A zero minimum width lets the row shrink below the full text, where the ellipsis takes over.
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(m_shownFont);
    p.setPen(m_color);
    const QString line = shown();
    // The side follows the layout while the reading direction follows the text. AlignAbsolute
    // keeps Qt from swapping left and right for right-to-left text: an Arabic name in a
    // left-to-right window stays next to the avatar.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::NoWrap);
    // The text reads in its own script's direction, so a cut ends where it does.
    option.setTextDirection(HalvixScriptText::directionFor(m_text));
    p.drawText(rect(), line, option);
  }

private:
  QString m_text;
  // The font as the caller gave it. Styling starts from this one, so the adjustments for one
  // script don't carry over to the next text.
  QFont m_font;
  QFont m_shownFont;  // `m_font` for the text's script
  QColor m_color;
};

// The avatar, with a green disc on its lower corner while the peer is online.
class ChatThreadAvatarDot : public QWidget {
public:
  explicit ChatThreadAvatarDot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setOnline(bool online) {
    m_online = online;
    setVisible(online);
    update();
  }
  bool online() const { return m_online; }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.surface, 1.5));
    p.setBrush(c.success);
    // Inset by half the 1.5 pen, so the outline's outer edge meets the widget's edge and isn't
    // clipped. The outline has the bar's surface colour and reads as a gap between disc and
    // avatar.
    p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
  }

private:
  bool m_online = false;
};

ChatThreadSubtitle chatThreadSubtitle(const std::optional<DmPresence>& presence, bool typing, const QDateTime& now) {
  // Returns before the presence is looked at, so the typing text shows even when the presence is
  // unknown.
  if (typing) return {ChatThreadSubtitleKind::typing, HalvixTexts::current().text(tx::msgTypingIndicator)};
  const QString label = dmPresenceLabel(presence, now);
  // The default result has kind `none`, on which refresh hides the whole subtitle row.
  if (label.isEmpty()) return {};
  return {ChatThreadSubtitleKind::presence, label};
}

namespace {

// Without a callback the button is still made and shown, but a click does nothing. The connection
// has the button as its context and ends with it.
QToolButton* iconButton(QWidget* parent, const char* key, const QString& tooltip, std::function<void()> onPressed) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(key));
  b->setAutoRaise(true);
  b->setFixedSize(44, 44);
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  b->setCursor(Qt::PointingHandCursor);
  if (onPressed) QObject::connect(b, &QToolButton::clicked, b, [onPressed = std::move(onPressed)] { onPressed(); });
  return b;
}

// The title area: a tap on the avatar and name.
class TitleArea : public QWidget {
public:
  TitleArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("chat-thread-title"));
    setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(this);
  }

protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Any other button disarms the tap: a right press while the left is held sets the flag to
    // false, and the releases that follow do nothing. Accepting the event keeps the press from the
    // header behind.
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A press that slides off the area before release is no tap. The flag is cleared before the
    // callback runs, so whatever the callback opens finds the area at rest.
    const bool tap = m_pressed && rect().contains(e->position().toPoint());
    m_pressed = false;
    e->accept();
    if (tap && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
  bool m_pressed = false;
};

}  // namespace

// `m_back`, `m_menu` and `m_avatar` stay null when their options are missing, and later code has
// to check them. The other child widgets are made in every case and are used unchecked.
ChatThreadHeader::ChatThreadHeader(ChatThreadHeaderOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("chat-thread-header"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* row = new QHBoxLayout(this);
  // The bottom pixel is left free for the border line that paintEvent draws: 55 of the 56 pixels
  // go to the content.
  row->setContentsMargins(0, 0, 4, 1);
  row->setSpacing(0);
  if (m_options.onBack) {
    m_back = iconButton(this, "chat-thread-back", t.text(tx::commonBack), m_options.onBack);
    m_back->setFixedSize(40, 44);
    row->addWidget(m_back);
  }
  auto* title = new TitleArea(m_options.onTitleTap, this);
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(4, 4, 4, 4);
  titleRow->setSpacing(0);
  // 34 for a radius of 17, which makes the slot 35 square.
  const int side = 2 * kAvatarRadius;
  // One pixel more than the avatar, for the dot that reaches past its corner.
  m_avatarSlot = new QWidget(title);
  m_avatarSlot->setFixedSize(side + 1, side + 1);
  m_avatarSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (m_options.avatarBuilder) {
    // Called once, here. refresh moves the avatar but doesn't rebuild it, so a changed picture has
    // to come from the widget itself. Setting the parent hands its ownership to the slot.
    m_avatar = m_options.avatarBuilder(kAvatarRadius);
    if (m_avatar) {
      m_avatar->setParent(m_avatarSlot);
      m_avatar->setGeometry(0, 0, side, side);
      m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
  titleRow->addWidget(m_avatarSlot);
  // The dot lies over the avatar's lower corner, 1 past both edges.
  m_dot = new ChatThreadAvatarDot(m_avatarSlot);
  // The dot sits in no layout. refresh places it, because its corner depends on the layout
  // direction.
  m_dot->resize(10, 10);
  titleRow->addSpacing(10);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_name = new ChatThreadElidedText(title);
  m_name->setObjectName(QStringLiteral("chat-thread-name"));
  // With the matching stretch below, this centres name and subtitle together, or the name alone
  // while the subtitle row is hidden.
  column->addStretch(1);
  column->addWidget(m_name);
  m_subtitleRow = new QWidget(title);
  m_subtitleRow->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* subtitleLine = new QHBoxLayout(m_subtitleRow);
  subtitleLine->setContentsMargins(0, 0, 0, 0);
  subtitleLine->setSpacing(5);
  m_dots = new TypingDots(hv(this).accent, 4, m_subtitleRow);
  subtitleLine->addWidget(m_dots, 0, Qt::AlignVCenter);
  m_subtitle = new ChatThreadElidedText(m_subtitleRow);
  m_subtitle->setObjectName(QStringLiteral("chat-thread-subtitle"));
  subtitleLine->addWidget(m_subtitle, 1);
  column->addWidget(m_subtitleRow);
  column->addStretch(1);
  titleRow->addLayout(column, 1);
  const QString userId = m_options.peerUserId ? m_options.peerUserId() : QString();
  const QString email = m_options.peerEmail ? m_options.peerEmail() : QString();
  m_badge = new MissedCallBadge(userId, email, true, 0, title);
  titleRow->addSpacing(8);
  titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
  row->addWidget(title, 1);

  // Both call buttons exist even without a callback; restyle relies on that.
  m_voice = iconButton(this, "chat-thread-voice-call", t.text(tx::msgVoiceCall), m_options.onVoiceCall);
  m_video = iconButton(this, "chat-thread-video-call", t.text(tx::msgVideoCall), m_options.onVideoCall);
  row->addWidget(m_voice);
  row->addWidget(m_video);
  if (!m_options.menuActions.isEmpty() || m_options.onMenu) {
    // Captures `this` and reads `m_menu` at the click, because the member gets its value only
    // after iconButton has returned. When both are set, `onMenu` wins over `menuActions`.
    m_menu = iconButton(this, "chat-thread-menu", t.text(tx::msgMoreMenu), [this] {
      if (m_options.onMenu)
        m_options.onMenu(m_menu);
      else
        openMenu();
    });
    row->addWidget(m_menu);
  }
  if (m_options.refresh)
    connect(m_options.refresh, &ChangeNotifier::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// Sets what depends on theme, pixel ratio or direction. It has to end in refresh, because the
// subtitle's font and colour depend on its kind and are chosen there.
void ChatThreadHeader::restyle() {
  const HalvixColors c = hv(this);
  const qreal dpr = devicePixelRatioF();
  // Round, frameless buttons that show a soft ground under the pointer or the keyboard focus.
  setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                               " QToolButton:hover, QToolButton:focus { background: %1; }")
                    .arg(c.primarySoft.name(QColor::HexArgb)));
  m_name->setLook(HalvixPaint::font(HalvixFonts::inter(), 600, 15.5), c.text);
  m_dots->setColor(c.accent);
  m_voice->setIconSize(QSize(20, 20));
  m_voice->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/call.svg"), 20, c.text, dpr)));
  m_video->setIconSize(QSize(22, 22));
  m_video->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/camera.svg"), 22, c.text, dpr)));
  if (m_menu) {
    m_menu->setIconSize(QSize(20, 20));
    m_menu->setIcon(QIcon(messagesGlyphPixmap(MessagesGlyph::dots, 20, c.text, dpr)));
  }
  if (m_back) {
    m_back->setIconSize(QSize(22, 22));
    // This glyph is drawn for the layout direction, which is why a direction change needs restyle
    // and not just refresh.
    m_back->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::arrowBack, 22, c.text, dpr, layoutDirection())));
  }
  refresh();
}

// Each host function may be missing and then counts as an empty value: no name, no subtitle,
// offline, no peer. It can run at any time after construction, as it keeps nothing from the
// previous call.
void ChatThreadHeader::refresh() {
  const HalvixColors c = hv(this);
  const QString name = m_options.displayName ? m_options.displayName() : QString();
  m_name->setText(name);
  // The title area opens the profile: a reader hears whose.
  if (QWidget* area = m_name->parentWidget(); area && area->objectName() == QLatin1String("chat-thread-title"))
    area->setAccessibleName(name.isEmpty() ? AppLocalizations::of(this).text(tx::msgTextOpenProfile) : name);
  const ChatThreadSubtitle subtitle = m_options.subtitle ? m_options.subtitle() : ChatThreadSubtitle{};
  // Hiding the row and not just its text also removes its height from the column, which lets the
  // name move to the middle.
  m_subtitleRow->setVisible(subtitle.kind != ChatThreadSubtitleKind::none);
  m_dots->setVisible(subtitle.kind == ChatThreadSubtitleKind::typing);
  if (subtitle.kind == ChatThreadSubtitleKind::typing) {
    // The text is looked up here and `subtitle.text` is ignored for this kind, so a language
    // change shows at once even if the host's string is old.
    const QString typing = AppLocalizations::of(this).text(tx::msgTypingIndicator);
    QFont font = HalvixScriptText::styleFor(typing, HalvixPaint::font(HalvixFonts::inter(), 400, 11.5));
    // Scripts without an italic face keep their upright one.
    font.setItalic(!HalvixScriptText::usesRtlScript(typing));
    m_subtitle->setLook(font, c.accent);
    m_subtitle->setText(typing);
  } else {
    // The look is set in both branches, since otherwise the italic accent font would stay on the
    // presence line once typing ends.
    m_subtitle->setLook(HalvixPaint::font(HalvixFonts::inter(), 400, 11.5), subtitle.isOnline() ? c.success : c.textMuted);
    m_subtitle->setText(subtitle.text);
  }
  m_dot->setOnline(m_options.peerOnline && m_options.peerOnline());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The slot has no layout to mirror it, so both positions are worked out by hand. Left to right,
  // the avatar covers 0 to 34 and the dot starts at 34 + 1 - 10 = 25 and ends at 35, one past it.
  // Right to left, the avatar shifts to 1 and the dot to 0, for the same overhang on the other
  // side.
  if (m_avatar) m_avatar->move(rtl ? 1 : 0, 0);
  m_dot->move(rtl ? 0 : 2 * kAvatarRadius + 1 - 10, 2 * kAvatarRadius + 1 - 10);
  m_dot->raise();
  m_badge->setPeer(m_options.peerUserId ? m_options.peerUserId() : QString(),
                   m_options.peerEmail ? m_options.peerEmail() : QString());
}

// Builds a new menu at each opening and deletes it on close, so theme colours and pixel ratio are
// current and need no update elsewhere.
void ChatThreadHeader::openMenu() {
  const HalvixColors c = hv(this);
  const qreal dpr = devicePixelRatioF();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("chat-thread-menu-popup"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (int i = 0; i < m_options.menuActions.size(); ++i) {
    const ChatThreadMenuAction& a = m_options.menuActions[i];
    const QColor ink = a.destructive ? c.alert : c.text;
    // Widget actions let each row have its own ink and a height of 48, which plain menu entries
    // don't offer one by one.
    auto* entry = new QWidgetAction(menu);
    auto* rowButton = new QToolButton(menu);
    rowButton->setObjectName(QStringLiteral("chat-thread-menu-%1").arg(i));
    rowButton->setText(a.label);
    rowButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rowButton->setAutoRaise(true);
    rowButton->setMinimumHeight(48);
    rowButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rowButton->setIconSize(QSize(18, 18));
    if (!a.icon.isEmpty()) rowButton->setIcon(QIcon(HalvixGlyphs::cachedSvg(a.icon, 18, ink, dpr)));
    QPalette pal = rowButton->palette();
    pal.setColor(QPalette::ButtonText, ink);
    rowButton->setPalette(pal);
    // A copy, since the click comes long after the loop's reference `a` is gone.
    const std::function<void()> run = a.onSelected;
    connect(rowButton, &QToolButton::clicked, menu, [menu, run] {
      // A click inside an embedded widget doesn't close a QMenu by itself. Closing comes first, so
      // the popup is gone before the action opens something of its own.
      menu->close();
      if (run) run();
    });
    entry->setDefaultWidget(rowButton);
    menu->addAction(entry);
  }
  // Opens below the menu button's left corner and returns at once, without waiting for a choice.
  menu->popup(m_menu ? m_menu->mapToGlobal(QPoint(0, m_menu->height())) : mapToGlobal(QPoint()));
}

// The tooltips were set when the buttons were made and have to be replaced here. The helper skips
// buttons that don't exist, and refresh then renews the typing text and the title's fallback name.
void ChatThreadHeader::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto name = [](QToolButton* b, const QString& text) {
    if (!b) return;
    b->setToolTip(text);
    b->setAccessibleName(text);
  };
  name(m_back, t.text(tx::commonBack));
  name(m_voice, t.text(tx::msgVoiceCall));
  name(m_video, t.text(tx::msgVideoCall));
  name(m_menu, t.text(tx::msgMoreMenu));
  refresh();
}

void ChatThreadHeader::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) restyle();
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void ChatThreadHeader::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surface);
  p.fillRect(QRect(0, height() - 1, width(), 1), c.border);
}

// Takes the text at once, while fonts, icons and translated strings come from restyle. With an
// empty `onUnpin` the close button shows but does nothing.
PinnedMessageBanner::PinnedMessageBanner(QString text, std::function<void()> onTap, std::function<void()> onUnpin,
                                         QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("pinned-banner"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  HalvixAccessibility::pressedByClick(this);
  auto* row = new QHBoxLayout(this);
  // One pixel more below than above, for the border line at the bottom.
  row->setContentsMargins(12, 8, 12, 9);
  row->setSpacing(0);
  m_pin = new QLabel(this);
  m_pin->setFixedSize(16, 16);
  row->addWidget(m_pin, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("pinned-banner-label"));
  m_label->setTextFormat(Qt::PlainText);
  column->addWidget(m_label);
  m_text = new ChatThreadElidedText(this);
  m_text->setObjectName(QStringLiteral("pinned-banner-text"));
  m_text->setText(text);
  column->addWidget(m_text);
  row->addLayout(column, 1);
  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("pinned-banner-unpin"));
  m_close->setAutoRaise(true);
  m_close->setFixedSize(28, 28);
  m_close->setIconSize(QSize(16, 16));
  // The button accepts a left click itself, so unpinning doesn't also reach the banner's mouse
  // handlers and jump to the message.
  if (onUnpin) connect(m_close, &QToolButton::clicked, this, [onUnpin = std::move(onUnpin)] { onUnpin(); });
  row->addWidget(m_close, 0, Qt::AlignVCenter);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

void PinnedMessageBanner::setText(const QString& text) { m_text->setText(text); }

// Also sets the translated label and tooltip, so it serves for a language change as well as for a
// theme change.
void PinnedMessageBanner::restyle() {
  const HalvixColors c = hv(this);
  const qreal dpr = devicePixelRatioF();
  const AppLocalizations& t = AppLocalizations::of(this);
  m_pin->setPixmap(messagesGlyphPixmap(MessagesGlyph::pin, 16, c.accent, dpr));
  HalvixPaint::styleLabel(m_label, HalvixPaint::font(HalvixFonts::inter(), 600, 11), c.accent);
  m_label->setText(t.text(tx::msgPinnedMessage));
  m_text->setLook(HalvixPaint::font(HalvixFonts::inter(), 400, 12.5), c.text);
  m_close->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 16, c.textMuted, dpr)));
  m_close->setToolTip(t.text(tx::msgActionUnpin));
  m_close->setAccessibleName(t.text(tx::msgActionUnpin));
  update();
}

void PinnedMessageBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) restyle();
}

// The height comes from the layout; the width is a fixed wish, since the elided text asks for none
// through its ignored policy.
QSize PinnedMessageBanner::sizeHint() const { return QSize(360, QWidget::sizeHint().height()); }

void PinnedMessageBanner::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton;
  event->accept();
}

// The same rule as in the title area: left press, then release inside the banner.
void PinnedMessageBanner::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = m_pressed && rect().contains(event->position().toPoint());
  m_pressed = false;
  event->accept();
  if (tap && m_onTap) m_onTap();
}

void PinnedMessageBanner::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surfaceAlt);
  p.fillRect(QRect(0, height() - 1, width(), 1), c.border);
}
