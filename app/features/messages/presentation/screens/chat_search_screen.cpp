/*
 * Shows the message search and hands the chosen hit or person back to whoever opened the page. The
 * controller owns the criteria and results; this widget passes input to it and redraws in render()
 * on each changed signal. The result list is rebuilt when the results revision moves, and its hit
 * tiles are built in batches as the user scrolls or steps towards them. A tap on a row ends in
 * finish(), which pops the route with the result. A peer id in the options turns on the in-chat
 * mode, with sender chips and a hit navigator.
 */
#include "features/messages/presentation/screens/chat_search_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/medium_date.h"
#include "core/i18n/item_separator.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/name_initial.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// One replacement day picker shared by every search screen in the process. While it is empty,
// pickDay() opens the HalvixPickers calendar.
ChatSearchScreen::PickDay& chatSearchPickDay() {
  static ChatSearchScreen::PickDay pick;
  return pick;
}

// The first user-perceived character of the trimmed name, upper case; "?" for none.
QString chatSearchInitial(const QString& name) { return nameInitial(name); }

// A row of the list that answers a click.
class ChatSearchRow final : public QWidget {
public:
  explicit ChatSearchRow(std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Hover tracking makes Qt repaint the row when the pointer enters or leaves. Without it the
    // tint that paintEvent() draws for underMouse() could appear late or linger.
    setAttribute(Qt::WA_Hover);
  }
  void setHighlighted(bool on) {
    // render() calls this on every built tile when the current hit moves, so the early return
    // limits the repaint to the row that loses the mark and the one that gains it.
    if (m_highlighted == on) return;
    m_highlighted = on;
    update();
  }
  bool highlighted() const { return m_highlighted; }

protected:
  void paintEvent(QPaintEvent*) override {
    // A plain row paints nothing and lets the page show through. The current hit's tint is
    // stronger than the hover tint and replaces it, so pointing at the current hit does not change
    // its look.
    if (!m_highlighted && !underMouse()) return;
    QPainter p(this);
    QColor fill = hv(this).primary;
    fill.setAlphaF(m_highlighted ? 0.14 : 0.06);
    p.fillRect(rect(), fill);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must fall inside the row, so pressing and then dragging off cancels the tap. The
    // callback is the last thing done here because it may close the page that holds this row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
  bool m_highlighted = false;
};

// The round initial of a person, or the kind mark of a hit.
class ChatSearchBadge final : public QWidget {
public:
  ChatSearchBadge(QString text, std::optional<ChatSearchFilter> kind, QWidget* parent = nullptr)
      : QWidget(parent), m_text(std::move(text)), m_kind(kind) {
    // The fixed size is what the drawing below counts on: insets of 11 on a side of 40 leave an 18
    // by 18 box, from 11 to 29, for the mark.
    setFixedSize(40, 40);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    const QRectF box = QRectF(rect()).adjusted(11, 11, -11, -11);
    // No kind means the badge stands for a person, and the initial is drawn across the whole
    // circle instead of a mark in the box.
    if (!m_kind) {
      QFont f = font();
      HalvixTextScale::apply(f, 16);
      f.setBold(true);
      p.setFont(f);
      p.setPen(c.primary);
      p.drawText(rect(), Qt::AlignCenter, m_text);
      return;
    }
    QPen pen(c.primary, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (*m_kind) {
      case ChatSearchFilter::photos: {
        p.drawRoundedRect(box, 3, 3);
        QPainterPath hill;
        hill.moveTo(box.left() + 2, box.bottom() - 2);
        hill.lineTo(box.center().x() - 1, box.center().y());
        hill.lineTo(box.right() - 2, box.bottom() - 2);
        p.drawPath(hill);
        p.drawEllipse(QPointF(box.right() - 5, box.top() + 5), 1.5, 1.5);
        break;
      }
      case ChatSearchFilter::videos: {
        // The camera body runs from x 11 to 23 and the lens triangle has its tip at right - 6,
        // also 23, so the two touch.
        p.drawRoundedRect(QRectF(box.left(), box.top() + 3, box.width() - 6, box.height() - 6), 2, 2);
        QPolygonF lens{QPointF(box.right() - 6, box.center().y()), QPointF(box.right(), box.top() + 4),
                       QPointF(box.right(), box.bottom() - 4)};
        p.drawPolygon(lens);
        break;
      }
      case ChatSearchFilter::links:
        // Two links of a chain, each 0.6 of the box wide. In the 18 wide box the first spans 11 to
        // 21.8 and the second 18.2 to 29, so they overlap by 3.6 in the middle.
        p.drawRoundedRect(QRectF(box.left(), box.center().y() - 3, box.width() * 0.6, 6), 3, 3);
        p.drawRoundedRect(QRectF(box.left() + box.width() * 0.4, box.center().y() - 3, box.width() * 0.6, 6), 3, 3);
        break;
      case ChatSearchFilter::voice:
        p.drawRoundedRect(QRectF(box.center().x() - 3, box.top(), 6, box.height() * 0.6), 3, 3);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 180 and sweeping 180 more draws the lower half, the cradle under the
        // microphone.
        p.drawArc(QRectF(box.left() + 2, box.top() + 2, box.width() - 4, box.height() * 0.6), 180 * 16, 180 * 16);
        p.drawLine(QPointF(box.center().x(), box.bottom() - 3), QPointF(box.center().x(), box.bottom()));
        break;
      case ChatSearchFilter::files: {
        QPainterPath page;
        page.moveTo(box.left() + 3, box.top());
        page.lineTo(box.right() - 5, box.top());
        page.lineTo(box.right() - 1, box.top() + 4);
        page.lineTo(box.right() - 1, box.bottom());
        page.lineTo(box.left() + 3, box.bottom());
        page.closeSubpath();
        p.drawPath(page);
        break;
      }
      // Hits of kind text, and of kind all should one occur, get the message glyph.
      default:
        p.drawPixmap(box.toRect(), messagesGlyphPixmap(MessagesGlyph::message, int(box.width()), c.primary, devicePixelRatioF()));
        break;
    }
  }

private:
  QString m_text;
  std::optional<ChatSearchFilter> m_kind;
};

QLabel* chatSearchLabel(const QString& key, const QString& text, qreal size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(key);
  // Names, e-mails and the like are shown letter for letter. Left to detect the format itself,
  // QLabel would treat text that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  HalvixTextScale::apply(f, size);
  label->setFont(f);
  return label;
}

void chatSearchColour(QLabel* label, const QColor& colour) {
  // Changes a copy of the label's own palette, so its other colour roles stay as they were.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
}

QString chatSearchFilterLabel(const AppLocalizations& t, ChatSearchFilter filter) {
  switch (filter) {
    case ChatSearchFilter::all: return t.text(tx::msgFeatSearchFilterAll);
    case ChatSearchFilter::text: return t.text(tx::msgFeatSearchFilterText);
    case ChatSearchFilter::photos: return t.text(tx::msgFeatSearchFilterPhotos);
    case ChatSearchFilter::videos: return t.text(tx::msgFeatSearchFilterVideos);
    case ChatSearchFilter::links: return t.text(tx::msgFeatSearchFilterLinks);
    case ChatSearchFilter::voice: return t.text(tx::msgFeatSearchFilterVoice);
    case ChatSearchFilter::files: return t.text(tx::msgFeatSearchFilterFiles);
  }
  return {};
}

// These words go into widget object names and are not translated, so a chip keeps the same name in
// every language.
QString chatSearchSenderName(ChatSearchSender sender) {
  switch (sender) {
    case ChatSearchSender::anyone: return QStringLiteral("anyone");
    case ChatSearchSender::me: return QStringLiteral("me");
    case ChatSearchSender::them: return QStringLiteral("them");
  }
  return {};
}

// The snippet as rich text: the match bold in the accent colour.
QString chatSearchHighlighted(const ChatSearchSnippet& snippet, const QColor& accent) {
  const QString& text = snippet.text;
  // A match that is empty or does not fit the text gives the plain escaped snippet. For the 15
  // characters of "see you at noon", a match at 11 of length 4 ends at 15 and passes; one at 12
  // would end at 16 and is not marked.
  if (snippet.matchLength <= 0 || snippet.matchStart < 0 || snippet.matchStart + snippet.matchLength > text.size())
    return text.toHtmlEscaped();
  // The text is cut first and each piece escaped afterwards. The match positions count raw
  // characters, and escaping shifts them: a single & grows to five characters. Escaping also keeps
  // markup inside a message from being rendered by the rich text label.
  return text.left(snippet.matchStart).toHtmlEscaped() +
         QStringLiteral("<span style=\"font-weight:800; color:%1\">").arg(accent.name()) +
         text.mid(snippet.matchStart, snippet.matchLength).toHtmlEscaped() + QStringLiteral("</span>") +
         text.mid(snippet.matchStart + snippet.matchLength).toHtmlEscaped();
}

QToolButton* chatSearchIconButton(const QString& key, const QString& tooltip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setToolTip(tooltip);
  // The button has an icon and no text, so the tooltip doubles as the name that screen readers
  // announce.
  b->setAccessibleName(tooltip);
  b->setAutoRaise(true);
  b->setIconSize(QSize(20, 20));
  return b;
}

// An up or down chevron, painted in the text colour.
QIcon chatSearchChevron(bool up, const QColor& colour) {
  // 40 pixels at a ratio of 2 make a 20 by 20 drawing area, and the coordinates below are in those
  // units. The ratio has to be set before the painter is opened on the pixmap.
  QPixmap pm(40, 40);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // y grows downwards, so the up chevron has its ends at 13 and its tip at 8, and the down chevron
  // swaps the two.
  const qreal y0 = up ? 13 : 8, y1 = up ? 8 : 13;
  p.drawLine(QPointF(5, y0), QPointF(10, y1));
  p.drawLine(QPointF(10, y1), QPointF(15, y0));
  return QIcon(pm);
}

// A calendar page, painted in the text colour.
QIcon chatSearchCalendar(const QColor& colour) {
  // The same double-density canvas as the chevron: 20 by 20 units, with the page, its header line,
  // two rings and one filled day.
  QPixmap pm(40, 40);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1.6));
  p.drawRoundedRect(QRectF(3, 4.5, 14, 12.5), 2, 2);
  p.drawLine(QPointF(3, 8.5), QPointF(17, 8.5));
  p.drawLine(QPointF(7, 2.5), QPointF(7, 5.5));
  p.drawLine(QPointF(13, 2.5), QPointF(13, 5.5));
  p.setBrush(colour);
  p.drawRect(QRectF(11, 11.5, 3, 3));
  return QIcon(pm);
}

}  // namespace

void ChatSearchScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(screenName), [](const RouteTarget& target, Route&) -> QWidget* {
    ChatSearchController::Options options;
    // The target's input wins over the route's arguments. If the chosen value carries no handoff,
    // or a null one, the options keep their defaults: no peer, so the page opens in the mode that
    // searches every conversation with an empty roster.
    const QVariant input = target.input.value_or(target.settings.arguments);
    if (input.canConvert<std::shared_ptr<ChatSearchHandoff>>()) {
      if (const auto handoff = input.value<std::shared_ptr<ChatSearchHandoff>>()) {
        options.myUserId = handoff->userId;
        const auto resolve = handoff->resolveName;
        // Set only when there is a resolver. A lambda around an empty one would itself count as
        // set, and the controller would no longer fall back to showing the id.
        if (resolve) options.nameFor = [resolve](const QString& id) { return resolve(id); };
        // This id decides the mode: when it is not empty, the page searches that one conversation.
        options.peerUserId = handoff->chatId;
        options.peerName = handoff->title;
        options.conversations = handoff->roster;
        options.initialQuery = handoff->initialQuery;
      }
    }
    return new ChatSearchScreen(std::move(options));
  });
}

// Affects day picks started from now on, in every search screen. An empty function brings the
// built-in calendar back.
void ChatSearchScreen::setPickDay(PickDay pick) { chatSearchPickDay() = std::move(pick); }

