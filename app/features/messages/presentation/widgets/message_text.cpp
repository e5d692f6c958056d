/*
 * Shows a message's parsed text as a column of blocks and handles its links, spoilers, selection
 * and preview card. Setters change the inputs and end in relayout, which drops the cached layout;
 * laid and heightForWidth then rebuild it on demand through build. Painting, hit tests, selection
 * and accessibility all read that one layout, so they agree on positions. syncSpoilers follows
 * each new layout or size and puts the child widgets where the layout left room for them.
 */
#include "features/messages/presentation/widgets/message_text.h"

#include "core/design_system/halvix_text_scale.h"
#include "features/messages/data/message_text_cache.h"
#include "features/messages/presentation/widgets/link_preview_card.h"
#include "features/messages/presentation/widgets/message_link_sheet.h"
#include "features/messages/presentation/widgets/message_text_glyphs.h"
#include "features/messages/presentation/widgets/spoiler_reveal.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/async.h"
#include "l10n/keys/msg.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qreal kTextLineHeight = 1.3;
constexpr qreal kCodeLineHeight = 1.35;
constexpr qreal kForwardGap = 4;
constexpr qreal kForwardIcon = 12;
constexpr qreal kCodePadH = 10;
constexpr qreal kCodePadV = 8;
constexpr qreal kCodeMargin = 4;
constexpr qreal kCodeRadius = 8;
constexpr qreal kLabelGap = 4;
// Wider than any bubble: a text laid out this wide keeps every paragraph on its lines.
constexpr qreal kTextUnbounded = 100000;

// A font that reports no positive size falls back to the base size, so line heights derived from
// it cannot collapse to zero.
qreal textSizeOf(const QFont& font) {
  const qreal size = HalvixTextScale::designPixels(font);
  return size > 0 ? size : MessageText::kBaseSize;
}

// Sizes are whole and at least 1, so the 9.5 asked for a code label becomes 10.
QFont textWithSize(QFont font, qreal size) {
  HalvixTextScale::apply(font, std::max(1, qRound(size)));
  return font;
}

