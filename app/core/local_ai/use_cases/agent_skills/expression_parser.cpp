/*
 * Evaluates an arithmetic text by recursive descent and formats the result. Precedence comes from
 * the call chain: expression handles + and -, and calls term for * / %, which calls factor for
 * signs, parentheses and numbers. The methods share one position and leave it just after what they
 * consumed. Values stay whole until a decimal or a division enters. Bad input ends in a
 * FormatException, as does a text that is too long or too deeply nested.
 */
#include "core/local_ai/use_cases/agent_skills/expression_parser.h"

#include <QLocale>

#include <cmath>
#include <cstdint>
#include <limits>

namespace agentskills {

QString formatDecimal(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  const double magnitude = std::fabs(value);
  if (magnitude != 0.0 && (magnitude >= 1e21 || magnitude < 1e-6))
    return QString::number(value, 'e', QLocale::FloatingPointShortest);
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  // Keeps a decimal recognisable as one: 2 prints as "2.0", not "2".
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  if (text == QLatin1String("-0.0") && !std::signbit(value)) text = QStringLiteral("0.0");
  return text;
}

QString CalcValue::toString() const { return whole ? QString::number(integer) : formatDecimal(decimal); }

namespace {

// Whole-number arithmetic wraps, as two's complement does.
qint64 wrapAdd(qint64 a, qint64 b) { return static_cast<qint64>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)); }
// The detour through uint64_t avoids signed overflow, which is undefined in C++. Subtracting 1
// from the lowest qint64 gives the highest.
qint64 wrapSub(qint64 a, qint64 b) { return static_cast<qint64>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)); }
qint64 wrapMul(qint64 a, qint64 b) { return static_cast<qint64>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)); }
// The lowest qint64 has no positive counterpart and comes back unchanged.
qint64 wrapNeg(qint64 a) { return static_cast<qint64>(std::uint64_t{0} - static_cast<std::uint64_t>(a)); }

class CalcParser {
public:
  explicit CalcParser(const QString& src) : m_src(src) {}

