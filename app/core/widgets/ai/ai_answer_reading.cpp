/*
 * Turns an answer's Markdown into plain text, a list of links and a one-line preview. Each starts
 * by splitting the answer into code and prose segments; prose is parsed into a temporary
 * QTextDocument and read block by block. linkRuns() also serves the laid-out answer, so both
 * gather links by the same rules.
 */
#include "core/widgets/ai/ai_answer_reading.h"

#include "core/widgets/ai/ai_chat_segments.h"
#include "l10n/keys/a11y.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>

#include <memory>

namespace {

std::unique_ptr<QTextDocument> parsed(const QString& markdown) {
  auto document = std::make_unique<QTextDocument>();
  // As the answer is shown: raw HTML stays text.
  document->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                  QTextDocument::MarkdownNoHTML));
  return document;
}

// A block's words: a picture gives its description.
QString words(const QTextBlock& block) {
  QString out;
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    // A picture's own fragment text is just a placeholder character, so its description is taken
    // instead.
    if (format.isImageFormat())
      out += format.property(QTextFormat::ImageAltText).toString();
    else
      out += fragment.text();
  }
  // Line breaks inside a block arrive as Unicode line separators, and become ordinary newlines
  // here.
  out.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
  return out.trimmed();
}

QString listMark(const QTextBlock& block) {
  QTextList* list = block.textList();
  if (!list) return {};
  const QTextListFormat::Style style = list->format().style();
  // The bullet shapes all read as one mark; numbered lists keep their own text, such as "2.".
  if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle || style == QTextListFormat::ListSquare)
    return QStringLiteral("•");
  return list->itemText(block);
}

QString prose(const QString& markdown) {
  const std::unique_ptr<QTextDocument> document = parsed(markdown);
  QStringList lines;
  QStringList cells;
  const QTextTable* table = nullptr;
  int row = -1;
  // Cells gather in `cells` until the row or table changes, then form one line: "Name" and "Age"
  // become "Name, Age".
  const auto endRow = [&] {
    if (!cells.isEmpty()) lines << cells.join(QStringLiteral(", "));
    cells.clear();
  };
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QString said = words(block);
    if (const QTextTable* inTable = QTextCursor(block).currentTable()) {
      const QTextTableCell cell = inTable->cellAt(block.position());
      // The row number alone is not enough: two tables in a row may both be at the same number.
      if (inTable != table || cell.row() != row) {
        endRow();
        table = inTable;
        row = cell.row();
      }
      // An empty cell leaves no gap: "A", "" and "C" read "A, C".
      if (said.isEmpty()) continue;
      // A cell of several blocks reads as one.
      if (cell.firstPosition() == block.position() || cells.isEmpty())
        cells << said;
      else
        cells.last() += QLatin1Char(' ') + said;
      continue;
    }
    // Text outside a table closes the last row first, so the lines stay in reading order.
    endRow();
    table = nullptr;
    row = -1;
    if (said.isEmpty()) continue;
    QString line = said;
    const QTextBlockFormat::MarkerType marker = block.blockFormat().marker();
    if (marker == QTextBlockFormat::MarkerType::Checked) line.prepend(QStringLiteral("☑ "));
    else if (marker == QTextBlockFormat::MarkerType::Unchecked) line.prepend(QStringLiteral("☐ "));
    // Prepended after the checkbox, so the list mark comes first: "• ☑ milk".
    if (const QString mark = listMark(block); !mark.isEmpty()) line.prepend(mark + QLatin1Char(' '));
    lines << line;
  }
  endRow();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString AiAnswerReading::plainText(const QString& markdown) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  QStringList parts;
  for (const AiChatSegment& segment : parseChatSegments(markdown)) {
    if (segment.isCode) {
      const QString language = segment.language.trimmed();
      const QString title = language.isEmpty() ? t.text(tx::a11yCode) : t.text(tx::a11yCodeIn, language);
      // The code itself is not trimmed, which keeps its first line's indentation; a blank block
      // gives only the title.
      parts << (segment.text.trimmed().isEmpty() ? title : title + QLatin1Char('\n') + segment.text);
      continue;
    }
    if (const QString said = prose(segment.text); !said.isEmpty()) parts << said;
  }
  return parts.join(QLatin1Char('\n'));
}

// Qt splits text where its format changes, so a link reading "see **this**" arrives as "see " and
// "this". Neighbouring fragments with the same address are joined into one run.
QList<AiAnswerLinkRun> AiAnswerReading::linkRuns(const QTextBlock& block) {
  QList<AiAnswerLinkRun> out;
  QString href;
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    const QString here = format.isAnchor() ? format.anchorHref() : QString();
    if (here.isEmpty()) {
      // Forgetting the address at plain text keeps two links to the same page apart when words
      // stand between them.
      href.clear();
      continue;
    }
    if (here == href && !out.isEmpty()) {
      out.last().text += fragment.text();
      continue;
    }
    href = here;
    // The stored fragment belongs to the block's document, so a run's `first` may be used only
    // while that document lives.
    out.append({fragment.text(), QUrl(here), fragment});
  }
  for (AiAnswerLinkRun& run : out) {
    // Trimmed only after joining, so the space between "see " and "this" survives. A link without
    // words shows its address.
    run.text = run.text.trimmed();
    if (run.text.isEmpty()) run.text = run.url.toDisplayString();
  }
  return out;
}

QList<AiAnswerLink> AiAnswerReading::links(const QString& markdown) {
  QList<AiAnswerLink> out;
  for (const AiChatSegment& segment : parseChatSegments(markdown)) {
    if (segment.isCode) continue;
    const std::unique_ptr<QTextDocument> document = parsed(segment.text);
    // Only text and address are copied out, since the parsed document goes away with each segment.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (const AiAnswerLinkRun& run : linkRuns(block)) out.append({run.text, run.url});
  }
  return out;
}

QString AiAnswerReading::preview(const QString& markdown) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  // Built on plainText(), so code titles and code appear in the preview too, with line breaks
  // turned into spaces.
  return plainText(markdown).replace(space, QStringLiteral(" ")).trimmed();
}
