/*
 * Measures, paints and hit-tests the rows of a conversation list. layoutFor turns a row, a width
 * and a direction into rectangles relative to the row's corner; cachedLayout keeps the results,
 * and sizeHint, paint, hitTest and liveRect read the same ones, so a tap lands on what was drawn.
 * Some bodies are shown by a widget laid over the row: liveOf says which rows want one,
 * bodyWidthFor gives the width to measure it at, and setLiveSize stores the result for later
 * layouts. Swipe and entrance state shifts the drawing without touching the layout.
 */
#include "features/messages/presentation/widgets/thread_row_delegate.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_list_keys.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/runtime/clock.h"
#include "core/shared/utils/clock_text.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/message_text_cache.h"
#include "features/messages/data/message_text_markup.h"
#include "features/messages/domain/message_kind_words.h"
#include "features/messages/presentation/widgets/bubble_entrance.h"
#include "features/messages/presentation/widgets/call_log_message.h"
#include "features/messages/presentation/widgets/message_reaction_chips.h"
#include "features/messages/presentation/widgets/send_state_mark.h"
#include "features/messages/presentation/widgets/swipe_to_reply.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "l10n/keys/msg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr int pad = 12;
// Space over the date pill, the pill itself and space under it: layoutFor puts the pill at y 12
// and starts the bubble at y 48.
constexpr int headerBlock = 12 + 24 + 12;
constexpr int metaHeight = 18;
constexpr int chipHeight = 24;
constexpr int quoteHeight = 40;
constexpr int fileHeight = 52;
constexpr int voiceHeight = 36;
constexpr int albumHeight = 160;
constexpr int albumWidth = 220;
// Room for the 20 wide selection marker and 8 between it and the bubble.
constexpr int selectGutter = 28;
// A call record's card: 40 in from each side, drawn at 0.7 of its size.
constexpr int callInset = 40;
constexpr qreal callScale = 0.7;

// The key goes through QLatin1String, so field names passed here have to be plain Latin-1.
QString text(const ThreadRow& row, const char* key) { return row.text(QLatin1String(key)); }

// The row's key as the combiner read it, else read now.
QString keyOf(const MessageArea::Row& row) {
  // Calls and messages take their keys from different fields. Selection, swipe, entrance, live
  // sizes and both caches look rows up by this one string.
  if (!row.key.isEmpty()) return row.key;
  return row.kind == MessageArea::Row::Kind::call ? text(row.data, "id") : dmMessageKey(row.data);
}

