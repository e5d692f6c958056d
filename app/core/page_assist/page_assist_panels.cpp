/*
 * Builds the cards that float under the page buttons: a shared frame with title, close button,
 * body and footer, and on it the written guide and the AI chat. Both panels fill the frame in
 * rebuild() and then send contentChanged, so that whoever placed the card can measure it again.
 * The chat panel holds no turns itself: a question goes to the route's shared PageAiController,
 * whose change signal leads back to rebuild(). Answers are drawn by a widget that lays its
 * markdown out for the width it is given.
 */
#include "core/page_assist/page_assist_panels.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/i18n/app_localization_scope.h"
#include "core/page_assist/page_ai_context.h"
#include "core/page_assist/page_help_registry.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "core/widgets/ai/ai_credit_gate_banner.h"
#include "l10n/keys/common.h"
#include "l10n/keys/page.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAssistPad = 14;

QFont assistFont(qreal pixels, int weight = 400, qreal spacing = 0) {
  return HalvixPaint::font(QStringLiteral("Inter"), weight, pixels, spacing);
}

QLabel* assistLabel(const QString& text, qreal pixels, const QColor& color, QWidget* parent, int weight = 400) {
  auto* label = new HalvixTextLabel(parent);
  label->setWordWrap(true);
  HalvixPaint::styleLabel(label, assistFont(pixels, weight), color);
  label->setText(text);
  return label;
}

QPushButton* assistTextButton(const QString& key, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(key);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  const HalvixColors c = hv(parent);
  b->setFont(assistFont(13, 600));
  // The outline is switched off, so the tint shared by hover and focus is what shows the keyboard
  // focus.
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; outline: none; padding: 4px 8px; min-height: 24px; color: %1;"
                                  " background: transparent; }"
                                  "QPushButton:hover, QPushButton:focus { background: %2; border-radius: 8px; }")
                       .arg(c.accent.name(), HalvixPaint::withAlpha(c.accent, 0.12).name(QColor::HexArgb)));
  return b;
}

// The dot, the label in bold and " — " with the detail, muted.
QWidget* assistBullet(const PageHelpLine& line, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("page-help-bullet"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 7);
  layout->setSpacing(9);
  auto* dot = new QLabel(row);
  dot->setFixedSize(4, 4);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(c.accent.name()));
  auto* dotColumn = new QVBoxLayout;
  // The space above and the stretch below hold the 4 px dot beside the first line when the text
  // wraps; its centre lies 9 px below the row's top.
  dotColumn->setContentsMargins(0, 7, 0, 0);
  dotColumn->addWidget(dot);
  dotColumn->addStretch(1);
  layout->addLayout(dotColumn);
  // Both parts are escaped: the texts may come from a downloaded language pack.
  QString html = QStringLiteral("<span style=\"font-weight:700; color:%1\">%2</span>")
                     .arg(c.text.name(), line.label.toHtmlEscaped());
  // A line without a detail shows the label alone, with no dash after it.
  if (!line.detail.isEmpty())
    html += QStringLiteral("<span style=\"color:%1\"> \u2014 %2</span>").arg(c.textMuted.name(), line.detail.toHtmlEscaped());
  auto* text = new QLabel(row);
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setFont(assistFont(13));
  text->setText(html);
  layout->addWidget(text, 1);
  return row;
}

QLabel* assistHeading(const QString& text, QWidget* parent) {
  // The label comes styled without letter spacing, so the spaced font has to be set after this
  // call.
  auto* label = assistLabel(text.toUpper(), 11, hv(parent).textMuted, parent, 700);
  // Spaced letters would break the joins of Arabic script.
  label->setFont(assistFont(11, 700, text.isRightToLeft() ? 0 : 0.6));
  label->setContentsMargins(0, 0, 0, 6);
  label->setObjectName(QStringLiteral("page-assist-heading"));
  return label;
}

}  // namespace

// ---------------------------------------------------------------- scroll

PageAssistScroll::PageAssistScroll(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The content takes the width of the viewport, and with no horizontal bar anything wider would
  // be out of reach, so the texts inside must wrap.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The card shows through: no panel colour of the style behind the content.
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                               "QScrollArea > QWidget > QWidget { background: transparent; }"));
}

