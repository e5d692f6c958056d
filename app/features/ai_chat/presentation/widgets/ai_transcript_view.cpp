/*
 * Shows an AI chat as a scrolling list of bubbles and turns presses on them into signals. The
 * model compares each new message list with the old one and reports the smallest change it
 * recognises: the last row's text, added rows or a reset. The delegate computes every row's
 * geometry in partsFor(), which measuring, painting and hit testing share. Answers near the
 * visible area get a real AiChatMarkdown widget from placeReplies(); the other texts are painted
 * from cached documents. Text changes are gathered by a short timer, and widgets are placed after
 * the list's layout, so a streamed answer can grow without moving a reader who has scrolled away.
 */
#include "features/ai_chat/presentation/widgets/ai_transcript_view.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/services/ai_chat/ai_reply_text.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "core/widgets/ai/ai_markdown_body.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTextCursor>
#include <QTextCharFormat>

#include <cmath>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace {

constexpr int pad = 12;
constexpr int gap = 6;
constexpr int captionHeight = 16;
constexpr int frameMs = 16;
constexpr int scrollMs = 300;

bool isUser(const ChatMessage& m) { return m.role == u"user"; }

QFont sized(QFont font, qreal px, bool bold = false) {
  HalvixTextScale::apply(font, static_cast<int>(px));
  font.setBold(bold);
  return font;
}

// Arabic-script captions keep an upright face: the italic one lacks their glyphs.
bool hasArabicScript(const QString& text) {
  for (const QChar c : text)
    if (c.script() == QChar::Script_Arabic) return true;
  return false;
}

// A rectangle with 18 px corners, 4 px at the top of the leading side.
QPainterPath answerBubble(const QRectF& r, bool rtl) {
  // The path runs clockwise from the top left. Qt counts angles counter-clockwise, hence the
  // sweeps of -90. Left to right, the top left radius is 4 and the top right 18; right to left the
  // two swap, while both bottom corners stay at 18.
  const qreal big = 18;
  const qreal small = 4;
  const qreal tl = rtl ? big : small;
  const qreal tr = rtl ? small : big;
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - big);
  path.arcTo(QRectF(r.right() - 2 * big, r.bottom() - 2 * big, 2 * big, 2 * big), 0, -90);
  path.lineTo(r.left() + big, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * big, 2 * big, 2 * big), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

QFont AiTranscriptDelegate::captionFont(const QFont& base, const QString& text) {
  QFont f = base;
  HalvixTextScale::apply(f, 11);
  f.setItalic(!hasArabicScript(text));
  return f;
}

// ---------------------------------------------------------------- model

int AiTranscriptModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invalid root index has rows, and a message has no children.
  return parent.isValid() ? 0 : static_cast<int>(m_messages.size());
}

QVariant AiTranscriptModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_messages.size()) return {};
  const ChatMessage& m = m_messages[index.row()];
  if (role == Qt::DisplayRole) return m.text;
  // An answer reads as its words, not its Markdown.
  if (role == Qt::AccessibleTextRole && !isUser(m) && !m.isVoice()) {
    // The spoken form is cached by row and checked against the message's text, so a streamed
    // answer or another room's message in the same row is converted afresh, while repeated
    // questions from a screen reader cost nothing more.
    auto& [text, spoken] = m_spoken[index.row()];
    if (text != m.text || spoken.isEmpty()) {
      text = m.text;
      spoken = AiAnswerReading::plainText(AiReplyText::readable(m.text));
    }
    return spoken;
  }
  return {};
}

// Picks the cheapest update. With five messages, a fifth that grows from "He" to "Hello" only
// emits lastRowTextChanged(); seven messages whose first five are unchanged insert rows 5 and 6;
// another room, a shorter list or an edit further up resets the model. A reset is costly because
// the delegate's layouts and the view's reply widgets are thrown away with it.
void AiTranscriptModel::setMessages(const QList<ChatMessage>& messages, const QString& roomId) {
  const qsizetype before = m_messages.size();
  const bool sameRoom = roomId == m_roomId;
  // Indexes both lists up to `n` without a check, so each use tests the sizes first and relies on
  // && to stop there.
  auto samePrefix = [&](qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
      const ChatMessage& a = m_messages[i];
      const ChatMessage& b = messages[i];
      if (a.role != b.role || a.text != b.text || a.providerName != b.providerName || a.model != b.model ||
          a.tokens != b.tokens || a.voiceBase64 != b.voiceBase64 || a.incomplete != b.incomplete)
        return false;
    }
    return true;
  };
  if (sameRoom && before > 0 && messages.size() == before && samePrefix(before - 1)) {
    const ChatMessage& a = m_messages.last();
    const ChatMessage& b = messages.last();
    if (a.text == b.text && a.providerName == b.providerName && a.model == b.model && a.tokens == b.tokens &&
        a.voiceBase64 == b.voiceBase64 && a.incomplete == b.incomplete)
      return;
    m_messages = messages;
    Q_EMIT lastRowTextChanged();
    return;
  }
  if (sameRoom && messages.size() > before && samePrefix(before)) {
    // Qt wants the announcement before the data changes, with both ends inclusive: going from 5 to
    // 7 messages announces 5 to 6.
    beginInsertRows({}, static_cast<int>(before), static_cast<int>(messages.size() - 1));
    m_messages = messages;
    endInsertRows();
    return;
  }
  beginResetModel();
  m_messages = messages;
  // The room id changes only on a reset. The other two paths have already established that it is
  // the same room.
  m_roomId = roomId;
  endResetModel();
}

