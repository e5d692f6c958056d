// A streamed AI reply read as it is written: the reader's rules as one table
// of bodies (each also split at every byte), then the stream over TLS on
// loopback token by token, its ends (done, result, cut, stall, cancel), the
// answers that are not an event stream, and two streams side by side.

#include "ai_world.h"

#include "core/services/ai_platform/ai_chat_stream.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_sse_reader.h"

#include <QJsonDocument>

#include <memory>
#include <optional>
#include <vector>

namespace {

// What a reader or a stream gave, in one line: the deltas, then the result
// (outcome/text/error/credits) or the failure, "|" between the parts.
struct Heard {
  QStringList deltas;
  std::optional<AiPlatformChatResult> result;
  std::optional<QString> error;
  // Not part of summary(), so a test that cares whether the end was reported has to check this
  // field itself, as the cut and cancel tests do.
  bool done = false;
  // Counts deltas and results alike: three deltas and a result make 4. A refused answer must leave
  // it at 0.
  int chunks = 0;

  // A chunk carrying a result adds no delta, even when its result has text; that is why the final
  // text shows up inside the brackets of summary() and not among the deltas. A second result would
  // replace the first.
  void take(const AiPlatformStreamChunk& c) {
    ++chunks;
    if (c.result) result = c.result;
    else deltas << c.delta;
  }
  // Deltas "a" and "b", then a result with outcome Success, text "ab", no error and 2 credits,
  // give "a|b => [Success|ab|-|2]". A missing error prints as "-", while an empty outcome or text
  // prints as nothing, so a bare end reads " => [||-|0]". A failure is appended last, after " !!
  // ", and so keeps the deltas heard before it in view.
  QString summary() const {
    QString out = deltas.join(QLatin1Char('|'));
    if (result)
      out += QStringLiteral(" => [%1|%2|%3|%4]")
                 .arg(result->outcome, result->text, result->error.value_or("-"))
                 .arg(result->creditsCharged);
    if (error) out += QStringLiteral(" !! ") + *error;
    return out;
  }
};

Heard readAll(const QList<QByteArray>& pieces) {
  AiSseReader reader;
  Heard heard;
  const auto take = [&](const AiSseReader::Step& step) {
    // Chunks are taken even from a step that also carries an error: the "bad UTF-8" body fed whole
    // must still give "a" ahead of its failure.
    for (const auto& c : step.chunks) heard.take(c);
    if (step.error) heard.error = step.error;
    if (step.ended) heard.done = true;
  };
  // Feeding goes on after a step has ended or failed, so the reader itself must ignore what
  // follows. In the "[DONE]" case the later "b" is still handed in and must not be heard.
  for (const QByteArray& p : pieces) take(reader.feed(p));
  // The last line may have no line end, and then this call is what brings it out: the "c" of the
  // CR and CR LF case, or the error for a character cut short at the end of the input.
  take(reader.finish());
  return heard;
}

struct BodyCase {
  const char* label;
  QByteArray body;
  // Written in the form of Heard::summary(), so one string pins the deltas, the result and the
  // failure together. An empty string means that nothing was heard.
  QString expected;
};

// Three outcomes are easy to mix up. A payload that does not parse as JSON is passed on as plain
// text, so an object that is never closed appears with its braces. Valid JSON without usable text,
// such as 42 or {"text":5}, gives nothing, though a bare null is heard as the word "null". An
// object with an end mark, an outcome or a non-blank error becomes the result and stops the
// reading: after finish_reason, "late" is not heard. Both the bare reader and the TLS stream are
// held to this table, so a new row must be true for both.
std::vector<BodyCase> bodyCases() {
  return {
      {"delta without a blank", "data:{\"delta\":\"Hel\"}\n\ndata: {\"delta\":\"lo\"}\n", "Hel|lo"},
      {"plain words", "data: not json at all\n", "not json at all"},
      {"JSON null", "data: null\n", "null"},
      {"comments, events, ids and blanks", ": ping\nevent: token\nid: 7\nretry: 100\n\n\ndata: {\"token\":\"x\"}\n", "x"},
      {"[DONE] stops reading", "data: {\"text\":\"a\"}\ndata: [DONE]\ndata: {\"text\":\"b\"}\n", "a"},
      {"OpenAI delta content", "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n", "Hi"},
      {"first choice text", "data: {\"choices\":[{\"text\":\"Yo\"}]}\n", "Yo"},
      {"finish_reason alone", "data: {\"finish_reason\":\"stop\"}\ndata: {\"text\":\"late\"}\n", " => [||-|0]"},
      {"success result", "data: {\"text\":\"Hi \"}\ndata: {\"outcome\":\"Success\",\"text\":\"Hi there\",\"model\":\"m\",\"creditsCharged\":2}\n",
       "Hi  => [Success|Hi there|-|2]"},
      {"Error code", "data: {\"Error\":\"credit_exhausted\"}\n", " => [||credit_exhausted|0]"},
      {"done flag", "data: {\"done\":true,\"text\":\"all\"}\n", " => [|all|-|0]"},
      {"isFinal flag", "data: {\"isFinal\":true}\n", " => [||-|0]"},
      {"null outcome is not final", "data: {\"outcome\":null,\"content\":\"c\"}\n", "c"},
      {"blank error is not an error", "data: {\"error\":\"  \"}\ndata: {\"response\":\"r\"}\n", "r"},
      {"error object as its text", "data: {\"error\":{\"code\":402}}\n", " => [||{\"code\":402}|0]"},
      {"JSON string, number, list", "data: \"str\"\ndata: 42\ndata: [1,2]\ndata: true\n", "str"},
      {"empty delta skipped", "data: {\"delta\":\"\"}\ndata: {\"token\":\"t\"}\n", "t"},
      {"CR and CR LF line ends", "data: {\"text\":\"a\"}\rdata: {\"text\":\"b\"}\r\ndata: {\"text\":\"c\"}", "a|b|c"},
      {"trailing blanks trimmed", "data:   {\"text\":\"w\"}   \t\n", "w"},
      {"unicode split anywhere", "data: {\"text\":\"سلام 世界 😀\"}\n", "سلام 世界 😀"},
      {"escapes in the text", R"(data: {"delta":"a\"b\\c\/d\n\te\rf\bg\fh"})" "\n", "a\"b\\c/d\n\te\rf\bg\fh"},
      {"unicode escapes", R"(data: {"text":"\u0041\u00e9\u4E16 \ud83d\ude00"})" "\n", "Aé世 😀"},
      {"a NUL written as an escape", R"(data: {"text":"a\u0000b"})" "\n", QString::fromUtf16(u"a\0b", 3)},
      {"a lone surrogate escape", R"(data: {"text":"a\ud800b"})" "\n", QString::fromUtf16(u"a\xD800" u"b")},
      {"an unknown escape", R"(data: {"text":"a\qb"})" "\n", "aqb"},
      {"a bad unicode escape", R"(data: {"text":"a\u00g1"})" "\n", R"({"text":"a\u00g1"})"},
      {"a raw tab in the text", "data: {\"text\":\"a\tb\"}\n", "a\tb"},
      {"blanks between the parts", "data: { \"token\" :\t\"x\" }\n", "x"},
      {"a key that carries no text", "data: {\"other\":\"x\"}\ndata: {\"content\":\"y\"}\n", "y"},
      {"text under a key, not a string", "data: {\"text\":5}\ndata: {\"text\":[\"z\"]}\n", ""},
      {"two text keys, delta first", "data: {\"text\":\"a\",\"delta\":\"b\"}\n", "b"},
      {"same key twice", "data: {\"text\":\"a\",\"text\":\"b\"}\n", "b"},
      {"more after the object", "data: {\"text\":\"a\"} x\n", "{\"text\":\"a\"} x"},
      {"text never closed", "data: {\"text\":\"abc\n", "{\"text\":\"abc"},
      {"object never closed", "data: {\"text\":\"abc\"\n", "{\"text\":\"abc\""},
      {"key in other case", "data: {\"Text\":\"a\"}\ndata: {\"DELTA\":\"b\"}\n", ""},
      {"escaped key", R"(data: {"t\u0065xt":"a"})" "\n", "a"},
      {"non-ASCII and a noncharacter", "data: {\"delta\":\"é \xef\xbf\xbe \x7f\"}\n", "é \xef\xbf\xbe \x7f"},
      {"bad UTF-8", "data: {\"text\":\"a\"}\ndata: \xff\xfe\n", "a !! FormatException: malformed UTF-8 in the reply"},
      {"UTF-8 cut short at the end", "data: {\"text\":\"a\"}\ndata: \xe4\xb8", "a !! FormatException: malformed UTF-8 in the reply"},
  };
}

