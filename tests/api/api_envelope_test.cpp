// The answer envelope, read over the wire from the TLS fake backend.

#include "support/test_world.h"

#include <QJsonDocument>

namespace {

// One row of the table: what the backend sends and what the client must make of it. Rows are
// filled by position, so the field order is part of the table, and `status` stands last with a
// default so that success rows can leave it out.
struct EnvelopeCase {
  const char* name;
  FakeReply reply;
  // Expected success: the response fields.
  bool succeeds;
  QString message;
  // Compared for a success alone. An object is expected as it came, while a list, number or text
  // is wrapped under `value` (5 becomes {"value": 5}). nullopt means the answer held no usable
  // data, which is not the same as an empty object.
  std::optional<QJsonObject> data;
  // nullopt stands for no code at all, and a code of three blanks must end there too, not as an
  // empty string. Blanks around a code are trimmed: "  E42  " gives "E42".
  std::optional<QString> code;
  // Expected failure: ApiException with this status (message and code above).
  int status = 0;
};


std::vector<EnvelopeCase> envelopeCases() {
  // Longer than the 240 characters a plain-text reason may keep: of these 300, the row that uses
  // it expects 240 and an ellipsis, 241 in all.
  const QString longText(300, u'x');
  // The HTTP status does not outrank the envelope: a 400 that says success is a success, and a 200
  // whose `success` is false, or the text "true" instead of a boolean, is a failure. For a JSON
  // object without `success` the status decides whether it is data or an error. A failure without
  // a usable reason, such as an HTML page, reads "Request failed".
  return {
      {"envelope with object data", FakeReply::json(QJsonObject{{"success", true}, {"message", "ok"}, {"data", QJsonObject{{"a", 1}}}}),
       true, "ok", QJsonObject{{"a", 1}}, std::nullopt},
      {"envelope list data under value",
       FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray{1, 2}}}), true, "",
       QJsonObject{{"value", QJsonArray{1, 2}}}, std::nullopt},
      {"envelope number data under value", FakeReply::json(QJsonObject{{"success", true}, {"data", 5}}), true, "",
       QJsonObject{{"value", 5}}, std::nullopt},
      {"envelope text data under value", FakeReply::json(QJsonObject{{"success", true}, {"data", "hi"}}), true, "",
       QJsonObject{{"value", "hi"}}, std::nullopt},
      {"envelope null data is absent", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonValue()}}), true,
       "", std::nullopt, std::nullopt},
      {"bare list at 200", FakeReply::json(QJsonArray{QJsonObject{{"id", "d1"}}}), true, "",
       QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "d1"}}}}}, std::nullopt},
      {"bare object at 200 is the data", FakeReply::json(QJsonObject{{"id", "d1"}, {"code", " K "}}), true, "",
       QJsonObject{{"id", "d1"}, {"code", " K "}}, QString("K")},
      {"204 without body", FakeReply::raw(204), true, "", std::nullopt, std::nullopt},
      {"top-level number at 200", FakeReply::json(QByteArray("42")), true, "", std::nullopt, std::nullopt},
      {"400 envelope that says success", FakeReply::json(QJsonObject{{"success", true}, {"message", "fine"}}, 400),
       true, "fine", std::nullopt, std::nullopt},
      {"success as the text true fails",
       FakeReply::json(QJsonObject{{"success", "true"}, {"data", QJsonObject{{"a", 1}}}}), false, "Request failed",
       std::nullopt, std::nullopt, 200},
      {"200 envelope failure with padded code",
       FakeReply::json(QJsonObject{{"success", false}, {"message", "Nope"}, {"code", "  E42  "}}), false, "Nope",
       std::nullopt, QString("E42"), 200},
      {"code taken from the data object",
       FakeReply::json(QJsonObject{{"success", false}, {"data", QJsonObject{{"code", "D1"}, {"detail", "Why"}}}}, 409),
       false, "Why", std::nullopt, QString("D1"), 409},
      {"numeric message becomes its digits", FakeReply::json(QJsonObject{{"success", false}, {"message", 42}}, 400),
       false, "42", std::nullopt, std::nullopt, 400},
      {"blank code is absent", FakeReply::json(QJsonObject{{"success", false}, {"code", "   "}}, 400), false,
       "Request failed", std::nullopt, std::nullopt, 400},
      {"500 HTML page", FakeReply::raw(500, "<html><body>Oops</body></html>", "text/html"), false, "Request failed",
       std::nullopt, std::nullopt, 500},
      {"bare error title keeps its first line", FakeReply::json(QJsonObject{{"title", "Bad input\nsecond line"}}, 400),
       false, "Bad input", std::nullopt, std::nullopt, 400},
      {"bare error order: error before message",
       FakeReply::json(QJsonObject{{"message", "m"}, {"error", "e"}, {"code", "C1"}}, 422), false, "e", std::nullopt,
       QString("C1"), 422},
      {"HTML in a reason key is skipped", FakeReply::json(QJsonObject{{"error", "<b>x</b>"}, {"detail", "d"}}, 400),
       false, "d", std::nullopt, std::nullopt, 400},
      {"plain text first line", FakeReply::raw(400, "  Invalid thing  \n at stack", "text/plain"), false,
       "Invalid thing", std::nullopt, std::nullopt, 400},
      {"plain text cut at 240", FakeReply::raw(400, longText.toUtf8(), "text/plain"), false,
       QString(240, u'x') + QChar(0x2026), std::nullopt, std::nullopt, 400},
      {"plain text whose first line is HTML", FakeReply::raw(503, "\n<html>down</html>", "text/plain"), false,
       "Request failed", std::nullopt, std::nullopt, 503},
      {"JSON string body as the reason", FakeReply::json(QByteArray("\"Quota used up\""), 403), false, "Quota used up",
       std::nullopt, std::nullopt, 403},
      {"latin-1 body decoded by its charset", FakeReply::raw(400, "caf\xe9", "text/plain; charset=iso-8859-1"), false,
       QString::fromUtf8("café"), std::nullopt, std::nullopt, 400},
      {"undecodable body is a defined failure", FakeReply::raw(200, "\xff\xfe\xfd not json", "text/plain; charset=utf-8"),
       false, "Unexpected response shape", std::nullopt, std::nullopt, 200},
  };
}