// The order matters: the controller comes first because the rows and chips read their starting
// state from it, then the widgets that render() touches, then the signal connections, and the
// first search last.
ChatSearchScreen::ChatSearchScreen(ChatSearchController::Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chat-search-screen"));
  m_controller = new ChatSearchController(std::move(options), this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The mode can be read once, as the controller's options do not change after construction. It
  // decides the hints, the title and whether a sender row exists.
  const bool inChat = m_controller->inChat();

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);

  // The query field, in a pill, reading in the direction of what is typed.
  auto* fieldBox = new QFrame(body);
  fieldBox->setObjectName(QStringLiteral("chat-search-field-box"));
  auto* fieldRow = new QHBoxLayout(fieldBox);
  fieldRow->setContentsMargins(14, 2, 6, 2);
  fieldRow->setSpacing(6);
  auto* lens = new QLabel(fieldBox);
  lens->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::search, 18, c.textMuted, devicePixelRatioF()));
  fieldRow->addWidget(lens);
  m_field = new QLineEdit(fieldBox);
  m_field->setObjectName(QStringLiteral("chat-search-field"));
  m_field->setFrame(false);
  m_field->setPlaceholderText(inChat ? t.text(tx::msgFeatSearchHintInChat) : t.text(tx::msgFeatSearchHint));
  m_field->setAccessibleName(m_field->placeholderText());
  m_field->setMinimumHeight(40);
  m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  AutoDirectionInput::attach(m_field, AutoDirectionInput::Placement::followsWindow);
  fieldRow->addWidget(m_field, 1);
  m_clear = chatSearchIconButton(QStringLiteral("chat-search-clear"), t.text(tx::commonClose), fieldBox);
  m_clear->setIcon(HalvixGlyphs::icon(HalvixGlyph::close));
  m_clear->hide();
  fieldRow->addWidget(m_clear);
  // The rule names the box by its id, so the pill's background and radius do not spread to the
  // field and buttons inside it. The colour is written with its alpha, so a translucent surface
  // stays translucent.
  fieldBox->setStyleSheet(QStringLiteral("#chat-search-field-box { background: %1; border-radius: 22px; }")
                              .arg(c.surfaceAlt.name(QColor::HexArgb)));
  auto* fieldMargin = new QHBoxLayout;
  fieldMargin->setContentsMargins(12, 0, 12, 0);
  fieldMargin->addWidget(fieldBox);
  column->addLayout(fieldMargin);

  // The connections below hold a guarded pointer, which turns null when the controller is
  // destroyed, so a late signal does nothing.
  const QPointer<ChatSearchController> ctl(m_controller);
  // textEdited fires for the user's own edits and not for setText() or clear(). That lets the
  // constructor fill the field without starting a delayed search.
  connect(m_field, &QLineEdit::textEdited, this, [ctl](const QString& text) {
    if (ctl) ctl->setQuery(text);
  });
  connect(m_field, &QLineEdit::returnPressed, this, [ctl] {
    if (ctl) ctl->submit();
  });
  connect(m_clear, &QToolButton::clicked, this, [this] {
    // Clearing in code emits no textEdited, so the controller has to be told separately. Its empty
    // query hides this button at once through changed, and the run follows after the typing delay.
    m_field->clear();
    m_controller->setQuery(QString());
  });

  column->addWidget(buildFilterRow());
  // Outside a chat the row is not built and m_senderChips stays empty, so the sender loop in
  // render() has nothing to visit.
  if (inChat) column->addWidget(buildSenderRow());

  // The picked day.
  m_dayChip = new QFrame(body);
  m_dayChip->setObjectName(QStringLiteral("chat-search-day-chip"));
  auto* dayRow = new QHBoxLayout(m_dayChip);
  dayRow->setContentsMargins(10, 2, 2, 2);
  dayRow->setSpacing(6);
  auto* dayIcon = new QLabel(m_dayChip);
  dayIcon->setPixmap(chatSearchCalendar(c.text).pixmap(16, 16));
  dayRow->addWidget(dayIcon);
  m_dayText = chatSearchLabel(QStringLiteral("chat-search-day-text"), QString(), 13, m_dayChip);
  dayRow->addWidget(m_dayText);
  auto* clearDay = chatSearchIconButton(QStringLiteral("chat-search-clear-day"), t.text(tx::msgFeatSearchClearDate), m_dayChip);
  clearDay->setIcon(HalvixGlyphs::icon(HalvixGlyph::close));
  clearDay->setIconSize(QSize(14, 14));
  connect(clearDay, &QToolButton::clicked, this, [ctl] {
    if (ctl) ctl->setDay(std::nullopt);
  });
  dayRow->addWidget(clearDay);
  m_dayChip->setStyleSheet(QStringLiteral("#chat-search-day-chip { border: 1px solid %1; border-radius: 8px; }")
                               .arg(c.border.name(QColor::HexArgb)));
  auto* dayLine = new QHBoxLayout;
  dayLine->setContentsMargins(12, 0, 12, 0);
  dayLine->addWidget(m_dayChip);
  dayLine->addStretch(1);
  column->addLayout(dayLine);
  // Hidden until render() finds a picked day, as the chip has no text before that.
  m_dayChip->hide();

  // The hit navigator of a conversation's search.
  m_navigator = new QWidget(body);
  m_navigator->setObjectName(QStringLiteral("chat-search-hit-navigator"));
  auto* navRow = new QHBoxLayout(m_navigator);
  navRow->setContentsMargins(16, 0, 8, 0);
  m_counter = chatSearchLabel(QStringLiteral("chat-search-hit-counter"), QString(), 13, m_navigator);
  chatSearchColour(m_counter, c.textMuted);
  navRow->addWidget(m_counter);
  navRow->addStretch(1);
  m_prev = chatSearchIconButton(QStringLiteral("chat-search-prev-hit"), t.text(tx::msgFeatSearchPrevHit), m_navigator);
  m_prev->setIcon(chatSearchChevron(true, c.text));
  m_next = chatSearchIconButton(QStringLiteral("chat-search-next-hit"), t.text(tx::msgFeatSearchNextHit), m_navigator);
  m_next->setIcon(chatSearchChevron(false, c.text));
  navRow->addWidget(m_prev);
  navRow->addWidget(m_next);
  connect(m_prev, &QToolButton::clicked, this, [ctl] {
    if (ctl) ctl->step(-1);
  });
  connect(m_next, &QToolButton::clicked, this, [ctl] {
    if (ctl) ctl->step(+1);
  });
  column->addWidget(m_navigator);
  m_navigator->hide();

  auto* divider = new QFrame(body);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(c.border.name(QColor::HexArgb)));
  column->addWidget(divider);

  auto* bodyBox = new QWidget(body);
  m_body = new QStackedLayout(bodyBox);
  auto* spinnerPage = new QWidget(bodyBox);
  auto* spinnerLayout = new QVBoxLayout(spinnerPage);
  m_spinner = new HalvixSpinner(28, spinnerPage);
  spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
  // The spinner page has to be added first: render() selects it by index 0, while the other pages
  // are selected by their widget.
  m_body->addWidget(spinnerPage);
  m_empty = new HalvixEmptyState(t.text(tx::msgFeatSearchNoResults), t.text(tx::msgFeatSearchNoResultsHint),
                                 HalvixGlyphs::icon(HalvixGlyph::search), nullptr, bodyBox);
  m_empty->setObjectName(QStringLiteral("chat-search-empty"));
  m_body->addWidget(m_empty);
  m_idle = new HalvixEmptyState(t.text(tx::msgFeatSearchStart),
                                inChat ? t.text(tx::msgFeatSearchStartHintInChat) : t.text(tx::msgFeatSearchStartHint),
                                HalvixGlyphs::icon(HalvixGlyph::search), nullptr, bodyBox);
  m_idle->setObjectName(QStringLiteral("chat-search-idle"));
  m_body->addWidget(m_idle);
  m_scroll = new QScrollArea(bodyBox);
  m_scroll->setObjectName(QStringLiteral("chat-search-results"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  m_body->addWidget(m_scroll);
  m_body->setCurrentWidget(m_idle);
  // Near the end of what is built (scrolled there, or a window taller than the tiles), more follow.
  const auto growNearEnd = [this] {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // More tiles follow once less than one viewport of built list is left below. With a maximum of
    // 3000 and a viewport 600 high that is from 2400 on. A list that does not fill the window has
    // a maximum of 0 and passes as well, and the range change from the new tiles runs the check
    // again until the window is filled or the hits are used up.
    if (m_builtTiles < m_controller->hits().size() && bar->value() >= bar->maximum() - m_scroll->viewport()->height())
      buildTilesUpTo(m_builtTiles + moreTiles - 1);
  };
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, growNearEnd);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, growNearEnd);
  column->addWidget(bodyBox, 1);

  auto* jump = chatSearchIconButton(QStringLiteral("chat-search-jump-to-date"), t.text(tx::msgFeatSearchJumpToDate), this);
  jump->setIcon(chatSearchCalendar(c.text));
  connect(jump, &QToolButton::clicked, this, [this] { pickDay(); });

  DashboardScaffoldOptions frameOptions;
  const QString peer = m_controller->peerName().trimmed();
  // A blank peer name would leave a gap in the in-chat title, so the general title is used then,
  // even in a chat.
  frameOptions.title = inChat && !peer.isEmpty() ? t.text(tx::msgFeatSearchInChatTitle, peer) : t.text(tx::msgFeatSearchTitle);
  frameOptions.currentRoute = QStringLiteral("/dashboard/messages/search");
  frameOptions.body = body;
  frameOptions.hideDrawer = true;
  frameOptions.hideBottomNav = true;
  frameOptions.actions = {jump};
  auto* frame = new DashboardScaffold(std::move(frameOptions), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  // Connected before start(), so the loading state and the results of the initial search reach
  // render(). step() emits changed before stepped, which means a hit is marked first and scrolled
  // to afterwards.
  connect(m_controller, &ChatSearchController::changed, this, &ChatSearchScreen::render);
  connect(m_controller, &ChatSearchController::stepped, this, &ChatSearchScreen::revealCurrent);
  m_field->setText(m_controller->query());
  m_controller->start();
  // start() is what copies the initial query into the controller, so the field can show it only
  // from here on.
  m_field->setText(m_controller->query());
  // With a blank initial query start() emits nothing, so this call is what brings the page to its
  // idle state.
  render();
}