QFont textMonoFont(const QFont& base, qreal size) {
  QFont font = textWithSize(base, size);
  font.setFamilies({QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Courier New"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  return font;
}

// A text layout takes U+2028 as a line break; a line feed would show as a blank.
QString layoutTextOf(QStringView text) {
  QString out = text.toString();
  // One character replaces one character, so an offset in the layout equals the offset in the
  // parsed text less the block's start. Spans, spoilers, links and selection all rely on that.
  out.replace(u'\n', QChar::LineSeparator);
  return out;
}

}  // namespace

// One laid-out piece of the message. start and end are offsets in the whole parsed text, while the
// ranges of spoilers and links count from the block's own start. The line naming a forward's
// source is not part of the parsed text and keeps 0 for both.
struct MessageText::Block {
  BlockKind kind = BlockKind::paragraph;
  qsizetype start = 0;  // in the parse's text
  qsizetype end = 0;
  int paragraph = -1;  // the paragraph's place among paragraphs
  // Shared: a spoiler draws its text from its paragraph's layout, also after a newer layout replaced it.
  std::shared_ptr<QTextLayout> layout;
  std::unique_ptr<QTextLayout> label;  // a code block's language
  QRectF rect;          // the whole block
  QPointF origin;       // where `layout` is drawn
  QPointF labelOrigin;
  qreal natural = 0;    // the width the block would take alone
  struct Spoiler {
    // The key of the spoiler's widget and of its revealed state, which lets both outlive a new
    // layout of the same text.
    int number;
    int start, end;  // in the block's text
  };
  QList<Spoiler> spoilers;
  struct Link {
    // Index into the parsed links. A link made of several spans has one entry for each span.
    qsizetype link;
    int start, end;
  };
  QList<Link> links;

  int length() const { return int(end - start); }
};

// The result of one build. The width it was made for is kept to tell whether the result can be
// used again.
struct MessageText::Laid {
  qreal width = 0;
  QSizeF size;
  std::vector<Block> blocks;
  QRectF card;  // the first web link's preview, below the text
};

MessageText::MessageText(QWidget* parent) : MessageText(QString(), false, parent) {}

MessageText::MessageText(const QString& text, bool isMine, QWidget* parent)
    : QWidget(parent), m_text(text), m_parsed(MessageTextCache::instance().parsed(text)), m_mine(isMine) {
  setObjectName(QStringLiteral("message-text"));
  HalvixAccessibility::install();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, move events arrive only while a button is down, and the cursor could not
  // change over a link.
  setMouseTracking(true);
  // restyle derives the drawn font from this one, so it has to be set first.
  m_baseFont = HalvixPaint::font(HalvixFonts::inter(), 400, kBaseSize);
  restyle();
  // Link, code and mention colours are stored in the layout's formats, so a new theme needs a new
  // layout and not just a repaint.
  HalvixContext::onThemeChanged(this, [this] {
    findMentions();
    relayout();
  });
}

// Stands below the definitions of Block and Laid, so the cached layout is destroyed as a complete
// type.
MessageText::~MessageText() = default;

QColor MessageText::ownInk(const HalvixColors& c) const { return m_baseColor.value_or(c.onPrimary); }

LinkPreviewCard* MessageText::previewCard() const {
  return m_card;
}

void MessageText::setText(const QString& text) {
  // The same text again changes nothing, which keeps opened spoilers and the selection.
  if (text == m_text) return;
  m_text = text;
  m_parsed = MessageTextCache::instance().parsed(text);
  // Spoiler numbers, link indexes and selection offsets mean something only within one parse. All
  // of them go before the new text is laid out, or a new spoiler could show up already revealed.
  m_revealed.clear();
  for (auto& [number, spoiler] : m_spoilers) delete spoiler.data();
  m_spoilers.clear();
  cancelPress();
  m_selection = {};
  restyle();
}

void MessageText::setMentions(QList<GroupMentionCandidate> candidates, QString myUserId) {
  m_mentionCandidates = std::move(candidates);
  m_myUserId = std::move(myUserId);
  restyle();
}

QList<QTextLayout::FormatRange> MessageText::mentionFormats(const QString& shown,
                                                           const QList<GroupMentionCandidate>& candidates,
                                                           const QString& myUserId, const QColor& colour) {
  QList<QTextLayout::FormatRange> out;
  if (candidates.isEmpty()) return out;
  for (const GroupMentionSpan& span : parseGroupMentions(shown, candidates)) {
    // A span without a user id counts as addressing everyone, the viewer included. An unknown
    // viewer id matches no named user, so those mentions stay at weight 600.
    const bool addressesMe = span.userId.isEmpty() || (!myUserId.isEmpty() && span.userId == myUserId);
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(addressesMe ? 800 : 600);
    // A format range takes a start and a length, so a mention from 5 to 9 becomes start 5, length
    // 4.
    out.append({span.start, span.end - span.start, format});
  }
  return out;
}

void MessageText::findMentions() {
  // Found in the shown text, where the markers are gone; on the user's own
  // bubble in its ink.
  const HalvixColors c = hv(this);
  m_mentions = mentionFormats(m_parsed->plainText(), m_mentionCandidates, m_myUserId, m_mine ? ownInk(c) : c.accent);
}

void MessageText::setMine(bool isMine) {
  if (isMine == m_mine) return;
  m_mine = isMine;
  findMentions();
  delete m_card.data();  // its colours follow the bubble's
  // Deleting the card has cleared the guarded pointer, so this creates a new one with the current
  // side.
  syncCard();
  relayout();
}

void MessageText::setSelectable(bool selectable) {
  if (selectable == m_selectable) return;
  m_selectable = selectable;
  // Copy and select all arrive as key events, so a selectable text has to be able to take the
  // focus by a click.
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  if (!selectable) clearSelection();
}

void MessageText::setBaseStyle(const QFont& font, std::optional<QColor> color) {
  m_baseFont = font;
  m_baseColor = std::move(color);
  restyle();
}

void MessageText::restyle() {
  // The order matters: build measures the card and reads the mention formats, direction and font,
  // so all of them are brought up to date before relayout.
  syncCard();
  findMentions();
  const QString& plain = m_parsed->plainText();
  m_direction = HalvixScriptText::directionFor(plain);
  m_font = HalvixScriptText::styleFor(plain, m_baseFont);
  relayout();
}

// Drops both the layout for the current width and the natural width, since whatever calls for one
// makes the other stale too. The pending flag lets spoiler catch up later if the widgets cannot be
// placed yet.
void MessageText::relayout() {
  m_laid.reset();
  m_naturalWidth.reset();
  updateGeometry();
  // Before its first size the view has nothing to place: the resize does it.
  m_spoilersPending = true;
  if (testAttribute(Qt::WA_Resized) || isVisible()) syncSpoilers();
  update();
}

// Lays out everything for one width without touching the cache. y runs down the column through the
// forward line, then paragraphs and code blocks in text order, then the preview card.
std::unique_ptr<MessageText::Laid> MessageText::build(qreal width) const {
  auto out = std::make_unique<Laid>();
  out->width = width;
  const ParsedMessageText& parsed = *m_parsed;
  const HalvixColors c = hv(this);
  const qreal base = textSizeOf(m_font);
  // Rounded to whole pixels: a size of 15 gives 19.5 and so lines of 20, a size of 14 gives 18.2
  // and so 18.
  const qreal lineHeight = std::round(base * kTextLineHeight);
  const QColor own = ownInk(c);
  const QColor textColor = m_mine ? own : m_baseColor.value_or(c.text);
  qreal y = 0;

  // Stacks the lines, gives each at least minLine and centres it in its step. A 17-high line with
  // a minimum of 20 starts 1.5 lower and takes 20, while a 24-high line keeps its 24. natural
  // grows to the widest line seen.
  const auto layLines = [](QTextLayout& layout, qreal lineWidth, qreal minLine, qreal& natural) {
    qreal h = 0;
    // Keeps the shaped glyphs: a thread repaints its bubbles far more often than it lays them out.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      const qreal step = std::max(minLine, line.height());
      line.setPosition(QPointF(0, h + (step - line.height()) / 2));
      natural = std::max(natural, line.naturalTextWidth());
      h += step;
    }
    layout.endLayout();
    return h;
  };

  if (parsed.forwardedFrom) {
    Block b;
    b.kind = BlockKind::forward;
    // U+2068 and U+2069 isolate the name, so a name in a script of the other direction does not
    // reorder the sentence around it.
    const QString line = AppLocalizations::of(this).text(tx::msgTextForwardedFrom, 
        QChar(0x2068) + *parsed.forwardedFrom + QChar(0x2069));
    // The line is in the reader's language, whatever the body's script.
    QFont font = HalvixScriptText::styleFor(line, textWithSize(m_baseFont, 11));
    font.setWeight(QFont::DemiBold);
    // Scripts without an italic face keep their upright one.
    font.setItalic(!HalvixScriptText::usesRtlScript(line));
    const qreal textWidth = std::max<qreal>(1, width - kForwardIcon - kForwardGap);
    const QString elided = QFontMetricsF(font).elidedText(line, Qt::ElideRight, textWidth);
    b.layout = std::make_shared<QTextLayout>(elided, font);
    QTextOption option;
    option.setTextDirection(HalvixScriptText::directionFor(line));
    option.setWrapMode(QTextOption::NoWrap);
    b.layout->setTextOption(option);
    qreal natural = 0;
    const qreal h = std::max(kForwardIcon, layLines(*b.layout, textWidth, 0, natural));
    // Measured from the full line and not the shortened one, so the view asks for enough width to
    // show the whole name where there is room.
    b.natural = kForwardIcon + kForwardGap + QFontMetricsF(font).horizontalAdvance(line);
    b.rect = QRectF(0, y, width, h);
    const bool rtl = m_direction == Qt::RightToLeft;
    // The icon stands on the reading side of the body. Right to left at width 200 with a text 90
    // wide, the text starts at 200 - 12 - 4 - 90 = 94 and ends at 184, one gap before the icon at
    // 188.
    b.origin = QPointF(rtl ? width - kForwardIcon - kForwardGap - natural : kForwardIcon + kForwardGap, y);
    out->blocks.push_back(std::move(b));
    y += h + kForwardGap;
  }

  // Runs of non-code spans make paragraphs; each code block stands alone.
  QList<std::pair<qsizetype, qsizetype>> runs;  // span index ranges, [first, last)
  int paragraphs = 0;
  // Lays out the spans from first up to but not including last as one paragraph. A run that is
  // empty once its fence line breaks are cut, such as a single line feed between two code blocks,
  // adds no block and uses up no paragraph number.
  const auto addParagraph = [&](qsizetype first, qsizetype last, bool codeBefore, bool codeAfter) {
    qsizetype start = parsed.spans[first].start;
    qsizetype end = parsed.spans[last - 1].end();
    // The line breaks that set a code block apart belong to the fence.
    if (codeBefore && start < end && parsed.text[start] == u'\n') ++start;
    if (codeAfter && end > start && parsed.text[end - 1] == u'\n') --end;
    if (start >= end) return;
    Block b;
    b.kind = BlockKind::paragraph;
    b.start = start;
    b.end = end;
    b.paragraph = paragraphs++;
    b.layout = std::make_shared<QTextLayout>(layoutTextOf(QStringView(parsed.text).sliced(start, end - start)), m_font);
    QTextOption option;
    option.setTextDirection(m_direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(m_direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    b.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    int spoilerGroup = 0;
    bool inSpoiler = false;
    for (qsizetype i = first; i < last; ++i) {
      const MessageTextSpan& span = parsed.spans[i];
      // Spans are cut to the trimmed paragraph and counted from its start. If a span covers 10 to
      // 20 and the paragraph now begins at 11, the range is 0 to 9.
      const int s = int(std::max(span.start, start) - start);
      const int e = int(std::min(span.end(), end) - start);
      if (e <= s) continue;
      // Neighbouring spoiler spans, for example a plain and a bold one, grow into one spoiler that
      // opens as a whole. The number joins paragraph and place: the second spoiler of paragraph 2
      // gets 2 * 1000 + 1 = 2001.
      if (span.spoiler) {
        if (inSpoiler)
          b.spoilers.back().end = e;
        else
          b.spoilers.append({b.paragraph * 1000 + spoilerGroup++, s, e});
      }
      inSpoiler = span.spoiler;
      QTextCharFormat f;
      if (span.bold) f.setFontWeight(QFont::Bold);
      if (span.italic) f.setFontItalic(true);
      if (span.strikethrough) f.setFontStrikeOut(true);
      if (span.mono) {
        f.setFontFamilies(QStringList{QStringLiteral("monospace"), QStringLiteral("Menlo"),
                                      QStringLiteral("Courier New"), QStringLiteral("monospace")});
        f.setFontStyleHint(QFont::Monospace);
        // The character format has no setter for a pixel size alone, so it is set as a property.
        // Inline code is slightly smaller than the text: 15 - 1.5 = 13.5, rounded to 14.
        f.setProperty(QTextFormat::FontPixelSize, std::max(1, qRound(base - 1.5)));
        f.setBackground(m_mine ? HalvixPaint::withAlpha(own, 0.18) : HalvixPaint::withAlpha(c.surface, 0.85));
      }
      if (const MessageLink* link = parsed.linkOf(span)) {
        // The warning colour on the user's own bubble depends on the ink there: a lightness of 128
        // or more takes one constant, a darker ink the other.
        const QColor suspiciousOnMine =
            QColor::fromRgba(own.lightness() >= 128 ? kSuspiciousOnMine : kSuspiciousOnLightMine);
        const QColor ink = link->suspicious ? (m_mine ? suspiciousOnMine : c.warning) : (m_mine ? own : c.accent);
        f.setForeground(ink);
        // A link drops the strike-through its span may carry and is marked by the underline
        // instead.
        f.setFontStrikeOut(false);
        f.setFontUnderline(true);
        f.setUnderlineColor(HalvixPaint::withAlpha(ink, 0.6));
        b.links.append({span.link, s, e});
      } else if (span.strikethrough) {
        f.setForeground(textColor);
      }
      if (!f.properties().isEmpty()) formats.append({s, e - s, f});
    }
    // Mentions were found over the whole text, so each is cut to this paragraph. They are added
    // after the span formats, so where the two overlap the mention's colour and weight win.
    for (const QTextLayout::FormatRange& mention : m_mentions) {
      const int s = int(std::max<qsizetype>(mention.start, start) - start);
      const int e = int(std::min<qsizetype>(mention.start + mention.length, end) - start);
      if (e > s) formats.append({s, e - s, mention.format});
    }
    b.layout->setFormats(formats);
    qreal natural = 0;
    const qreal h = layLines(*b.layout, width, lineHeight, natural);
    b.natural = natural;
    b.rect = QRectF(0, y, width, h);
    b.origin = QPointF(0, y);
    out->blocks.push_back(std::move(b));
    y += h;
  };

  const auto addCode = [&](const MessageTextSpan& span) {
    Block b;
    b.kind = BlockKind::code;
    b.start = span.start;
    b.end = span.end();
    const qreal inner = std::max<qreal>(1, width - 2 * kCodePadH);
    // Margin and padding both come before the content. From y = 0 the code starts at 4 + 8 = 12;
    // if it is 40 high and has no label, the box runs from 4 to 60 and the next block starts at
    // 64.
    qreal top = y + kCodeMargin + kCodePadV;
    qreal natural = 0;
    if (const auto language = parsed.languageOf(span)) {
      QFont labelFont = textWithSize(m_font, 9.5);
      labelFont.setWeight(QFont::Bold);
      labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
      b.label = std::make_unique<QTextLayout>(*language, labelFont);
      QTextOption option;
      option.setTextDirection(Qt::LeftToRight);
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      b.label->setTextOption(option);
      const qreal h = layLines(*b.label, inner, 0, natural);
      b.labelOrigin = QPointF(kCodePadH, top);
      top += h + kLabelGap;
    }
    const QFont font = textMonoFont(m_font, base - 2);
    b.layout = std::make_shared<QTextLayout>(layoutTextOf(parsed.textOf(span)), font);
    QTextOption option;
    // Code reads left to right in any message.
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    b.layout->setTextOption(option);
    // natural already holds the label's width, so the block becomes as wide as the wider of label
    // and code, plus the padding on both sides.
    const qreal h = layLines(*b.layout, inner, std::round(textSizeOf(font) * kCodeLineHeight), natural);
    b.origin = QPointF(kCodePadH, top);
    const qreal bottom = top + h + kCodePadV;
    b.rect = QRectF(0, y + kCodeMargin, width, bottom - y - kCodeMargin);
    b.natural = natural + 2 * kCodePadH;
    out->blocks.push_back(std::move(b));
    y = bottom + kCodeMargin;
  };

  // Collects spans until a code span ends the run. Text, text, code, text gives a paragraph of
  // spans 0 and 1, the code block, then a paragraph of span 3. The two flags tell each paragraph
  // on which side a fence touches it.
  qsizetype runStart = -1;
  bool codeBefore = false;
  for (qsizetype i = 0; i < parsed.spans.size(); ++i) {
    const MessageTextSpan& span = parsed.spans[i];
    if (!span.code) {
      if (runStart < 0) runStart = i;
      continue;
    }
    if (runStart >= 0) addParagraph(runStart, i, codeBefore, true);
    runStart = -1;
    addCode(span);
    codeBefore = true;
  }
  if (runStart >= 0) addParagraph(runStart, parsed.spans.size(), codeBefore, false);

  qreal widest = 0;
  for (const Block& b : out->blocks) widest = std::max(widest, b.natural);
  if (m_card) {
    const int cardHeight = m_card->heightForWidth(int(width));
    // A card that reports no height takes no room; its rectangle stays empty and adds nothing to
    // the width.
    if (cardHeight > 0) {
      out->card = QRectF(0, y, width, cardHeight);
      y += cardHeight;
      widest = std::max<qreal>(widest, std::min<qreal>(width, LinkPreviewCard::kMaxWidth));
    }
  }
  // Shrinks to the content but not beyond the width given: content of 83.2 at width 200 yields 84.
  // With neither block nor card the width is 0.
  out->size = QSizeF(out->blocks.empty() && out->card.isEmpty() ? 0 : std::min(width, std::ceil(widest)), std::ceil(y));
  return out;
}

// The cache holds one layout. The reference is good only until that is replaced, by relayout or by
// a request for another width, so it must not be kept across either.
const MessageText::Laid& MessageText::laid() const {
  const qreal w = std::max(1, width());
  if (!m_laid || m_laid->width != w) m_laid = build(w);
  return *m_laid;
}

int MessageText::heightForWidth(int w) const {
  const qreal width = std::max(1, w);
  if (m_laid && m_laid->width == width) return int(m_laid->size.height());
  // Kept: the width asked about is most often the one the view gets next.
  m_laid = build(width);
  return int(m_laid->size.height());
}

QSize MessageText::sizeHint() const {
  // The unbounded layout is used for its width alone and thrown away, so it does not push out the
  // cached one. The width is remembered until the next relayout.
  if (!m_naturalWidth) m_naturalWidth = build(kTextUnbounded)->size.width();
  const int w = int(std::ceil(*m_naturalWidth));
  return QSize(w, heightForWidth(std::max(1, w)));
}

QSize MessageText::minimumSizeHint() const { return QSize(0, 0); }

void MessageText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Line breaks move with the width, so the spoilers and the card have to be placed again after a
  // resize.
  syncSpoilers();
}

bool MessageText::event(QEvent* e) {
  if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::FontChange) relayout();
  // The preview card came with its preview (or its picture): room for it.
  if (e->type() == QEvent::LayoutRequest && m_card) relayout();
  return QWidget::event(e);
}

