#pragma once

// The calculator tool's arithmetic: + - * / % with parentheses over whole
// numbers (64-bit, wrapping) and decimals, read by a recursive-descent
// parser that computes as it reads. No scripting engine is involved, and
// none may be: the text comes from a model.

#include <QString>

#include <exception>
#include <string>

namespace agentskills {

// Bad input; the text form is "FormatException: " and the message.
class FormatException : public std::exception {
public:
  explicit FormatException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
  const QString& message() const { return m_message; }
  QString toString() const { return QStringLiteral("FormatException: ") + m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::string m_what;
};

struct CalcValue {
  bool whole = true;
  qint64 integer = 0;
  double decimal = 0.0;

  static CalcValue ofWhole(qint64 v) { return {true, v, 0.0}; }
  static CalcValue ofDecimal(double v) { return {false, 0, v}; }
  double asDouble() const { return whole ? static_cast<double>(integer) : decimal; }
  // Whole numbers as digits; decimals in their shortest round-trip form,
  // ".0" on whole values, "NaN" and "Infinity" as such.
  QString toString() const;
};

// Nesting (parentheses and signs together) and length past which an
// expression is refused as too complex.
inline constexpr int kMaxExpressionDepth = 256;
inline constexpr int kMaxExpressionLength = 4096;

// Throws FormatException.
CalcValue evaluateExpression(const QString& text);

// Shortest round-trip decimal with ".0" for whole values (51.5, 52.0).
QString formatDecimal(double value);

}  // namespace agentskills
