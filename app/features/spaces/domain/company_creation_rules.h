#pragma once

// What a company's name must be: 2 to 80 characters (UTF-16 units) once
// trimmed and with every run of white space made one space.

#include <QString>

#include <optional>

enum class CompanyNameProblem { empty, tooShort, tooLong };

class CompanyCreationRules {
public:
  static constexpr int minLength = 2;
  static constexpr int maxLength = 80;
  // The backend holds an account to this many companies; the limit's text names it.
  static constexpr int maxCompanies = 5;

  static QString normalizeName(const QString& name);
  static std::optional<CompanyNameProblem> validateName(const QString& name);
};