// With no frame and a bar 14 px wide, a width of 300 measures the content at 286. Without content
// the height is 0.
int PageAssistScroll::heightForWidth(int width) const {
  QWidget* content = widget();
  if (!content) return 0;
  // Measured as if the scroll bar showed, so showing it never makes the content taller than measured.
  const int inner = std::max(1, width - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
  const int h = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
  return h + 2 * frameWidth();
}

// Before a first layout has given a width, 320 stands in for it.
QSize PageAssistScroll::sizeHint() const {
  const int w = width() > 0 ? width() : 320;
  return {w, heightForWidth(w)};
}

// Allows the layout to squeeze the area below its content's height, which is when it starts to
// scroll.
QSize PageAssistScroll::minimumSizeHint() const { return {0, 0}; }

void PageAssistScroll::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

// ---------------------------------------------------------------- frame

PageAssistPanelFrame::PageAssistPanelFrame(const QString& key, std::function<void()> close, QWidget* parent)
    : QFrame(parent) {
  setObjectName(key);
  // The card's background and border come from paintEvent(), not from a style.
  setAttribute(Qt::WA_StyledBackground, false);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(kAssistPad, 10, 8, 10);
  m_column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  m_title = assistLabel(QString(), 14.5, hv(this).text, this, 700);
  m_title->setObjectName(QStringLiteral("page-assist-title"));
  header->addWidget(m_title, 1);
  // An empty slot keeps the place between title and close button, so an action can come and go
  // without disturbing their order.
  m_actionSlot = new QWidget(this);
  auto* slot = new QHBoxLayout(m_actionSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  header->addWidget(m_actionSlot);
  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("page-assist-close"));
  m_close->setAutoRaise(true);
  m_close->setFixedSize(30, 30);
  m_close->setIconSize(QSize(18, 18));
  m_close->setCursor(Qt::PointingHandCursor);
  connect(m_close, &QToolButton::clicked, this, [close] {
    if (close) close();
  });
  header->addWidget(m_close, 0, Qt::AlignTop);
  m_column->addLayout(header);
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    m_close->setIcon(NavGlyphs::icon(QStringLiteral("close"), 18, c.textMuted));
    m_close->setToolTip(AppLocalizations::of(this).text(tx::commonClose));
    HalvixPaint::styleLabel(m_title, assistFont(14.5, 700), c.text);
    update();
  });
}

// On a card 380 wide the title is measured at 260. If it needs more than two lines there, it is
// cut to 520 less four average characters, a reserve for the room that wrapping at words leaves at
// the end of the first line. The tooltip carries the full title only when it was cut. The title's
// font must be set before this runs.
void PageAssistPanelFrame::setTitle(const QString& title) {
  // At most two lines; a longer title ends in an ellipsis.
  const QFontMetrics fm(m_title->font());
  const int width = std::max(120, this->width() - 120);
  QString shown = title;
  if (fm.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, title).height() > 2 * fm.lineSpacing())
    shown = fm.elidedText(title, Qt::ElideRight, width * 2 - fm.averageCharWidth() * 4);
  m_title->setText(shown);
  m_title->setToolTip(shown == title ? QString() : title);
}

// Null empties the slot and hides it. Taking an item out of a layout frees neither the item nor
// its widget, so both are disposed of here: the widget later, the item at once.
void PageAssistPanelFrame::setHeaderAction(QAbstractButton* action) {
  QLayout* slot = m_actionSlot->layout();
  while (QLayoutItem* item = slot->takeAt(0)) {
    // It may be the button whose click got here.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (action) slot->addWidget(action);
  m_actionSlot->setVisible(action != nullptr);
}

// The column takes ownership of the body. The old one is deleted when control returns to the event
// loop and may still be in the column until then; index 1 puts the new body directly under the
// header regardless, and above any footer.
void PageAssistPanelFrame::setBody(QWidget* body) {
  if (m_body) m_body->deleteLater();
  m_body = body;
  // The body gives up height first when the card reaches its limit.
  m_column->insertWidget(1, body, 1);
}

// Null removes the footer and puts nothing in its place.
void PageAssistPanelFrame::setFooter(QWidget* footer) {
  if (m_footer) m_footer->deleteLater();
  m_footer = footer;
  if (footer) m_column->addWidget(footer);
}

void PageAssistPanelFrame::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving the edge in by half a pixel centres the 1 px border on whole pixels, so it stays sharp
  // along the straight sides.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, 14, 14);
  p.fillPath(path, c.surface);
  p.setPen(QPen(c.borderStrong, 1));
  p.drawPath(path);
}