// The usual pattern is to queue a reply built by events(), open a chat stream, attach a probe with
// listen(), and drive the clock until over() holds. Sign-in has already been done by
// AiWorld::SetUp().
class AiStreamTest : public AiWorld {
protected:
  // Listens to a stream of `message`; the probe fills in as the stream goes.
  std::shared_ptr<Heard> listen(AiChatStream& stream, std::function<void(Heard&)> onChunk = {}) {
    // Shared, because the three callbacks hold copies of the pointer: the probe stays valid for as
    // long as either the test or the stream's listener still needs it.
    auto heard = std::make_shared<Heard>();
    AiChatStream::Listener l;
    l.onChunk = [heard, onChunk](const AiPlatformStreamChunk& c) {
      // The chunk is recorded before the hook runs, so a hook can read the newest delta with
      // deltas.last(), as the side by side test does.
      heard->take(c);
      if (onChunk) onChunk(*heard);
    };
    l.onDone = [heard] { heard->done = true; };
    l.onError = [heard](const QString& e) { heard->error = e; };
    stream.listen(&context, l);
    return heard;
  }
  // Covers a normal end and a failure. A cancelled stream reports neither, so waiting on this
  // after a cancel would run to the drive limit.
  bool over(const Heard& h) { return h.done || h.error.has_value(); }
  static FakeReply events(QList<FakePiece> pieces, FakeStreamEnd end = FakeStreamEnd::finish) {
    return FakeReply::stream(200, "text/event-stream; charset=utf-8", std::move(pieces), end);
  }
  // Each word becomes one event, either {"delta":w} or {"choices":[{"delta":{"content":w}}]}, with
  // the same pause on every piece.
  static QList<FakePiece> tokens(const QStringList& words, bool openAiShape, Millis pause) {
    QList<FakePiece> out;
    for (const QString& w : words) {
      const QJsonObject event = openAiShape
                                    ? QJsonObject{{"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", w}}}}}}}
                                    : QJsonObject{{"delta", w}};
      // Compact keeps the JSON on a single line. The indented form has line breaks, and the reader
      // takes each "data:" line by itself, so the event would fall apart.
      out.append(FakePiece{pause, "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n"});
    }
    return out;
  }

  // The owner passed to listen(). As a fixture member it outlives the streams, which are locals of
  // the test body; a context destroyed earlier would close its stream.
  QObject context;
};

}  // namespace