void MessageText::syncCard() {
  // Only the first web address gets a card. An existing card is reused with the new address, and
  // it is removed when the text no longer has one.
  const QString first = m_parsed->urls.isEmpty() ? QString() : m_parsed->urls.first();
  if (first.isEmpty()) {
    delete m_card.data();
    return;
  }
  if (m_card) {
    m_card->setUrl(first);
    m_card->setOwnInk(m_baseColor);
    return;
  }
  m_card = new LinkPreviewCard(first, m_mine, [this](const QString& url) {
    // The card's address opens directly, as a web link that is not disguised.
    MessageLink link;
    link.kind = MessageLinkKind::url;
    link.target = url;
    MessageLinkSheet::launch(this, link);
  }, this);
  m_card->setOwnInk(m_baseColor);
  // The view may already be visible, and a child created then does not appear by itself.
  m_card->show();
}

QList<MessageText::BlockInfo> MessageText::blocks() const {
  QList<BlockInfo> out;
  for (const Block& b : laid().blocks) {
    const QTextOption option = b.layout->textOption();
    QString text = b.layout->text();
    // Gives back line feeds, so callers see the message's own text and not the layout's
    // separators.
    text.replace(QChar::LineSeparator, u'\n');
    out.append({b.kind, b.rect, text, option.textDirection(), b.layout->font()});
  }
  return out;
}

