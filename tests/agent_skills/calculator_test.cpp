/*
 * Checks the calculator at two levels: evaluateExpression() by itself, and the agent tool that
 * wraps it in a sentence. The parser reports bad input by throwing FormatException, which
 * evaluated() turns into text so that values and errors fit in one table. The tool catches the
 * same errors and answers with the message.
 */
#include "core/local_ai/use_cases/agent_skills/agent_tool.h"
#include "core/local_ai/use_cases/agent_skills/expression_parser.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QString>

using namespace agentskills;

namespace {

struct CalcCase {
  const char* expression;
  const char* answer;  // the value's text, or "!" and the error message
};

// The "!" keeps an error apart from a value: "!." is an error whose message is a single dot. Any
// other exception passes through and fails the test.
QString evaluated(const QString& text) {
  try {
    return evaluateExpression(text).toString();
  } catch (const FormatException& e) {
    return QStringLiteral("!") + e.message();
  }
}

TEST(Calculator, ValuesAndErrorsAsTheParserReadsThem) {
  // Whole numbers are 64-bit and wrap: the largest plus 1 gives the smallest. "/" always gives a
  // decimal, so 6/2 is 3.0. "%" ranks with "*" and goes left to right, so 2 * 3 % 4 is 6 % 4 = 2,
  // and its result is not negative: -7 % 3 is 2. A number too big for 64 bits is read as a decimal
  // before its sign applies, hence the 0.0 for -9223372036854775808 % -1. Positions count from 0:
  // 1.2.3 stops at the second dot, index 3.
  const CalcCase cases[] = {
      {"(12 * 7) + 3.5", "87.5"},
      {"(12 * 7) + 3", "87"},
      {"2 + 3 * 4", "14"},
      {"(2 + 3) * 4", "20"},
      {"10 - 4 - 3", "3"},
      {"2 * 3 % 4", "2"},
      {"--5", "5"},
      {"-2*3", "-6"},
      {"+-+-+1", "1"},
      {"- (2 + 3)", "-5"},
      {"(((1)))", "1"},
      {" \t\r\n1 +\n2 ", "3"},
      {"6/2", "3.0"},
      {"7/2", "3.5"},
      {".5", "0.5"},
      {"5.", "5.0"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"-7 % 3", "2"},
      {"7 % -3", "1"},
      {"-7 % -3", "2"},
      {"-7.5 % 2", "0.5"},
      {"7.5 % 0", "NaN"},
      {"9223372036854775807 + 1", "-9223372036854775808"},
      {"-9223372036854775807 - 2", "9223372036854775807"},
      {"9223372036854775807 * 2", "-2"},
      {"(-9223372036854775807 - 1) % -1", "0"},
      {"-(-9223372036854775807 - 1)", "-9223372036854775808"},
      {"-9223372036854775808 % -1", "0.0"},
      {"99999999999999999999", "100000000000000000000.0"},
      {"7 % 0", "!Integer division by zero"},
      {"1 / 0", "!Division by zero"},
      {"1/0.0", "!Division by zero"},
      {"0/0", "!Division by zero"},
      {".", "!."},
      {"1.2.3", "!Unexpected trailing input at position 3"},
      {"2 3", "!Unexpected trailing input at position 2"},
      {"(1+2", "!Expected \")\""},
      {"1 +", "!Unexpected end of expression"},
      {"", "!Unexpected end of expression"},
      {"abc", "!Expected number at position 0"},
      {"1 + 2e3", "!Unexpected trailing input at position 5"},
      {"1 + x", "!Expected number at position 4"},
  };
  for (const CalcCase& c : cases) EXPECT_EQ(evaluated(QString::fromUtf8(c.expression)), QString::fromUtf8(c.answer)) << c.expression;
}

TEST(Calculator, DeepOrLongInputIsTooComplexNotACrash) {
  EXPECT_EQ(evaluated(QString(100000, u'(')), QStringLiteral("!Expression too complex"));
  // 301 characters are refused while the 511 of the nested brackets below pass, so it is the depth
  // that counts here and not the length. 256 signs are still allowed, and being even in number
  // they give 5 back.
  EXPECT_EQ(evaluated(QString(300, u'-') + u'5'), QStringLiteral("!Expression too complex"));
  EXPECT_EQ(evaluated(QString(256, u'-') + u'5'), QStringLiteral("5"));
  EXPECT_EQ(evaluated(QString(255, u'(') + u'1' + QString(255, u')')), QStringLiteral("1"));
  QString longest = QStringLiteral("1");
  while (longest.size() + 2 <= kMaxExpressionLength) longest += QStringLiteral("+1");
  // A sum of n characters holds (n + 1) / 2 ones: "1+1+1" has 5 characters and gives 3. One more
  // "+1" goes over kMaxExpressionLength.
  EXPECT_EQ(evaluated(longest), QString::number((longest.size() + 1) / 2));
  EXPECT_EQ(evaluated(longest + QStringLiteral("+1")), QStringLiteral("!Expression too complex"));
}

TEST(Calculator, ToolAnswersOneSentence) {
  const QList<ToolImpl> tools = buildAgentTools();
  const ToolImpl& calc = tools.at(10);
  // The tool is taken by its place in the list, so its name is checked before anything is run.
  ASSERT_EQ(calc.tool.name, QStringLiteral("calculator"));
  const auto run = [&](OrderedJson args) { return runTask(calc.execute(std::move(args))).value_or(QStringLiteral("<none>")); };
  // The answer repeats the expression trimmed at both ends, with the blanks inside it kept.
  EXPECT_EQ(run({{"expression", "  (12 * 7) + 3 "}}), QStringLiteral("(12 * 7) + 3 = 87"));
  EXPECT_EQ(run({{"expression", "6/2"}}), QStringLiteral("6/2 = 3.0"));
  EXPECT_EQ(run({{"expression", "2 3"}}),
            QStringLiteral("Error evaluating \"2 3\": FormatException: Unexpected trailing input at position 2"));
  EXPECT_EQ(run({{"expression", "7 % 0"}}), QStringLiteral("Error evaluating \"7 % 0\": FormatException: Integer division by zero"));
  EXPECT_EQ(run({{"expression", "   "}}), QStringLiteral("Error: expression is required."));
  // A missing argument gets the same answer as a blank one.
  EXPECT_EQ(run(OrderedJson::object()), QStringLiteral("Error: expression is required."));
  // A list holding one string is read as that string.
  EXPECT_EQ(run({{"expression", OrderedJson::array({"1+1"})}}), QStringLiteral("1+1 = 2"));
}

}  // namespace
