// Rule documents: lines of text and Markdown into rules, the encodings a
// file may come in, PDF content streams (raw and compressed, arrays,
// escapes), what has no text, and files built to exhaust memory.

#include "features/qov_agent/domain/rule_document_importer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace qov_agent;

namespace {

QByteArray zlibOf(const QByteArray& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                      static_cast<uLong>(data.size()), 9),
            Z_OK);
  out.resize(static_cast<qsizetype>(size));
  return out;
}

// A PDF with one object per stream, in order.
QByteArray pdfOf(const QList<QByteArray>& streams) {
  QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  int n = 1;
  for (const QByteArray& s : streams)
    pdf += QByteArray::number(n++) + " 0 obj\n<< /Length " + QByteArray::number(s.size()) + " >>\nstream\r\n" + s +
           "\nendstream\nendobj\n";
  return pdf + "trailer\n<< >>\n%%EOF\n";
}

QStringList rulesOf(const QByteArray& bytes, const QString& name = "rules.txt") {
  return RuleDocumentImporter::parse(bytes, name).rules;
}

std::optional<RuleImportError> errorOf(const QByteArray& bytes, const QString& name = "rules.txt") {
  return RuleDocumentImporter::parse(bytes, name).error;
}

TEST(QovRuleImport, LinesBecomeRules) {
  struct Case {
    const char* text;
    QStringList rules;
  };
  const Case cases[] = {
      {"- [x] Never spend credits\n", {"Never spend credits"}},
      {"1) Ask first\n2. Ask first\r\n\xe2\x80\xa2 Ask first", {"Ask first", "Ask first", "Ask first"}},
      {"* [ ] open box\n+ plus\n-dash", {"open box", "plus", "-dash"}},
      // A colon makes "|---|:-:|" no separator line.
      {"# Heading\n###### six\n####### seven\n#tag\n#\n  ---  \n* * *\n|---|---|\n|---|:-:|\n| a | b |",
       {"####### seven", "#tag", "#", "|---|:-:|", "| a | b |"}},
      {"one\rstill one\n\n\t\ntwo", {"one\rstill one", "two"}},
      {"\xef\xbb\xbf" "First\n", {"First"}},
      {"Caf\xe9 au lait", {QString::fromUtf8("Café au lait")}},
      {"%PDF", {"%PDF"}},
      // Non-breaking space and the byte-order mark count as blanks.
      {"-\xc2\xa0" "after nbsp\n\xef\xbb\xbf  - after bom", {"after nbsp", "after bom"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rulesOf(QByteArray(c.text)), c.rules) << c.text;
}

TEST(QovRuleImport, FailuresAreSentencesNeverThrows) {
  EXPECT_EQ(errorOf(""), RuleImportError::empty);
  EXPECT_EQ(errorOf("", "x.pdf"), RuleImportError::empty);
  EXPECT_EQ(errorOf("# Only\n\n---\n   \n"), RuleImportError::noRules);
  EXPECT_EQ(errorOf(QByteArray("\xff\xfe" "a\0b\0", 6)), RuleImportError::notText);
  EXPECT_EQ(errorOf("not really a pdf", "scan.PDF"), RuleImportError::pdfWithoutText);
  const ImportedRules ok = RuleDocumentImporter::parse("a", "a.md");
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(RuleDocumentImporter::parse("", "a").ok());
}

TEST(QovRuleImport, LongLinesAreCutAndOnlyAHundredRulesCount) {
  const QString longLine = QString(499, u'a') + QStringLiteral(" ") + QString(100, u'b');
  const QStringList cut = rulesOf(longLine.toUtf8());
  ASSERT_EQ(cut.size(), 1);
  EXPECT_EQ(cut[0], QString(499, u'a') + QChar(0x2026));  // the blank at 500 is trimmed away
  const QStringList exact = rulesOf(QByteArray(600, 'x'));
  EXPECT_EQ(exact[0].size(), 501);

  // An emoji across the cut: the cut stops before it.
  const QString emoji = QString(499, u'e') + QString::fromUtf8("\xf0\x9f\x98\x80") + QString(20, u'z');
  const QString first = rulesOf(emoji.toUtf8()).value(0);
  EXPECT_EQ(first, QString(499, u'e') + QChar(0x2026));
  EXPECT_FALSE(first[first.size() - 2].isHighSurrogate());

  QByteArray many;
  for (int i = 1; i <= 250; ++i) many += "Rule " + QByteArray::number(i) + "\n";
  const QStringList hundred = rulesOf(many);
  ASSERT_EQ(hundred.size(), 100);
  EXPECT_EQ(hundred.last(), "Rule 100");
}

TEST(QovRuleImport, PdfStreamsShowTheirStrings) {
  const QByteArray page = "BT /F1 12 Tf 72 700 Td (Never spend) Tj [(cred) -120 (its)] TJ ET";
  EXPECT_EQ(rulesOf(pdfOf({page}), "a.pdf"), QStringList{"Never spend credits"});
  // Compressed, found by content whatever the name.
  EXPECT_EQ(rulesOf(pdfOf({zlibOf(page)}), "notes.txt"), QStringList{"Never spend credits"});
  // An escaped line feed ends a rule; every stream ends a line.
  EXPECT_EQ(rulesOf(pdfOf({"(First rule\\nSecond rule) Tj", zlibOf("(Third) '")}), "a.pdf"),
            (QStringList{"First rule", "Second rule", "Third"}));
  // Octal codes, a kept digit after three, nothing for zero, past 255 kept.
  EXPECT_EQ(rulesOf(pdfOf({"(\\101\\102C \\1234 \\0x\\000y \\777) Tj"}), "a.pdf"),
            QStringList{QStringLiteral("ABC S4 xy ") + QChar(0x1FF)});
  // Nested unescaped parentheses and hex strings show nothing.
  EXPECT_EQ(errorOf(pdfOf({"((nested)) Tj <48656c6c6f> Tj"}), "a.pdf"), RuleImportError::pdfWithoutText);
  // Raw control codes are binary data that happens to look like a string.
  EXPECT_EQ(errorOf(pdfOf({QByteArray("(\x01\x13\x1b) Tj")}), "a.pdf"), RuleImportError::pdfWithoutText);
  // Images only.
  EXPECT_EQ(errorOf(pdfOf({QByteArray(2000, '\x9c'), zlibOf(QByteArray(5000, '\x01'))}), "scan.pdf"),
            RuleImportError::pdfWithoutText);
  // Cut short: a stream without its end, a truncated compressed stream.
  EXPECT_EQ(errorOf("%PDF-1.4\nstream\n(lost) Tj", "a.pdf"), RuleImportError::pdfWithoutText);
  EXPECT_EQ(errorOf(pdfOf({zlibOf(page).left(20)}), "a.pdf"), RuleImportError::pdfWithoutText);
}

TEST(QovRuleImport, PdfStringsUnescape) {
  struct Case {
    const char* literal;
    QString text;
  };
  const Case cases[] = {
      {"(a\\(b\\)c\\\\)", "a(b)c\\"}, {"(tab\\there)", "tab\there"}, {"(x\\b\\fy)", "x  y"},
      {"(cr\\rlf)", "cr\nlf"},        {"(end\\)", "end"},             {"(\\q)", "q"},
      {"(keep\\\nline)", "keep\nline"}, {"()", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RuleDocumentImporter::unescapePdfString(c.literal), c.text) << c.literal;
  EXPECT_EQ(RuleDocumentImporter::tidy(" a \t b \n \n\n c  "), "a b\nc");
}

TEST(QovRuleImport, AWrittenPdfHasGlyphCodesNotText) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("Never spend credits without asking"));
  }
  ASSERT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_EQ(errorOf(bytes, "written.pdf"), RuleImportError::pdfWithoutText)
      << rulesOf(bytes, "written.pdf").join(" | ").toStdString();
}

