// The provider test box, the hub install box and the own-key card: what
// each sends, the outcome it shows, and the model names a hub is sent.

#include "use_ai_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"

#include <QLineEdit>

namespace {

class BoxesTest : public UseAiWorld {};

TEST_F(BoxesTest, TheTestBoxSendsThePromptAndTheTypedKeyAndShowsTheOutcome) {
  QString key = "   ";
  QString model = " gpt-4o ";
  // The box calls these two functions when a test runs, not when it is built, so changing the
  // local variables is enough for the second run.
  UseAiTestBox box("openai", [&] { return key; }, [&] { return model; });
  ASSERT_TRUE(runTask(box.runTest(), Millis(10000)));
  EXPECT_TRUE(box.ok());
  EXPECT_EQ(box.result(), "Prompt: \"Say hello in one short sentence.\"\nHello!");
  key = " sk-typed ";
  box.setPrompt("  ");
  // The request itself succeeds here, but the body reports a failure with an empty error, for
  // which the box has its own words.
  backend.on("POST", "/AiProvider/test", ok(QJsonObject{{"ok", false}, {"error", ""}}));
  ASSERT_TRUE(runTask(box.runTest(), Millis(10000)));
  EXPECT_FALSE(box.ok());
  EXPECT_EQ(box.result(), "No reply");
  // The blank key is left out of the first body and the blank prompt out of the second, instead of
  // being sent as empty texts. Model and key arrive trimmed.
  EXPECT_EQ(bodiesTo("/AiProvider/test", "POST"),
            (QStringList{R"({"provider":"openai","model":"gpt-4o","prompt":"Say hello in one short sentence."})",
                         R"({"provider":"openai","model":"gpt-4o","apiKey":"sk-typed"})"}));

  // Now the request itself fails. The box must word that differently and must also leave its
  // testing state, or it would stay busy.
  backend.on("POST", "/AiProvider/test", failure(500));
  ASSERT_TRUE(runTask(box.runTest(), Millis(10000)));
  EXPECT_FALSE(box.ok());
  ASSERT_TRUE(box.result());
  EXPECT_TRUE(box.result()->startsWith("Test failed: ")) << box.result()->toStdString();
  EXPECT_FALSE(box.isTesting());
}

TEST_F(BoxesTest, TheHubInstallSaysWhatTheHubAnswered) {
  backend.on("POST", "/AiProvider/hosts/h-1/install-and-run", ok(true));
  UseAiHubInstallBox box;
  EXPECT_FALSE(box.canInstall()) << "no hub";
  AiHost hub;
  hub.deviceId = "h-1";
  box.setHubHost(hub);
  box.setEngine("lmstudio");
  box.setModel("  qwen2.5:7b ");
  ASSERT_TRUE(runTask(box.install(), Millis(10000)));
  EXPECT_TRUE(box.ok());
  EXPECT_EQ(box.message(), "Asked the Hub to install \"qwen2.5:7b\" on lmstudio. Progress shows in the AI chat / host status.");
  // Checked before the first request is read below; on an empty list that read would be invalid.
  ASSERT_EQ(backend.requestsTo("/AiProvider/hosts/h-1/install-and-run").size(), 1);
  const QJsonObject sent = backend.requestsTo("/AiProvider/hosts/h-1/install-and-run").first().json();
  EXPECT_EQ(sent.value("backend").toString(), "lmstudio");
  EXPECT_EQ(sent.value("model").toString(), "qwen2.5:7b");

  // Replaces the answer registered above for the same path, so the same box sees first a success
  // and then a failure.
  backend.on("POST", "/AiProvider/hosts/h-1/install-and-run", failure(502));
  ASSERT_TRUE(runTask(box.install(), Millis(10000)));
  ASSERT_TRUE(box.message());
  EXPECT_TRUE(box.message()->startsWith("Install request failed: "));
  EXPECT_FALSE(box.isSending());
}

TEST_F(BoxesTest, OnlySafeModelNamesReachTheHub) {
  struct Case {
    const char* name;
    bool ok;
  };
  const std::vector<Case> cases{{"llama3.1", true},        {"library/qwen2.5:14b", true}, {"hf.co/org/m-q4_K_M", true},
                                {"-rf", false},            {"../etc/passwd", false},      {"llama 3", false},
                                {"a;rm -rf /", false},     {"$(id)", false},              {"", false}};
  for (const Case& k : cases) EXPECT_EQ(use_ai_parts::isSafeModelName(k.name), k.ok) << k.name;
  // At 129 characters the name is refused for its length alone, since the letter itself is
  // allowed.
  EXPECT_FALSE(use_ai_parts::isSafeModelName(QString(129, u'a')));

  UseAiHubInstallBox box;
  AiHost hub;
  hub.deviceId = "h-1";
  box.setHubHost(hub);
  box.setModel("x; reboot");
  EXPECT_FALSE(box.canInstall());
  // Calls install directly, past the button state, to show that the method refuses the name as
  // well.
  ASSERT_TRUE(runTask(box.install(), Millis(5000)));
  EXPECT_TRUE(backend.requestsTo("/AiProvider/hosts/h-1/install-and-run").isEmpty());
  // The name check rejects an empty text, but the box treats it as no choice made, so it has to
  // test for empty separately.
  box.setModel("");
  EXPECT_TRUE(box.canInstall()) << "an empty model leaves the choice to the hub";
}

TEST_F(BoxesTest, TheOwnKeyFieldIsHiddenUntilAskedAndTheButtonFollowsTheState) {
  QStringList saved;
  UseAiByoCard card("openai", "OpenAI", "e.g. gpt-4o-mini", [&](const QString& k, const QString& m) { saved << k + "|" + m; });
  // Two toggles before the fields exist cancel out, so the card must keep the state itself and
  // apply it when the key field is made.
  card.toggleObscure();
  card.toggleObscure();
  EXPECT_EQ(find<HalvixTextField>(&card, "use-ai-byo-key-openai"), nullptr) << "a closed card's fields are made when it opens";
  card.setExpanded(true);
  auto* key = find<HalvixTextField>(&card, "use-ai-byo-key-openai");
  ASSERT_TRUE(key);
  // The echo mode belongs to the line edit inside the design system's field, so the test looks
  // through to it.
  auto* line = qobject_cast<QLineEdit*>(key->editor());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(card.obscured());
  card.toggleObscure();
  EXPECT_EQ(line->echoMode(), QLineEdit::Normal);
  // The second argument is the busy flag: with it off a press reports to the callback, with it on
  // the press is swallowed.
  card.setState(true, false);
  card.pressSave();
  card.setState(true, true);
  card.pressSave();  // busy: nothing
  // One entry for two presses, with key and model both empty: the card hands over what is typed
  // and does not judge it.
  EXPECT_EQ(saved, QStringList{"|"});
}

}  // namespace