namespace {
// The rectangles a range of a laid-out text covers, one per line it touches.
QList<QRectF> textRangeRects(const QTextLayout& layout, QPointF origin, int start, int end) {
  QList<QRectF> out;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const int ls = line.textStart();
    const int le = ls + line.textLength();
    // Cuts the range to the line. A range of 5 to 20 over lines of 0 to 12 and 12 to 30 gives 5 to
    // 12 and 12 to 20.
    const int s = std::max(start, ls);
    const int e = std::min(end, le);
    if (s >= e) continue;
    // In right-to-left text the end of a range lies left of its start, hence the smaller x and the
    // absolute width below.
    const qreal x1 = line.cursorToX(s);
    const qreal x2 = line.cursorToX(e);
    out.append(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()));
  }
  return out;
}
}  // namespace

QList<QRectF> MessageText::linkRects(qsizetype link) const {
  QList<QRectF> out;
  for (const Block& b : laid().blocks)
    for (const Block::Link& l : b.links)
      if (l.link == link) out += textRangeRects(*b.layout, b.origin, l.start, l.end);
  return out;
}

HalvixAccessibleState MessageText::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::StaticText;
  s.name = m_parsed->plainText().trimmed();
  return s;
}

QList<HalvixAccessibleLink> MessageText::accessibleLinks() const {
  QList<HalvixAccessibleLink> out;
  // The action may be called after the view is gone, so it holds a guarded pointer, along with its
  // own copies of link and text.
  const QPointer<MessageText> self(const_cast<MessageText*>(this));
  for (qsizetype i = 0; i < m_parsed->links.size(); ++i) {
    QString shown;
    // The link's first span names it. If no span carries the link, the target stands in below.
    for (const MessageTextSpan& span : m_parsed->spans)
      if (span.link == i) {
        shown = m_parsed->textOf(span).toString();
        break;
      }
    QRectF box;
    for (const QRectF& r : linkRects(i)) box |= r;
    const MessageLink link = m_parsed->links[i];
    out.append({shown.isEmpty() ? link.target : shown, box.toAlignedRect(), [self, link, shown] {
                  if (self)
                    fireAndForget(MessageLinkSheet::openLink(self, link, shown), QStringLiteral("message.link.open"));
                }});
  }
  return out;
}

