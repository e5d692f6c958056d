// JSON from outside (peers, engines, the backend, stored files) is read
// without recursing past a bound and without casting a number that no
// integer stands for: a document nested a million levels deep is refused by
// every reader as that reader refuses any bad document, and 1e300 where an
// id or a code belongs reads as text.

#include "support/qt_printers.h"

#include "core/local_ai/mcp/tool_json_sanitizer.h"
#include "core/services/ai_platform/ai_sse_reader.h"
#include "core/services/cameras/ai_model_dto.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_host/services/ai_host_webrtc_host.h"
#include "features/ai_host/services/local_tool_loop.h"
#include "features/ai_models/presentation/controller/pending_drafts.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/calls/services/call_background_effects.h"
#include "features/devices/domain/alert_rule_model.h"
#include "features/devices/domain/hotspot_setup.h"
#include "features/local_ai/data/model_catalog_repo.h"
#include "features/messages/presentation/screens/message_schedules_controller.h"
#include "features/settings/data/configuration_devices.h"
#include "features/sharing/access/access_records.h"
#include "support/numbers_without_integer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <limits>
#include <vector>

namespace {

// The depth equals `levels` and the size is twice that in bytes: nestedArrays(3) is [[[]]]. The
// brackets balance, so depth is the one ground for refusing it.
QByteArray nestedArrays(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

// A level costs five bytes to open and one to close, and the innermost 1 adds the last byte, hence
// the reserve of levels * 6 + 1: nestedObjects(2) is {"a":{"a":1}}, 13 bytes.
QByteArray nestedObjects(int levels) {
  QByteArray out;
  out.reserve(levels * 6 + 1);
  for (int i = 0; i < levels; ++i) out += "{\"a\":";
  out += '1';
  out += QByteArray(levels, '}');
  return out;
}

// With HALVIX_SOURCE_DIR unset the path becomes relative to the working directory. entryList then
// finds nothing there unless the tests run from the source root.
QString fuzzFolder() {
  return QDir(qEnvironmentVariable("HALVIX_SOURCE_DIR")).filePath(QStringLiteral("tests/kit/fuzz_regressions"));
}

// A file that does not open fails the test but does not stop it, since ASSERT cannot be used in a
// function that returns a value. The caller goes on with empty bytes, so it has to check what it
// parsed.
QByteArray fuzzInput(const QString& name) {
  QFile file(QDir(fuzzFolder()).filePath(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

}  // namespace

TEST(OutsideJsonDepth, CountsOnlyTheBracketsThatNest) {
  const int limit = OrderedJsonIo::maxDepth;
  struct Case {
    const char* name;
    QByteArray text;
    bool parses;
  };
  // The brackets number ten more than the limit, but they are text inside a string, so the array
  // around them is the only level that counts.
  const QByteArray quoted = '"' + QByteArray(limit + 10, '[') + '"';
  // The two limit pairs pin the edge: maxDepth itself parses and one more does not. In the escape
  // cases the scan has to know where a string ends: after "\\" the string is over and [1] is a
  // real second level. The side-by-side case opens 5002 brackets yet is never deeper than two, so
  // a closing bracket must give its level back.
  const Case cases[] = {
      {"arrays at the limit", nestedArrays(limit), true},
      {"arrays one past it", nestedArrays(limit + 1), false},
      {"objects at the limit", nestedObjects(limit), true},
      {"objects one past it", nestedObjects(limit + 1), false},
      {"brackets inside a string", '[' + quoted + ']', true},
      {"an escaped quote keeps the string open", R"(["\"[[[[", 1])", true},
      {"an escaped backslash closes it", R"(["\\", [1]])", true},
      {"a scalar", "12", true},
      {"side by side, never deep", "[" + QByteArray("[],").repeated(5000) + "[]]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OrderedJsonIo::parse(c.text).has_value(), c.parses);
  }
}

// Each reader refuses the document the way it refuses any it cannot read.
TEST(OutsideJsonDepth, EveryReaderRefusesADeepDocument) {
  // `refuses` turns each reader's own sign of failure into one bool: an empty optional, an empty
  // list or object, or a cleared flag. A new reader of outside JSON belongs in the list below with
  // the sign its callers look at.
  struct Reader {
    const char* name;
    std::function<bool(const QByteArray&)> refuses;
  };
  const std::vector<Reader> readers = {
      {"ordered JSON", [](const QByteArray& b) { return !OrderedJsonIo::parse(b); }},
      {"the lenient backend reader", [](const QByteArray& b) { return JsonRead::parseObject(b).isEmpty(); }},
      {"stored training drafts", [](const QByteArray& b) { return !PendingDraftsCodec::read(b).readable; }},
      {"the model catalogue", [](const QByteArray& b) { return localai::ModelCatalogRepo::parseList(b, localai::CatalogSource::remote).isEmpty(); }},
      {"the AI usage ledger",
       [](const QByteArray& b) {
         // Starts true so that decode has to clear it itself. An empty ledger alone is no refusal,
         // because a valid document without records could give one too.
         bool readable = true;
         return AiUsageStore::decode(b, &readable).isEmpty() && !readable;
       }},
      {"a share grant", [](const QByteArray& b) { return !AiShareGrant::fromJson(b); }},
      {"a power strip's answer", [](const QByteArray& b) { return !HotspotSetup::extractSocketCount(b); }},
      {"a local copy of alert rules",
       [](const QByteArray& b) { return !AlertRuleModel::readLocalCopy(b, AlertRuleModel::Variant::detector); }},
      {"tool calls in a model's text",
       [](const QByteArray& b) { return LocalToolLoop::extractTextToolCalls(QString::fromUtf8(b), {"light"}).isEmpty(); }},
      {"the tool-call sanitizer", [](const QByteArray& b) { return !ToolJsonSanitizer::sanitize(QString::fromUtf8(b)).strippedToolJson; }},
      {"an engine's whole answer", [](const QByteArray& b) { return !AiSseReader::resultFromBody(QString::fromUtf8(b)); }},
      // A list is no event; a line that does not parse is shown as the text
      // it is, or fails as too long.
      {"an event stream",
       [](const QByteArray& b) {
         // A new reader for each document, so nothing buffered from the last one leaks in. The
         // blank line after the data ends the event and makes feed handle it at once.
         AiSseReader reader;
         const AiSseReader::Step step = reader.feed("data: " + b + "\n\n");
         // No chunk at all counts as refused, with or without an error. Once something is shown,
         // it must be a single chunk of plain text equal to the input, and not a result.
         if (step.chunks.isEmpty()) return true;
         return !step.error && step.chunks.size() == 1 && !step.chunks[0].isResult() &&
                step.chunks[0].delta == QString::fromUtf8(b);
       }},
  };
  struct Document {
    QString name;
    QByteArray text;
  };
  // The first is exactly 1 MiB; the second has 174762 levels and 1048573 bytes. The third is tiny
  // and checks the edge instead of the stack: a reader with a looser bound than OrderedJsonIo
  // would accept it.
  std::vector<Document> documents = {
      {"a megabyte of nested arrays", nestedArrays(512 * 1024)},
      {"a megabyte of nested objects", nestedObjects(1024 * 1024 / 6)},
      {"one level past the limit", nestedArrays(OrderedJsonIo::maxDepth + 1)},
  };
  // What the fuzzers found, kept as they found it.
  for (const QString& name : QDir(fuzzFolder()).entryList({"nested_*.json"}, QDir::Files))
    documents.push_back({name, fuzzInput(name)});
  // Three documents are built above, so more than four means that at least two stored inputs were
  // found. Without this a wrong folder would quietly drop them from the test.
  ASSERT_GT(documents.size(), 4u);
  for (const Document& d : documents) {
    for (const Reader& r : readers) {
      SCOPED_TRACE(d.name.toStdString() + " / " + r.name);
      EXPECT_TRUE(r.refuses(d.text));
    }
  }
}

TEST(JsonNumberText, WholeNumbersAsDigitsEverythingElseAsItsForm) {
  struct Case {
    const char* json;
    int precision;
    QString text;
  };
  // The precision counts significant digits and matters only where no integer is kept:
  // 12345678901234567 keeps its 17 digits at precision 6. Going through a double would have turned
  // it into 12345678901234568.
  const Case cases[] = {
      {"42", 6, "42"},
      {"-7", 6, "-7"},
      {"2.5", 6, "2.5"},
      {"0.1", 17, "0.10000000000000001"},
      {"1e300", 6, "1e+300"},
      {"-1e300", 17, "-1.0000000000000001e+300"},
      {"9223372036854775807", 6, "9223372036854775807"},  // kept as the integer it was written as
      // -2^63 and the numbers below it parse alike: none is read as an integer.
      {"-9223372036854775808", 6, "-9.22337e+18"},
      {"-9223372036854775807", 6, "-9223372036854775807"},
      {"9223372036854775808", 6, "9.22337e+18"},  // 2^63: no qint64
      {"-9223372036854775809", 6, "-9.22337e+18"},
      {"-9223372036854775810", 6, "-9.22337e+18"},
      {"12345678901234567", 6, "12345678901234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The number is parsed, not built from a C++ double, so that it keeps the integer form the
    // parser gave it. The array around it is there because QJsonDocument wants a container at the
    // top; a failed parse yields an undefined value, which the next line stops on.
    const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0);
    ASSERT_TRUE(v.isDouble());
    EXPECT_EQ(JsonNumber::text(v, c.precision), c.text);
  }
  EXPECT_EQ(JsonNumber::text(QJsonValue("12")), "") << "text is not a number";
  // Such a number still has a text to show, but wholeInt must answer with nothing instead of
  // casting it.
  for (const auto& n : numbersWithoutInteger()) {
    SCOPED_TRACE(n.name);
    EXPECT_FALSE(JsonNumber::text(n.value).isEmpty());
    EXPECT_EQ(JsonNumber::wholeInt(QJsonValue(n.value)), std::nullopt);
  }
  struct IntCase {
    double value;
    std::optional<int> whole;
  };
  // Both ends of int are taken and their neighbours refused: 2147483647 passes, 2147483648 does
  // not. A fraction is refused too, not rounded, so 1.5 gives nothing.
  const IntCase ints[] = {{3, 3},
                          {-3, -3},
                          {2147483647.0, std::numeric_limits<int>::max()},
                          {2147483648.0, std::nullopt},
                          {-2147483648.0, std::numeric_limits<int>::min()},
                          {-2147483649.0, std::nullopt},
                          {3e9, std::nullopt},
                          {1.5, std::nullopt}};
  for (const IntCase& c : ints) EXPECT_EQ(JsonNumber::wholeInt(QJsonValue(c.value)), c.whole) << c.value;
  EXPECT_EQ(JsonNumber::truncatedInt(QJsonValue(3.7)), 3);
  // The fraction goes first and the range is checked after: -2147483648.9 becomes -2147483648,
  // which fits, while 2147483648.5 becomes 2147483648, one past the largest int.
  EXPECT_EQ(JsonNumber::truncatedInt(QJsonValue(-2147483648.9)), std::numeric_limits<int>::min());
  EXPECT_EQ(JsonNumber::truncatedInt(QJsonValue(2147483648.5)), std::nullopt);
  EXPECT_EQ(JsonNumber::truncatedInt(QJsonValue(1e300)), std::nullopt);
}

// Records a peer or the backend sends with numbers where text belongs: each
// reads them, none casts them (the sanitizer build stops on a cast).
TEST(JsonNumberText, RecordsWithNumbersPastEveryInteger) {
  const QJsonObject code = QJsonDocument::fromJson(fuzzInput("code_1e300.json")).object();
  const QJsonObject past = QJsonDocument::fromJson(fuzzInput("numbers_past_int64.json")).object();
  // An unreadable input would leave an empty object, whose missing fields are not doubles.
  // Stopping here keeps the checks below from running on nothing.
  ASSERT_TRUE(code.value("code").isDouble());
  ASSERT_TRUE(past.value("id").isDouble());

  // Access records and the model DTO write 17 significant digits, which is why 1e300 ends in a
  // stray 1. The device and schedule records below write six, so the same number gives "1e+300"
  // there and the two texts do not compare equal.
  EXPECT_EQ(AccessJson::textForm(code.value("code")), "1.0000000000000001e+300");
  EXPECT_EQ(AccessJson::textForm(past.value("code")), "9.2233720368547758e+18");

  const AiModelDto model = AiModelDto::fromMap(QJsonObject{{"id", past.value("id")}, {"version", past.value("code")}});
  EXPECT_EQ(model.id, "-1.0000000000000001e+300");
  EXPECT_EQ(model.version, "9.2233720368547758e+18");
  // A field that must hold a value falls back to 0, an optional one stays empty. In neither case
  // may part of the huge number come through.
  const ModelRunnerItemDto runner = ModelRunnerItemDto::fromMap(QJsonObject{{"order", 1e300}, {"fileSizeBytes", -1e300}});
  EXPECT_EQ(runner.order, 0);
  EXPECT_EQ(runner.fileSizeBytes, std::nullopt);

  const ConfigDevice strip = ConfigDevice::fromMap(QJsonObject{{"deviceId", code.value("code")}, {"userId", past.value("code")}, {"socketCount", 1e300}});
  EXPECT_EQ(strip.id, "1e+300");
  EXPECT_EQ(strip.userId, "9.22337e+18");
  EXPECT_EQ(strip.socketCount, std::nullopt);

  const MessageScheduleItem schedule = MessageScheduleItem::fromJson(QJsonObject{{"id", code.value("code")}, {"text", 2.5}});
  EXPECT_EQ(schedule.id, "1e+300");
  EXPECT_EQ(schedule.text, "2.5");

  CallBackgroundState background;
  background.mode = CallBackgroundMode::blur;
  // blurSigma is a double that prints with a decimal when whole, as 12.0 below. Telling whole from
  // not whole must not go through an integer cast, which 1e300 would overflow.
  background.blurSigma = 1e300;
  EXPECT_TRUE(background.toString().contains("blurSigma: 1e+300")) << background.toString().toStdString();
  background.blurSigma = 12;
  EXPECT_TRUE(background.toString().contains("blurSigma: 12.0")) << background.toString().toStdString();

  // The host's error echoes a numeric id as its text.
  const QString reply = QStringLiteral(R"({"correlationId":1e300,"ok":true,"result":"%1"})").arg(QString(100, u'x'));
  // The reply is 145 characters against a limit of 80, so it is replaced by an error of 63. The id
  // has to survive the swap, or the peer could not match the error to its request; it comes back
  // as a quoted string, not as a number.
  EXPECT_EQ(AiHostWebRtcHost::fitReply(reply, 80), R"({"correlationId":"1e+300","ok":false,"error":"reply_too_large"})");
}