// Measuring and painting both build their fonts here. A font made another way in either place
// would give text that does not fit the box laid out for it.
QFont sizedFont(QFont font, int px, bool bold = false, bool italic = false) {
  HalvixTextScale::apply(font, px);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

const AppLocalizations& texts() { return AppLocalizations::of(nullptr); }

// The body laid out at `width`; its height.
qreal layoutBody(QTextLayout& layout, int width, bool rtlPage) {
  // Lines break anywhere if a word is too long for the width, so a long link cannot push out of
  // the bubble. The returned height is the number of lines times one fixed line height.
  QTextOption option;
  // The reading direction comes from the text, the side it sits on from either the text or the
  // page: English in a right-to-left page still reads left to right but hugs the right edge.
  const bool rtlText = layout.text().isRightToLeft();
  option.setTextDirection(rtlText ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment(rtlText || rtlPage ? Qt::AlignRight : Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  // Rounded up so that lines start on whole pixels: a font 17 high gives 19.55, hence 20 a line
  // and 60 for three lines.
  const qreal lineHeight = std::ceil(QFontMetricsF(layout.font()).height() * 1.15);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += lineHeight;
  }
  // The lines keep their positions after this, so paint can draw the layout without breaking the
  // text again.
  layout.endLayout();
  return y;
}

// How the body is drawn, which can differ from the message kind stored in the row.
enum class Kind { text, voice, file, album };

// The order decides: a row holding two or more album messages is an album even if it has an
// attachment too, and an attachment wins over voice. An album list with one entry falls through to
// the later tests.
Kind kindOf(const ThreadRow& row) {
  if (row.value(QStringLiteral("albumMessages")).toList().size() >= 2) return Kind::album;
  if (MessageRow::attachment(row)) return Kind::file;
  switch (row.kind()) {
    case MessageKind::voice:
      return Kind::voice;
    // A row is drawn by what it carries: an attachment above, audio below.
    case MessageKind::text:
    case MessageKind::attachment:
    case MessageKind::other:
      break;
  }
  if (DmRow::isPresent(row.value(QStringLiteral("audio")))) return Kind::voice;
  return Kind::text;
}

// The clock time alone; the day is told by the date header.
QString timeText(const ThreadRow& row) {
  const QDateTime at = row.time();
  return ClockText::time(at.time());
}

// The reactions as chips: one per emoji, the viewer's own marked.
QList<DmReactionGroup> chipsOf(const ThreadRow& row, const QString& me) {
  return dmGroupReactions(dmParseReactions(row.value(QStringLiteral("reactions"))), me);
}

// A 32 square, 2 below the top of the body, which centres it in the 36 high voice row.
QRect playRect(const QRect& body, bool rtl) { return QRect(rtl ? body.right() - 32 : body.left(), body.top() + 2, 32, 32); }

// The chips' boxes left to right from the left edge of their strip.
QList<std::pair<DmReactionGroup, QRect>> chipRects(const QList<DmReactionGroup>& chips, const QRect& strip) {
  // Painting and hit testing both take their boxes from here, so a tap finds the chip that was
  // drawn there. Chips are centred vertically in the strip.
  QList<std::pair<DmReactionGroup, QRect>> out;
  int x = strip.left();
  for (const DmReactionGroup& chip : chips) {
    const QSize size = MessageReactionChips::chipSize(chip);
    out.append({chip, QRect(QPoint(x, strip.top() + (strip.height() - size.height()) / 2), size)});
    x += size.width() + MessageReactionChips::kGap;
  }
  return out;
}

}  // namespace

// Rectangles are relative to the row's top left corner, and a null one means the row lacks that
// part; paint and hitTest rely on that test. For a call just the header, the bubble and the height
// are filled in.
struct ThreadRowDelegate::Layout {
  bool call = false;
  bool live = false;  // the body is a widget over the row
  bool bare = false;  // a round video note alone: no bubble around it
  bool own = false;
  Kind kind = Kind::text;
  int height = 0;
  QRect header;
  QRect bubble;
  QRect quote;
  QRect body;
  QRect caption;
  QRect meta;
  QRect extraLine;  // failed / edited
  QRect chips;
  QRect marker;
  qreal bodyHeight = 0;
  qreal captionHeight = 0;
  // Text already broken into lines, shared so that cached layouts can be handed around cheaply. It
  // stays null when a widget shows the body.
  std::shared_ptr<QTextLayout> bodyText;
  std::shared_ptr<QTextLayout> captionText;
};

// The view becomes the QObject parent and so deletes the delegate. The model is used without a
// null check, so it has to be there whenever rows are measured or painted.
ThreadRowDelegate::ThreadRowDelegate(ThreadListModel* model, QListView* view, QString myUserId)
    : QStyledItemDelegate(view), m_model(model), m_view(view), m_me(std::move(myUserId)) {}

// Builds the string that stands for everything a cached layout was computed from, apart from the
// direction, which cachedLayout appends. An input missing from it would keep returning the old
// layout after a change.
QString ThreadRowDelegate::cacheKey(const MessageArea::Row& row, int width) const {
  // Read for every row at every layout. What depends on the row alone is
  // kept while the row is the same one; the rest is plain appends.
  const ThreadRow& d = row.data;
  const QString id = keyOf(row);
  // The row is compared by shared data, not by content. A row rebuilt with equal values gets its
  // key built again, but the string comes out the same and still finds its layout.
  auto memo = m_rowKeys.find(id);
  if (memo == m_rowKeys.end() || !memo->data.isSharedWith(d) || memo->dateHeader != row.dateHeader) {
    const QVariant reactions = d.value(QStringLiteral("reactions"));
    // A list has no useful text of its own, so it is hashed through compact JSON; any other stored
    // form is hashed as text.
    const size_t reactionsHash = reactions.typeId() == QMetaType::QVariantList
                                     ? qHash(QJsonDocument::fromVariant(reactions).toJson(QJsonDocument::Compact))
                                     : qHash(DmRow::text(reactions));
    QString base = id;
    base += QLatin1Char('|') + QString::number(qHash(text(d, "body"))) + QLatin1Char('|') +
            QString::number(reactionsHash) + QLatin1Char('|') + text(d, "sendStatus") +
            (d.value(QStringLiteral("isEdited")).toBool() ? QLatin1String("|e") : QLatin1String("|-")) +
            (row.dateHeader ? QLatin1String("|h") : QLatin1String("|-"));
    // The whole memo is dropped at the limit instead of picking entries to evict. It is cleared
    // before the insert because clearing invalidates memo, which the insert then sets again.
    if (m_rowKeys.size() > 6000) m_rowKeys.clear();
    memo = m_rowKeys.insert(id, RowKey{d, row.dateHeader, std::move(base)});
  }
  QString key = memo->key;
  // Width and selection mode change for the whole list at once, so they stay out of the remembered
  // part; otherwise a resize would rebuild the hashes too.
  key += QLatin1Char('|') + QString::number(width) +
         (m_model->selectionMode() ? QLatin1String("|s") : QLatin1String("|-"));
  // A measured widget adds its size, such as "|276:200x48" for a 200 by 48 body measured at width
  // 276. A new measurement thus leads to a new layout.
  const auto live = m_liveSizes.constFind(id);
  if (live != m_liveSizes.constEnd())
    key += QStringLiteral("|%1:%2x%3").arg(live->bodyWidth).arg(live->size.width()).arg(live->size.height());
  return key;
}

// Works in two passes: the parts are stacked downward from the bubble's own corner at full column
// width, then, once the widest part has set the bubble's width, they are moved into place and cut
// to it.
ThreadRowDelegate::Layout ThreadRowDelegate::layoutFor(const MessageArea::Row& row, int width,
                                                       Qt::LayoutDirection direction) const {
  Layout l;
  const QFont base = m_view ? m_view->font() : QFont();
  // A row without a date header keeps 4 free above its bubble.
  int y = 4;
  if (row.dateHeader) {
    l.header = QRect(0, 12, width, 24);
    y = headerBlock;
  }
  if (row.kind == MessageArea::Row::Kind::call) {
    // The record's card across the row less 40 on each side, at 0.7 of its size.
    l.call = true;
    // At width 480 the card is laid out 400 wide and shrinks to 280, which leaves 100 on each
    // side. The max keeps a very narrow list from giving a negative width.
    const int full = std::max(0, width - 2 * callInset);
    const int w = int(full * callScale);
    const int h = int(std::ceil(CallLogMessage::cardHeight * callScale));
    l.bubble = QRect((width - w) / 2, y, w, h);
    // QRect::bottom() is the last row of pixels inside the rectangle, so adding 8 leaves 7 free
    // below the card.
    l.height = l.bubble.bottom() + 8;
    return l;
  }
  const ThreadRow& d = row.data;
  // Without a user id no row counts as own; a bare comparison would match rows whose sender is
  // empty as well.
  l.own = !m_me.isEmpty() && text(d, "from") == m_me;
  l.kind = kindOf(d);
  const bool rtl = direction == Qt::RightToLeft;
  const int gutter = m_model->selectionMode() ? selectGutter : 0;
  // The bubble takes the smaller of its maximum and the room left beside the margins and gutter,
  // but at least 120, so the text column does not drop below 96. bodyWidthFor repeats this sum and
  // the two have to agree.
  const int limit = std::max(120, std::min(l.own ? ownMaxWidth : otherMaxWidth, width - 2 * inset - gutter));
  const int inner = limit - 2 * pad;

  const QFont bodyFont = sizedFont(base, textPx);
  const QFont smallFont = sizedFont(base, 12);
  int contentWidth = 0;
  int cy = pad;
  const bool hasQuote = d.value(QStringLiteral("reply")).typeId() == QMetaType::QVariantMap;
  // A quote claims the full column, so a bubble with one is as wide as allowed however short its
  // text is.
  if (hasQuote) {
    l.quote = QRect(pad, cy, inner, quoteHeight);
    contentWidth = inner;
    cy += quoteHeight + 6;
  }
  const QString body = text(d, "body");
  // Captions are shown trimmed and a blank one is left out, while a text message keeps its spaces.
  const QString caption = body.trimmed();
  switch (l.kind) {
    case Kind::text: {
      // This answers only when the widget was measured at exactly this column width. After a
      // resize the painted text stands in until a new size arrives.
      if (const auto live = liveSizeFor(keyOf(row), inner)) {
        l.live = true;
        contentWidth = std::max(contentWidth, std::min(inner, live->width()));
        l.body = QRect(pad, cy, inner, live->height());
        cy += l.body.height();
        break;
      }
      // Until its widget measures it, marked-up text shows without its markers.
      l.bodyText = std::make_shared<QTextLayout>(liveOf(row) == Live::text ? stripMessageMarkup(body) : body, bodyFont);
      QTextLayout& tl = *l.bodyText;
      l.bodyHeight = layoutBody(tl, inner, rtl);
      const int natural = int(std::ceil(tl.boundingRect().width()));
      contentWidth = std::max(contentWidth, std::min(inner, natural));
      l.body = QRect(pad, cy, inner, int(std::ceil(l.bodyHeight)));
      cy += l.body.height();
      break;
    }
    case Kind::voice:
      contentWidth = std::max(contentWidth, std::min(inner, 200));
      l.body = QRect(pad, cy, inner, voiceHeight);
      cy += voiceHeight;
      break;
    case Kind::file:
    case Kind::album: {
      const bool file = l.kind == Kind::file;
      QSize size(file ? 240 : albumWidth, file ? fileHeight : albumHeight);
      if (const auto live = liveSizeFor(keyOf(row), inner)) {
        l.live = true;
        size = *live;
      }
      contentWidth = std::max(contentWidth, std::min(inner, size.width()));
      l.body = QRect(pad, cy, inner, size.height());
      cy += size.height();
      break;
    }
  }
  if (l.kind == Kind::file || l.kind == Kind::album) {
    // The caption starts 6 below the body. Since bottom() is inclusive, the 1 added afterwards
    // gives the first free pixel under it.
    if (!caption.isEmpty()) {
      l.captionText = std::make_shared<QTextLayout>(caption, bodyFont);
      QTextLayout& tl = *l.captionText;
      l.captionHeight = layoutBody(tl, inner, rtl);
      contentWidth = std::max(contentWidth, std::min(inner, int(std::ceil(tl.boundingRect().width()))));
      l.caption = QRect(pad, cy + 6, inner, int(std::ceil(l.captionHeight)));
      cy = l.caption.bottom() + 1;
    }
  }
  // Dropping the bubble needs the widget in place and nothing else to frame. Until the size is
  // known, the same message is drawn as an ordinary file card in a bubble.
  if (l.kind == Kind::file && l.live && !hasQuote && caption.isEmpty()) {
    const auto a = MessageRow::attachment(d);
    l.bare = a && a->isVideoNote();
  }
  const QString meta = timeText(d);
  // The 40 beside the time holds the status mark and the pin: in a left-to-right row paint starts
  // the pin 34 further in than the width of the time.
  contentWidth = std::max(contentWidth, QFontMetrics(smallFont).horizontalAdvance(meta) + 40);
  l.meta = QRect(pad, cy + 4, inner, metaHeight);
  cy = l.meta.bottom() + 1;
  if (l.kind == Kind::text && l.own) {
    const bool failed = text(d, "sendStatus") == QLatin1String("failed");
    const bool edited = d.value(QStringLiteral("isEdited")).toBool();
    // Failure wins when a message is both failed and edited, as there is one line for the two.
    // paint makes the same choice, so the text measured is the text drawn.
    if (failed || edited) {
      const QString extra = failed ? texts().text(tx::msgFailedTapToRetry) : texts().text(tx::msgEdited);
      contentWidth = std::max(contentWidth, QFontMetrics(smallFont).horizontalAdvance(extra) + 20);
      l.extraLine = QRect(pad, cy + 2, inner, metaHeight);
      cy = l.extraLine.bottom() + 1;
    }
  }
  // With a content width of 150 the bubble is 174 wide. The cap at limit matters where the time or
  // the extra line is wider than the column.
  const int bubbleWidth = std::min(limit, contentWidth + 2 * pad);
  const int bubbleHeight = cy + pad;
  // Own rows on the trailing side, others on the leading one; while
  // selecting, the markers take a gutter on the leading edge.
  const bool right = l.own != rtl;
  int x = 0;
  if (!rtl) {
    // On a narrow list an own bubble would slide under the selection marker; the max stops it at
    // the gutter.
    x = right ? std::max(inset + gutter, width - inset - bubbleWidth) : inset + gutter;
  } else {
    // Mirrored, the gutter lies on the right. Rows of others end at this edge, and own rows start
    // at the left margin unless that would carry them across it.
    const int end = width - inset - gutter;
    x = right ? end - bubbleWidth : std::min(inset, end - bubbleWidth);
  }
  l.bubble = QRect(x, y, bubbleWidth, bubbleHeight);
  // Moves a part from the bubble's corner to the row's and narrows it to the final width. Absent
  // parts are skipped because setting a width would stop them from testing as null, and paint
  // would then draw them.
  const auto shift = [&](QRect& r) {
    if (r.isNull()) return;
    r.translate(l.bubble.topLeft());
    r.setWidth(bubbleWidth - 2 * pad);
  };
  shift(l.quote);
  shift(l.body);
  shift(l.caption);
  shift(l.meta);
  shift(l.extraLine);
  // The marker is centred on the bubble's height, without the date header or the reactions.
  if (gutter) l.marker = QRect(rtl ? width - inset - 20 : inset, y + (bubbleHeight - 20) / 2, 20, 20);
  int bottom = l.bubble.bottom();
  const auto chips = chipsOf(d, m_me);
  if (!chips.isEmpty()) {
    // Starts one gap below zero because the loop adds a gap after each chip: three chips add three
    // gaps, and two remain between them.
    int cw = -MessageReactionChips::kGap;
    for (const DmReactionGroup& c : chips) cw += MessageReactionChips::chipSize(c).width() + MessageReactionChips::kGap;
    l.chips = QRect(right ? l.bubble.right() - cw : l.bubble.left(), bottom + 4, cw, chipHeight);
    bottom = l.chips.bottom();
  }
  l.height = bottom + 8;
  return l;
}

// Looks first at the last layout remembered for the row, then in the map by full key, and computes
// only when both miss. The reference points into these caches, so use it before asking for the
// layout of another row.
const ThreadRowDelegate::Layout& ThreadRowDelegate::cachedLayout(const MessageArea::Row& row, int width,
                                                                  Qt::LayoutDirection direction) const {
  const ThreadRow& d = row.data;
  const QString id = keyOf(row);
  // Left empty when no widget was measured, which is a different state from a measured size and so
  // fails the comparison with a remembered one.
  std::optional<std::pair<int, QSize>> live;
  if (const auto it = m_liveSizes.constFind(id); it != m_liveSizes.constEnd()) live = std::pair(it->bodyWidth, it->size);
  const bool selecting = m_model->selectionMode();
  // A list lays out every row again on each change: an unchanged row at the
  // same width takes its last layout without building its key.
  if (const auto memo = m_rowKeys.constFind(id); memo != m_rowKeys.constEnd() && memo->last &&
                                                 memo->data.isSharedWith(d) && memo->dateHeader == row.dateHeader &&
                                                 memo->lastWidth == width && memo->lastSelecting == selecting &&
                                                 memo->lastDirection == direction && memo->lastLive == live)
    return *memo->last;
  // cacheKey also creates or renews the row's memo, so it has to run before the memo is looked up
  // again below.
  const QString key = cacheKey(row, width) + (direction == Qt::RightToLeft ? QLatin1String("|r") : QLatin1String("|l"));
  auto it = m_layouts.constFind(key);
  if (it == m_layouts.constEnd()) {
    // Cleared before inserting so that the new iterator stays valid. Layouts still held by a row's
    // memo survive the clearing through their shared pointers.
    if (m_layouts.size() > 6000) m_layouts.clear();
    it = m_layouts.insert(key, std::make_shared<Layout>(layoutFor(row, width, direction)));
  }
  // Looked up afresh because cacheKey may have replaced the entry or emptied the map. The values
  // stored here are those the quick test above compares.
  if (const auto memo = m_rowKeys.find(id); memo != m_rowKeys.end()) {
    memo->last = *it;
    memo->lastWidth = width;
    memo->lastSelecting = selecting;
    memo->lastDirection = direction;
    memo->lastLive = live;
  }
  return **it;
}

QSize ThreadRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = layoutWidth(option.rect.width());
  return {width, cachedLayout(m_model->rowAt(index.row()), width, option.direction).height};
}