SpoilerReveal* MessageText::spoiler(int number) {
  // Relayout may have put off placing the widgets, so that is made up for before the lookup.
  if (m_spoilersPending) syncSpoilers();
  return spoilerIfPlaced(number);
}

// Looks up without laying anything out, which lets painting use it without creating or moving
// widgets.
SpoilerReveal* MessageText::spoilerIfPlaced(int number) const {
  const auto it = m_spoilers.find(number);
  return it == m_spoilers.end() ? nullptr : it->second.data();
}

// Matches the spoiler widgets to the current layout. A widget is found again by its number, so its
// reveal goes on across a resize; those whose number no longer occurs are deleted at the end.
void MessageText::syncSpoilers() {
  if (!m_parsed) return;
  m_spoilersPending = false;
  const Laid& l = laid();
  const HalvixColors c = hv(this);
  const QColor own = ownInk(c);
  std::map<int, QPointer<SpoilerReveal>> kept;
  for (const Block& b : l.blocks) {
    for (const Block::Spoiler& s : b.spoilers) {
      QList<QRectF> lines = textRangeRects(*b.layout, b.origin, s.start, s.end);
      if (lines.isEmpty()) continue;
      QRectF bounds;
      for (const QRectF& r : lines) bounds |= r;
      const QRect area = bounds.toAlignedRect();
      QPointer<SpoilerReveal> spoiler;
      if (auto it = m_spoilers.find(s.number); it != m_spoilers.end() && it->second) spoiler = it->second;
      if (!spoiler) {
        spoiler = new SpoilerReveal(s.number, this);
        // A spoiler the reader has already opened comes back open at once, without the animation.
        spoiler->setRevealed(m_revealed.contains(s.number), false);
        connect(spoiler, &SpoilerReveal::revealRequested, this, [this](int number) { reveal(number); });
        connect(spoiler, &SpoilerReveal::progressChanged, this, qOverload<>(&QWidget::update));
      }
      spoiler->setGeometry(area);
      // Lines and origin are moved into the spoiler's own coordinates. With the area at (10, 20),
      // a line at (12, 20) becomes (2, 0).
      for (QRectF& r : lines) r.translate(-area.topLeft());
      const std::shared_ptr<const QTextLayout> layout = b.layout;
      const QPointF origin = b.origin - area.topLeft();
      const QColor pen = m_mine ? own : m_baseColor.value_or(c.text);
      QList<QRectF> clip = lines;
      spoiler->setArea(
          lines,
          [layout, origin, pen, clip](QPainter& p) {
            // The paragraph's whole layout is drawn, and the clip lets only the spoiler's lines
            // through. This keeps the glyphs exactly where the paragraph has them.
            QPainterPath path;
            for (const QRectF& r : clip) path.addRect(r);
            p.setClipPath(path);
            p.setPen(pen);
            layout->draw(&p, origin);
          },
          m_mine, own);
      QString plain = b.layout->text().mid(s.start, s.end - s.start);
      plain.replace(QChar::LineSeparator, u'\n');
      spoiler->setPlainText(plain);
      spoiler->show();
      kept[s.number] = spoiler;
    }
  }
  // Runs over the old map before it is replaced, so what is missing from the new one can still be
  // deleted.
  for (auto& [number, spoiler] : m_spoilers)
    if (spoiler && !kept.count(number)) delete spoiler.data();
  m_spoilers = std::move(kept);
  if (m_card) m_card->setGeometry(l.card.toAlignedRect());
}

