/*
 * Feeds fixed replies to ToolJsonSanitizer and compares what comes back, down to the blanks. The
 * sanitize tests look at four results: the text that is left, the tool names found, and one flag
 * each for removed tool calls and removed internal addresses. The plain-text table goes one level
 * up, to sanitizePlain, which answers with one string and puts a sentence in place of a reply with
 * nothing left to show. The last test checks the brace matching by its offsets. Nothing is shared
 * between the tests, so their order is free.
 */
#include "core/local_ai/mcp/tool_json_sanitizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The two flags are independent: `stripped` goes with a removed JSON call, `redacted` with a
// removed address, path or API version. Removing function tags sets neither, so
// "<tool_call></tool_call>" ends as empty text with both false.
struct SanitizeCase {
  const char* name;
  QString in;
  // Compared exactly, blanks included: a bare call cut from "ok {...} bye" leaves both blanks, "ok
  // bye", while a redacted address leaves a single one, "It runs at now".
  QString text;
  bool stripped;
  QStringList names;
  bool redacted;
};

TEST(ToolJsonSanitizer, SanitizeTable) {
  const std::vector<SanitizeCase> cases = {
      {"white space only", "  \n ", "  \n ", false, {}, false},
      {"fenced call between prose", "Sure.\n```json\n{\"name\":\"toggle_socket\",\"arguments\":{\"on\":true}}\n```\nDone.",
       "Sure.\n\nDone.", true, {"toggle_socket"}, false},
      {"fenced text that is not json stays", "See ```json {not json} ``` here", "See ```json {not json} ``` here", false, {}, false},
      {"bare call with function id and type", "ok {\"function\":{\"name\":\"a\"},\"id\":\"1\",\"type\":\"function\"} bye",
       "ok  bye", true, {"a"}, false},
      {"one more key keeps it", "x {\"function\":{\"name\":\"a\"},\"id\":\"1\",\"note\":\"n\"}",
       "x {\"function\":{\"name\":\"a\"},\"id\":\"1\",\"note\":\"n\"}", false, {}, false},
      {"name without arguments kept", "{\"name\":\"a\"}", "{\"name\":\"a\"}", false, {}, false},
      {"braces in a quoted value are one span", "{\"name\":\"a\",\"arguments\":{\"q\":\"}{\"}} left", "left", true, {"a"}, false},
      {"a lone quote hides the call", "He said \" {\"name\":\"a\",\"args\":{}}", "He said \" {\"name\":\"a\",\"args\":{}}", false, {}, false},
      {"two bare calls of one tool name it once", "{\"name\":\"t\",\"args\":{}} and {\"name\":\"t\",\"args\":{}}", "and", true, {"t"}, false},
      {"tags of any case with blanks", "< TOOL_CALL >hi</ tool_call >", "hi", false, {}, false},
      {"method and path", "I called POST /api/v1/devices/toggle for you.", "I called for you.", false, {}, true},
      {"loopback with port and path", "It runs at http://127.0.0.1:8081/mcp now", "It runs at now", false, {}, true},
      {"localhost without port", "see https://localhost", "see", false, {}, true},
      {"api version and later", "Needs API v2.1 and later to work.", "Needs to work.", false, {}, true},
      {"lower-case method word in prose", "you can get /home soon", "you can soon", false, {}, true},
      {"lower-case api version", "the api 1.2 is old", "the is old", false, {}, true},
      {"empty parentheses go", "Done (https://api.halvix.com/x) ok", "Done ok", false, {}, true},
      {"product api path", "at https://eu.halvix.com/devices/7 ok", "at ok", false, {}, true},
      {"bare product host", "ask mcp.halvix.com/mcp please", "ask please", false, {}, true},
      {"only an address", "http://localhost:1234/v1", "", false, {}, true},
      {"only function tags", "<tool_call></tool_call>", "", false, {}, false},
      {"three line feeds become two", "a  \n\n\n\nb", "a\n\nb", false, {}, false},
  };
  for (const SanitizeCase& c : cases) {
    // EXPECT goes on after a failure, so the row's name is attached to tell the rows apart.
    SCOPED_TRACE(c.name);
    const SanitizedReply r = ToolJsonSanitizer::sanitize(c.in);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.strippedToolJson, c.stripped);
    EXPECT_EQ(r.toolNames, c.names);
    EXPECT_EQ(r.redactedInternal, c.redacted);
  }
}

TEST(ToolJsonSanitizer, FencedNamesComeFirstThenBareFromTheEnd) {
  const SanitizedReply r = ToolJsonSanitizer::sanitize(
      "{\"name\":\"b1\",\"args\":{}} ```{\"name\":\"f\",\"args\":{}}``` {\"name\":\"b2\",\"args\":{}}");
  // In the text the calls stand as b1, f, b2. The fenced one is reported first, then the bare ones
  // from the back, which gives f, b2, b1.
  EXPECT_EQ(r.toolNames, (QStringList{"f", "b2", "b1"}));
  EXPECT_EQ(r.text, "");
}

TEST(ToolJsonSanitizer, PlainTextTable) {
  struct Case {
    const char* name;
    QString in;
    QString out;
  };
  // Shared by both rows with calls; only the start differs. Names are joined in the order sanitize
  // reports them, hence "b, a". A "function" object without a name gives "a device action", even
  // though a "name" stands beside it.
  const QString tail = QStringLiteral(
      ", but device control isn't available in plain-model mode. Switch to \"Halvix AI\" (tools) with a tool-capable "
      "model, or ask a question that doesn't need a device action.");
  const std::vector<Case> cases = {
      {"clean text", "Hello there", "Hello there"},
      {"only an address", "http://127.0.0.1:8081/mcp", "I hit a problem answering that. Please try again, or rephrase your question."},
      {"only tags", " <tool_call> ", "<tool_call>"},
      {"only calls", "{\"name\":\"a\",\"args\":{}}{\"name\":\"b\",\"args\":{}}", "This model tried to run b, a" + tail},
      {"a call without a name", "{\"function\":{\"x\":1},\"name\":\"n\",\"arguments\":{}}", "This model tried to run a device action" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToolJsonSanitizer::sanitizePlain(c.in), c.out);
  }
}

TEST(ToolJsonSanitizer, ObjectSpansIgnoreStrayClosingBraces) {
  // Spans are half-open pairs of start and end. The brace at 0 closes nothing and is skipped; the
  // object opening at 2 swallows the inner one and ends after the brace at 7, so 2 to 8; the last
  // runs from 11 to 14.
  const auto spans = ToolJsonSanitizer::objectSpans("} {a{b}} x {c}");
  // ASSERT, because the lines below index into the list.
  ASSERT_EQ(spans.size(), 2);
  EXPECT_EQ(spans[0], (std::pair<qsizetype, qsizetype>{2, 8}));
  EXPECT_EQ(spans[1], (std::pair<qsizetype, qsizetype>{11, 14}));
}

}  // namespace