QRect ThreadRowDelegate::bubbleRect(const QRect& rowRect, const QModelIndex& index) const {
  // This lays the row out anew, bypassing the cache, and takes the direction from the view because
  // there is no style option here.
  const Layout l = layoutFor(m_model->rowAt(index.row()), layoutWidth(rowRect.width()),
                             m_view ? m_view->layoutDirection() : Qt::LeftToRight);
  return l.bubble.translated(rowRect.topLeft());
}

// Decides whether the body needs a widget over the row, cheapest tests first. Calls, deleted
// messages and voice messages are left to paint.
ThreadRowDelegate::Live ThreadRowDelegate::liveOf(const MessageArea::Row& row) {
  if (row.kind != MessageArea::Row::Kind::message || row.data.value(QStringLiteral("isDeleted")).toBool()) return Live::none;
  switch (kindOf(row.data)) {
    case Kind::album: return Live::album;
    case Kind::file: return Live::attachment;
    case Kind::voice: return Live::none;
    case Kind::text: break;
  }
  const QString body = text(row.data, "body");
  // Most bodies hold nothing a parse could turn into a span: skip the parse.
  static const QString markers = QStringLiteral("*_~`|@:/.+\\");
  // A body such as "see you soon" has neither a marker character nor a digit and ends here; "see
  // you at 5" goes on to the parse.
  if (std::none_of(body.cbegin(), body.cend(), [](QChar ch) { return markers.contains(ch) || ch.isDigit(); }))
    return Live::none;
  const auto parsed = MessageTextCache::instance().parsed(body);
  // A forwarded message or one with a link needs the widget even if no part of it is styled.
  if (parsed->forwardedFrom || !parsed->links.isEmpty()) return Live::text;
  for (const MessageTextSpan& span : parsed->spans)
    if (span.bold || span.italic || span.strikethrough || span.mono || span.spoiler || span.code) return Live::text;
  // Escapes and markers the parse took out: the shown text is not the body as typed.
  return parsed->text == body ? Live::none : Live::text;
}