TEST(QovRuleImport, OversizedInputsStopAtTheirBounds) {
  // 100 MiB of zeros in about 100 kB: inflating stops at 16 MiB and the
  // stream counts as unreadable; the text after it still comes through.
  const QByteArray bomb = zlibOf(QByteArray(100 * 1024 * 1024, '\0'));
  EXPECT_LT(bomb.size(), 200 * 1024);
  qsizetype budget = RuleDocumentImporter::maxInflatedBytes;
  EXPECT_FALSE(RuleDocumentImporter::maybeInflate(bomb, budget));
  EXPECT_EQ(budget, RuleDocumentImporter::maxInflatedBytes - RuleDocumentImporter::maxStreamBytes);
  EXPECT_EQ(rulesOf(pdfOf({bomb, bomb, "(Still read) Tj"}), "bomb.pdf"), QStringList{"Still read"});
  // Four such streams use up the whole budget: nothing after them is inflated.
  EXPECT_EQ(errorOf(pdfOf({bomb, bomb, bomb, bomb, zlibOf("(Too late) Tj")}), "bomb.pdf"),
            RuleImportError::pdfWithoutText);

  EXPECT_EQ(errorOf(QByteArray(21 * 1024 * 1024, 'a')), RuleImportError::tooLarge);
}

TEST(QovRuleImport, PdfReadingStopsOnceAHundredRulesAreCertain) {
  QList<QByteArray> streams;
  for (int i = 0; i < 150; ++i) streams.append("(Rule " + QByteArray::number(i) + ") Tj");
  // A stream past the hundredth rule that would not inflate is never reached.
  const QStringList rules = rulesOf(pdfOf(streams), "many.pdf");
  ASSERT_EQ(rules.size(), 100);
  EXPECT_EQ(rules.last(), "Rule 99");
}

}  // namespace