ChatSearchScreen::~ChatSearchScreen() = default;

QWidget* ChatSearchScreen::buildFilterRow() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  const QPointer<ChatSearchController> ctl(m_controller);
  // The order of this list is the order of the chips on screen. Each chip carries its own filter
  // value, and m_filterChips lets render() move the selection when the controller's filter
  // changes.
  for (ChatSearchFilter f : {ChatSearchFilter::all, ChatSearchFilter::text, ChatSearchFilter::photos,
                             ChatSearchFilter::videos, ChatSearchFilter::links, ChatSearchFilter::voice,
                             ChatSearchFilter::files}) {
    auto* chip = new HalvixChip(chatSearchFilterLabel(t, f), HalvixTone::primary, f == m_controller->filter(),
                                [ctl, f] {
                                  if (ctl) ctl->setFilter(f);
                                },
                                strip);
    chip->setObjectName(QStringLiteral("chat-search-filter-") + chatSearchFilterName(f));
    row->addWidget(chip);
    m_filterChips.insert(f, chip);
  }
  row->addStretch(1);
  // In a window too narrow for the seven chips the strip scrolls sideways instead of squeezing
  // them.
  auto* scroll = new QScrollArea;
  scroll->setWidget(strip);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFixedHeight(44);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return scroll;
}