class EnvelopeTest : public ApiWorld {};

TEST_F(EnvelopeTest, AnswersParseByTheEnvelopeRules) {
  for (const EnvelopeCase& c : envelopeCases()) {
    SCOPED_TRACE(c.name);
    // Each row uses the same method and path, so this registration has to take the place of the
    // previous row's reply.
    backend.on("GET", "/case", c.reply);
    ApiRequestOptions options;
    // This test signs nobody in, so the request must not ask for a session.
    options.authenticated = false;
    const ApiOutcome out = call("/case", options);
    if (c.succeeds) {
      // Fatal, because the next lines dereference the response. It ends the whole test, so later
      // rows do not run; the streamed type and message tell what was thrown instead.
      ASSERT_TRUE(out.response) << out.thrownType << " " << out.message;
      EXPECT_TRUE(out.response->success);
      EXPECT_EQ(out.response->message, c.message);
      EXPECT_EQ(out.response->data, c.data);
      EXPECT_EQ(out.response->code, c.code);
    } else {
      // Compares the recorded kind exactly, so a subclass such as SessionExpiredException, which
      // the fixture records under its own name, fails the row too.
      ASSERT_EQ(out.thrownType, "ApiException");
      EXPECT_EQ(out.status, c.status);
      EXPECT_EQ(out.message, c.message);
      EXPECT_EQ(out.code, c.code);
    }
  }
}

TEST(ApiExceptionText, StatusAndRateLimitForms) {
  EXPECT_EQ(ApiException(404, "Not here").toString(), "ApiException(404): Not here");
  // The status is optional, and one that is absent prints as null rather than as a number.
  EXPECT_EQ(ApiException(std::nullopt, "Never sent").toString(), "ApiException(null): Never sent");
  // The text is composed from the path; the status does not show in it.
  EXPECT_EQ(ApiSupersededException(403, "/x").message(), "Request superseded by an account switch (/x)");
  EXPECT_EQ(RateLimitedException(12, "Slow down").toString(), "RateLimitedException(retryAfterSeconds=12, message=Slow down)");
  // Code that catches the ApiException family does not catch a rate limit.
  bool caughtAsApi = false;
  // The ApiException handler has to stand first: were RateLimitedException derived from it, that
  // handler would take the throw and set the flag. In the other order the check would pass either
  // way.
  try {
    throw RateLimitedException(1, "x");
  } catch (const ApiException&) {
    caughtAsApi = true;
  } catch (const RateLimitedException&) {
  }
  EXPECT_FALSE(caughtAsApi);
}

}  // namespace
