#pragma once

// Turns a document the user picked (plain text, Markdown, another
// line-oriented text, or a PDF whose pages carry real text) into the short
// rules the agent checks on every run. Pure: no I/O, no state, no throw;
// a failure is a reason inside the result. Sizes are bounded so a hostile
// file costs at most a fixed amount of memory and time.

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace qov_agent {

enum class RuleImportError { empty, notText, pdfWithoutText, noRules, tooLarge };

struct ImportedRules {
  QStringList rules;  // trimmed, non-empty, at most 100, each at most 501 units
  std::optional<RuleImportError> error;
  bool ok() const { return !error && !rules.isEmpty(); }
};

class RuleDocumentImporter {
public:
  static constexpr int maxRules = 100;
  static constexpr int maxRuleLength = 500;
  static constexpr qsizetype maxFileBytes = 20 * 1024 * 1024;
  static constexpr qsizetype maxStreamBytes = 16 * 1024 * 1024;
  static constexpr qsizetype maxInflatedBytes = 64 * 1024 * 1024;

  RuleDocumentImporter() = delete;

  static ImportedRules parse(const QByteArray& bytes, const QString& fileName);
  // The same on a worker thread.
  static QFuture<ImportedRules> parseInBackground(QByteArray bytes, QString fileName);

  // The steps, open for tests.
  static QString extension(const QString& fileName);
  static bool looksLikePdf(QByteArrayView bytes);
  static std::optional<QString> decodeText(const QByteArray& bytes);
  static ImportedRules fromText(const QString& text);
  static QString pdfText(QByteArrayView bytes);
  // `budget` is what may still be inflated for this file; it shrinks by
  // what this stream used.
  static std::optional<QByteArray> maybeInflate(QByteArrayView data, qsizetype& budget);
  static QString textFromContentStream(QByteArrayView stream);
  static QString unescapePdfString(QByteArrayView literal);
  static QString tidy(const QString& text);
  // White space inside a line: the line terminators, the space separators
  // and the byte-order mark (U+00A0 and U+FEFF included).
  static bool isBlank(char16_t c);
  // Cuts Unicode white space and the byte-order mark from both ends.
  static QString trimmed(const QString& text);
};

}  // namespace qov_agent