TEST(AiSseReaderTest, EveryBodyReadsTheSameHoweverItIsSplit) {
  for (const BodyCase& c : bodyCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(readAll({c.body}).summary(), c.expected);
    // Both halves are non-empty: the 11 bytes of "data: null\n" give 10 splits. This puts a cut
    // inside each multi-byte character, between CR and LF, and within each escape.
    for (qsizetype at = 1; at < c.body.size(); ++at) {
      const Heard split = readAll({c.body.left(at), c.body.mid(at)});
      ASSERT_EQ(split.summary(), c.expected) << "split at byte " << at;
    }
    // Two halves cut a character once at most; single bytes spread the four of an emoji over four
    // feeds, so the reader has to carry its state across several calls.
    QList<QByteArray> bytes;
    for (char ch : c.body) bytes << QByteArray(1, ch);
    EXPECT_EQ(readAll(bytes).summary(), c.expected) << "byte by byte";
  }
}

TEST(AiSseReaderTest, BodiesThatAreNotEventStreams) {
  // The result is found inside the "data" object of the success envelope; the next check passes
  // the same kind of object bare, and a failed outcome still counts as a result, with its error
  // kept.
  EXPECT_EQ(AiSseReader::resultFromBody(R"({"success":true,"data":{"outcome":"Success","text":"Hi"}})")->text, "Hi");
  EXPECT_EQ(AiSseReader::resultFromBody(R"({"outcome":"Failed","error":"x"})")->error.value_or(""), "x");
  // Anything but a JSON object yields no result, including valid JSON such as a list or a string.
  for (const char* body : {"", "   ", "not json", "[1]", "\"text\""}) EXPECT_FALSE(AiSseReader::resultFromBody(body)) << body;
}

