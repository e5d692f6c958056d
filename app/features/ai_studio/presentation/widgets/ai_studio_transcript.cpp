/*
 * Lays out and paints the chat as a list of bubbles, with links and voice play buttons that can be
 * clicked. The model holds the messages, the delegate turns a row into rectangles and the view
 * maps pointer events onto them. partsFor() is the one source of geometry for row heights,
 * painting and hit tests, so a change to a bubble's layout belongs there. Answers without voice
 * are drawn from cached documents, whose layout must be set to the wanted width before they are
 * painted or asked for links.
 */
#include "features/ai_studio/presentation/widgets/ai_studio_transcript.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/widgets/ai/ai_answer_document.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "l10n/keys/msg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextOption>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kStudioGap = 6;
// The 32 px play button plus 4 px below it.
constexpr int kStudioVoiceLine = 36;
constexpr int kStudioTimeLine = 16;

QFont studioFont(qreal px, bool italic = false) {
  QFont f = HalvixPaint::font(QStringLiteral("Inter"), 400, px);
  f.setItalic(italic);
  return f;
}

// Any other role is laid out and painted as an answer.
bool studioIsUser(const ChatMessage& m) { return m.role == QLatin1String("user"); }

// A missing recording and an empty one count the same.
bool studioHasVoice(const ChatMessage& m) { return !m.voiceBase64.value_or(QString()).isEmpty(); }

}  // namespace

// ---------------------------------------------------------------- model

int AiStudioTranscriptModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_messages.size());
}

QVariant AiStudioTranscriptModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_messages.size()) return {};
  const ChatMessage& m = m_messages[index.row()];
  if (role == Qt::DisplayRole) return m.text;
  // An answer reads as its words, not its Markdown.
  if (role == Qt::AccessibleTextRole && !studioIsUser(m) && !studioHasVoice(m)) {
    const QString shown = AiStudioController::displayTextForBubble(m.text);
    if (!shown.isEmpty()) return AiAnswerReading::plainText(shown);
  }
  return {};
}

// Takes the new list as an append when it is longer and its old rows match, otherwise as a reset.
// With 3 rows held and 5 messages given, a match inserts rows 3 to 4. An empty model compares
// nothing and so always appends; an equal or shorter list resets.
void AiStudioTranscriptModel::setMessages(const QList<ChatMessage>& messages) {
  const qsizetype old = m_messages.size();
  // The rows before stay as they were: only the new ones are laid out.
  bool appended = messages.size() > old;
  for (qsizetype i = 0; appended && i < old; ++i) {
    const ChatMessage& a = m_messages[i];
    const ChatMessage& b = messages[i];
    // These four fields alone decide whether an old row counts as unchanged.
    appended = a.role == b.role && a.text == b.text && a.voiceBase64 == b.voiceBase64 && a.createdDate == b.createdDate;
  }
  if (appended) {
    beginInsertRows({}, static_cast<int>(old), static_cast<int>(messages.size() - 1));
    m_messages = messages;
    endInsertRows();
    return;
  }
  beginResetModel();
  m_messages = messages;
  endResetModel();
}

// ---------------------------------------------------------------- delegate

