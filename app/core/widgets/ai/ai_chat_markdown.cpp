/*
 * Shows an answer as a column of widgets, one for each prose or code segment, and also offers
 * static functions that lay out and paint the same Markdown in a QTextDocument owned by the
 * caller. In the widget, setText() splits the text and changes only the segments from the first
 * difference on, with m_segments and m_widgets kept in step by index. With a document, render()
 * comes first; paint() and linkAt() then work on its layout, and open() takes the address linkAt()
 * found.
 */
#include "core/widgets/ai/ai_chat_markdown.h"

#include "core/design_system/halvix_context.h"
#include "core/shared/services/network_image.h"
#include "core/widgets/ai/ai_code_block.h"
#include "core/widgets/ai/ai_markdown_body.h"
#include "l10n/keys/msg.h"
#include "platform/url_launcher.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QVBoxLayout>

#include <utility>

AiChatMarkdown::AiChatMarkdown(QString text, std::optional<QColor> textColor, QWidget* parent)
    : QWidget(parent), m_textColor(std::move(textColor)) {
  setObjectName(QStringLiteral("ai-chat-markdown"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(segmentGap);
  m_column->setAlignment(Qt::AlignTop);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setText(text);
}

// Takes the menu policy from m_proseMenus, so prose made after setProseMenus() behaves like prose
// made before it. Under NoContextMenu Qt leaves the menu to the parent widget.
QWidget* AiChatMarkdown::build(const AiChatSegment& segment) {
  if (segment.isCode) return new AiCodeBlock(segment.text, segment.language);
  auto* body = new AiMarkdownBody(m_textColor);
  body->setContextMenuPolicy(m_proseMenus ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  body->setMarkdownText(segment.text);
  return body;
}

void AiChatMarkdown::setProseMenus(bool own) {
  m_proseMenus = own;
  for (QWidget* w : std::as_const(m_widgets))
    if (qobject_cast<AiMarkdownBody*>(w)) w->setContextMenuPolicy(own ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

// From [prose A, code B] to [prose A, code C, prose D], the first widget is left alone, the second
// is replaced and a third is added. The early return also asks for existing widgets, so the
// constructor's first call runs even for empty text.
void AiChatMarkdown::setText(const QString& text) {
  if (text == m_text && !m_widgets.isEmpty()) return;
  m_text = text;
  const QList<AiChatSegment> next = parseChatSegments(text);
  // The parts that stayed as they were keep their widgets and their layout.
  qsizetype same = 0;
  while (same < next.size() && same < m_segments.size() && next[same] == m_segments[same]) ++same;
  for (qsizetype i = same; i < next.size(); ++i) {
    const AiChatSegment& seg = next[i];
    // Prose over prose keeps its widget and takes the new text. The cast holds because build()
    // makes an AiMarkdownBody for every segment that is not code.
    if (i < m_widgets.size() && !seg.isCode && !m_segments[i].isCode) {
      static_cast<AiMarkdownBody*>(m_widgets[i])->setMarkdownText(seg.text);
      continue;
    }
    QWidget* made = build(seg);
    if (i < m_widgets.size()) {
      // replaceWidget() gives back the old layout item, which is ours to delete. The old widget
      // lives until the event loop runs again, so it is hidden at once.
      delete m_column->replaceWidget(m_widgets[i], made);
      m_widgets[i]->deleteLater();
      m_widgets[i]->hide();
      m_widgets[i] = made;
    } else {
      m_column->addWidget(made);
      m_widgets.append(made);
    }
  }
  while (m_widgets.size() > next.size()) {
    QWidget* gone = m_widgets.takeLast();
    m_column->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  // Stored last, because the loop above still compares with the old segments.
  m_segments = next;
  updateGeometry();
}

QWidget* AiChatMarkdown::segmentWidget(int index) const {
  return index >= 0 && index < m_widgets.size() ? m_widgets[index] : nullptr;
}

// Adds the gaps between segments only: three segments have two. A widget whose height does not
// depend on its width gives its size hint.
int AiChatMarkdown::heightForWidth(int width) const {
  int h = 0;
  for (int i = 0; i < m_widgets.size(); ++i) {
    QWidget* w = m_widgets[i];
    h += (i > 0 ? segmentGap : 0) + (w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
  }
  return h;
}

void AiChatMarkdown::render(QTextDocument& document, const QString& markdown, const AiChatMarkdownStyle& style) {
  document.setDefaultFont(style.font);
  document.setDocumentMargin(0);
  // Answers come from outside: raw HTML stays text.
  document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                 QTextDocument::MarkdownNoHTML));
  QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A font set in pixels reports a point size of -1; the fixed font then keeps its own size. A 10
  // pt text gives 9.2 pt code.
  code.setPointSizeF(style.font.pointSizeF() > 0 ? style.font.pointSizeF() * 0.92 : code.pointSizeF());
  // Colours come from the paint context; only code blocks get formats of their own.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat blockFormat = block.blockFormat();
    if (!blockFormat.hasProperty(QTextFormat::BlockCodeFence) && !blockFormat.hasProperty(QTextFormat::BlockCodeLanguage))
      continue;
    // The cursor must select the whole block, as mergeCharFormat() works on the selection.
    QTextCursor range(block);
    range.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextBlockFormat format = blockFormat;
    format.setBackground(style.codeBackground);
    format.setLeftMargin(6);
    format.setRightMargin(6);
    range.setBlockFormat(format);
    QTextCharFormat chars;
    chars.setFont(code);
    range.mergeCharFormat(chars);
  }
  // Pictures never come from disk or the network here: a data picture is
  // decoded within the frame's bounds, any other shows its placeholder. Each
  // is handed to the document before layout, so it never loads one itself.
  const HalvixColors colors = hv();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QString name = format.toImageFormat().name();
      const QUrl key(name);
      QImage picture;
      if (const std::optional<QByteArray> bytes = AiMarkdownBody::dataBytes(name)) {
        const QImage decoded = NetworkImage::decodeWithin(
            *bytes, QSize(AiMarkdownBody::frameSide, AiMarkdownBody::frameSide));
        if (!decoded.isNull()) picture = AiMarkdownBody::framed(decoded);
      }
      // Reached both by pictures without data and by data that does not decode.
      if (picture.isNull()) {
        QFont small = style.font;
        small.setPixelSize(12);
        picture = AiMarkdownBody::placeholderImage(format.property(QTextFormat::ImageAltText).toString(),
                                                   AppLocalizations::of(nullptr).text(tx::msgAiImageUnavailable), colors, small);
      }
      document.addResource(QTextDocument::ImageResource, key, picture);
    }
  }
}

// The clip is in document coordinates, so the caller moves the painter to the document's origin
// first. It narrows any clip already set.
void AiChatMarkdown::paint(QPainter& painter, const QTextDocument& document, const QRectF& clip,
                           const AiChatMarkdownStyle& style) {
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = clip;
  context.palette.setColor(QPalette::Text, style.text);
  context.palette.setColor(QPalette::Link, style.link);
  painter.save();
  painter.setClipRect(clip, Qt::IntersectClip);
  document.documentLayout()->draw(&painter, context);
  painter.restore();
}

QUrl AiChatMarkdown::linkAt(const QTextDocument& document, const QPointF& position) {
  const QString anchor = document.documentLayout()->anchorAt(position);
  return anchor.isEmpty() ? QUrl() : QUrl(anchor);
}

// A link needs a scheme from this list and something to reach: mailto without a recipient, https
// without a host, file links and relative links are all refused. The empty address linkAt() gives
// beside a link is refused too.
bool AiChatMarkdown::isOpenable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid()) return false;
  if (scheme == u"mailto") return !url.path().isEmpty();
  return (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

// False means either that the address was refused, with the launcher not called, or that the
// launcher itself returned false.
bool AiChatMarkdown::open(const QUrl& url) {
  if (!isOpenable(url)) return false;
  return UrlLauncher::instance().openExternal(url);
}