void MessageText::reveal(int number) {
  if (m_revealed.contains(number)) return;
  // Remembered even when no widget exists yet; syncSpoilers reads the set when it creates one.
  m_revealed.insert(number);
  if (SpoilerReveal* s = spoilerIfPlaced(number)) s->setRevealed(true, !HalvixMotion::reduced());
  update();
}

void MessageText::paintEvent(QPaintEvent*) {
  const Laid& l = laid();
  const HalvixColors c = hv(this);
  const QColor own = ownInk(c);
  const QColor textColor = m_mine ? own : m_baseColor.value_or(c.text);
  const QColor foreground = textColor;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int index = 0; index < int(l.blocks.size()); ++index) {
    const Block& b = l.blocks[size_t(index)];
    switch (b.kind) {
      case BlockKind::forward: {
        const QColor ink = m_mine ? HalvixPaint::withAlpha(own, 0.7) : c.textMuted;
        const bool rtl = m_direction == Qt::RightToLeft;
        const qreal iconX = rtl ? b.rect.right() - kForwardIcon : 0;
        // The icon is centred on the line's height, or on its own height if the layout has no
        // line.
        const qreal lineH = b.layout->lineCount() ? b.layout->lineAt(0).height() : kForwardIcon;
        drawMessageTextGlyph(p, MessageTextGlyph::forward,
                             QRectF(iconX, b.rect.top() + (lineH - kForwardIcon) / 2, kForwardIcon, kForwardIcon), ink);
        p.setPen(ink);
        b.layout->draw(&p, b.origin);
        break;
      }
      case BlockKind::code: {
        QPainterPath box;
        box.addRoundedRect(b.rect, kCodeRadius, kCodeRadius);
        p.fillPath(box, m_mine ? HalvixPaint::withAlpha(own, 0.16) : HalvixPaint::withAlpha(c.surface, 0.9));
        p.save();
        // Keeps label and code from painting past the rounded corners.
        p.setClipPath(box);
        if (b.label) {
          p.setPen(HalvixPaint::withAlpha(foreground, 0.55));
          b.label->draw(&p, b.labelOrigin);
        }
        p.setPen(foreground);
        b.layout->draw(&p, b.origin);
        p.restore();
        break;
      }
      case BlockKind::paragraph: {
        QList<QTextLayout::FormatRange> over;
        // Ink, background, underline and strike-through are all switched off, since any one left
        // on would show the place or shape of the hidden words.
        QTextCharFormat hidden;
        hidden.setForeground(QColor(Qt::transparent));
        hidden.setBackground(QColor(Qt::transparent));
        hidden.setFontUnderline(false);
        hidden.setFontStrikeOut(false);
        QList<std::pair<const Block::Spoiler*, qreal>> fading;
        for (const Block::Spoiler& s : b.spoilers) {
          const SpoilerReveal* veil = spoilerIfPlaced(s.number);
          // Without a widget the revealed set decides, so text under a spoiler that has not been
          // placed yet stays hidden.
          const qreal progress = veil ? veil->revealProgress() : (m_revealed.contains(s.number) ? 1 : 0);
          if (progress >= 1) continue;
          over.append({s.start, s.end - s.start, hidden});
          if (progress > 0) fading.append({&s, progress});
        }
        if (m_selection.block == index && m_selection.anchor != m_selection.cursor) {
          QTextCharFormat selected;
          selected.setBackground(m_mine ? HalvixPaint::withAlpha(own, 0.35)
                                        : HalvixPaint::withAlpha(c.primary, 0.28));
          // The anchor lies after the cursor when the reader drags backwards, so the range is put
          // in order first.
          const int s = std::min(m_selection.anchor, m_selection.cursor);
          const int e = std::max(m_selection.anchor, m_selection.cursor);
          over.prepend({s, e - s, selected});
        }
        p.save();
        p.setClipRect(b.rect);
        p.setPen(textColor);
        b.layout->draw(&p, b.origin, over);
        // A spoiler on its way open is hidden in the pass above and drawn again here, cut to its
        // lines, with the progress as opacity: at 0.4 its words show at 40 percent.
        for (const auto& [s, progress] : fading) {
          QPainterPath path;
          for (const QRectF& r : textRangeRects(*b.layout, b.origin, s->start, s->end)) path.addRect(r);
          p.save();
          p.setClipPath(path, Qt::IntersectClip);
          p.setOpacity(progress);
          b.layout->draw(&p, b.origin);
          p.restore();
        }
        p.restore();
        break;
      }
    }
  }
}