// A line may take the whole limit; one byte more fails the reply, however
// the line arrives, and what came before it is still heard.
TEST(AiSseReaderTest, ALineOverTheLimitFailsTheReply) {
  // Builds a line of exactly the asked length, without its line end: 7 bytes of head, the filling
  // and the closing quote. For 100 bytes the filling is 100 - 7 - 1 = 92. An error of one here
  // would move the test off the limit.
  const auto line = [](qsizetype bytes) {
    const QByteArray head = "data: \"";
    return head + QByteArray(bytes - head.size() - 1, 'a') + "\"";
  };
  // The first size spreads the long line over many feeds. With the second, the first piece holds
  // the 25 bytes of the "before" line and then maxLineBytes - 9 bytes of the long one, so the
  // limit is passed in the second feed, after part of the line has already been stored.
  for (qsizetype piece : {qsizetype(1) << 16, AiSseReader::maxLineBytes + 16}) {
    SCOPED_TRACE(piece);
    for (const auto& [bytes, fits] : {std::pair{AiSseReader::maxLineBytes, true}, std::pair{AiSseReader::maxLineBytes + 1, false}}) {
      const QByteArray body = "data: {\"delta\":\"before\"}\n" + line(bytes) + "\ndata: {\"delta\":\"after\"}\n";
      QList<QByteArray> pieces;
      for (qsizetype at = 0; at < body.size(); at += piece) pieces << body.mid(at, piece);
      const Heard heard = readAll(pieces);
      // A line that fits is a JSON string and is heard as a delta itself, giving before, the long
      // text and after. One byte more leaves "before" alone, since nothing is read past the
      // failure.
      EXPECT_EQ(heard.deltas.size(), fits ? 3 : 1) << bytes;
      EXPECT_EQ(heard.deltas.value(0), "before");
      EXPECT_EQ(heard.error, fits ? std::nullopt : std::optional<QString>(AiSseReader::lineTooLongText()));
    }
  }
}