// Builds the row for the in-chat mode. A tap goes to the controller, and the chips change their
// selection when changed comes back through render(), as the filter chips do.
QWidget* ChatSearchScreen::buildSenderRow() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_senderRow = new QWidget;
  m_senderRow->setObjectName(QStringLiteral("chat-search-sender-row"));
  auto* row = new QHBoxLayout(m_senderRow);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  const QPointer<ChatSearchController> ctl(m_controller);
  const std::pair<ChatSearchSender, QString> senders[] = {{ChatSearchSender::anyone, t.text(tx::msgFeatSearchFromAnyone)},
                                                          {ChatSearchSender::me, t.text(tx::msgFeatSearchFromMe)},
                                                          {ChatSearchSender::them, t.text(tx::msgFeatSearchFromThem)}};
  for (const auto& [s, label] : senders) {
    const ChatSearchSender value = s;
    auto* chip = new HalvixChip(label, HalvixTone::primary, value == m_controller->sender(),
                                [ctl, value] {
                                  if (ctl) ctl->setSender(value);
                                },
                                m_senderRow);
    chip->setObjectName(QStringLiteral("chat-search-sender-") + chatSearchSenderName(value));
    row->addWidget(chip);
    m_senderChips.insert(value, chip);
  }
  row->addStretch(1);
  return m_senderRow;
}