// ---------------------------------------------------------------- help

bool PageAssistPanelFrame::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab go round inside the card first; the usual order applies when cycleWithin()
  // reports that it did not move the focus.
  if (HalvixFocus::cycleWithin(this, next)) return true;
  return QFrame::focusNextPrevChild(next);
}

PageHelpPanel::PageHelpPanel(QString route, QString title, std::function<void()> close, std::function<void()> askAi,
                             QWidget* parent)
    : PageAssistPanelFrame(QStringLiteral("page-help-panel"), std::move(close), parent),
      m_route(std::move(route)),
      m_pageTitle(std::move(title)),
      m_askAi(std::move(askAi)) {
  // The guide follows the language in place.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  // Nobody is connected to contentChanged yet during this first run; the anchor measures the card
  // itself when it opens it.
  rebuild();
}

// Makes body and footer anew rather than changing texts in place, so a change of language also
// picks up a guide with other lines, and the scroll position starts again at the top. A route
// without a guide gets one explanatory line, and the button to the AI chat is there in both cases.
void PageHelpPanel::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  setTitle(m_pageTitle);
  auto* scroll = new PageAssistScroll(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 6, 8);
  column->setSpacing(0);
  const std::optional<PageHelp> guide = PageHelpRegistry::lookup(t, m_route);
  if (!guide) {
    QLabel* missing = assistLabel(t.text(tx::pageHelpMissingBody), 13, c.textMuted, content);
    missing->setObjectName(QStringLiteral("page-help-missing"));
    column->addWidget(missing);
  } else {
    QLabel* purpose = assistLabel(guide->purpose, 13.5, c.text, content);
    purpose->setObjectName(QStringLiteral("page-help-purpose"));
    column->addWidget(purpose);
    const auto section = [&](const QString& title, const QList<PageHelpLine>& lines) {
      // An empty list leaves out its heading and spacing too.
      if (lines.isEmpty()) return;
      column->addSpacing(14);
      column->addWidget(assistHeading(title, content));
      for (const PageHelpLine& line : lines) column->addWidget(assistBullet(line, content));
    };
    section(t.text(tx::pageHelpControlsHeading), guide->controls);
    section(t.text(tx::pageHelpTasksHeading), guide->tasks);
  }
  // Takes up spare height so the lines stay together at the top.
  column->addStretch(1);
  scroll->setWidget(content);
  m_content = content;
  setBody(scroll);
  // Sent before the footer is made. The anchor answers through a queued call, so it measures the
  // card with the new footer in place.
  Q_EMIT contentChanged();

  auto* footer = assistTextButton(QStringLiteral("page-help-ask-ai"), t.text(tx::pageHelpAskAi), this);
  footer->setIcon(NavGlyphs::icon(QStringLiteral("sparkle"), 16, c.accent));
  footer->setIconSize(QSize(16, 16));
  connect(footer, &QPushButton::clicked, this, [this] {
    if (m_askAi) m_askAi();
  });
  auto* footerRow = new QWidget(this);
  auto* footerLayout = new QHBoxLayout(footerRow);
  footerLayout->setContentsMargins(0, 0, 0, 0);
  footerLayout->addWidget(footer);
  footerLayout->addStretch(1);
  setFooter(footerRow);
}

// ---------------------------------------------------------------- answer