// ---------------------------------------------------------------- delegate

AiTranscriptDelegate::AiTranscriptDelegate(AiTranscriptModel* model, AiTranscriptLook look, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_look(std::move(look)) {
  // Cached layouts are filed by row number, and after a reset a row may hold a different message.
  // Added rows leave the earlier numbers valid, so they need no such clearing.
  connect(model, &QAbstractItemModel::modelReset, this, [this] { forget(); });
}

// A negative row empties the whole cache.
void AiTranscriptDelegate::forget(int row) {
  if (row < 0) m_cache.clear();
  else m_cache.remove(row);
}

int AiTranscriptDelegate::bubbleWidthFor(int row, int viewWidth) const { return bubbleWidth(row, viewWidth) - 2 * pad; }

// The full bubble with its padding; bubbleWidthFor() gives the text's share, 24 px less. With 600
// px between the margins a typed or spoken message may take 450 and an answer 516. A very narrow
// view still gets 120, even where that is more than the room it has.
int AiTranscriptDelegate::bubbleWidth(int row, int viewWidth) const {
  const ChatMessage& m = m_model->message(row);
  const double share = isUser(m) || m.isVoice() ? 0.75 : 0.86;
  return std::max(120, static_cast<int>((viewWidth - 2 * margin) * share));
}

// Finds where the finished part of a growing answer ends: just after the last blank line that is
// not inside a ``` fence. In "Hi\n\nBye" the blank line ends at index 3, so the result is 4, with
// "Hi\n\n" as head and "Bye" as tail. A blank line inside an open fence belongs to the code, and
// cutting there would split the block.
qsizetype AiAnswerLayout::settledLength(const QString& markdown) {
  qsizetype settled = 0;
  bool inFence = false;
  qsizetype lineStart = 0;
  // Runs one step past the last character so that a final line without a newline is looked at too.
  // Such a line can toggle a fence but never moves the cut, since more text may still arrive on
  // it.
  for (qsizetype i = 0; i <= markdown.size(); ++i) {
    if (i < markdown.size() && markdown[i] != u'\n') continue;
    const QStringView line = QStringView(markdown).mid(lineStart, i - lineStart);
    if (line.trimmed().startsWith(u"```")) inFence = !inFence;
    else if (!inFence && line.trimmed().isEmpty() && i < markdown.size()) settled = i + 1;
    lineStart = i + 1;
  }
  return settled;
}

// An empty QTextDocument still reports the height of one line, so a part without text has to count
// as 0 explicitly.
qreal AiAnswerLayout::headHeight() const { return headText.isEmpty() ? 0 : head->size().height(); }
qreal AiAnswerLayout::height() const { return headHeight() + (tailText.isEmpty() ? 0 : tail->size().height()); }
qreal AiAnswerLayout::idealWidth() const {
  return std::max(headText.isEmpty() ? 0 : head->idealWidth(), tailText.isEmpty() ? 0 : tail->idealWidth());
}

// Takes a position in the whole answer. With a head 120 px high, y = 150 is looked up in the tail
// at y = 30.
QUrl AiAnswerLayout::linkAt(const QPointF& position) const {
  if (position.y() < headHeight()) return AiChatMarkdown::linkAt(*head, position);
  if (tailText.isEmpty()) return {};
  return AiChatMarkdown::linkAt(*tail, position - QPointF(0, headHeight()));
}

void AiAnswerLayout::paint(QPainter& painter, const QRectF& clip, const AiChatMarkdownStyle& style) const {
  const qreal split = headHeight();
  if (!headText.isEmpty()) AiChatMarkdown::paint(painter, *head, clip, style);
  if (tailText.isEmpty()) return;
  // The tail paints from its own origin, so the painter moves down and the clip moves up by the
  // same amount. The painter is moved back afterwards because the caller goes on using it.
  painter.translate(0, split);
  AiChatMarkdown::paint(painter, *tail, clip.translated(0, -split), style);
  painter.translate(0, -split);
}

// Returns the row's laid out text, redoing only what changed. The result refers to the cache entry
// itself, so a later call for the same row with other text or another width rewrites it. Callers
// that paint or look up links pass the width partsFor() used, or they would force a new layout on
// every call.
const AiAnswerLayout& AiTranscriptDelegate::layoutFor(int row, int width) const {
  const ChatMessage& m = m_model->message(row);
  // A structured reply reads as its text; a user's words stay as typed.
  const QString text = m.text.trimmed().isEmpty() ? QStringLiteral("…")
                       : isUser(m)                ? m.text
                                                  : AiReplyText::readable(m.text);
  AiAnswerLayout& cached = m_cache[row];
  if (cached.head && cached.text == text && cached.width == width) return cached;
  if (!cached.head) {
    cached.head = std::make_shared<QTextDocument>();
    cached.tail = std::make_shared<QTextDocument>();
  }
  AiChatMarkdownStyle style;
  style.font = sized(QFont(), 14);
  style.codeBackground = hv().surfaceAlt;
  // A user's row is plain text, all of it the head.
  const qsizetype settled = isUser(m) ? text.size() : AiAnswerLayout::settledLength(text);
  const QString headText = text.left(settled);
  const QString tailText = text.mid(settled);
  // Taken from the whole text and used for both parts, so a tail that opens with a word in another
  // script does not turn its paragraph round.
  cached.rtl = text.isRightToLeft();
  auto fill = [&](QTextDocument& doc, const QString& part) {
    if (isUser(m)) {
      doc.setDefaultFont(style.font);
      doc.setDocumentMargin(0);
      doc.setPlainText(part);
    } else {
      AiChatMarkdown::render(doc, part, style);
    }
    QTextOption option = doc.defaultTextOption();
    // Breaks inside a word when it has to, so a long address or path cannot run out of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(cached.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    doc.setDefaultTextOption(option);
    doc.setTextWidth(width);
    ++m_layouts;
  };
  // Kept before the entry is updated, because both parts need to know. During streaming the width
  // and usually the head stay the same, so only the tail is rendered again. After a resize the
  // head's content is still good and just takes the new width.
  const bool widthChanged = cached.width != width;
  if (headText != cached.headText || widthChanged) {
    if (headText != cached.headText) fill(*cached.head, headText);
    else {
      cached.head->setTextWidth(width);
      ++m_layouts;
    }
    cached.headText = headText;
  }
  if (tailText != cached.tailText || widthChanged) {
    fill(*cached.tail, tailText);
    cached.tailText = tailText;
  }
  cached.text = text;
  cached.width = width;
  return cached;
}

// The single source of a row's geometry. sizeHint(), paint(), the link and button lookups and the
// placing of reply widgets all use these rectangles, so a change made here reaches what is drawn
// and what can be clicked together. The results are in the coordinates of `item`.
AiTranscriptDelegate::Parts AiTranscriptDelegate::partsFor(int row, const QRect& item) const {
  Parts parts;
  const ChatMessage& m = m_model->message(row);
  const bool user = isUser(m);
  const int maxBubble = bubbleWidth(row, item.width());
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  // The user's side is the trailing one.
  const bool right = user != rtl;
  int y = item.top() + gap;
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. In an
  // item from 0 to 599 a 200 px box starts at 400 minus the margin. `y` is captured by reference,
  // so boxes placed after the attachments land below them.
  auto place = [&](int width, int height) {
    const int x = right ? item.right() - margin - width + 1 : item.left() + margin;
    return QRect(x, y, width, height);
  };
  if (user) {
    const QJsonArray& files = m.attachments;
    int x = 0;
    int rowTop = y;
    int rowHeight = 0;
    for (int i = 0; i < files.size(); ++i) {
      const QJsonObject a = files[i].toObject();
      // An image that cannot be decoded is laid out as a file chip; paint() makes the same choice.
      const bool pic = a.value("isImage").toBool() && !thumbnail(row, i).isNull();
      const QSize size = pic ? QSize(thumb, thumb) : QSize(chipWidth, 44);
      // Starts a new line when the next box does not fit. The test for x > 0 keeps a box that is
      // wider than the bubble on the line it is on, since a fresh line would not help it.
      if (x > 0 && x + size.width() > maxBubble) {
        x = 0;
        rowTop += rowHeight + gap;
        rowHeight = 0;
      }
      const int left = right ? item.right() - margin - x - size.width() + 1 : item.left() + margin + x;
      parts.attachments.append(QRect(QPoint(left, rowTop), size));
      x += size.width() + gap;
      rowHeight = std::max(rowHeight, size.height());
    }
    if (!files.isEmpty()) y = rowTop + rowHeight + gap;
    // Files without words: the bubble gets no size, which paint() takes as nothing to draw, but
    // its position still marks where the files end. Returning here also leaves the message without
    // buttons.
    if (m.text.trimmed().isEmpty() && !files.isEmpty()) {
      parts.bubble = QRect(item.left(), y, 0, 0);
      return parts;
    }
  }
  if (m.isVoice()) {
    const int width = std::min(maxBubble, 280);
    // The 48 px hold the play button, 32 px high and 8 from the top. A transcript adds its own
    // height and 6 px; starting at 44, it leaves 10 px free below.
    int height = 48;
    int textHeight = 0;
    if (!m.text.trimmed().isEmpty()) {
      const QFontMetrics fm(sized(QFont(), 12));
      // Measures the labelled transcript, the same string paint() draws; measuring only the bare
      // text would leave the label's words without room.
      textHeight = fm.boundingRect(QRect(0, 0, width - 2 * pad, 1000), Qt::TextWordWrap,
                                   m_look.transcriptLabel ? m_look.transcriptLabel(m.text) : m.text)
                       .height();
      height += textHeight + gap;
    }
    parts.bubble = place(width, height);
    // The play button leads, on the right of a right-to-left page.
    parts.play = rtl ? QRect(parts.bubble.right() - pad - 31, parts.bubble.top() + 8, 32, 32)
                     : QRect(parts.bubble.left() + pad, parts.bubble.top() + 8, 32, 32);
    parts.text = QRect(parts.bubble.left() + pad, parts.bubble.top() + 44, width - 2 * pad, textHeight);
  } else if (QWidget* reply = !user && m_widgetOf ? m_widgetOf(row) : nullptr) {
    // While an answer has a widget, the widget decides the height and the bubble takes the full
    // width. Without one the branch below measures the delegate's own layout, so a row can change
    // height when its widget comes or goes, and placeReplies() has the list laid out again then.
    const int width = bubbleWidthFor(row, item.width());
    const int textHeight = reply->heightForWidth(width);
    parts.bubble = place(width + 2 * pad, textHeight + 2 * pad - 4);
    parts.text = QRect(parts.bubble.left() + pad, parts.bubble.top() + pad - 2, width, textHeight);
  } else {
    const AiAnswerLayout& doc = layoutFor(row, bubbleWidthFor(row, item.width()));
    // Shrinks the bubble round short text. An ideal width of 37.2 rounds up to 38, plus 1 makes 39
    // and the bubble 63 px; an ideal width of 10 would make 35 and is raised to 48.
    const int textWidth = std::min(maxBubble - 2 * pad, static_cast<int>(std::ceil(doc.idealWidth())) + 1);
    const int textHeight = static_cast<int>(std::ceil(doc.height()));
    parts.bubble = place(std::max(textWidth + 2 * pad, 48), textHeight + 2 * pad - 4);
    parts.text = QRect(parts.bubble.left() + pad, parts.bubble.top() + pad - 2, textWidth, textHeight);
    // Right-to-left lines end at the document's right edge, wider than a short bubble.
    if (doc.rtl) parts.docShift = doc.width - textWidth;
  }
  if (!user && m_look.caption && !m_look.caption(m).isEmpty()) {
    // Under the bubble, on its side.
    const int width = std::max(parts.bubble.width(), maxBubble);
    // place() gives the side and the size, and the top is then moved under the bubble. The width
    // is at least the widest bubble, so a one-word answer does not cut off its caption.
    parts.caption = place(width, captionHeight);
    parts.caption.moveTop(parts.bubble.bottom() + 3);
  }
  // The message's buttons, on its side; a spoken message has none.
  if (!m.isVoice() && !m.text.trimmed().isEmpty()) {
    // While a reply is being produced only Copy is offered. Otherwise the user's own messages can
    // be edited, and just the last answer can be regenerated.
    const bool busy = m_look.busy && m_look.busy();
    const bool last = row == m_model->rowCount() - 1;
    QList<AiMessageAction> shown;
    if (user && !busy) shown << AiMessageAction::edit;
    shown << AiMessageAction::copy;
    if (!user && last && !busy) shown << AiMessageAction::regenerate;
    // The buttons go below whichever ends lower, the bubble or its caption.
    const int top = std::max(parts.bubble.bottom(), parts.caption.isNull() ? 0 : parts.caption.bottom()) + 2;
    const int width = static_cast<int>(shown.size()) * actionSize;
    const int start = right ? item.right() - margin - width + 1 : item.left() + margin;
    // The first button leads in the reading direction.
    for (int i = 0; i < shown.size(); ++i) {
      // Mirrored on a right-to-left page: of two buttons, the first takes slot 1, the right one,
      // and the second slot 0.
      const int slot = rtl ? static_cast<int>(shown.size()) - 1 - i : i;
      parts.actions.append({shown[i], QRect(start + slot * actionSize, top, actionSize, actionSize)});
    }
  }
  return parts;
}

QSize AiTranscriptDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A list that measures its rows asks without a rectangle: its viewport's width then.
  int width = option.rect.width();
  if (width <= 0)
    if (const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget)) width = view->viewport()->width();
  // If neither the option nor the widget gives a width, 600 px stands in, so that a row is never
  // measured at zero width.
  const QRect item(0, 0, width > 0 ? width : 600, 0);
  const Parts p = partsFor(index.row(), item);
  // The item starts at y = 0, so the lowest bottom edge of all parts is also the row's height, to
  // which the spacing is added.
  int bottom = std::max(p.bubble.bottom(), p.caption.isNull() ? 0 : p.caption.bottom());
  for (const QRect& a : p.attachments) bottom = std::max(bottom, a.bottom());
  for (const auto& a : p.actions) bottom = std::max(bottom, a.second.bottom());
  return QSize(item.width(), bottom + gap + 2);
}