AiStudioTranscriptDelegate::AiStudioTranscriptDelegate(AiStudioTranscriptModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// The text under a bubble's voice line or on its own. A spoken answer gets its words inside the
// transcript sentence, or nothing when no words remain; a user's text is shown raw, with or
// without voice.
QString AiStudioTranscriptDelegate::shownText(int row) const {
  const ChatMessage& m = m_model->message(row);
  if (!studioIsUser(m) && studioHasVoice(m)) {
    const QString display = AiStudioController::displayTextForBubble(m.text).trimmed();
    if (!display.isEmpty()) return AppLocalizations::of(nullptr).text(tx::msgTranscript, display);
    return {};
  }
  return studioIsUser(m) ? m.text : AiStudioController::displayTextForBubble(m.text);
}

// Null for user messages, voice messages and empty answers, which callers draw as plain text or
// not at all. The cache owns the document, so the pointer holds until a later call clears the
// cache. Rows with the same text share one document, and with it the last layout width.
const AiAnswerDocument* AiStudioTranscriptDelegate::answerFor(int row) const {
  const ChatMessage& m = m_model->message(row);
  if (studioIsUser(m) || studioHasVoice(m)) return nullptr;
  const QString text = shownText(row);
  if (text.isEmpty()) return nullptr;
  auto it = m_answers.find(text);
  if (it == m_answers.end()) {
    // Only the rows shown now are kept.
    if (m_answers.size() > 64) m_answers.clear();
    // The check above empties the cache when a new text arrives and more than 64 are held, so at
    // most 65 stay. Clearing invalidates the iterator, which this insert replaces.
    it = m_answers.insert(text, std::make_shared<AiAnswerDocument>(text, studioFont(14)));
  }
  return it->get();
}

QUrl AiStudioTranscriptDelegate::linkAt(int row, const QRect& item, const QPoint& pos) const {
  const AiAnswerDocument* answer = answerFor(row);
  if (!answer) return {};
  const Parts parts = partsFor(row, item);
  if (!parts.text.contains(pos)) return {};
  // partsFor() has just laid the document out at the widest allowed width, while the bubble may be
  // narrower. Link positions are right only for the width in use.
  answer->layOut(parts.text.width());
  return answer->linkAt(pos - parts.text.topLeft());
}

QList<HalvixAccessibleLink> AiStudioTranscriptDelegate::linksOf(int row, const QRect& item) const {
  const AiAnswerDocument* answer = answerFor(row);
  if (!answer) return {};
  const Parts parts = partsFor(row, item);
  answer->layOut(parts.text.width());
  // Link rectangles move from the document's origin to the text block's place in the list. The
  // action copies the URL, so it still works after the document has left the cache.
  QList<HalvixAccessibleLink> out;
  for (const AiAnswerDocument::Link& link : answer->links())
    out.append({link.text, link.rect.translated(parts.text.topLeft()).toAlignedRect(),
                [url = link.url] { AiChatMarkdown::open(url); }});
  return out;
}

// Measures the row's content, sizes the bubble round the widest part, then places the parts from
// top to bottom. Of the item rectangle only position and width are used, so sizeHint() can pass a
// height of 0. Parts the message lacks stay null rectangles, which paint() tests for.
AiStudioTranscriptDelegate::Parts AiStudioTranscriptDelegate::partsFor(int row, const QRect& item) const {
  Parts parts;
  const ChatMessage& m = m_model->message(row);
  const bool user = studioIsUser(m);
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  // Three quarters of the row, but at least 120: a 400 px row allows 300, a 140 px row gives 120
  // and not 105.
  const int maxBubble = std::max(120, item.width() * 3 / 4);
  const int maxText = maxBubble - 2 * pad;
  const QString text = shownText(row);
  const QFontMetrics body(studioFont(14));
  const QFontMetrics small(studioFont(11));
  int textWidth = 0;
  int textHeight = 0;
  if (const AiAnswerDocument* answer = answerFor(row)) {
    const QSizeF size = answer->layOut(maxText);
    // The cast drops the fraction, so one pixel is added back: 200.6 becomes 201. Otherwise the
    // last word could wrap.
    textWidth = std::min(maxText, static_cast<int>(size.width()) + 1);
    textHeight = static_cast<int>(size.height());
  } else if (!text.isEmpty()) {
    const QRect measured = body.boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap, text);
    // A little room, so a line of mixed scripts wraps the same when painted in either direction.
    textWidth = std::min(maxText, measured.width() + 8);
    // Measured again at the width just chosen, because the height depends on where lines break at
    // that width. The 100000 is simply more height than the text should need.
    textHeight = body.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text).height();
  }
  const bool voice = studioHasVoice(m);
  const QString voiceLabel = AppLocalizations::of(nullptr).text(tx::msgVoiceMessage);
  const QFontMetrics labelMetrics(studioFont(12, !voiceLabel.isRightToLeft()));
  // Button 32, gap 8, microphone 16, gap 6, then the label and 8 to spare. The label is measured
  // in the same font that paint() uses, italic unless its script runs right to left.
  const int voiceWidth = voice ? 32 + 8 + 16 + 6 + labelMetrics.horizontalAdvance(voiceLabel) + 8 : 0;
  const int timeWidth = small.horizontalAdvance(AiStudioController::bubbleTime(m));
  const int inner = std::max({textWidth, voiceWidth, timeWidth, 24});
  // Text adds 4 px below itself, and 4 px come off the bottom padding. A 40 px text without voice
  // gives 44 + 16 - 4 = 56 plus twice the padding.
  const int height = pad + (voice ? kStudioVoiceLine : 0) + (textHeight > 0 ? textHeight + 4 : 0) + kStudioTimeLine + pad - 4;
  // The user's side is the trailing one.
  const bool right = user != rtl;
  const int width = std::min(maxBubble, inner + 2 * pad);
  // The + 1 makes up for right() being the last column inside the item, so both sides keep the
  // same margin. Left to right the user's bubble stands at the right; right to left the sides
  // swap.
  const int x = right ? item.right() - margin - width + 1 : item.left() + margin;
  parts.bubble = QRect(x, item.top() + kStudioGap, width, height);
  int y = parts.bubble.top() + pad;
  const int left = parts.bubble.left() + pad;
  const int innerWidth = width - 2 * pad;
  if (voice) {
    // Starting 31 px before the padded right edge puts the 32nd column exactly on it.
    parts.play = rtl ? QRect(parts.bubble.right() - pad - 31, y, 32, 32) : QRect(left, y + 0, 32, 32);
    parts.voiceLabel = rtl ? QRect(left, y, innerWidth - 40, 32) : QRect(left + 40, y, innerWidth - 40, 32);
    y += kStudioVoiceLine;
  }
  if (textHeight > 0) {
    parts.text = QRect(left, y, innerWidth, textHeight);
    y += textHeight + 4;
  }
  parts.time = QRect(left, y, innerWidth, kStudioTimeLine);
  return parts;
}

