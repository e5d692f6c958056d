#include "core/widgets/ai/ai_chat_markdown.h"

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

void AiChatMarkdown::render(QTextDocument& document, const QString& markdown, const AiChatMarkdownStyle& style) {
  document.setDefaultFont(style.font);
  document.setDocumentMargin(0);
  // Answers come from outside: raw HTML stays text.
  document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                 QTextDocument::MarkdownNoHTML));
  QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  code.setPointSizeF(style.font.pointSizeF() > 0 ? style.font.pointSizeF() * 0.92 : code.pointSizeF());
  // Colours come from the paint context; only code blocks get formats of their own.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat blockFormat = block.blockFormat();
    if (!blockFormat.hasProperty(QTextFormat::BlockCodeFence) && !blockFormat.hasProperty(QTextFormat::BlockCodeLanguage))
      continue;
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
}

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

bool AiChatMarkdown::isOpenable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

bool AiChatMarkdown::open(const QUrl& url) {
  if (!isOpenable(url)) return false;
  return UrlLauncher::instance().openExternal(url);
}
