// The Windows side's recognition reports: the argument's shapes, and which
// listening engine receives them.

#include "support/test_world.h"

#include "features/voice_ai/speech/windows_speech_channel.h"
#include "platform/method_channel.h"

#include <gtest/gtest.h>

namespace {

// The handler takes ownership of its result object, so the test can't ask that object anything
// afterwards. The answer is written through a pointer into a string the test keeps, and that
// string must outlive this object.
struct CallAnswer final : MethodResult {
  explicit CallAnswer(QString* out) : out(out) {}
  void success(const QVariant&) override { *out = "success"; }
  void error(const QString& code, const QString&, const QVariant&) override { *out = "error " + code; }
  void notImplemented() override { *out = "notImplemented"; }
  QString* out;
};

}  // namespace

class WindowsSpeechChannelTest : public TestWorld {
protected:
  // Returns whatever was answered by the time handle() returns: "success", "notImplemented", or
  // "error " and the code. An empty string means that no answer had come yet.
  QString call(const QString& method, const QVariant& argument) {
    QString answer;
    WindowsSpeechChannel::handle(MethodCall{method, argument}, std::make_unique<CallAnswer>(&answer));
    return answer;
  }
};

TEST_F(WindowsSpeechChannelTest, EachArgumentShapeGivesItsResultOrNothing) {
  struct Case {
    QVariant argument;
    std::optional<QString> words;
    bool final;
  };
  // Words are trimmed, and blank or absent words give no result even when finalResult is true.
  // Only a JSON true makes a result final: the text "true" and a missing field both count as
  // false.
  const Case cases[] = {
      {QString(R"({"recognizedWords":"  turn it on ","finalResult":true})"), QString("turn it on"), true},
      {QString(R"({"recognizedWords":"turn","finalResult":"true"})"), QString("turn"), false},
      {QString(R"({"recognizedWords":"turn"})"), QString("turn"), false},
      {QString(R"({"recognizedWords":"   ","finalResult":true})"), std::nullopt, false},
      {QString(R"({"finalResult":true})"), std::nullopt, false},
      {QString("not json"), std::nullopt, false},
      {QString(R"(["recognizedWords"])"), std::nullopt, false},
      {QVariantMap{{"recognizedWords", "a map"}}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto heard = WindowsSpeechChannel::parse(c.argument);
    // This has to stop the test on a mismatch, because the lines below dereference c.words, which
    // is empty in the cases that expect nothing.
    ASSERT_EQ(heard.has_value(), c.words.has_value()) << c.argument.toString().toStdString();
    if (heard) {
      EXPECT_EQ(heard->words, *c.words);
      EXPECT_EQ(heard->final, c.final);
    }
  }
}

TEST_F(WindowsSpeechChannelTest, ReportsReachTheLatestListeningEngineOnly) {
  QStringList wake, conversation;
  // The returned claim has to be kept, since listening lasts as long as that object does.
  auto wakeClaim = WindowsSpeechChannel::claim([&](const QString& text, bool) { wake << text; });
  EXPECT_EQ(call("textRecognition", R"({"recognizedWords":"hey qov","finalResult":true})"), "success");
  {
    // While both claims are alive, the report goes to this newer one alone. The closing brace ends
    // it.
    auto talkClaim = WindowsSpeechChannel::claim([&](const QString& text, bool) { conversation << text; });
    call("textRecognition", R"({"recognizedWords":"what time is it","finalResult":true})");
  }
  // The conversation's engine stopped: the wake word's listen is the latest again.
  call("textRecognition", R"({"recognizedWords":"hey qov again","finalResult":true})");
  // With no claim left, a report must change neither list, which the two comparisons below
  // confirm.
  wakeClaim.reset();
  call("textRecognition", R"({"recognizedWords":"nobody listens","finalResult":true})");
  EXPECT_EQ(wake, (QStringList{"hey qov", "hey qov again"}));
  EXPECT_EQ(conversation, QStringList{"what time is it"});
  EXPECT_EQ(call("statusChanged", "listening"), "notImplemented");

  WindowsSpeechChannel::install();
  EXPECT_TRUE(MethodChannelRegistry::instance().hasHandler(WindowsSpeechChannel::kChannel));
}
