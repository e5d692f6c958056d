/*
 * Brings a company name to one normal form and judges its length in that form.
 */
#include "features/spaces/domain/company_creation_rules.h"

#include <QRegularExpression>

QString CompanyCreationRules::normalizeName(const QString& name) {
  static const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  // "  Acme \t Ltd " becomes "Acme Ltd". The last trim takes off a space that the replacement may
  // have left at an end.
  return name.trimmed().replace(runs, QStringLiteral(" ")).trimmed();
}

std::optional<CompanyNameProblem> CompanyCreationRules::validateName(const QString& name) {
  // Only the verdict is returned, so a caller that sends the name has to normalize it itself. 80
  // units pass and 81 are too long.
  const qsizetype length = normalizeName(name).size();
  if (length == 0) return CompanyNameProblem::empty;
  if (length < minLength) return CompanyNameProblem::tooShort;
  if (length > maxLength) return CompanyNameProblem::tooLong;
  return std::nullopt;
}