TEST_F(AiStreamTest, EachTokenArrivesBeforeTheNextIsSent) {
  const QStringList words{"The ", "kitchen ", "plug ", "is ", "off."};
  for (bool openAi : {false, true}) {
    SCOPED_TRACE(openAi ? "choices[0].delta.content" : "platform events");
    QList<FakePiece> pieces = tokens(words, openAi, Millis(100));
    pieces.append(FakePiece{Millis(100), "data: {\"outcome\":\"Success\",\"text\":\"The kitchen plug is off.\",\"creditsCharged\":1}\n\n"});
    // Both rounds share one backend. Without this, the second round would find two requests where
    // exactly one is expected.
    backend.clearLog();
    // The running count is read as a difference, so each round starts from 0 whatever was sent
    // earlier.
    const int before = backend.piecesSent();
    backend.enqueue("POST", "/AiPlatform/chat/stream", events(pieces));
    auto stream = AiPlatformApi::chatStreamDetailed("Kitchen plug?", {});
    std::vector<int> sentWhenHeard;
    // Notes how many pieces the backend had sent at the moment each chunk was heard. A client that
    // held the reply back until its end would record 6 every time instead of 1 to 6.
    auto heard = listen(*stream, [&](Heard&) { sentWhenHeard.push_back(backend.piecesSent() - before); });
    ASSERT_TRUE(drive([&] { return over(*heard); }));
    EXPECT_EQ(heard->summary(), "The |kitchen |plug |is |off. => [Success|The kitchen plug is off.|-|1]");
    EXPECT_EQ(sentWhenHeard, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "each piece heard before the next went out";
    EXPECT_TRUE(heard->done);
    // The result ends the stream on the client's side, without a call to cancel().
    EXPECT_TRUE(stream->isClosed());

    const auto sent = backend.requestsTo("/AiPlatform/chat/stream");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");
    EXPECT_EQ(sent[0].header("accept"), "text/event-stream");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_FALSE(sent[0].hasHeader("x-correlation-id"));
    // Compares the order of the keys as well as their names. With no attachments given, the
    // "attachments" key must be absent, not empty.
    EXPECT_EQ(bodyKeys(sent[0]), QStringList({"message", "stream"}));
    EXPECT_EQ(sent[0].json().value("stream"), QJsonValue(true));
  }
}

TEST_F(AiStreamTest, TheBodiesOverTls) {
  for (const BodyCase& c : bodyCases()) {
    SCOPED_TRACE(c.label);
    QList<FakePiece> pieces;
    // Seven bytes do not line up with lines or characters, so events arrive in fragments: "data:
    // null\n" goes out as 7 bytes and then 4.
    for (qsizetype at = 0; at < c.body.size(); at += 7) pieces.append(FakePiece{Millis(0), c.body.mid(at, 7)});
    backend.enqueue("POST", "/AiPlatform/chat/stream", events(pieces));
    auto stream = AiPlatformApi::chatStreamDetailed("q", {});
    auto heard = listen(*stream);
    ASSERT_TRUE(drive([&] { return over(*heard); }));
    EXPECT_EQ(heard->summary(), c.expected);
  }
}

TEST_F(AiStreamTest, EndsOtherThanTheResult) {
  // Cut after three deltas: the three, then the failure.
  backend.enqueue("POST", "/AiPlatform/chat/stream",
                  events(tokens({"one ", "two ", "three"}, false, Millis(10)), FakeStreamEnd::cut));
  auto cut = AiPlatformApi::chatStreamDetailed("q", {});
  auto heardCut = listen(*cut);
  ASSERT_TRUE(drive([&] { return over(*heardCut); }));
  // Compared as a whole list: the failure must not swallow deltas that had already arrived, nor
  // add a piece of its own.
  EXPECT_EQ(heardCut->deltas, QStringList({"one ", "two ", "three"}));
  EXPECT_TRUE(heardCut->error) << "a cut is not an end";
  EXPECT_FALSE(heardCut->done);

  // A stall: open and silent fails after 60 s without a byte, not before.
  backend.enqueue("POST", "/AiPlatform/chat/stream", events(tokens({"hello"}, false, Millis(0)), FakeStreamEnd::stall));
  auto stalled = AiPlatformApi::chatStreamDetailed("q", {});
  auto heardStall = listen(*stalled);
  ASSERT_TRUE(drive([&] { return heardStall->deltas.size() == 1; }, Millis(1)));
  clock.advance(Millis(59000));
  // Lets a timer that is due after the jump fire before the check; otherwise the check would pass
  // merely because nothing had run yet.
  QCoreApplication::processEvents();
  EXPECT_FALSE(over(*heardStall)) << "59 s of silence";
  // Brings the silence to 60.5 s, so with the check at 59 s the limit is held between the two. The
  // error is expected to name it in milliseconds.
  clock.advance(Millis(1500));
  ASSERT_TRUE(drive([&] { return over(*heardStall); }, Millis(1)));
  ASSERT_TRUE(heardStall->error);
  EXPECT_TRUE(heardStall->error->contains("60000")) << heardStall->error->toStdString();

  // A cancel closes the connection, as the fake sees it; nothing is heard after.
  ASSERT_TRUE(drive([&] { return backend.openStreams() == 0; })) << "the stalled one is gone";
  // Read after the stalled stream has gone, so that its closing cannot be mistaken for one of
  // those counted below.
  const int closedBefore = backend.streamsClosedByClient();
  backend.enqueue("POST", "/AiPlatform/chat/stream", events(tokens({"a", "b", "c"}, false, Millis(1000))));
  auto cancelled = AiPlatformApi::chatStreamDetailed("q", {});
  // The cancel comes from inside the stream's own chunk callback, so the stream has to cope with
  // being closed while it is delivering.
  auto heardCancel = listen(*cancelled, [&](Heard&) { cancelled->cancel(); });
  ASSERT_TRUE(drive([&] { return heardCancel->chunks == 1; }));
  ASSERT_TRUE(drive([&] { return backend.streamsClosedByClient() == closedBefore + 1; }));
  // Five seconds cover the pauses of "b" and "c", so a stream still alive would deliver them now
  // and raise the count above 1.
  clock.advance(Millis(5000));
  settle();
  EXPECT_EQ(heardCancel->chunks, 1);
  EXPECT_FALSE(over(*heardCancel));

  // The listener's context going away ends the stream too.
  QObject* owner = new QObject;
  backend.enqueue("POST", "/AiPlatform/chat/stream", events(tokens({"a", "b"}, false, Millis(1000))));
  auto orphan = AiPlatformApi::chatStreamDetailed("q", {});
  int heardOrphan = 0;
  orphan->listen(owner, {[&](const AiPlatformStreamChunk&) { ++heardOrphan; }, {}, {}});
  ASSERT_TRUE(drive([&] { return heardOrphan == 1; }));
  delete owner;
  // Checked with no event loop run in between: deleting the owner must close the stream at once.
  // The backend's view of it follows later and is waited for, as the second close after the
  // cancelled one.
  EXPECT_TRUE(orphan->isClosed());
  ASSERT_TRUE(drive([&] { return backend.streamsClosedByClient() == closedBefore + 2; }));
  EXPECT_THROW(orphan->listen(&context, {}), std::logic_error) << "listened to once";
}

TEST_F(AiStreamTest, AnswersThatAreNotEventStreams) {
  // 402: the body (which would never end) is not read.
  const int closedBefore = backend.streamsClosedByClient();
  backend.enqueue("POST", "/AiPlatform/chat/stream",
                  FakeReply::stream(402, "text/event-stream", {FakePiece{Millis(0), "data: {\"text\":\"x\"}\n"}},
                                    FakeStreamEnd::stall));
  auto refused = AiPlatformApi::chatStreamDetailed("q", {});
  auto heardRefused = listen(*refused);
  ASSERT_TRUE(drive([&] { return over(*heardRefused); }));
  // The status decides before the content type: this reply calls itself an event stream and holds
  // a readable delta, yet no chunk may be heard.
  EXPECT_EQ(heardRefused->error.value_or(""), "stream HTTP 402");
  EXPECT_EQ(heardRefused->chunks, 0);
  ASSERT_TRUE(drive([&] { return backend.streamsClosedByClient() == closedBefore + 1; }));

  struct Case {
    FakeReply reply;
    QString expected;
  };
  // A reply of another type is read whole and must give one result, here unwrapped from its
  // envelope with credits at 0 because none are named. Empty and HTML bodies fail with the same
  // text, and a bad status is reported by its number even though the body is valid JSON.
  const std::vector<Case> cases = {
      {FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"outcome", "Success"}, {"text", "Whole"}}}}),
       " => [Success|Whole|-|0]"},
      {FakeReply::raw(200, "", "application/json"), " !! non-stream, unparseable body"},
      {FakeReply::raw(200, "<html>busy</html>", "text/html"), " !! non-stream, unparseable body"},
      {FakeReply::raw(500, "{}", "application/json"), " !! stream HTTP 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    backend.enqueue("POST", "/AiPlatform/chat/stream", c.reply);
    auto stream = AiPlatformApi::chatStreamDetailed("q", {});
    auto heard = listen(*stream);
    ASSERT_TRUE(drive([&] { return over(*heard); }));
    EXPECT_EQ(heard->summary(), c.expected);
    EXPECT_EQ(heard->chunks, heard->result ? 1 : 0);
  }

  // No server at all: a transport failure.
  backend.enqueue("POST", "/AiPlatform/chat/stream", FakeReply::never());
  auto silent = AiPlatformApi::chatStreamDetailed("q", {});
  auto heardSilent = listen(*silent);
  // Waits for the sixth request to this path: one refused, four from the table, and this one. The
  // clock may jump only after it has arrived; a smaller count would be met by the earlier requests
  // and let the jump come too soon.
  ASSERT_TRUE(backend.waitForRequest("/AiPlatform/chat/stream", Millis(5000), 6));
  clock.advance(Millis(61000));
  ASSERT_TRUE(drive([&] { return over(*heardSilent); }, Millis(1)));
  EXPECT_TRUE(heardSilent->error);
}