// Brings every widget in line with the controller. It keeps no knowledge of what changed, so it
// may run at any time, and the two costly steps, rebuilding the list and marking the tiles, are
// guarded by remembered values.
void ChatSearchScreen::render() {
  const ChatSearchController& s = *m_controller;
  m_clear->setVisible(!s.query().isEmpty());
  for (auto it = m_filterChips.begin(); it != m_filterChips.end(); ++it) it.value()->setSelected(it.key() == s.filter());
  for (auto it = m_senderChips.begin(); it != m_senderChips.end(); ++it) it.value()->setSelected(it.key() == s.sender());
  m_dayChip->setVisible(s.day().has_value());
  if (s.day()) m_dayText->setText(MediumDate::format(*s.day()));
  const bool showNavigator = s.inChat() && !s.hits().isEmpty();
  m_navigator->setVisible(showNavigator);
  if (showNavigator) {
    const AppLocalizations& t = AppLocalizations::of(this);
    // Positions count from 0 and the counter from 1: position 0 of 12 hits is passed as 1 and 12.
    // A position of -1 is shown as 1 too.
    m_counter->setText(t.text(tx::msgFeatSearchHitCounter, s.current() < 0 ? 1 : s.current() + 1, int(s.hits().size())));
  }
  m_prev->setEnabled(!s.hits().isEmpty());
  m_next->setEnabled(!s.hits().isEmpty());

  const bool nothing = s.hits().isEmpty() && s.people().isEmpty();
  // The spinner appears only when there is nothing to show. While a refined query loads, the
  // earlier hits stay visible, which avoids a flash of the spinner between two result lists.
  if (s.isLoading() && nothing)
    m_body->setCurrentIndex(0);
  else if (!s.hasCriteria())
    m_body->setCurrentWidget(m_idle);
  else if (nothing)
    m_body->setCurrentWidget(m_empty);
  else {
    // Typing and stepping also emit changed, but they leave the revision alone, so the list and
    // its scroll position survive them. A new revision means new hits, and the tiles must then be
    // rebuilt before the list is shown.
    if (m_builtRevision != s.resultsRevision()) rebuildList();
    m_body->setCurrentWidget(m_scroll);
  }
  // Tiles are visited only when the current position moved since the last pass. After a rebuild
  // the remembered value is -2, which current() does not take, so the first pass over a new list
  // runs.
  if (s.inChat() && m_paintedCurrent != s.current()) {
    // The cast holds because buildHitTile() is the one place that fills m_tiles, and it inserts
    // ChatSearchRow objects.
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
      static_cast<ChatSearchRow*>(it.value())->setHighlighted(it.key() == s.current());
    m_paintedCurrent = s.current();
  }
}