  CalcValue run() {
    const CalcValue value = expression();
    // Input left over is an error: "1 2" parses the 1, skips the space and fails at position 2.
    skipSpace();
    if (m_pos < m_src.size())
      throw FormatException(QStringLiteral("Unexpected trailing input at position %1").arg(m_pos));
    return value;
  }

private:
  bool isSpace(QChar c) const { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
  void skipSpace() {
    while (m_pos < m_src.size() && isSpace(m_src.at(m_pos))) ++m_pos;
  }
  // Moves past spaces but not past the character itself; the caller steps over it.
  bool peekIs(char16_t c) {
    skipSpace();
    return m_pos < m_src.size() && m_src.at(m_pos) == QChar(c);
  }

  // The loop folds from the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
  CalcValue expression() {
    CalcValue left = term();
    for (;;) {
      if (peekIs(u'+')) {
        ++m_pos;
        const CalcValue right = term();
        left = combine(left, right, u'+');
      } else if (peekIs(u'-')) {
        ++m_pos;
        const CalcValue right = term();
        left = combine(left, right, u'-');
      } else {
        return left;
      }
    }
  }

  CalcValue term() {
    CalcValue left = factor();
    for (;;) {
      skipSpace();
      if (m_pos >= m_src.size()) return left;
      const QChar op = m_src.at(m_pos);
      if (op != u'*' && op != u'/' && op != u'%') return left;
      ++m_pos;
      const CalcValue right = factor();
      left = combine(left, right, op.unicode());
    }
  }

  // Signs and parentheses nest; each level counts against the limit so a
  // long run of either cannot exhaust the stack.
  struct Level {
    // When this throws, the destructor does not run and the depth stays raised; the exception ends
    // the parse, so the count is not used again.
    explicit Level(int& depth) : m_depth(depth) {
      if (++m_depth > kMaxExpressionDepth) throw FormatException(QStringLiteral("Expression too complex"));
    }
    ~Level() { --m_depth; }
    int& m_depth;
  };

  CalcValue factor() {
    skipSpace();
    if (m_pos >= m_src.size()) throw FormatException(QStringLiteral("Unexpected end of expression"));
    const QChar c = m_src.at(m_pos);
    if (c == u'+') {
      Level level(m_depth);
      ++m_pos;
      return factor();
    }
    // A sign binds tighter than any operator: -7 % 3 is (-7) % 3, which gives 2.
    if (c == u'-') {
      Level level(m_depth);
      ++m_pos;
      const CalcValue inner = factor();
      return inner.whole ? CalcValue::ofWhole(wrapNeg(inner.integer)) : CalcValue::ofDecimal(-inner.decimal);
    }
    if (c == u'(') {
      Level level(m_depth);
      ++m_pos;
      const CalcValue inner = expression();
      skipSpace();
      if (m_pos >= m_src.size() || m_src.at(m_pos) != u')') throw FormatException(QStringLiteral("Expected \")\""));
      ++m_pos;
      return inner;
    }
    if ((c >= u'0' && c <= u'9') || c == u'.') return number();
    throw FormatException(QStringLiteral("Expected number at position %1").arg(m_pos));
  }

  CalcValue number() {
    const qsizetype start = m_pos;
    bool point = false;
    while (m_pos < m_src.size()) {
      const QChar c = m_src.at(m_pos);
      if (c == u'.') {
        // A second point ends the number: "1.2.3" reads 1.2 and then fails as trailing input at
        // position 3.
        if (point) break;
        point = true;
      } else if (c < u'0' || c > u'9') {
        break;
      }
      ++m_pos;
    }
    const QString text = m_src.mid(start, m_pos - start);
    bool ok = false;
    // Digits that do not fit a qint64, such as 9223372036854775808, fall through and are read as a
    // decimal.
    if (!point) {
      const qint64 whole = text.toLongLong(&ok);
      if (ok) return CalcValue::ofWhole(whole);
    }
    if (text == QLatin1String(".")) throw FormatException(text);
    const double decimal = QLocale::c().toDouble(text, &ok);
    if (!ok) throw FormatException(text);
    return CalcValue::ofDecimal(decimal);
  }

  static CalcValue combine(const CalcValue& a, const CalcValue& b, char16_t op) {
    if (op == u'/') {
      // Division is done in doubles even for two whole numbers, so 6 / 3 is 2.0.
      if (b.asDouble() == 0.0) throw FormatException(QStringLiteral("Division by zero"));
      return CalcValue::ofDecimal(a.asDouble() / b.asDouble());
    }
    if (a.whole && b.whole) {
      const qint64 x = a.integer;
      const qint64 y = b.integer;
      switch (op) {
        case u'+': return CalcValue::ofWhole(wrapAdd(x, y));
        case u'-': return CalcValue::ofWhole(wrapSub(x, y));
        case u'*': return CalcValue::ofWhole(wrapMul(x, y));
        default: {
          if (y == 0) throw FormatException(QStringLiteral("Integer division by zero"));
          // In C++ the lowest qint64 % -1 overflows; a remainder by -1 is 0 in any case.
          if (y == -1) return CalcValue::ofWhole(0);
          qint64 r = x % y;
          // Makes the remainder non-negative whatever the signs: for -7 % 3, -1 + 3 = 2; for -7 %
          // -3, -1 - (-3) = 2.
          if (r < 0) r = y < 0 ? r - y : r + y;
          return CalcValue::ofWhole(r);
        }
      }
    }
    const double x = a.asDouble();
    const double y = b.asDouble();
    switch (op) {
      case u'+': return CalcValue::ofDecimal(x + y);
      case u'-': return CalcValue::ofDecimal(x - y);
      case u'*': return CalcValue::ofDecimal(x * y);
      default: {
        // The same rule for decimals: -5.5 % 2 gives -1.5, then 0.5.
        double r = std::fmod(x, y);
        if (r < 0) r += std::fabs(y);
        return CalcValue::ofDecimal(r);
      }
    }
  }

  // Borrowed, so the text must outlive the parser.
  const QString& m_src;
  qsizetype m_pos = 0;
  int m_depth = 0;
};

}  // namespace

CalcValue evaluateExpression(const QString& text) {
  // Bounds the work before parsing starts; nesting is limited separately by Level.
  if (text.size() > kMaxExpressionLength) throw FormatException(QStringLiteral("Expression too complex"));
  CalcParser parser(text);
  return parser.run();
}

}  // namespace agentskills