// A size measured at another column width counts as missing, since its height may no longer be
// right.
std::optional<QSize> ThreadRowDelegate::liveSizeFor(const QString& key, int bodyWidth) const {
  const auto it = m_liveSizes.constFind(key);
  if (it == m_liveSizes.constEnd() || it->bodyWidth != bodyWidth) return std::nullopt;
  return it->size;
}

// True when the stored size changed, which tells the caller that the row's height may be out of
// date. There is one entry per row, so measuring at a new width replaces the old one.
bool ThreadRowDelegate::setLiveSize(const QString& key, int bodyWidth, QSize size) {
  const auto it = m_liveSizes.constFind(key);
  if (it != m_liveSizes.constEnd() && it->bodyWidth == bodyWidth && it->size == size) return false;
  m_liveSizes.insert(key, LiveSize{bodyWidth, size});
  return true;
}

// The given width matters only without a view; otherwise the view's own width decides, which gives
// sizeHint and paint the same answer.
int ThreadRowDelegate::layoutWidth(int given) const {
  if (!m_view) return given;
  // Rows are laid out as if the scroll bar stood beside them whether it shows
  // or not: the bar coming in as rows arrive would otherwise lay every row out again.
  // Asked for every row of every layout: the bar's extent is asked of the style once per style.
  const QStyle* style = m_view->style();
  if (style != m_extentStyle) {
    const QScrollBar* bar = m_view->verticalScrollBar();
    // Transient scroll bars float over the content and take no room, so nothing is set aside for
    // them.
    m_extent = style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar)
                   ? 0
                   : style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    m_extentStyle = style;
  }
  // A view 420 wide with a frame of 1 and a bar of 12 gives 406.
  return std::max(0, m_view->width() - 2 * m_view->frameWidth() - m_extent);
}