void ChatSearchScreen::rebuildList() {
  const ChatSearchController& s = *m_controller;
  m_builtRevision = s.resultsRevision();
  m_paintedCurrent = -2;
  // The tiles belong to the old content widget, which the scroll area deletes when setWidget()
  // installs the new one. Dropping the pointers first keeps later code from reaching deleted rows.
  m_tiles.clear();
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("chat-search-list"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 4, 0, 24);
  list->setSpacing(0);
  const auto header = [&](const QString& text) {
    auto* label = chatSearchLabel(QString(), text.toUpper(), 11, content);
    QFont f = label->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(f);
    chatSearchColour(label, c.textMuted);
    label->setContentsMargins(16, 12, 16, 4);
    list->addWidget(label);
  };
  const QPointer<ChatSearchScreen> self(this);
  // In a chat run() leaves the people empty, so this section shows up only in the search over
  // every conversation.
  if (!s.people().isEmpty()) {
    header(t.text(tx::msgFeatSearchSectionChats));
    for (const QVariant& v : s.people()) {
      const QVariantMap person = v.toMap();
      const QString id = DmRow::text(person.value(QStringLiteral("userId")));
      const QString name = DmRow::text(person.value(QStringLiteral("displayName")));
      const QString email = DmRow::text(person.value(QStringLiteral("email")));
      // The id is copied into the tap lambda, since the row lives on after this loop and the
      // controller may replace its people meanwhile.
      auto* row = new ChatSearchRow(
          [self, id] {
            if (self) self->finish(ChatSearchController::personResult(id));
          },
          content);
      row->setObjectName(QStringLiteral("chat-search-peer-") + id);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(16, 8, 16, 8);
      line->setSpacing(12);
      auto* avatar = new ChatSearchBadge(chatSearchInitial(name), std::nullopt, row);
      avatar->setObjectName(QStringLiteral("chat-search-peer-avatar"));
      avatar->setAccessibleName(chatSearchInitial(name));
      line->addWidget(avatar);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(chatSearchLabel(QStringLiteral("chat-search-peer-name"), name, 14.5, row));
      // Without an e-mail the row holds the name alone, with no empty second line.
      if (!email.isEmpty()) {
        auto* sub = chatSearchLabel(QStringLiteral("chat-search-peer-email"), email, 12, row);
        chatSearchColour(sub, c.textMuted);
        texts->addWidget(sub);
      }
      line->addLayout(texts, 1);
      list->addWidget(row);
    }
  }
  if (!s.hits().isEmpty()) header(t.text(tx::msgFeatSearchSectionMessages));
  // These four must be set before setWidget() below. Installing the content can change the scroll
  // range, which triggers the growth check, and that may build tiles into this layout straight
  // away.
  m_listLayout = list;
  m_listContent = content;
  // Hit tiles go in from here. With a heading, two people and the messages heading there are 4
  // items, so the first tile takes index 4 and pushes the note and the stretch down.
  m_insertAt = list->count();
  m_builtTiles = 0;
  auto* note = chatSearchLabel(QStringLiteral("chat-search-local-note"), t.text(tx::msgFeatSearchLocalNote), 12, content);
  note->setWordWrap(true);
  note->setContentsMargins(16, 16, 16, 0);
  chatSearchColour(note, c.textMuted);
  list->addWidget(note);
  list->addStretch(1);
  m_scroll->setWidget(content);
  // The -1 turns a count into a last position: 3 hits, if below firstTiles, give position 2. With
  // people but no hits it gives -1, and no tile is built.
  buildTilesUpTo(std::min<int>(firstTiles, int(s.hits().size())) - 1);
}

// Builds the tiles missing up to a position and does nothing if they exist. A position beyond the
// end is cut back: 14 with 10 hits becomes 9. The counter moves on before a tile is built, so a
// nested call from the scroll bar would go on with the next one.
void ChatSearchScreen::buildTilesUpTo(int position) {
  const int last = std::min(position, int(m_controller->hits().size()) - 1);
  while (m_builtTiles <= last) buildHitTile(m_builtTiles++);
}