PageAiAnswer::PageAiAnswer(const QString& markdown, QWidget* parent) : QWidget(parent), m_markdown(markdown) {
  setObjectName(QStringLiteral("page-ai-answer"));
  // Without tracking, move events would arrive only with a button held down, and neither the hand
  // cursor nor the link's tooltip would show on hovering.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// A negative m_laidOutWidth means the markdown must be rendered; any other value is the width the
// document is wrapped for. After a change of theme, a call with 280 renders and wraps, one with
// 300 just wraps again, and a second one with 300 returns at once. It is const because size hints
// need it, so the document serves as a cache.
void PageAiAnswer::layoutFor(int width) const {
  if (m_laidOutWidth == width) return;
  if (m_laidOutWidth < 0) {
    AiChatMarkdownStyle style;
    style.font = assistFont(13);
    // The code background goes into the rendered document, unlike the text and link colours, which
    // are handed over at each painting.
    style.codeBackground = hv(this).surfaceAlt;
    AiChatMarkdown::render(m_document, m_markdown, style);
    QTextOption option = m_document.defaultTextOption();
    // Long addresses and code words must break inside a word, since the thread cannot scroll
    // sideways.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(m_markdown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    m_document.setDefaultTextOption(option);
  }
  m_document.setTextWidth(std::max(1, width));
  m_laidOutWidth = width;
}

int PageAiAnswer::heightForWidth(int width) const {
  layoutFor(width);
  // Rounded up so the last line is not cut: 52.3 becomes 53.
  return static_cast<int>(std::ceil(m_document.size().height()));
}

QSize PageAiAnswer::sizeHint() const {
  const int w = width() > 0 ? width() : 280;
  return {w, heightForWidth(w)};
}

QUrl PageAiAnswer::linkAt(const QPoint& pos) const {
  // A size query may have left the document wrapped for another width, and the hit would then be
  // looked up in lines that are not the ones on screen. Painting does the same for the same
  // reason. The document is drawn from the widget's top left corner, so positions need no shift.
  layoutFor(width());
  return AiChatMarkdown::linkAt(m_document, pos);
}

void PageAiAnswer::paintEvent(QPaintEvent*) {
  layoutFor(width());
  const HalvixColors c = hv(this);
  QPainter p(this);
  AiChatMarkdownStyle style;
  style.text = c.text;
  style.link = c.primary;
  AiChatMarkdown::paint(p, m_document, QRectF(rect()), style);
}

void PageAiAnswer::mouseMoveEvent(QMouseEvent* event) {
  // The target shows before anything opens.
  const QUrl link = linkAt(event->position().toPoint());
  setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setToolTip(link.isEmpty() ? QString() : link.toDisplayString());
  QWidget::mouseMoveEvent(event);
}

// Remembers the link under a left press; any other button forgets it.
void PageAiAnswer::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QUrl();
  QWidget::mousePressEvent(event);
}

void PageAiAnswer::mouseReleaseEvent(QMouseEvent* event) {
  const QUrl link = linkAt(event->position().toPoint());
  // Opens only if press and release meet the same link, so dragging off a link before letting go
  // cancels it.
  if (event->button() == Qt::LeftButton && !link.isEmpty() && link == m_pressed) AiChatMarkdown::open(link);
  m_pressed = QUrl();
  QWidget::mouseReleaseEvent(event);
}

void PageAiAnswer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height depends on the width, so the layout has to ask for it again.
  updateGeometry();
}

void PageAiAnswer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The next use renders the markdown again, with the font and code background then in force.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) m_laidOutWidth = -1;
}

// ---------------------------------------------------------------- page AI

namespace {

// One turn: the user's at the end of the line on a tint of the accent, the
// assistant's at the start on the card colour.
QWidget* assistTurnBubble(const PageAiTurn& turn, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(turn.isUser ? QStringLiteral("page-ai-turn-user") : QStringLiteral("page-ai-turn-assistant"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 0);
  auto* bubble = new QFrame(row);
  bubble->setObjectName(QStringLiteral("page-ai-bubble"));
  const QColor fill = turn.isUser ? HalvixPaint::withAlpha(c.accent, 0.14) : c.surfaceAlt;
  // Bound to the object name because QLabel is a QFrame too: a plain QFrame rule would also give
  // the label inside its own fill and corners.
  bubble->setStyleSheet(QStringLiteral("QFrame#page-ai-bubble { background: %1; border-radius: 10px; }")
                            .arg(fill.name(QColor::HexArgb)));
  auto* inner = new QVBoxLayout(bubble);
  inner->setContentsMargins(10, 7, 10, 7);
  // Questions go into a label as typed, with selectable text; only answers pass through the
  // markdown view. The stretches of 1 and 4 leave a question about four fifths of the row, roughly
  // 240 of 300 px, while an answer may use the full width.
  if (turn.isUser) {
    QLabel* text = assistLabel(turn.text, 13, c.text, bubble);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("page-ai-turn-text"));
    inner->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(bubble, 4);
  } else {
    inner->addWidget(new PageAiAnswer(turn.text, bubble));
    layout->addWidget(bubble, 6);
    layout->addStretch(0);
  }
  return row;
}

}  // namespace

