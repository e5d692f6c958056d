#include "core/widgets/ai/ai_chat_markdown.h"

#include "platform/url_launcher.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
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
  QTextCursor cursor(&document);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextCursor range(block);
    range.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat chars;
    chars.setForeground(style.text);
    const bool isCode = block.blockFormat().hasProperty(QTextFormat::BlockCodeFence) ||
                        block.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage);
    if (isCode) {
      QTextBlockFormat format = block.blockFormat();
      format.setBackground(style.codeBackground);
      format.setLeftMargin(6);
      format.setRightMargin(6);
      range.setBlockFormat(format);
      chars.setFont(code);
    }
    range.mergeCharFormat(chars);
    // Links keep their own colour and underline.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor()) continue;
      QTextCursor link(&document);
      link.setPosition(fragment.position());
      link.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      QTextCharFormat linkFormat;
      linkFormat.setForeground(style.link);
      linkFormat.setFontUnderline(true);
      link.mergeCharFormat(linkFormat);
    }
  }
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