// partsFor() asks for this on each measurement and hit test, so results are cached by room, row,
// position and file name. A picture that fails to decode is cached as a null pixmap as well, which
// saves decoding it again each time.
QPixmap AiTranscriptDelegate::thumbnail(int row, int attachment) const {
  const ChatMessage& m = m_model->message(row);
  const QJsonObject a = m.attachments.at(attachment).toObject();
  const QString key = m_model->roomId() + u'/' + QString::number(row) + u'/' + QString::number(attachment) + u'/' +
                      a.value("name").toString();
  auto it = m_thumbs.find(key);
  if (it != m_thumbs.end()) return *it;
  QPixmap pix;
  pix.loadFromData(QByteArray::fromBase64(a.value("bytes").toString().toLatin1()));
  // The shorter side becomes `thumb` and the longer one hangs over: a 400 by 200 picture ends up
  // twice as wide as high. paint() crops the surplus.
  if (!pix.isNull()) pix = pix.scaled(thumb, thumb, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  m_thumbs.insert(key, pix);
  return pix;
}

void AiTranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  const ChatMessage& m = m_model->message(row);
  const HalvixColors c = hv();
  const Parts p = partsFor(row, option.rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  for (int i = 0; i < p.attachments.size(); ++i) {
    const QRect r = p.attachments[i];
    const QJsonObject a = m.attachments.at(i).toObject();
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    const QPixmap pix = a.value("isImage").toBool() ? thumbnail(row, i) : QPixmap();
    // The width test keeps this in step with partsFor(), which gives a box of this size to a
    // picture it could decode.
    if (!pix.isNull() && r.width() == thumb) {
      painter->save();
      painter->setClipPath(clip);
      // Cuts the middle square out of the scaled picture, leaving the same amount off on both
      // sides.
      const QRect source((pix.width() - thumb) / 2, (pix.height() - thumb) / 2, thumb, thumb);
      painter->drawPixmap(r, pix, source);
      painter->restore();
      continue;
    }
    painter->fillPath(clip, c.surfaceAlt);
    painter->setPen(c.border);
    painter->drawPath(clip);
    painter->setPen(c.textMuted);
    painter->setFont(sized(option.font, 16));
    painter->drawText(QRect(r.left() + 8, r.top(), 24, r.height()), Qt::AlignCenter,
                      a.value("isImage").toBool() ? QStringLiteral("🖼") : QStringLiteral("📄"));
    painter->setPen(c.text);
    painter->setFont(sized(option.font, 12, true));
    const QFontMetrics fm(painter->font());
    // The name stands between U+2068 and U+2069, which isolate it in its own direction, so a name
    // in another script does not disturb the order of the line.
    painter->drawText(QRect(r.left() + 38, r.top() + 6, r.width() - 46, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QChar(0x2068) + fm.elidedText(a.value("name").toString(), Qt::ElideRight, r.width() - 50) +
                          QChar(0x2069));
    const qint64 size = a.value("size").toInteger();
    if (size > 0) {
      painter->setPen(c.textMuted);
      painter->setFont(sized(option.font, 11));
      // 1023 shows as "1023 B", 1536 as "1.5 KB" and 1048576 as "1.0 MB".
      const QString label = size < 1024 ? QString::number(size) + QStringLiteral(" B")
                            : size < 1024 * 1024 ? QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB")
                                                 : QString::number(size / 1048576.0, 'f', 1) + QStringLiteral(" MB");
      // U+2066 forces left to right here, so that "1.5 KB" keeps its number first on a
      // right-to-left page.
      painter->drawText(QRect(r.left() + 38, r.top() + 22, r.width() - 46, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        QChar(0x2066) + label + QChar(0x2069));
    }
  }

  if (p.bubble.width() > 0) {
    QPainterPath bubble;
    if (isUser(m) || m.isVoice()) {
      bubble.addRoundedRect(p.bubble, 16, 16);
    } else {
      // A tighter corner where the answer starts, at the top of its leading side.
      bubble = answerBubble(p.bubble, QGuiApplication::layoutDirection() == Qt::RightToLeft);
    }
    if (isUser(m))
      painter->fillPath(bubble, c.brandGradientDiag(p.bubble));
    else
      painter->fillPath(bubble, c.surface);
    if (!isUser(m)) {
      painter->setPen(QPen(c.border, 1));
      painter->drawPath(bubble);
    }
    if (m.isVoice()) {
      // The sound is identified by room and row, so the id holds only while the message keeps its
      // row.
      const QString id = m_model->roomId() + u'_' + QString::number(row);
      const bool playing = m_look.isPlaying && m_look.isPlaying(id);
      const QColor ink = isUser(m) ? c.onPrimary : c.text;
      painter->setPen(Qt::NoPen);
      painter->setBrush(isUser(m) ? QColor(255, 255, 255, 60) : c.primarySoft);
      painter->drawEllipse(p.play);
      painter->setPen(ink);
      painter->setFont(sized(option.font, 14, true));
      painter->drawText(p.play, Qt::AlignCenter, playing ? QStringLiteral("■") : QStringLiteral("▶"));
      painter->setFont(sized(option.font, 12));
      const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
      const QRect label = rtl ? QRect(p.bubble.left() + pad, p.play.top(), p.play.left() - p.bubble.left() - pad - 8, 32)
                              : QRect(p.play.right() + 8, p.play.top(), p.bubble.right() - p.play.right() - 16, 32);
      painter->drawText(label,
                        Qt::AlignVCenter | Qt::AlignLeft,
                        QStringLiteral("♪ ") + (m_look.audioLabel ? m_look.audioLabel() : QString()));
      if (!p.text.isEmpty())
        painter->drawText(p.text, Qt::TextWordWrap,
                          m_look.transcriptLabel ? m_look.transcriptLabel(m.text) : m.text);
    } else if (!isUser(m) && m_widgetOf && m_widgetOf(row)) {
      // The answer's own widget draws the text.
    } else {
      // The same width as in partsFor(), so this finds the layout already cached there.
      const AiAnswerLayout& doc = layoutFor(row, bubbleWidthFor(row, option.rect.width()));
      // A right-to-left document 400 px wide whose text takes 150 has its words in the last 150
      // px. With a shift of 250 it is drawn 250 px further left, which brings them into the
      // bubble, and the clip below starts at 250 to match.
      const QPoint origin = p.text.topLeft() - QPoint(p.docShift, 0);
      AiChatMarkdownStyle style;
      style.text = isUser(m) ? c.onPrimary : (m.text.trimmed().isEmpty() ? c.textMuted : c.text);
      style.link = isUser(m) ? c.onPrimary : c.primary;
      painter->translate(origin);
      doc.paint(*painter, QRectF(p.docShift, 0, p.text.width() + 1, p.text.height() + 1), style);
      painter->translate(-origin);
    }
  }
  for (const auto& [action, box] : p.actions) {
    const QRect icon(box.center() - QPoint(7, 7), QSize(15, 15));
    if (action == AiMessageAction::copy) {
      // Two sheets, one over the other.
      painter->setPen(QPen(c.textMuted, 1.4));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(icon.left() + 4.5, icon.top() + 0.5, 10, 10), 2, 2);
      // The front sheet is filled with the page colour to hide the lines of the sheet behind it.
      painter->setBrush(c.bg);
      painter->drawRoundedRect(QRectF(icon.left() + 0.5, icon.top() + 4.5, 10, 10), 2, 2);
    } else {
      const HalvixGlyph glyph = action == AiMessageAction::edit ? HalvixGlyph::edit : HalvixGlyph::restart;
      painter->drawPixmap(icon, HalvixGlyphs::pixmap(glyph, 15, c.textMuted, painter->device()->devicePixelRatioF()));
    }
  }
  if (!p.caption.isNull()) {
    const QString caption = m_look.caption(m);
    painter->setPen(c.textMuted);
    painter->setFont(captionFont(option.font, caption));
    // The caption starts where its bubble starts (left is mirrored on a right-to-left page).
    painter->drawText(p.caption, Qt::AlignLeft | Qt::AlignVCenter, caption);
  }
  painter->restore();
}

// ---------------------------------------------------------------- view

AiTranscriptView::AiTranscriptView(AiTranscriptModel* model, AiTranscriptLook look, QWidget* parent)
    : QListView(parent), m_model(model), m_look(look) {
  setObjectName(QStringLiteral("ai-chat-transcript"));
  setModel(model);
  // The view took its own copy of the look in the initialiser list, so the parameter can be moved
  // away here.
  m_delegate = new AiTranscriptDelegate(model, std::move(look), this);
  setItemDelegate(m_delegate);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events arrive only while a button is held, and links would get no hand
  // cursor or tooltip on hover.
  setMouseTracking(true);
  setUniformItemSizes(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  m_frame.setSingleShot(true);
  m_frame.setInterval(frameMs);
  connect(&m_frame, &QTimer::timeout, this, [this] {
    if (m_lastDirty) repaintLast();
  });
  connect(model, &AiTranscriptModel::lastRowTextChanged, this, [this] {
    m_lastDirty = true;
    // A running timer is left alone. Restarting it on each change would let a fast stream put the
    // repaint off indefinitely; like this, ten changes within 16 ms cost one repaint.
    if (!m_frame.isActive()) m_frame.start();
  });
  // Gives null for a row without a widget, which tells the delegate to measure and paint the text
  // itself.
  m_delegate->setReplyWidgets([this](int row) -> QWidget* { return m_replies.value(row); });
  // The links of an answer, where its words are.
  HalvixAccessibility::setRowLinks(this, [this](const QModelIndex& index) {
    QList<HalvixAccessibleLink> out;
    const ChatMessage& m = m_model->message(index.row());
    if (isUser(m) || m.isVoice()) return out;
    // partsFor() answers in viewport coordinates; the shift by the viewport's position turns them
    // into the view's own. The rectangle covers the whole answer, so all its links share it, cut
    // to what is visible.
    const QRect text = m_delegate->partsFor(index.row(), visualRect(index)).text.translated(viewport()->pos());
    for (const AiAnswerLink& link : AiAnswerReading::links(AiReplyText::readable(m.text)))
      out.append({link.text, text.intersected(viewport()->geometry()), [url = link.url] { AiChatMarkdown::open(url); }});
    // The message's own buttons (Copy, Regenerate) as the mouse finds them.
    if (!m_look.actionLabel) return out;
    // The list handed out may outlive the view, so the action checks a guarded pointer before it
    // emits.
    const QPointer<AiTranscriptView> self(this);
    const int row = index.row();
    for (const auto& [action, box] : m_delegate->partsFor(row, visualRect(index)).actions)
      out.append({m_look.actionLabel(action),
                  box.translated(viewport()->pos()).intersected(viewport()->geometry()),
                  [self, row, action = action] {
                    if (self) Q_EMIT self->actionPressed(row, action);
                  },
                  QAccessible::Button});
    return out;
  });
  m_place.setSingleShot(true);
  // At interval 0 the timer fires once control is back in the event loop. Several starts before
  // that become one run of placeReplies(), and it does not run in the middle of a model change or
  // a layout.
  m_place.setInterval(0);
  connect(&m_place, &QTimer::timeout, this, [this] { placeReplies(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    // The widgets are filed by row, and after a reset those rows may hold other messages, so all
    // of them go and the visible ones are made again.
    for (AiChatMarkdown* w : std::as_const(m_replies)) w->deleteLater();
    m_replies.clear();
    m_place.start();
  });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { m_place.start(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Q_EMIT stickChanged(atBottom()); });
  m_hold.setSingleShot(true);
  m_hold.setInterval(longPressMs);
  // Runs while the button is still down. m_held then tells mouseReleaseEvent() that this press is
  // used up.
  connect(&m_hold, &QTimer::timeout, this, [this] {
    const QModelIndex index = indexAt(m_holdAt);
    if (!index.isValid()) return;
    m_held = true;
    Q_EMIT contextMenuAsked(index.row(), viewport()->mapToGlobal(m_holdAt));
  });
}

// Typed and spoken messages are painted by the delegate, and so is an answer without text yet,
// which shows as "…".
bool AiTranscriptView::showsAsWidget(int row) const {
  const ChatMessage& m = m_model->message(row);
  return !isUser(m) && !m.isVoice() && !m.text.trimmed().isEmpty();
}

// Works in two rounds. The first makes or updates widgets for answers within 400 px of the
// viewport; if one changed, it reports the new sizes and returns, since the row positions are
// about to move. The layout that follows ends in updateGeometries(), which starts m_place again,
// and that round finds nothing changed and puts the widgets in place. Setting geometry in the
// first round would use outdated positions.
void AiTranscriptView::placeReplies() {
  const int rows = m_model->rowCount();
  if (rows == 0) return;
  const QRect seen = viewport()->rect().adjusted(0, -400, 0, 400);
  // Looks for the row at the top of the viewport and starts one row above it. When no row lies at
  // that point the scan begins at row 0.
  const QModelIndex first = indexAt(QPoint(AiTranscriptDelegate::margin + 1, std::max(0, seen.top())));
  int row = first.isValid() ? std::max(0, first.row() - 1) : 0;
  QList<int> resized;
  QSet<int> inView;
  for (; row < rows; ++row) {
    const QRect rect = visualRect(m_model->index(row));
    // Rows lie from top to bottom, so the first one below the band ends the scan.
    if (rect.top() > seen.bottom()) break;
    if (!rect.intersects(seen) || !showsAsWidget(row)) continue;
    inView.insert(row);
    const QString text = AiReplyText::readable(m_model->message(row).text);
    AiChatMarkdown* reply = m_replies.value(row);
    if (!reply) {
      reply = new AiChatMarkdown(text, std::nullopt, viewport());
      reply->setObjectName(QStringLiteral("ai-chat-reply-%1").arg(row));
      // A right click on the answer asks for the message's menu, as on the rest of its row.
      reply->setProseMenus(false);
      m_replies.insert(row, reply);
      resized << row;
    } else if (reply->text() != text) {
      reply->setText(text);
      resized << row;
    }
  }
  // Answers far out of view give their widgets back.
  if (m_replies.size() > 60) {
    for (auto it = m_replies.begin(); it != m_replies.end();) {
      if (inView.contains(it.key())) {
        ++it;
        continue;
      }
      (*it)->deleteLater();
      // erase() returns the next entry, so the loop must not advance again. The -1 stands for a
      // row that lost its widget: it is now measured by the delegate's own layout, which may
      // differ in height, so the whole list is laid out again below.
      it = m_replies.erase(it);
      resized << -1;
    }
  }
  if (!resized.isEmpty()) {
    // Their rows are measured again; the widgets are placed after that layout.
    // A reader at the end stays at the end.
    m_followEnd = m_followEnd || atBottom();
    for (int r : resized)
      if (r >= 0) Q_EMIT m_delegate->sizeHintChanged(m_model->index(r));
    if (resized.contains(-1)) scheduleDelayedItemsLayout();
    return;
  }
  for (auto it = m_replies.cbegin(); it != m_replies.cend(); ++it) {
    const QRect rect = visualRect(m_model->index(it.key()));
    AiChatMarkdown* reply = *it;
    if (!rect.intersects(seen)) {
      reply->hide();
      continue;
    }
    // visualRect() and the widgets' parent share the viewport's coordinates, so the text rectangle
    // can be used as it is.
    const QRect place = m_delegate->partsFor(it.key(), rect).text;
    if (reply->geometry() != place) reply->setGeometry(place);
    if (!reply->isVisible()) reply->show();
  }
}

void AiTranscriptView::scrollContentsBy(int dx, int dy) {
  // The base class scrolls first, so that the row positions placeReplies() reads already include
  // the new offset.
  QListView::scrollContentsBy(dx, dy);
  placeReplies();
}

// Called by Qt when the list's layout or size has changed. The base call comes first because it
// sets the scroll range whose maximum is read after it. m_followEnd is taken and cleared in one
// step, so a single request moves the bar once; while a glide runs the flag stays set for a later
// call.
void AiTranscriptView::updateGeometries() {
  QListView::updateGeometries();
  QScrollBar* bar = verticalScrollBar();
  // A glide to the end goes on to the end as answers laid out in view grow it.
  if (m_scroll && m_scroll->state() == QAbstractAnimation::Running) m_scroll->setEndValue(bar->maximum());
  else if (std::exchange(m_followEnd, false)) bar->setValue(bar->maximum());
  m_place.start();
}

void AiTranscriptView::repaintLast() {
  // Cleared before the work, so a change reported after this asks for a new frame.
  m_lastDirty = false;
  const int last = m_model->rowCount() - 1;
  if (last < 0) return;
  if (AiChatMarkdown* reply = m_replies.value(last)) {
    // The streamed answer's settled parts keep their layout; its last part takes the new text.
    reply->setText(AiReplyText::readable(m_model->message(last).text));
  }
  // Only this row is measured and painted again; its settled head keeps its layout.
  const QModelIndex index = m_model->index(last);
  // Asked before the row is reported as grown: afterwards the end may be more than 100 px away,
  // and a reader who was at the bottom would count as having left it.
  const bool follow = atBottom();
  Q_EMIT m_delegate->sizeHintChanged(index);
  viewport()->update(visualRect(index));
  // A reply that grows keeps its end in sight while the reader stays at the bottom.
  if (follow) {
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }
}

// Finds links in answers only and gives an empty URL otherwise. There are two ways, matching how
// the answer is shown: through its widget when it has one, or through the delegate's own layout.
QUrl AiTranscriptView::linkAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return {};
  const ChatMessage& m = m_model->message(index.row());
  if (m.role == u"user" || m.isVoice()) return {};
  const AiTranscriptDelegate::Parts parts = m_delegate->partsFor(index.row(), visualRect(index));
  if (!parts.text.contains(pos)) return {};
  if (AiChatMarkdown* reply = m_replies.value(index.row())) {
    // The link in the answer's own widget, found as a click there would find it.
    QWidget* at = reply->childAt(reply->mapFrom(viewport(), pos));
    while (at && at != reply && !qobject_cast<AiMarkdownBody*>(at)) at = at->parentWidget();
    // The walk up from the child under the pointer stops at the first text body or at the reply
    // itself. In the second case the cast gives null, as it also does over a spot with no child,
    // and there is no link.
    auto* body = qobject_cast<AiMarkdownBody*>(at);
    if (!body) return {};
    const QString anchor = body->anchorAt(body->viewport()->mapFrom(viewport(), pos));
    return anchor.isEmpty() ? QUrl() : QUrl(anchor);
  }
  const int width = m_delegate->bubbleWidthFor(index.row(), visualRect(index).width());
  const AiAnswerLayout& doc = m_delegate->layoutFor(index.row(), width);
  // Undoes the offset paint() applied: a point 10 px into a text with a shift of 250 lies at x =
  // 260 in the document.
  return doc.linkAt(QPointF(pos - parts.text.topLeft() + QPoint(parts.docShift, 0)));
}

std::optional<QPair<int, AiMessageAction>> AiTranscriptView::actionAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return std::nullopt;
  for (const auto& [action, box] : m_delegate->partsFor(index.row(), visualRect(index)).actions)
    if (box.contains(pos)) return QPair<int, AiMessageAction>(index.row(), action);
  return std::nullopt;
}

void AiTranscriptView::mousePressEvent(QMouseEvent* event) {
  // Forgets an earlier long press, so its mark cannot swallow the release that belongs to this
  // press.
  m_held = false;
  if (event->button() == Qt::LeftButton) {
    m_holdAt = event->position().toPoint();
    m_hold.start();
  }
  QListView::mousePressEvent(event);
}

void AiTranscriptView::mouseMoveEvent(QMouseEvent* event) {
  // A pointer that wanders is dragging and not holding. The distance adds both axes, so 5 px
  // across and 4 down make 9 and cancel the long press, while exactly 8 does not.
  if (m_hold.isActive() && (event->position().toPoint() - m_holdAt).manhattanLength() > 8) m_hold.stop();
  const QUrl link = linkAt(event->position().toPoint());
  const std::optional<QPair<int, AiMessageAction>> action = actionAt(event->position().toPoint());
  // The target is shown first; nothing opens on hover.
  if (!link.isEmpty()) {
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setToolTip(link.toString());
  } else if (action) {
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setToolTip(m_look.actionLabel ? m_look.actionLabel(action->second) : QString());
  } else {
    viewport()->unsetCursor();
    viewport()->setToolTip(QString());
  }
  QListView::mouseMoveEvent(event);
}

void AiTranscriptView::mouseReleaseEvent(QMouseEvent* event) {
  // Stopped before anything else, so a short click can no longer turn into a long press.
  m_hold.stop();
  // A press that opened the copy menu opens nothing else.
  if (std::exchange(m_held, false)) {
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    // Tried in order: link, button, play. The first match ends the event, so one click has one
    // effect, and the base class sees only the releases that matched nothing.
    const QUrl link = linkAt(pos);
    if (!link.isEmpty()) {
      AiChatMarkdown::open(link);
      event->accept();
      return;
    }
    if (const std::optional<QPair<int, AiMessageAction>> action = actionAt(pos)) {
      Q_EMIT actionPressed(action->first, action->second);
      event->accept();
      return;
    }
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && m_delegate->partsFor(index.row(), visualRect(index)).play.contains(pos)) {
      Q_EMIT playPressed(index.row());
      event->accept();
      return;
    }
  }
  QListView::mouseReleaseEvent(event);
}

void AiTranscriptView::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // The Menu key acts on the turn the keyboard is on; before an arrow
    // moved it, on the newest turn in view.
    QModelIndex index = currentIndex();
    const QRect shown = viewport()->rect();
    if (!index.isValid() || !visualRect(index).intersects(shown)) {
      // The point lies in the middle, just above the lower edge. If it falls between rows, the
      // last message is used, and an empty transcript asks for no menu.
      index = indexAt(QPoint(shown.width() / 2, shown.bottom() - 2));
      if (!index.isValid() && m_model->rowCount() > 0) index = m_model->index(m_model->rowCount() - 1);
    }
    if (!index.isValid()) return;
    const QRect at = visualRect(index).intersected(shown);
    // If the chosen row is out of sight, the menu opens at the centre of the view instead of off
    // screen.
    Q_EMIT contextMenuAsked(index.row(), viewport()->mapToGlobal(at.isEmpty() ? shown.center() : at.center()));
    return;
  }
  const QModelIndex index = indexAt(event->pos());
  if (index.isValid()) Q_EMIT contextMenuAsked(index.row(), event->globalPos());
}