// The controller is shared with the session's store, so a panel opened again on the same route
// shows the earlier turns, and an answer still awaited arrives there even if this panel has gone.
// The widgets are created once here; rebuild() later changes the thread, the header action and
// what is enabled.
PageAiPanel::PageAiPanel(QString route, QString title, std::function<void()> close, QWidget* parent)
    : PageAssistPanelFrame(QStringLiteral("page-ai-panel"), std::move(close), parent),
      m_route(std::move(route)),
      m_pageTitle(std::move(title)),
      m_controller(PageAiController::forRoute(m_route)) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 6, 0);
  column->setSpacing(8);

  m_thread = new PageAssistScroll(body);
  m_thread->setObjectName(QStringLiteral("page-ai-thread"));
  m_threadContent = new QWidget;
  m_threadLayout = new QVBoxLayout(m_threadContent);
  m_threadLayout->setContentsMargins(0, 0, 0, 0);
  m_threadLayout->setSpacing(0);
  m_thread->setWidget(m_threadContent);
  column->addWidget(m_thread, 1);

  m_chips = new QWidget(body);
  m_chips->setObjectName(QStringLiteral("page-ai-suggestions"));
  auto* chips = new QHBoxLayout(m_chips);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(6);
  for (int i = 0; i < 2; ++i) {
    auto* chip = new QPushButton(m_chips);
    chip->setObjectName(i == 0 ? QStringLiteral("page-ai-suggestion-what") : QStringLiteral("page-ai-suggestion-how"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(assistFont(11.5, 600));
    // The label is read at the click, so the question goes out in the language the chip shows at
    // that moment.
    connect(chip, &QPushButton::clicked, this, [this, chip] { ask(chip->text()); });
    chips->addWidget(chip);
    m_chipButtons << chip;
  }
  chips->addStretch(1);
  column->addWidget(m_chips);

  auto* composerRow = new QHBoxLayout;
  composerRow->setSpacing(6);
  m_composer = new QPlainTextEdit(body);
  m_composer->setObjectName(QStringLiteral("page-ai-composer"));
  m_composer->setFont(assistFont(13));
  // Keeps the keyboard from being caught in the field, where Tab would otherwise insert a
  // character.
  m_composer->setTabChangesFocus(true);
  m_composer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_composer->installEventFilter(this);
  const auto fitComposer = [this] {
    // One to three lines.
    const int lines = std::clamp(int(m_composer->document()->size().height()), 1, 3);
    const QFontMetrics fm(m_composer->font());
    m_composer->setFixedHeight(lines * fm.lineSpacing() + 16);
  };
  connect(m_composer, &QPlainTextEdit::textChanged, this, [this, fitComposer] {
    // A question is kept whole in the prompt, so the composer takes no more than can be sent.
    const QString text = m_composer->toPlainText();
    if (text.size() > maxQuestionLength) {
      // Replacing the text sends the caret to the start, so its position is put back, at most at
      // the limit. The replacement also sends textChanged again; that inner call finds the text
      // short enough and just fits the height.
      QTextCursor cursor = m_composer->textCursor();
      const int at = std::min<int>(cursor.position(), maxQuestionLength);
      m_composer->setPlainText(text.left(maxQuestionLength));
      cursor = m_composer->textCursor();
      cursor.setPosition(at);
      m_composer->setTextCursor(cursor);
    }
    fitComposer();
  });
  fitComposer();
  composerRow->addWidget(m_composer, 1);
  m_send = new QToolButton(body);
  m_send->setObjectName(QStringLiteral("page-ai-send"));
  m_send->setAutoRaise(true);
  m_send->setFixedSize(34, 34);
  m_send->setIconSize(QSize(18, 18));
  m_send->setCursor(Qt::PointingHandCursor);
  connect(m_send, &QToolButton::clicked, this, [this] { ask(m_composer->toPlainText()); });
  composerRow->addWidget(m_send, 0, Qt::AlignBottom);
  column->addLayout(composerRow);

  m_scopeNote = assistLabel(QString(), 10.5, hv(this).textMuted, body);
  m_scopeNote->setObjectName(QStringLiteral("page-ai-scope-note"));
  column->addWidget(m_scopeNote);
  setBody(body);

  // The controller can outlive the panel; with the panel as context the connection ends when the
  // panel is destroyed.
  connect(m_controller.get(), &ChangeNotifier::changed, this, [this] {
    rebuild();
    // After the frame, the thread shows its end.
    m_scrollPending = true;
    // Deferred because the new bubbles have no size until the layout has run. Two changes in a row
    // start two timers; the first to fire scrolls and clears the flag, the second finds it cleared
    // and does nothing.
    QTimer::singleShot(0, this, [this] {
      if (!m_scrollPending) return;
      m_scrollPending = false;
      m_thread->scrollToEnd();
    });
  });
  connect(&AiCreditGate::instance(), &AiCreditGate::exhaustedChanged, this, [this] { rebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] { applyTexts(); });
  rebuild();
}

PageAiPanel::~PageAiPanel() = default;

bool PageAiPanel::creditBlocked() const {
  // The shared gate or this conversation's own last failure is enough, so a refused question
  // blocks the panel even while the gate still reports credit.
  return AiCreditGate::instance().exhausted() || m_controller->failure() == PageAiFailure::creditExhausted;
}

// Sets what depends on language or theme without touching the thread, so a change of theme can
// call it alone.
void PageAiPanel::applyTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  setTitle(t.text(tx::pageAiHeading, m_pageTitle));
  m_composer->setPlaceholderText(t.text(tx::pageAiHint));
  // A reader names the field as its hint does (a plain text field is named by nothing else).
  m_composer->setAccessibleName(t.text(tx::pageAiHint));
  m_send->setToolTip(t.text(tx::commonSend));
  // The icon's colour follows the button's state, so rebuild() must enable or disable the button
  // before it calls this function.
  m_send->setIcon(NavGlyphs::icon(QStringLiteral("send"), 18, m_send->isEnabled() ? c.accent : c.textMuted,
                                  layoutDirection()));
  // The indexes rely on the order in which the constructor made the chips.
  m_chipButtons[0]->setText(t.text(tx::pageAiSuggestionWhat));
  m_chipButtons[1]->setText(t.text(tx::pageAiSuggestionHow));
  for (QAbstractButton* chip : m_chipButtons)
    chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 0 10px; min-height: 28px; max-height: 28px; "
                                       "color: %2; background: transparent; }"
                                       "QPushButton:hover { background: %3; }")
                            .arg(c.border.name(), c.text.name(), HalvixPaint::withAlpha(c.accent, 0.10).name(QColor::HexArgb)));
  m_composer->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; padding: 2px 4px; "
                                           "background: %2; color: %3; }"
                                           "QPlainTextEdit:focus { border: 1px solid %4; }")
                                .arg(c.border.name(), c.bg.name(), c.text.name(), c.accent.name()));
  HalvixPaint::styleLabel(m_scopeNote, assistFont(10.5), c.textMuted);
  m_scopeNote->setText(t.text(tx::pageAiScopeNote));
}