QSize AiStudioTranscriptDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A width of 480 stands in when the view gives none yet.
  const QRect item(0, 0, option.rect.width() > 0 ? option.rect.width() : 480, 0);
  const Parts p = partsFor(index.row(), item);
  // The item starts at 0, so the bubble's bottom already includes the gap above it. A bubble 60 px
  // high spans 6 to 65 and gives a row of 71.
  return {item.width(), p.bubble.bottom() + kStudioGap};
}

void AiStudioTranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  const int row = index.row();
  const ChatMessage& m = m_model->message(row);
  const HalvixColors c = hv();
  const Parts p = partsFor(row, option.rect);
  const bool user = studioIsUser(m);
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath bubble;
  bubble.addRoundedRect(p.bubble, 16, 16);
  painter->fillPath(bubble, user ? c.primary : c.surfaceAlt);
  const QColor ink = user ? c.onPrimary : c.text;
  const QColor muted = user ? HalvixPaint::withAlpha(c.onPrimary, 0.75) : c.textMuted;

  if (!p.play.isNull()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(user ? HalvixPaint::withAlpha(c.onPrimary, 0.22) : c.primarySoft);
    painter->drawEllipse(p.play);
    painter->setPen(ink);
    painter->setFont(studioFont(13));
    painter->drawText(p.play, Qt::AlignCenter, QStringLiteral("\u25B6"));
    // A small microphone, then the italic label.
    const QRect mic = rtl ? QRect(p.voiceLabel.right() - 15, p.voiceLabel.center().y() - 8, 16, 16)
                          : QRect(p.voiceLabel.left(), p.voiceLabel.center().y() - 8, 16, 16);
    painter->setPen(QPen(muted, 1.5));
    // Clears the brush left from the play button's circle, so the microphone is drawn as an
    // outline.
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(mic.center().x() - 3, mic.top() + 1, 6, 9), 3, 3);
    painter->drawArc(QRectF(mic.center().x() - 5.5, mic.top() + 4, 11, 9), 200 * 16, 140 * 16);
    painter->drawLine(QPointF(mic.center().x(), mic.top() + 13), QPointF(mic.center().x(), mic.bottom()));
    painter->setPen(muted);
    painter->setFont(studioFont(12, !AppLocalizations::of(nullptr).text(tx::msgVoiceMessage).isRightToLeft()));
    // Skips the 16 px microphone and the 6 px gap after it.
    const QRect label = rtl ? p.voiceLabel.adjusted(0, 0, -22, 0) : p.voiceLabel.adjusted(22, 0, 0, 0);
    painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft, AppLocalizations::of(nullptr).text(tx::msgVoiceMessage));
  }
  if (const AiAnswerDocument* answer = !p.text.isNull() ? answerFor(row) : nullptr) {
    // Laid out again at the painted width: partsFor() left it at the maximum width, and a row with
    // the same text may share the document.
    answer->layOut(p.text.width());
    answer->paint(*painter, p.text.topLeft(), ink, c.primary);
  } else if (!p.text.isNull()) {
    painter->setPen(ink);
    painter->setFont(studioFont(14));
    // A line reads the way its own script goes, whatever the page's direction.
    const QString text = shownText(row);
    const bool textRtl = text.isRightToLeft();
    QTextOption option(Qt::AlignAbsolute | (textRtl ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(textRtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Must wrap at words as the measuring in partsFor() does, or the text would not fit its
    // rectangle.
    option.setWrapMode(QTextOption::WordWrap);
    painter->drawText(QRectF(p.text), text, option);
  }
  painter->setPen(muted);
  painter->setFont(studioFont(11));
  painter->drawText(p.time, Qt::AlignVCenter | Qt::AlignRight, AiStudioController::bubbleTime(m));
  painter->restore();
}

// ---------------------------------------------------------------- view

AiStudioTranscriptView::AiStudioTranscriptView(AiStudioTranscriptModel* model, QWidget* parent)
    : QListView(parent), m_model(model) {
  setObjectName(QStringLiteral("ai-studio-transcript"));
  setModel(model);
  // Parented to the view because setItemDelegate() does not take ownership.
  m_delegate = new AiStudioTranscriptDelegate(model, this);
  setItemDelegate(m_delegate);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  // Without tracking, moves arrive only while a button is held, and the link cursor and tooltip
  // would not follow the pointer.
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  // Bubbles differ in height, so the view must ask for the size of each row.
  setUniformItemSizes(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  viewport()->setAutoFillBackground(false);
  // linksOf() answers in viewport coordinates; these are shifted to the view's own and clipped, so
  // a link scrolled out of sight gets an empty rectangle.
  HalvixAccessibility::setRowLinks(this, [this](const QModelIndex& index) {
    QList<HalvixAccessibleLink> links = m_delegate->linksOf(index.row(), visualRect(index));
    for (HalvixAccessibleLink& link : links)
      link.rect = link.rect.translated(viewport()->pos()).intersected(viewport()->geometry());
    return links;
  });
}

QRect AiStudioTranscriptView::playRect(int row) const {
  const QModelIndex index = m_model->index(row);
  // Null for a message without voice, so no click can fall inside it.
  return m_delegate->partsFor(row, visualRect(index)).play;
}

void AiStudioTranscriptView::scrollToEnd() {
  QScrollBar* bar = verticalScrollBar();
  if (HalvixMotion::reduced()) {
    bar->setValue(bar->maximum());
    return;
  }
  auto* slide = new QVariantAnimation(this);
  slide->setStartValue(bar->value());
  slide->setEndValue(bar->maximum());
  slide->setDuration(300);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
  // The end value was fixed when the slide began. Rows laid out during those 300 ms can raise the
  // maximum, so the bar is set to the current one at the end.
  connect(slide, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QUrl AiStudioTranscriptView::linkAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  return index.isValid() ? m_delegate->linkAt(index.row(), visualRect(index), pos) : QUrl();
}

void AiStudioTranscriptView::mousePressEvent(QMouseEvent* event) {
  // Remembered for the release to compare with; a press off any link or with another button clears
  // it.
  m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QUrl();
  QListView::mousePressEvent(event);
}

void AiStudioTranscriptView::mouseMoveEvent(QMouseEvent* event) {
  // A link shows where it goes before anything opens.
  const QUrl link = linkAt(event->position().toPoint());
  viewport()->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setToolTip(link.isEmpty() ? QString() : link.toDisplayString());
  QListView::mouseMoveEvent(event);
}

void AiStudioTranscriptView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // The play button is tested before links, and a hit ends the handling here.
    if (index.isValid() && playRect(index.row()).contains(pos)) {
      Q_EMIT playPressed(index.row());
      event->accept();
      return;
    }
    const QUrl link = linkAt(pos);
    // Opens only when press and release fall on the same link, so dragging off a link, or from one
    // link to a different one, opens nothing.
    if (!link.isEmpty() && link == m_pressedLink) AiChatMarkdown::open(link);
  }
  m_pressedLink = QUrl();
  QListView::mouseReleaseEvent(event);
}

void AiStudioTranscriptView::resizeEvent(QResizeEvent* event) {
  // The base class handles the resize first; a change of height alone then needs no new row
  // layout.
  QListView::resizeEvent(event);
  // Every row's height depends on the width.
  if (event->size().width() != event->oldSize().width()) doItemsLayout();
}