// The column width to measure a row's widget at, by the same sum as in layoutFor. If the two
// drifted apart, liveSizeFor would refuse the stored sizes and the widgets would not be placed.
int ThreadRowDelegate::bodyWidthFor(const MessageArea::Row& row, int viewportWidth) const {
  viewportWidth = layoutWidth(viewportWidth);
  const bool own = !m_me.isEmpty() && text(row.data, "from") == m_me;
  const int gutter = m_model->selectionMode() ? selectGutter : 0;
  const int limit = std::max(120, std::min(own ? ownMaxWidth : otherMaxWidth, viewportWidth - 2 * inset - gutter));
  return limit - 2 * pad;
}

// One row can be swiped at a time. An offset of 0 clears the key, so the row is painted in its
// place without the reply mark.
void ThreadRowDelegate::setSwipe(const QString& key, qreal offset, bool armed) {
  m_swipeKey = offset == 0 ? QString() : key;
  m_swipeOffset = offset;
  m_swipeArmed = armed;
}

// Progress runs up to 1; reaching it, or passing nothing, removes the entry and the row is drawn
// fully opaque in its final place.
void ThreadRowDelegate::setEntering(const QString& key, std::optional<qreal> progress) {
  if (progress && *progress < 1) m_entering.insert(key, *progress);
  else m_entering.remove(key);
}

// Where the widget goes. It repeats the shifts paint applies for swipe and entrance, so that the
// widget moves together with its bubble; it is empty when the row shows no widget.
QRect ThreadRowDelegate::liveRect(const QRect& rowRect, const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const Qt::LayoutDirection direction = m_view ? m_view->layoutDirection() : Qt::LeftToRight;
  const Layout& l = cachedLayout(m_model->rowAt(index.row()), layoutWidth(rowRect.width()), direction);
  if (!l.live) return {};
  // A body narrower than its column sits on the bubble's leading side.
  const auto size = liveSizeFor(keyOf(m_model->rowAt(index.row())), bodyWidthFor(m_model->rowAt(index.row()), rowRect.width()));
  QRect r = l.body;
  if (size) {
    const int w = std::min(r.width(), size->width());
    // The right edge stays put and the left one moves: with right at 299 and a width of 100, left
    // becomes 200, the 1 being there because right() is inclusive.
    if (direction == Qt::RightToLeft) r.setLeft(r.right() - w + 1);
    else r.setWidth(w);
    r.setHeight(size->height());
  }
  const QString key = keyOf(m_model->rowAt(index.row()));
  // Rounded because a widget sits on whole pixels, while the painter can move by fractions.
  if (!m_swipeKey.isEmpty() && key == m_swipeKey) r.translate(int(std::round(m_swipeOffset)), 0);
  if (const auto entering = m_entering.constFind(key); entering != m_entering.constEnd())
    r.translate(0, BubbleEntrance::riseAt(l.bubble.height(), *entering));
  return r.translated(rowRect.topLeft());
}

// Tests go from the most specific part to the bubble as a whole, and the first match wins. Calls
// and points outside both bubble and chips give an empty hit.
ThreadRowDelegate::Hit ThreadRowDelegate::hitTest(const QRect& rowRect, const QModelIndex& index, QPoint at) const {
  if (!index.isValid()) return {};
  const MessageArea::Row& row = m_model->rowAt(index.row());
  const Qt::LayoutDirection direction = m_view ? m_view->layoutDirection() : Qt::LeftToRight;
  const Layout& l = cachedLayout(row, layoutWidth(rowRect.width()), direction);
  if (l.call) return {};
  const QPoint p = at - rowRect.topLeft();
  const QFont base = m_view ? m_view->font() : QFont();
  // The chips lie below the bubble, so they are tried before the bubble test. A point in the gap
  // between two chips falls through and hits nothing.
  if (!l.chips.isNull() && l.chips.contains(p))
    for (const auto& [chip, box] : chipRects(chipsOf(row.data, m_me), l.chips))
      if (box.contains(p)) return {Part::chip, chip.emoji};
  if (!l.bubble.contains(p)) return {};
  if (!l.quote.isNull() && l.quote.contains(p)) return {Part::quote, {}};
  // The target reaches 4 beyond the button on each side, 40 by 40 in all. Without audio no button
  // is painted, so none can be hit.
  if (l.kind == Kind::voice && !text(row.data, "audio").isEmpty() &&
      playRect(l.body, direction == Qt::RightToLeft).adjusted(-4, -4, 4, 4).contains(p))
    return {Part::voicePlay, {}};
  // Comes after quote and play button, which therefore keep working on a failed message. It
  // applies to own rows of every kind, not just those that show the retry line.
  if (l.own && text(row.data, "sendStatus") == QLatin1String("failed")) return {Part::failed, {}};
  return {Part::bubble, {}};
}