// Derives the whole view from the controller and the credit gate. It runs on every notice from
// either, on a change of language and once at construction, so it must give the same result
// however often it is called.
void PageAiPanel::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<PageAiTurn> turns = m_controller->turns();
  const bool blocked = creditBlocked();
  const bool busy = m_controller->busy();

  // The clear button exists exactly while there are turns and is kept across rebuilds, so it does
  // not lose the focus with each answer. Its click ends up here with no turns left, while its own
  // handler is still running; setHeaderAction() therefore deletes it later.
  if (turns.isEmpty()) {
    setHeaderAction(nullptr);
    m_clear = nullptr;
  } else if (!m_clear) {
    m_clear = assistTextButton(QStringLiteral("page-ai-clear"), t.text(tx::commonClear), this);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_controller->clear(); });
    setHeaderAction(m_clear);
  }

  // Spacers have no widget, and deleting null does nothing. The widgets go at once, not later, so
  // rebuild() must not be called from a handler of a widget inside the thread.
  while (QLayoutItem* item = m_threadLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (blocked) {
    auto* banner = new AiCreditGateBanner(m_threadContent, QMargins(0, 0, 0, 0));
    banner->setObjectName(QStringLiteral("page-ai-credit-banner"));
    m_threadLayout->addWidget(banner);
    m_threadLayout->addSpacing(6);
  }
  // Judged apart from the waiting line below: with no turns but an answer still awaited, both are
  // shown.
  if (turns.isEmpty()) {
    QLabel* intro = assistLabel(t.text(tx::pageAiIntro), 12.5, c.textMuted, m_threadContent);
    intro->setObjectName(QStringLiteral("page-ai-intro"));
    m_threadLayout->addWidget(intro);
  }
  for (const PageAiTurn& turn : turns) m_threadLayout->addWidget(assistTurnBubble(turn, m_threadContent));
  if (busy) {
    QLabel* thinking = assistLabel(t.text(tx::pageAiThinking), 12.5, c.textMuted, m_threadContent);
    thinking->setObjectName(QStringLiteral("page-ai-thinking"));
    thinking->setContentsMargins(0, 8, 0, 0);
    m_threadLayout->addWidget(thinking);
  }
  // The other failure, used-up credit, has no line here because creditBlocked() already turns it
  // into the banner at the top.
  if (m_controller->failure() == PageAiFailure::unavailable) {
    QLabel* error = assistLabel(t.text(tx::pageAiUnavailable), 12.5, c.alert, m_threadContent);
    error->setObjectName(QStringLiteral("page-ai-error"));
    error->setContentsMargins(0, 8, 0, 0);
    m_threadLayout->addWidget(error);
  }

  // Suggestions are offered for an empty conversation that may still send; the first turn makes
  // them disappear.
  m_chips->setVisible(turns.isEmpty() && !blocked);
  const bool open = !blocked && !busy;
  m_composer->setEnabled(open);
  m_send->setEnabled(open);
  applyTexts();
  // The size hints must count as outdated before contentChanged, or the card would be placed by
  // the old height of the thread.
  m_threadContent->updateGeometry();
  m_thread->updateGeometry();
  Q_EMIT contentChanged();
}