// A 2 MiB line, in an event stream that would go on, or as a whole answer:
// the turn ends with the line's error and the connection closes.
TEST_F(AiStreamTest, ATwoMebibyteLineEndsTheTurnWithItsError) {
  QList<FakePiece> pieces = tokens({"first"}, false, Millis(0));
  pieces.append(FakePiece{Millis(0), "data: \""});
  // 32 pieces of 64 KiB make 2,097,152 bytes between the opening quote sent before and the closing
  // quote sent after, all of it one line.
  for (int i = 0; i < 32; ++i) pieces.append(FakePiece{Millis(0), QByteArray(64 * 1024, 'a')});
  pieces.append(FakePiece{Millis(0), "\"\ndata: {\"delta\":\"after\"}\n"});
  // Holds no line break, so the whole JSON answer is one line and falls under the same limit,
  // though it is not an event stream.
  const QByteArray whole = "{\"outcome\":\"Success\",\"text\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}";
  const FakeReply replies[] = {events(pieces, FakeStreamEnd::stall), FakeReply::raw(200, whole, "application/json")};
  for (const FakeReply& reply : replies) {
    backend.enqueue("POST", "/AiPlatform/chat/stream", reply);
    auto stream = AiPlatformApi::chatStreamDetailed("q", {});
    auto heard = listen(*stream);
    ASSERT_TRUE(drive([&] { return over(*heard); }));
    EXPECT_EQ(heard->error, AiSseReader::lineTooLongText());
    EXPECT_FALSE(heard->result);
    // The line behind the long one must stay unheard, which shows that reading stopped and did not
    // merely skip the long line.
    EXPECT_FALSE(heard->deltas.contains("after"));
    EXPECT_TRUE(stream->isClosed());
  }
  ASSERT_TRUE(drive([&] { return backend.openStreams() == 0; })) << "the stalled stream was closed";
}

