// Replies cut into prose and fenced code, and the code's colouring: each
// rule on its own, and generated code whose runs always join to the input.

#include "core/design_system/halvix_tokens.h"
#include "core/widgets/ai/ai_chat_segments.h"
#include "core/widgets/ai/ai_chat_syntax_highlighter.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <ostream>
#include <vector>

// Each test compares plain values: parseChatSegments turns a reply into prose and code segments,
// and AiChatSyntaxHighlighter::spans turns code into coloured runs. Small helpers build the
// expected segments from UTF-8 literals and reduce spans to text and kind, so the tables stay
// independent of colours, which get a check of their own. The last test feeds generated source to
// the highlighter and checks properties instead of fixed output. PrintTo is the hook gtest looks
// up to print a segment, so a failed comparison reads as code[sql]{...} or text{...}.
inline void PrintTo(const AiChatSegment& s, std::ostream* os) {
  *os << (s.isCode ? "code[" + s.language.toStdString() + "]" : std::string("text")) << "{" << s.text.toStdString() << "}";
}

namespace {

AiChatSegment prose(const char* text) { return AiChatSegment{false, QString::fromUtf8(text), {}}; }
// An omitted language becomes an empty string while prose() leaves a null one; QString's == treats
// the two as equal, so neither form matters to a comparison.
AiChatSegment code(const char* text, const char* language = "") {
  return AiChatSegment{true, QString::fromUtf8(text), QString::fromUtf8(language)};
}

using K = AiCodeTokenClass;

// Drops each span's colour, so the default-constructed HalvixColors has no influence on the
// expected pairs.
std::vector<std::pair<std::string, K>> runs(const char* source) {
  std::vector<std::pair<std::string, K>> out;
  for (const AiCodeSpan& s : AiChatSyntaxHighlighter::spans(QString::fromUtf8(source), HalvixColors()))
    out.emplace_back(s.text.toStdString(), s.kind);
  return out;
}

}  // namespace