// Reached from the send button, the Enter key and the chips. The guide, the page's facts and the
// language are taken now, while the earlier turns are supplied by the controller when it builds
// the prompt.
void PageAiPanel::ask(const QString& text) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const std::optional<PageHelp> guide = PageHelpRegistry::lookup(t, m_route);
  // What the page shows now, as the user asks.
  const PageAiContext facts = PageAiFactsReader::read(t, m_route, m_pageTitle);
  const QString localeName = t.localeName();
  const QString languageName = PageAssistLanguages::englishNameOf(localeName);
  // Cut here as well, because a chip's text does not pass through the composer and its limit.
  const QString question = text.left(maxQuestionLength);
  m_composer->clear();
  // Everything is captured by value and the panel is left out: the request may still be running
  // when the panel has been closed and deleted.
  PageAiController::PromptBuilder build = [facts, guide, languageName, localeName, question](const QList<PageAiTurn>& earlier) {
    return PageAiContextBuilder::buildPrompt(facts, guide, earlier, languageName, localeName, question);
  };
  fireAndForget(m_controller->ask(std::move(build), question), QStringLiteral("pageAssist.ask"));
}

bool PageAiPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_composer && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter sends; Shift+Enter starts a new line. Nothing is sent while credit-blocked.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      if (!creditBlocked()) ask(m_composer->toPlainText());
      // Consumed even when nothing is sent, or the composer would add a line break. With Shift
      // held the key goes on to the composer and does just that.
      return true;
    }
  }
  return PageAssistPanelFrame::eventFilter(watched, event);
}