// Paints from back to front: date pill, reply mark, bubble, quote, body, caption, time and marks,
// then chips and selection marker. Positions come from the cached layout, so nothing is measured
// here that could change the row's height.
void ThreadRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const MessageArea::Row& row = m_model->rowAt(index.row());
  const Layout& l = cachedLayout(row, layoutWidth(option.rect.width()), option.direction);
  const HalvixColors c = hv(m_view);
  const QFont base = m_view ? m_view->font() : QFont();
  const bool rtl = option.direction == Qt::RightToLeft;
  p->save();
  // The texts read in the direction the row was laid out in, whatever painter
  // draws it: one drawing a picture of the page starts left to right.
  p->setLayoutDirection(option.direction);
  p->translate(option.rect.topLeft());
  p->setRenderHint(QPainter::Antialiasing);
  // Set before the swipe and entrance shifts, so the clip stays on the row while the bubble moves,
  // and nothing spills onto its neighbours.
  p->setClipRect(QRect(0, 0, option.rect.width(), option.rect.height()));

  if (!l.header.isNull()) {
    // The wording depends on today's date, so it is worked out at each painting. The layout
    // reserves the full row width for it and does not need to know the text.
    const QString day = MessageArea::dateHeaderText(row.at, Clock::instance().nowUtc().toLocalTime().date(), texts());
    const QFont f = sizedFont(base, 12, true);
    const int w = QFontMetrics(f).horizontalAdvance(day) + 24;
    const QRect pill((l.header.width() - w) / 2, l.header.top(), w, l.header.height());
    p->setPen(Qt::NoPen);
    p->setBrush(c.surfaceAlt);
    p->drawRoundedRect(pill, 12, 12);
    p->setFont(f);
    p->setPen(c.textMuted);
    p->drawText(pill, Qt::AlignCenter, day);
  }

  if (l.call) {
    const ThreadRow& r = row.data;
    CallLogMessage::Call call;
    call.incoming = !r.value(QStringLiteral("outgoing")).toBool();
    call.video = r.value(QStringLiteral("isVideo")).toBool();
    call.status = text(r, "outcome");
    call.startedAt = row.at;
    // Seconds in the row become milliseconds, 95 giving 95000. The cast comes before the
    // multiplication so that a long duration does not overflow an int. A missing duration is left
    // unset.
    if (DmRow::isPresent(r.value(QStringLiteral("duration"))))
      call.duration = std::chrono::milliseconds(qint64(r.value(QStringLiteral("duration")).toInt()) * 1000);
    CallLogMessage::paintCard(*p, QRectF(l.bubble), call, c, base, option.direction, Clock::instance().nowUtc(),
                              m_view ? m_view->devicePixelRatioF() : 1.0, callScale);
    HalvixListKeys::paintCurrent(p, option);
    p->restore();
    // Calls end here, so swipe, entrance and selection have no effect on how they look.
    return;
  }

  const ThreadRow& d = row.data;
  const QString key = keyOf(row);
  const bool selected = m_model->isSelected(key);
  // A row being swiped toward a reply shows the mark it uncovers and moves aside;
  // a row that just came in fades and rises into place.
  if (!m_swipeKey.isEmpty() && key == m_swipeKey) {
    // Painted before the painter moves, so the mark stays still while the bubble slides off it.
    SwipeReplyTrack::paintCue(*p, QRectF(inset, l.bubble.top(), option.rect.width() - 2 * inset, l.bubble.height()), l.own,
                              std::abs(m_swipeOffset), m_swipeArmed, c, m_view ? m_view->devicePixelRatioF() : 1.0);
    p->translate(m_swipeOffset, 0);
  }
  if (const auto entering = m_entering.constFind(key); entering != m_entering.constEnd()) {
    // Holds for what is painted from here on, chips included; the date pill is already drawn and
    // neither fades nor rises.
    p->setOpacity(BubbleEntrance::opacityAt(*entering));
    p->translate(0, BubbleEntrance::riseAt(l.bubble.height(), *entering));
  }
  // The bubble.
  QPainterPath frame;
  frame.addRoundedRect(QRectF(l.bubble), 16, 16);
  if (l.bare) {
    // The round note stands on its own; its time sits on a dark pill below it.
  } else if (l.own) {
    // White text stays readable on the brand colours of a dark theme too.
    const bool darkTheme = c.bg.lightness() < 128;
    QLinearGradient g(l.bubble.topLeft(), l.bubble.bottomRight());
    g.setColorAt(0, darkTheme ? c.brandStart.darker(170) : c.brandStart);
    g.setColorAt(1, darkTheme ? c.brandEnd.darker(170) : c.brandEnd);
    p->fillPath(frame, g);
  } else {
    p->fillPath(frame, c.surfaceAlt);
  }
  // The outline uses the same frame, so a round video note without a bubble still shows that it is
  // selected.
  if (selected) {
    p->setPen(QPen(c.accent, 2));
    p->setBrush(Qt::NoBrush);
    p->drawPath(frame);
  }
  // A bare note has no bubble, but its time stands on a dark pill and so needs the white ink of
  // own rows.
  const QColor ink = l.own || l.bare ? QColor(Qt::white) : c.text;
  const QColor soft = l.own || l.bare ? QColor(255, 255, 255, 190) : c.textMuted;
  // rtl has already picked the side. Without AlignAbsolute Qt would mirror it once more for a
  // right-to-left painter and put the text on the wrong edge.
  const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  const Qt::Alignment trail = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;

  if (!l.quote.isNull()) {
    const QVariantMap reply = d.value(QStringLiteral("reply")).toMap();
    p->setPen(QPen(l.own ? QColor(255, 255, 255, 120) : c.border, 1));
    p->setBrush(l.own ? QColor(255, 255, 255, 40) : c.surface);
    p->drawRoundedRect(QRectF(l.quote).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // An empty sender is taken for the viewer in own rows and gets a general label in others. A
    // known sender whose name is missing or blank is shown by id.
    const QString from = text(reply, "from");
    QString who;
    if (from.isEmpty()) who = l.own ? texts().text(tx::msgSenderYou) : texts().text(tx::msgMessageFallback);
    else if (from == m_me) who = texts().text(tx::msgSenderYou);
    else who = m_nameOf ? m_nameOf(from) : QString();
    if (who.trimmed().isEmpty()) who = from;
    QString preview = text(reply, "body").trimmed();
    if (preview.isEmpty())
      preview = messageKindWords(MessageRow::kind(reply), texts()).value_or(texts().text(tx::msgRepliedMessage));
    // The 40 high quote leaves 34 inside: the sender takes the upper 17, the preview the lower 17,
    // each cut to one line.
    const QRect inner = l.quote.adjusted(10, 3, -10, -3);
    p->setFont(sizedFont(base, 12, true));
    p->setPen(ink);
    p->drawText(inner.adjusted(0, 0, 0, -inner.height() / 2), lead | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(who, Qt::ElideRight, inner.width()));
    p->setFont(sizedFont(base, 12));
    p->setPen(soft);
    p->drawText(inner.adjusted(0, inner.height() / 2, 0, 0), lead | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(preview, Qt::ElideRight, inner.width()));
  }

  const auto drawText = [&](const std::shared_ptr<QTextLayout>& tl, const QRect& box) {
    if (!tl) return;
    p->setPen(ink);
    tl->draw(p, box.topLeft());
  };

  // A live row takes the text branch, where its null bodyText draws nothing, so the space is left
  // to the widget.
  switch (l.live ? Kind::text : l.kind) {
    case Kind::text:
      drawText(l.bodyText, l.body);
      break;
    case Kind::voice: {
      const QString audio = text(d, "audio");
      p->setFont(sizedFont(base, 14));
      if (audio.isEmpty()) {
        p->setPen(soft);
        p->drawText(l.body, lead | Qt::AlignVCenter, texts().text(tx::msgVoiceBubbleNoData));
        break;
      }
      const QRect play = playRect(l.body, rtl);
      p->setPen(Qt::NoPen);
      p->setBrush(l.own ? QColor(255, 255, 255, 60) : c.primarySoft);
      p->drawEllipse(play);
      const QPointF o = QRectF(play).center();
      const QColor mark = l.own ? QColor(Qt::white) : c.accent;
      if (m_voicePlaying && m_voicePlaying(key)) {
        p->fillRect(QRectF(o + QPointF(-6, -7), QSizeF(4, 14)), mark);
        p->fillRect(QRectF(o + QPointF(2, -7), QSizeF(4, 14)), mark);
      } else {
        QPainterPath tri;
        // The corners average out to the button's centre, (-4 - 4 + 8) / 3 = 0, so the triangle
        // looks centred although it reaches further right than left.
        tri.moveTo(o + QPointF(-4, -7));
        tri.lineTo(o + QPointF(8, 0));
        tri.lineTo(o + QPointF(-4, 7));
        tri.closeSubpath();
        p->fillPath(tri, mark);
      }
      p->setPen(ink);
      // The label clears the 32 wide button and 10 of space, on whichever side the button is.
      const QRect label = rtl ? l.body.adjusted(0, 0, -42, 0) : l.body.adjusted(42, 0, 0, 0);
      p->drawText(label, lead | Qt::AlignVCenter, texts().text(tx::msgVoiceMessage));
      break;
    }
    case Kind::file: {
      const auto a = MessageRow::attachment(d);
      p->setPen(Qt::NoPen);
      p->setBrush(l.own ? QColor(255, 255, 255, 40) : c.surface);
      p->drawRoundedRect(l.body, 10, 10);
      const QRect badge(rtl ? l.body.right() - 44 : l.body.left() + 8, l.body.top() + 8, 36, 36);
      p->setBrush(l.own ? QColor(255, 255, 255, 70) : c.primarySoft);
      p->drawRoundedRect(badge, 8, 8);
      p->setPen(ink);
      p->setFont(sizedFont(base, 10, true));
      // The file's own extension reads the same in every language; a long one is cut to fit.
      const QString suffix = a ? QFileInfo(a->fileName.trimmed()).suffix().toUpper() : QString();
      p->drawText(badge.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                  QFontMetrics(p->font()).elidedText(suffix, Qt::ElideRight, badge.width() - 4));
      // Starts past the badge: 8 of margin, 36 of badge and 8 of space make 52.
      const QRect info = rtl ? l.body.adjusted(8, 6, -52, -6) : l.body.adjusted(52, 6, -8, -6);
      p->setFont(sizedFont(base, 14, true));
      // A blank file name gets the general label. The name is cut in the middle, so its beginning
      // and its extension both stay readable.
      const QString name = a && !a->fileName.trimmed().isEmpty() ? a->fileName : texts().text(tx::msgAttachmentLabel);
      p->drawText(info.adjusted(0, 0, 0, -info.height() / 2), lead | Qt::AlignVCenter,
                  QFontMetrics(p->font()).elidedText(name, Qt::ElideMiddle, info.width()));
      p->setFont(sizedFont(base, 12));
      p->setPen(soft);
      p->drawText(info.adjusted(0, info.height() / 2, 0, 0), lead | Qt::AlignVCenter, a ? a->readableSize() : QString());
      break;
    }
    case Kind::album: {
      const QVariantList members = d.value(QStringLiteral("albumMessages")).toList();
      // Two messages share one row; three or four use a two by two grid, where a third leaves the
      // last cell empty. At full size the cells are (220 - 4) / 2 = 108 wide and, in two rows,
      // (160 - 4) / 2 = 78 high.
      const int shownTiles = std::min<int>(4, int(members.size()));
      const int cols = shownTiles == 1 ? 1 : 2;
      const int rows = shownTiles > 2 ? 2 : 1;
      const int w = std::min(l.body.width(), albumWidth);
      const int x0 = rtl ? l.body.right() - w : l.body.left();
      const int tw = (w - (cols - 1) * 4) / cols;
      const int th = (l.body.height() - (rows - 1) * 4) / rows;
      for (int i = 0; i < shownTiles; ++i) {
        const QRect tile(x0 + (i % cols) * (tw + 4), l.body.top() + (i / cols) * (th + 4), tw, th);
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, c.primarySoft);
        g.setColorAt(1, c.surface);
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawRoundedRect(tile, 8, 8);
        // A picture mark until the image arrives.
        const QPointF o = QRectF(tile).center();
        QPainterPath hill;
        hill.moveTo(o + QPointF(-16, 10));
        hill.lineTo(o + QPointF(-5, -3));
        hill.lineTo(o + QPointF(3, 5));
        hill.lineTo(o + QPointF(8, 0));
        hill.lineTo(o + QPointF(16, 10));
        hill.closeSubpath();
        p->fillPath(hill, c.textMuted);
        p->setBrush(c.textMuted);
        p->drawEllipse(o + QPointF(8, -9), 3.5, 3.5);
        // The fourth tile stands for itself and the rest, so three are taken off, not four: seven
        // messages show three clear tiles and "+4".
        if (i == 3 && members.size() > 4) {
          p->setBrush(QColor(0, 0, 0, 120));
          p->drawRoundedRect(tile, 8, 8);
          p->setPen(Qt::white);
          p->setFont(sizedFont(base, 18, true));
          p->drawText(tile, Qt::AlignCenter, QStringLiteral("+%1").arg(members.size() - 3));
        }
      }
      break;
    }
  }
  // Kept outside the switch because a caption is painted under a widget body as well.
  if (!l.caption.isNull()) drawText(l.captionText, l.caption);

  // The meta line: pin, status mark, time, on the trailing side.
  p->setFont(sizedFont(base, 12));
  const QString time = timeText(d);
  const int tw = QFontMetrics(p->font()).horizontalAdvance(time);
  if (l.bare) {
    // 8 on each side of the time, or 24 more when a status mark has to fit: a time 30 wide gives a
    // pill of 46 or 70.
    const int pillWidth = tw + (MessageArea::statusMark(d, m_me) == MessageArea::StatusMark::none ? 16 : 40);
    const QRect pill(rtl ? l.meta.left() - 6 : l.meta.right() - pillWidth + 6, l.meta.top() - 1, pillWidth, l.meta.height() + 2);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 120));
    p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
  }
  p->setPen(soft);
  p->drawText(l.meta, trail | Qt::AlignVCenter, time);
  int markX = rtl ? l.meta.left() + tw + 6 : l.meta.right() - tw - 20;
  const MessageArea::StatusMark mark = MessageArea::statusMark(d, m_me);
  const QPointF markAt(markX, l.meta.top() + 4);
  SendStateMark::paint(*p, markAt, mark, QColor(220, 220, 220), c.alert);
  if (l.kind == Kind::text && d.value(QStringLiteral("isPinned")).toBool()) {
    // Without a status mark the pin takes up part of the free place. In a left-to-right row with a
    // time 30 wide it starts 64 in from the right edge beside a mark, and 54 in without one.
    const int pinX = mark == MessageArea::StatusMark::none ? markX + 10 : markX;
    const QPointF pin(rtl ? pinX + 16 : pinX - 14, l.meta.top() + 3);
    p->setPen(QPen(soft, 1.6, Qt::SolidLine, Qt::RoundCap));
    p->drawLine(pin + QPointF(5, 0), pin + QPointF(5, 8));
    p->drawLine(pin + QPointF(1, 8), pin + QPointF(9, 8));
    p->drawLine(pin + QPointF(5, 8), pin + QPointF(5, 12));
  }
  if (!l.extraLine.isNull()) {
    const bool failed = text(d, "sendStatus") == QLatin1String("failed");
    const QString line = failed ? texts().text(tx::msgFailedTapToRetry) : texts().text(tx::msgEdited);
    // Scripts without an italic face keep their upright one.
    p->setFont(sizedFont(base, 12, false, !failed && !line.isRightToLeft()));
    p->setPen(failed ? c.alert.lighter(150) : soft);
    p->drawText(l.extraLine, trail | Qt::AlignVCenter, line);
  }
  // The boxes come from the same strip hitTest uses. While a row is swiped the painter is still
  // shifted here, so the chips move along with the bubble.
  if (!l.chips.isNull())
    for (const auto& [chip, box] : chipRects(chipsOf(d, m_me), l.chips))
      MessageReactionChips::paintChip(*p, QRectF(box), chip, c, rtl);
  // Present only in selection mode. An unselected row shows an empty ring, a selected one a filled
  // disc with a tick drawn as two strokes that meet at (9, 14).
  if (!l.marker.isNull()) {
    p->setPen(QPen(selected ? c.accent : c.textMuted, 1.6));
    p->setBrush(selected ? c.accent : QColor(Qt::transparent));
    p->drawEllipse(QRectF(l.marker).adjusted(1, 1, -1, -1));
    if (selected) {
      p->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF o = l.marker.topLeft();
      p->drawLine(o + QPointF(5, 10), o + QPointF(9, 14));
      p->drawLine(o + QPointF(9, 14), o + QPointF(15, 6));
    }
  }
  HalvixListKeys::paintCurrent(p, option);
  // Undoes the shift, clip, opacity and direction set above, so the next row starts from a clean
  // painter.
  p->restore();
}