// Finds block, text position and link under a point. Only paragraphs answer; the forward line,
// code blocks and the card leave the hit as it was created.
MessageText::Hit MessageText::hitAt(QPointF point) const {
  Hit hit;
  const Laid& l = laid();
  for (int index = 0; index < int(l.blocks.size()); ++index) {
    const Block& b = l.blocks[size_t(index)];
    if (b.kind != BlockKind::paragraph || !b.rect.contains(point)) continue;
    hit.block = index;
    const QPointF local = point - b.origin;
    const int lines = b.layout->lineCount();
    if (lines == 0) return hit;
    // Starts from the last line, so a point below all lines still gets a position there. With line
    // bottoms at 20 and 40, a y of 25 picks the second line.
    int at = lines - 1;
    for (int i = 0; i < lines; ++i)
      if (local.y() < b.layout->lineAt(i).y() + b.layout->lineAt(i).height()) {
        at = i;
        break;
      }
    hit.position = b.layout->lineAt(at).xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
    // The position is the nearest one on the line, but a link counts only if the point is on its
    // text, so the blank rest of the line does not open it.
    for (const Block::Link& link : b.links)
      for (const QRectF& r : textRangeRects(*b.layout, b.origin, link.start, link.end))
        if (r.contains(point)) {
          hit.link = link.link;
          // Turned into an offset in the parsed text, so it can be compared with the start of a
          // span.
          hit.linkStart = b.start + link.start;
          return hit;
        }
    return hit;
  }
  return hit;
}

void MessageText::cancelPress() {
  // The timer has to stop together with the link index, because its handler uses that index to
  // look up the parsed links.
  m_press.timer.cancel();
  m_press.link = -1;
  m_press.linkStart = -1;
  m_press.held = false;
}

void MessageText::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const Hit hit = hitAt(event->position());
  cancelPress();
  if (hit.link >= 0) {
    m_press.link = hit.link;
    m_press.linkStart = hit.linkStart;
    m_press.timer = Clock::instance().startTimer(kHold, false, this, [this] {
      if (m_press.link < 0) return;
      // Marks the press as used up, so the release that follows does not open the link as well.
      m_press.held = true;
      const MessageLink link = m_parsed->links[m_press.link];
      QString shown;
      // The search begins at the pressed part, so for a link made of several spans the text under
      // the finger is taken and not the first span's.
      for (const MessageTextSpan& span : m_parsed->spans)
        if (span.link == m_press.link && span.start >= m_press.linkStart) {
          shown = m_parsed->textOf(span).toString();
          break;
        }
      fireAndForget(MessageLinkSheet::show(this, link, shown), QStringLiteral("message.link.sheet"));
    });
    event->accept();
    return;
  }
  if (m_selectable && hit.block >= 0 && hit.position >= 0) {
    // Anchor and cursor start at the same place, which counts as no selection until the pointer
    // moves.
    m_selection = {hit.block, hit.position, hit.position, true};
    update();
    event->accept();
    return;
  }
  if (m_selection.block >= 0) clearSelection();
  QWidget::mousePressEvent(event);
}