TEST(ChatSegments, FencesCutTheReplyAsTheLineRulesSay) {
  struct Case {
    const char* what;
    const char* reply;
    QList<AiChatSegment> expected;
  };
  // The line break next to a fence belongs to neither side: "Before\n  ```sql" gives "Before", not
  // "Before\n". A reply that opens with "\n" before its fence therefore still has one empty line
  // of prose, and one that opens with the fence itself has no prose segment at all. While a fence
  // is open, any fence line closes it: in "```\nx\n```js\ny" the third line ends the code, its
  // "js" is dropped and "y" is prose.
  const std::vector<Case> cases = {
      {"indented fence with a language", "Before\n  ```sql \n  select 1\n\tfrom t\n```\nAfter",
       {prose("Before"), code("  select 1\n\tfrom t", "sql"), prose("After")}},
      {"ends inside an open fence", "Look:\n```js\nlet a = 1\nlet b", {prose("Look:"), code("let a = 1\nlet b", "js")}},
      {"two fences in a row", "```\n```", {code("")}},
      {"a closing fence with a word", "```\nx\n```js\ny", {code("x"), prose("y")}},
      {"begins with a fence", "```py\nprint(1)\n```", {code("print(1)", "py")}},
      {"the empty reply", "", {prose("")}},
      {"a trailing return stays in its line", "a\r\n```\r\nb\r\n```", {prose("a\r"), code("b\r", "")}},
      {"a no-break space before the fence", "\xC2\xA0```c\nint x;\n```", {code("int x;", "c")}},
      {"tilde fences stay prose", "~~~\nx\n~~~", {prose("~~~\nx\n~~~")}},
      {"an empty line before the fence is prose", "\n```\nx\n```\n", {prose(""), code("x"), prose("")}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseChatSegments(QString::fromUtf8(c.reply)), c.expected) << c.what;
}

TEST(CodeColouring, EachRuleMakesItsRuns) {
  using R = std::vector<std::pair<std::string, K>>;
  struct Case {
    const char* code;
    R expected;
  };
  // Neighbouring plain text merges into one run, but each punctuation mark is a run of its own, so
  // ");" gives two. Keywords match by case: "select" is one, "SELECT" is plain. A line comment
  // stops before its line break, which goes to the next plain run. Unclosed strings and block
  // comments run to the end of the input. A number goes on through hex letters, so "123abc" is one
  // run while "12G" splits before the G.
  const std::vector<Case> cases = {
      {"x = 1 // note",
       {{"x ", K::plain}, {"=", K::punctuation}, {" ", K::plain}, {"1", K::number}, {" ", K::plain}, {"// note", K::comment}}},
      {"SELECT name FROM t", {{"SELECT name FROM t", K::plain}}},
      {"select name from t", {{"select", K::keyword}, {" name ", K::plain}, {"from", K::keyword}, {" t", K::plain}}},
      {"i--\nx", {{"i", K::plain}, {"--", K::comment}, {"\nx", K::plain}}},
      {"#include <a>\nint", {{"#include <a>", K::comment}, {"\nint", K::plain}}},
      {"color: #fff;", {{"color", K::plain}, {":", K::punctuation}, {" ", K::plain}, {"#fff;", K::comment}}},
      {"say \"\\\"hi\\\"\" ok", {{"say ", K::plain}, {"\"\\\"hi\\\"\"", K::string}, {" ok", K::plain}}},
      {"'open\nstill", {{"'open\nstill", K::string}}},
      {"`tpl` x", {{"`tpl`", K::string}, {" x", K::plain}}},
      {"a /* b */ c /* open", {{"a ", K::plain}, {"/* b */", K::comment}, {" c ", K::plain}, {"/* open", K::comment}}},
      {"0x1F 3.14 1e5 123abc 12G", {{"0x1F", K::number}, {" ", K::plain}, {"3.14", K::number}, {" ", K::plain},
                                     {"1e5", K::number}, {" ", K::plain}, {"123abc", K::number}, {" ", K::plain},
                                     {"12", K::number}, {"G", K::plain}}},
      {"$el _x9 None", {{"$el _x9 ", K::plain}, {"None", K::keyword}}},
      {"a@b?c ü", {{"a@b?c ü", K::plain}}},
      {"f(a,b);", {{"f", K::plain}, {"(", K::punctuation}, {"a", K::plain}, {",", K::punctuation}, {"b", K::plain},
                   {")", K::punctuation}, {";", K::punctuation}}},
      {"trailing\\", {{"trailing\\", K::plain}}},
      {"\"end\\", {{"\"end\\", K::string}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(runs(c.code), c.expected) << c.code;

  // Each field gets a different colour, so a mix-up of two would show. Punctuation and comments
  // share textMuted, hence gray for both ";" and "// c", and the single spaces between tokens come
  // out as white plain runs.
  HalvixColors colours;
  colours.text = Qt::white;
  colours.primary = Qt::blue;
  colours.success = Qt::green;
  colours.textMuted = Qt::gray;
  colours.secondary = Qt::magenta;
  const auto s = AiChatSyntaxHighlighter::spans("if \"s\" 1 ; // c", colours);
  QList<QColor> got;
  for (const AiCodeSpan& span : s) got << span.color;
  EXPECT_EQ(got, (QList<QColor>{Qt::blue, Qt::white, Qt::green, Qt::white, Qt::magenta, Qt::white, Qt::gray, Qt::white, Qt::gray}));
}

TEST(CodeColouring, RunsAlwaysJoinToTheCodeAndPlainRunsNeverTouch) {
  // Many pieces are only halves of a token, so joining them makes new ones: "/" then "*" opens a
  // block comment, "-" twice starts a line comment, and "0x" may have no digits after it. The
  // emoji takes two UTF-16 units.
  const QStringList pieces = {"if", "x", "_y", "$", "12", "0x", ".", "\"", "'", "`", "\\", "//", "--", "#", "/*", "*/",
                              "\n", " ", "\t", "{", "}", ";", "é", "😀", "@", "?", "select", "-", "/", "*"};
  // The fixed seed gives the same 500 sources on each run, so a failure can be repeated.
  QRandomGenerator random(20261230);
  for (int round = 0; round < 500; ++round) {
    QString source;
    // bounded(60) yields 0 to 59, so an empty source is possible too.
    const int n = random.bounded(60);
    for (int i = 0; i < n; ++i) source += pieces[random.bounded(pieces.size())];
    const QList<AiCodeSpan> spans = AiChatSyntaxHighlighter::spans(source, HalvixColors());
    QString joined;
    for (int i = 0; i < spans.size(); ++i) {
      ASSERT_FALSE(spans[i].text.isEmpty()) << source.toStdString();
      if (i > 0) {
        // Only plain next to plain is ruled out; two neighbouring punctuation runs are normal.
        ASSERT_FALSE(spans[i].kind == K::plain && spans[i - 1].kind == K::plain) << "one plain run per stretch";
      }
      joined += spans[i].text;
    }
    ASSERT_EQ(joined, source);
  }
}