void AiTranscriptView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // A change of height alone leaves the wrapping as it is and needs no new measurement of the
  // rows.
  if (event->size().width() != event->oldSize().width()) {
    // Every row's height depends on the width.
    doItemsLayout();
  }
}

// Counts as the end within 100 px, so small movements do not stop the following: with a maximum of
// 1000, 900 is still the bottom and 899 is not. A transcript that fits the view is always at the
// bottom.
bool AiTranscriptView::atBottom() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->maximum() - bar->value() <= 100;
}

void AiTranscriptView::scrollToEnd() {
  // Rows that changed are measured first, so the end is the real one.
  executeDelayedItemsLayout();
  QScrollBar* bar = verticalScrollBar();
  if (bar->value() == bar->maximum()) return;
  // Made on first use and kept for later glides, with the view as its owner.
  if (!m_scroll) {
    m_scroll = new QPropertyAnimation(bar, "value", this);
    m_scroll->setDuration(scrollMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
  }
  // A running glide is sent on to the new end instead of starting over.
  if (m_scroll->state() == QAbstractAnimation::Running) {
    m_scroll->setEndValue(bar->maximum());
    return;
  }
  // The start is set anew each time, because the animation is reused and the reader may have
  // scrolled since the last glide.
  m_scroll->setStartValue(bar->value());
  m_scroll->setEndValue(bar->maximum());
  m_scroll->start();
}