void MessageText::mouseMoveEvent(QMouseEvent* event) {
  if (m_selection.dragging) {
    const Laid& l = laid();
    const Block& b = l.blocks[size_t(m_selection.block)];
    const QPointF local = event->position() - b.origin;
    // The selection stays in its paragraph: above it is the start, below it the end.
    int cursor = 0;
    // Below the block the cursor goes to the end of the text and above it to 0, so dragging out of
    // the paragraph selects everything in that direction.
    if (local.y() >= b.rect.height()) {
      cursor = b.length();
    } else if (local.y() >= 0) {
      for (int i = 0; i < b.layout->lineCount(); ++i) {
        const QTextLine line = b.layout->lineAt(i);
        if (local.y() < line.y() + line.height() || i + 1 == b.layout->lineCount()) {
          cursor = line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
          break;
        }
      }
    }
    if (cursor != m_selection.cursor) {
      m_selection.cursor = cursor;
      update();
    }
    event->accept();
    return;
  }
  if (event->buttons() == Qt::NoButton) {
    const Hit hit = hitAt(event->position());
    // A link wins over the text cursor, which appears only over a paragraph that can be selected.
    setCursor(hit.link >= 0 ? Qt::PointingHandCursor : (m_selectable && hit.block >= 0 ? Qt::IBeamCursor : Qt::ArrowCursor));
  }
  QWidget::mouseMoveEvent(event);
}

void MessageText::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_selection.dragging = false;
  if (m_press.link < 0) return QWidget::mouseReleaseEvent(event);
  // Read before cancelPress, which resets all three.
  const qsizetype pressed = m_press.link;
  const qsizetype pressedStart = m_press.linkStart;
  const bool held = m_press.held;
  cancelPress();
  event->accept();
  // The hold has already brought up the sheet.
  if (held) return;
  const Hit hit = hitAt(event->position());
  if (hit.link != pressed) return;  // the finger left the link: no tap
  QString shown;
  for (const MessageTextSpan& span : m_parsed->spans)
    if (span.link == pressed && span.start >= pressedStart) {
      shown = m_parsed->textOf(span).toString();
      break;
    }
  fireAndForget(MessageLinkSheet::openLink(this, m_parsed->links[pressed], shown), QStringLiteral("message.link.open"));
}

QString MessageText::selectedText() const {
  if (m_selection.block < 0 || m_selection.anchor == m_selection.cursor) return {};
  const Laid& l = laid();
  // The selection stores only an index, so it is checked against the layout as it is now.
  if (m_selection.block >= int(l.blocks.size())) return {};
  const Block& b = l.blocks[size_t(m_selection.block)];
  const int s = std::min(m_selection.anchor, m_selection.cursor);
  const int e = std::max(m_selection.anchor, m_selection.cursor);
  // Taken from the parsed text and not from the layout, so copied lines are separated by line
  // feeds.
  return m_parsed->text.mid(b.start + s, e - s);
}

void MessageText::clearSelection() {
  if (m_selection.block < 0) return;
  m_selection = {};
  update();
}

void MessageText::selectBlock(int block) {
  const Laid& l = laid();
  // An index out of range or of a block that is no paragraph leaves the selection as it is.
  if (block < 0 || block >= int(l.blocks.size()) || l.blocks[size_t(block)].kind != BlockKind::paragraph) return;
  m_selection = {block, 0, l.blocks[size_t(block)].length(), false};
  update();
}

void MessageText::keyPressEvent(QKeyEvent* event) {
  if (m_selectable && event->matches(QKeySequence::Copy)) {
    const QString text = selectedText();
    // With nothing selected the clipboard keeps its content, yet the key press still counts as
    // handled.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    event->accept();
    return;
  }
  if (m_selectable && event->matches(QKeySequence::SelectAll)) {
    // Takes in one paragraph, the one holding the selection or else block 0, because a selection
    // cannot span blocks.
    selectBlock(m_selection.block >= 0 ? m_selection.block : 0);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MessageText::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_selectable) return QWidget::contextMenuEvent(event);
  const Hit hit = hitAt(event->pos());
  // Away from any paragraph the menu acts on the block that already holds the selection; without
  // one the event goes on to the base class.
  const int block = hit.block >= 0 ? hit.block : m_selection.block;
  if (block < 0) return QWidget::contextMenuEvent(event);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("message-text-menu"));
  // popup returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* copy = menu->addAction(t.text(tx::msgActionCopy));
  copy->setObjectName(QStringLiteral("message-text-copy"));
  copy->setEnabled(!selectedText().isEmpty());
  connect(copy, &QAction::triggered, this, [this] {
    const QString text = selectedText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
  });
  QAction* all = menu->addAction(t.text(tx::msgTextSelectAll));
  all->setObjectName(QStringLiteral("message-text-select-all"));
  // The text may change while the menu is open; selectBlock checks the index again when the entry
  // is chosen.
  connect(all, &QAction::triggered, this, [this, block] { selectBlock(block); });
  menu->popup(event->globalPos());
  event->accept();
}