TEST_F(AiStreamTest, TwoStreamsSideBySide) {
  ComposerAttachment note{"note.txt", QString(), QByteArray("hello"), 5, false};
  // One handler answers by message, because the two requests may reach the backend in either
  // order; replies queued in sequence could be handed to the wrong stream.
  backend.on("POST", "/AiPlatform/chat/stream", [](const RecordedRequest& r) {
    const bool first = r.json().value("message").toString() == "first";
    return events(tokens(first ? QStringList{"a1", "a2", "a3"} : QStringList{"b1", "b2", "b3"}, false, Millis(200)));
  });
  auto first = AiPlatformApi::chatStreamDetailed("first", {note});
  auto second = AiPlatformApi::chatStreamDetailed("second", {});
  // Shared by both hooks, so it records how the deltas of the two streams interleave. Run one
  // after the other they would give a1, a2, a3, b1, with b1 at 3 and a3 at 2, and the comparison
  // below would fail.
  QStringList order;
  auto heardA = listen(*first, [&](Heard& h) { order << h.deltas.last(); });
  auto heardB = listen(*second, [&](Heard& h) { order << h.deltas.last(); });
  ASSERT_TRUE(drive([&] { return over(*heardA) && over(*heardB); }));
  EXPECT_EQ(heardA->deltas, QStringList({"a1", "a2", "a3"}));
  EXPECT_EQ(heardB->deltas, QStringList({"b1", "b2", "b3"}));
  EXPECT_LT(order.indexOf("b1"), order.indexOf("a3")) << "the second did not wait for the first";

  const auto sent = backend.requestsTo("/AiPlatform/chat/stream");
  ASSERT_EQ(sent.size(), 2);
  // The log follows arrival, so the request with the attachment is picked by its message and not
  // by its position.
  const auto withFile = sent[0].json().value("message").toString() == "first" ? sent[0] : sent[1];
  EXPECT_EQ(bodyKeys(withFile), QStringList({"message", "stream", "attachments"}));
  const QJsonObject attachment = withFile.json().value("attachments").toArray().first().toObject();
  EXPECT_FALSE(attachment.contains("mimeType")) << "an unknown type is left out";
  EXPECT_EQ(attachment.value("kind").toString(), "file");
  // The Base64 form of the five bytes "hello", padded with one "=".
  EXPECT_EQ(attachment.value("dataBase64").toString(), "aGVsbG8=");
}