// Expects a valid position and is called in rising order by buildTilesUpTo(), because each tile is
// placed right behind the one before it.
void ChatSearchScreen::buildHitTile(int i) {
  const ChatSearchController& s = *m_controller;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QWidget* content = m_listContent;
  const QPointer<ChatSearchScreen> self(this);
  const ChatSearchHit& hit = s.hits()[i];
  // The tap lambda gets its own copy of the ids. The hit is a reference into the controller's
  // list, which a later run replaces.
  const ChatSearchResult result = ChatSearchController::resultFor(hit);
  auto* row = new ChatSearchRow(
      [self, result] {
        if (self) self->finish(result);
      },
      content);
  row->setObjectName(QStringLiteral("chat-search-hit-") + hit.messageId);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 8, 16, 8);
  line->setSpacing(12);
  // Aligned to the top, so the badge stays beside the first line when the title wraps.
  line->addWidget(new ChatSearchBadge(QString(), hit.kind, row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(row);
  title->setObjectName(QStringLiteral("chat-search-hit-title"));
  title->setTextFormat(Qt::RichText);
  // A rich text label takes the mouse for its links; the tile answers the tap instead.
  title->setTextInteractionFlags(Qt::NoTextInteraction);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  title->setWordWrap(true);
  QFont tf = title->font();
  HalvixTextScale::apply(tf, 14.5);
  title->setFont(tf);
  // Caps the wrapped title at two lines and a small margin: with a line spacing of 20 that is 46
  // pixels. Long messages therefore do not stretch their tile.
  title->setMaximumHeight(QFontMetrics(tf).lineSpacing() * 2 + 6);
  title->setText(chatSearchHighlighted(chatSearchSnippet(hit.previewText(), s.normalisedQuery()), c.primary));
  texts->addWidget(title);
  const QString senderLabel = hit.fromMe ? t.text(tx::msgFeatSearchYou) : hit.peerName;
  const QString date = MediumDate::format(hit.timestamp);
  // Each part isolated, so a Latin name next to a date reads in order in a right-to-left line.
  const auto part = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
  const QString dot = MessageFormat::itemSeparator(t.localeName());
  // In a chat the page title already names the peer, so the line gives sender and date. Elsewhere
  // the peer comes first, to tell the conversations apart.
  const QString subtitle = s.inChat() ? part(senderLabel) + dot + part(date)
                                      : part(hit.peerName) + dot + part(senderLabel) + dot + part(date);
  auto* sub = chatSearchLabel(QStringLiteral("chat-search-hit-subtitle"), subtitle, 12, row);
  chatSearchColour(sub, c.textMuted);
  texts->addWidget(sub);
  line->addLayout(texts, 1);
  // Inserting at a moving index keeps the tiles in hit order and above the closing note.
  m_listLayout->insertWidget(m_insertAt++, row);
  // A tile built after render() has marked the others would miss its mark, as when a step back
  // from the first hit jumps to the last one. It is therefore set here as well.
  row->setHighlighted(s.inChat() && i == s.current());
  m_tiles.insert(i, row);
}

// Scrolls to the hit the navigator moved to. The tile may not exist yet: a step back from the
// first of 100 hits asks for position 99, and every missing tile up to it is built first, since
// its place depends on their heights.
void ChatSearchScreen::revealCurrent(int position) {
  buildTilesUpTo(position);
  QWidget* tile = m_tiles.value(position);
  if (!tile) return;
  // New tiles have no geometry until the layout runs. Forcing it now makes the position and height
  // read below the real ones.
  m_scroll->widget()->layout()->activate();
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // Puts the tile's middle at 40 percent of the viewport height. A tile at 1000, 60 high, in a
  // viewport of 500 gives 1000 + 30 - 200 = 830.
  const int target = tile->y() + tile->height() / 2 - int(m_scroll->viewport()->height() * 0.4);
  auto* anim = new QPropertyAnimation(bar, "value", bar);
  anim->setDuration(220);
  // Near either end of the list the wanted offset can lie outside the bar's range, so it is cut to
  // the nearest reachable value.
  anim->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
  anim->setEasingCurve(QEasingCurve::OutCubic);
  // The animation deletes itself when it ends. As a child of the scroll bar it also goes with the
  // bar if the page closes halfway.
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatSearchScreen::pickDay() {
  // Today is the local date of the app clock. It is the last day offered, and the one first
  // selected when no day has been picked yet.
  const QDate today = Clock::instance().nowUtc().toLocalTime().date();
  const QDate initial = m_controller->day().value_or(today);
  const QPointer<ChatSearchScreen> self(this);
  // The coroutine takes its values as parameters, which are copied into its frame. Captures would
  // live in the temporary lambda, which is gone once this statement ends, while the picker may
  // stay open much longer.
  fireAndForget(
      [](QPointer<ChatSearchScreen> screen, QDate first, QDate last, QDate start) -> QCoro::Task<> {
        std::optional<QDate> picked;
        if (const PickDay& pick = chatSearchPickDay()) {
          picked = co_await pick(screen, first, last, start);
        } else {
          HalvixPickers::DayPick options;
          options.initial = start;
          options.first = first;
          options.last = last;
          options.objectName = QStringLiteral("chat-search-date-picker");
          picked = co_await HalvixPickers::pickDay(screen, options);
        }
        // The page may have closed while the picker was open, so the guarded pointer is tested
        // after the wait. A cancelled picker returns no date and leaves the current day as it was;
        // removing a day is left to the chip's button.
        if (screen && picked) screen->m_controller->setDay(*picked);
      }(self, QDate(2015, 1, 1), today, initial),
      QStringLiteral("chat_search.pickDay"));
}

void ChatSearchScreen::finish(const ChatSearchResult& result) {
  // The result travels back as the value of the popped route. A person's result has an empty
  // message id, a hit's carries both ids. Outside a route, or without a navigator, a tap has no
  // effect.
  if (Route* r = Route::of(this); r && r->navigator()) r->navigator()->pop(QVariant::fromValue(result));
}

void ChatSearchScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The field takes the focus on the first show only. When the page is shown again later, the
  // focus is left where the user had it.
  if (!m_focused) {
    m_focused = true;
    m_field->setFocus(Qt::OtherFocusReason);
  }
}

void ChatSearchScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The base class handles the event first; the field is then repainted for the new direction. The
  // null test covers a change event that comes before the constructor has made the field.
  if (event->type() == QEvent::LayoutDirectionChange && m_field) m_field->update();
}
