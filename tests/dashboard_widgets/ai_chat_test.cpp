// The home screen's AI box against the fake backend, with a stand-in for the
// user's own engines: when it may chat, what answers, which room the cloud
// questions share, how failures read, and the box as drawn.

#include "widget_world.h"

#include "core/i18n/app_locale.h"
#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/settings_store.h"
#include "core/voice_assist/hold_to_talk_controller.h"
#include "features/dashboard/presentation/controller/dashboard_ai_chat_controller.h"
#include "features/dashboard/presentation/widgets/hv_dashboard_ai_chat.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/msg.h"
#include "shell_actions/panel_harness.h"
#include "support/glyph_check.h"
#include "support/recording_url_launcher.h"

#include "platform/url_launcher.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

#include <deque>
#include <tuple>
#include <vector>

namespace {

// Answers the queued results in order; records what it was asked and leaves
// the values the caller takes.
class ScriptedToolLoop final : public LocalMcpToolLoop {
public:
  // The "try" and "local" prefixes in the log let a test tell which entry point the controller
  // chose, for example "try:and now?" against "local:Hello".
  QCoro::Task<std::optional<LocalTurnResult>> tryAskDetailed(QString prompt) override { return answer("try", prompt); }
  QCoro::Task<std::optional<LocalTurnResult>> askLocalDetailed(QString prompt, std::optional<QString>) override {
    return answer("local", prompt);
  }
  // Sets what the next turns leave behind. Nothing clears these values after use, so they repeat
  // on each later question until leave is called again.
  void leave(QString notice, QString sharedId) {
    leftNotice = std::move(notice);
    leftSharedId = std::move(sharedId);
  }
  // An empty queue makes the loop answer nullopt, which is how a test says that no local engine
  // replied and the question should go on to the cloud.
  std::deque<std::optional<LocalTurnResult>> results;
  QStringList asked;
  QString leftNotice;
  QString leftSharedId;

private:
  // Both overrides end here. The prompt is logged, the leftovers are copied into the base class's
  // members, and then at most one queued result is consumed.
  QCoro::Task<std::optional<LocalTurnResult>> answer(const char* how, QString prompt) {
    asked << QString::fromLatin1(how) + QLatin1Char(':') + prompt;
    // Copied even when no result is queued, because the cloud route also reads the notice and the
    // shared id after the loop has declined.
    m_selfLimitNotice = leftNotice;
    m_preferredSharedAiId = leftSharedId;
    std::optional<LocalTurnResult> r;
    if (!results.empty()) {
      r = results.front();
      results.pop_front();
    }
    co_return r;
  }
};

// Listens while held, as the real speech session would.
class ListeningHold final : public HoldToTalkController {
public:
  // Only flips the observable flag, so no microphone or speech engine is needed. Ending the hold
  // is left to the base class.
  QCoro::Task<> startListening() override {
    m_listening.setValue(true);
    co_return;
  }
};

// The defaults describe a provider with neither a managed account nor a key, the case in which the
// provider's name alone decides whether chat is ready.
QJsonObject config(const QString& provider, bool managed = false, bool hasKey = false) {
  return {{"provider", provider}, {"managed", managed}, {"hasApiKey", hasKey}};
}

QJsonObject roomAnswer(const QString& roomId, const QJsonArray& messages, const QString& provider = {},
                       bool fallback = false) {
  QJsonObject data{{"chatRoom", QJsonObject{{"id", roomId}, {"messages", messages}}}, {"usedFallback", fallback}};
  // With no provider given the key is left out altogether, rather than sent as an empty string.
  if (!provider.isEmpty()) data.insert("resolvedProviderName", provider);
  return data;
}

// Installs the scripted loop and the panel harness as the process-wide instances, so the
// controller or box under test meets them instead of the real ones. A test calls makeController
// for logic alone, or makeBox for the whole widget.
class AiChatTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    LocalMcpToolLoop::setInstance(&loop);
    HalvixOverlayPresenter::setInstance(&harness);
    // The standing reply is the hosted provider, so chat is ready unless a test says otherwise. A
    // later on() for the same route takes its place, while enqueue() serves a single request ahead
    // of it.
    backend.on("GET", "/AiProvider/config", ok(config("halvix")));
  }
  void TearDown() override {
    // The box and controller go first, while the instances they may still use are installed. The
    // box must also die before its parent window, since a Qt parent deletes its children and the
    // unique_ptr would then delete it a second time.
    box.reset();
    controller.reset();
    // The instances are raw pointers to members of this fixture, so they are withdrawn before
    // those members are destroyed.
    HalvixOverlayPresenter::setInstance(nullptr);
    LocalMcpToolLoop::setInstance(nullptr);
    WidgetWorld::TearDown();
  }
  // Each call destroys the controller made before it, so a reference from an earlier call must not
  // be used afterwards. The callback stands for the provider page: it counts the visit and
  // finishes at once, as if the user had closed the page without changing anything.
  DashboardAiChatController& makeController() {
    controller = std::make_unique<DashboardAiChatController>("u1", [this]() -> QCoro::Task<> {
      ++setupOpened;
      co_return;
    });
    return *controller;
  }
  // Replaces any earlier box. The new one is built before the old one is destroyed, and references
  // to the old box, its bubbles or its buttons end here.
  HvDashboardAiChat& makeBox() {
    box = std::make_unique<HvDashboardAiChat>("u1", window.get());
    box->resize(480, 360);
    box->show();
    settle();
    return *box;
  }
  // Asks and waits for the answer bubble.
  void ask(DashboardAiChatController& c, const QString& question) {
    // A completed turn adds two messages, the question and its answer. Failures count too, because
    // they are shown as an answer.
    const qsizetype before = c.messages().size();
    fireAndForget(c.send(question), QStringLiteral("test.ask"));
    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap ask in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(driveUntil([&] { return !c.isBusy() && c.messages().size() == before + 2; })) << question.toStdString();
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }
  // Snack bars without an action go through the overlay presenter.
  QString lastNotice() const { return harness.snacks.isEmpty() ? QString() : harness.snacks.last(); }

  ScriptedToolLoop loop;
  PanelHarness harness;
  std::unique_ptr<DashboardAiChatController> controller;
  std::unique_ptr<HvDashboardAiChat> box;
  int setupOpened = 0;
};

// Pins the rule for readiness: the names halvix, local and hub pass by themselves, as does a reply
// that names no provider. Another name needs to be managed or to have a key, so a plain "openai"
// is refused while "openai" with hasApiKey passes.
TEST_F(AiChatTest, ProviderReadyRule) {
  struct Case {
    const char* label;
    FakeReply reply;
    bool ready;
  };
  const std::vector<Case> cases = {
      {"hosted default", ok(config("halvix")), true},
      {"local without a key", ok(config("local")), true},
      {"hub", ok(config("hub")), true},
      {"unknown provider", ok(config("openai")), false},
      {"unknown but managed", ok(config("openai", true)), true},
      {"unknown with a key", ok(config("openai", false, true)), true},
      {"no provider named", ok(QJsonObject{}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Queued for this one refresh. Without it the fixture's hosted reply would answer and each row
    // would read as ready.
    backend.enqueue("GET", "/AiProvider/config", c.reply);
    // A fresh controller per row keeps the previous row's verdict from carrying over.
    auto& chat = makeController();
    ASSERT_TRUE(runTask(chat.refreshConfig()));
    EXPECT_EQ(chat.providerReady(), c.ready);
  }
  // A failed check keeps what was there: ready at first, not ready after a "no".
  auto& chat = makeController();
  // The failure is tried from both starting states. With only one of them, code that always fell
  // back to a fixed value could pass.
  backend.enqueue("GET", "/AiProvider/config", failure("down"));
  ASSERT_TRUE(runTask(chat.refreshConfig()));
  EXPECT_TRUE(chat.providerReady());
  backend.enqueue("GET", "/AiProvider/config", ok(config("openai")));
  ASSERT_TRUE(runTask(chat.refreshConfig()));
  backend.enqueue("GET", "/AiProvider/config", failure("down"));
  ASSERT_TRUE(runTask(chat.refreshConfig()));
  EXPECT_FALSE(chat.providerReady());
}

TEST_F(AiChatTest, NothingIsSentForBlanksOrWithoutAProvider) {
  auto& chat = makeController();
  // Blank input stops before the local loop as well as before the cloud, hence the check on
  // loop.asked.
  chat.setInput("   ");
  ASSERT_TRUE(runTask(chat.send()));
  EXPECT_TRUE(chat.messages().isEmpty());
  EXPECT_TRUE(loop.asked.isEmpty());

  backend.on("GET", "/AiProvider/config", ok(config("openai")));
  ASSERT_TRUE(runTask(chat.refreshConfig()));
  // Drops the refresh just made from the log, so the single config request counted below is the
  // one that send() makes after the page closes.
  backend.clearLog();
  chat.setInput("Turn on the lamp");
  // send() without an argument takes its text from the composer. Not being ready, it awaits the
  // setup callback and checks the config again; the reply is still "openai", so the question stays
  // unsent.
  ASSERT_TRUE(runTask(chat.send()));
  EXPECT_EQ(setupOpened, 1) << "the provider page opens instead";
  EXPECT_TRUE(chat.messages().isEmpty());
  EXPECT_EQ(chat.input(), "Turn on the lamp") << "the composer keeps the question";
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), 1) << "checked again after the page closed";
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/sendMessage").isEmpty());
}

TEST_F(AiChatTest, CloudQuestionsShareOneRoom) {
  auto& chat = makeController();
  // This room holds only the user's own message, so there is no assistant text to show and the
  // answer falls back to "Done.".
  backend.enqueue("POST", "/ChatRoom/sendMessage", ok(roomAnswer("room-7", QJsonArray{QJsonObject{{"role", "user"}, {"message", "hi"}}})));
  // The assistant's message is deliberately not the last entry. Code that took the last message
  // whatever its role would show "and now".
  backend.enqueue("POST", "/ChatRoom/sendMessage",
                  ok(roomAnswer("room-7",
                                QJsonArray{QJsonObject{{"role", "assistant"}, {"message", "  Lamp is on.  "}},
                                           QJsonObject{{"role", "user"}, {"message", "and now"}}},
                                "Claude")));
  // Goes through the composer rather than ask(), to cover trimming of the question and clearing of
  // the input once it is sent.
  chat.setInput("  Switch the lamp on ");
  fireAndForget(chat.send(), QStringLiteral("test.ask"));
  ASSERT_TRUE(driveUntil([&] { return chat.messages().size() == 2 && !chat.isBusy(); }));
  EXPECT_EQ(chat.messages()[0].text, "Switch the lamp on");
  EXPECT_TRUE(chat.input().isEmpty());
  EXPECT_EQ(chat.messages()[1].text, "Done.") << "no assistant message";
  EXPECT_EQ(chat.roomId().value_or(""), "room-7");
  ASSERT_NO_FATAL_FAILURE(ask(chat, "and now?"));
  EXPECT_EQ(chat.messages()[3].text, "Lamp is on.") << "the last assistant message, trimmed";
  EXPECT_EQ(chat.messages()[3].provider, "Claude");

  const auto sends = backend.requestsTo("/ChatRoom/sendMessage");
  ASSERT_EQ(sends.size(), 2);
  // The first question has no room to name. The id in its reply is kept by the controller and goes
  // out with the second.
  EXPECT_FALSE(sends[0].query.hasQueryItem("chatRoomId"));
  EXPECT_EQ(sends[1].query.queryItemValue("chatRoomId", QUrl::FullyDecoded), "room-7");
  EXPECT_EQ(sends[1].query.queryItemValue("userId", QUrl::FullyDecoded), "u1");
  // The queue was empty both times, so each question was offered to the local loop first and
  // reached the cloud only after it declined.
  EXPECT_EQ(loop.asked, QStringList({"try:Switch the lamp on", "try:and now?"}));
}

TEST_F(AiChatTest, LocalAnswersAndBlockedTurns) {
  auto& chat = makeController();
  // The two counts are added for the caption: 1200 + 300 = 1500, shown as "1.5k". The last field
  // is true for a turn stopped by the user's limit.
  LocalTurnResult local{"The kitchen plug is off.", "llama3.1", 1200, 300, false};
  loop.results.push_back(local);
  ASSERT_NO_FATAL_FAILURE(ask(chat, "Kitchen plug?"));
  const DashboardAiMessage& answer = chat.messages()[1];
  EXPECT_EQ(answer.text, "The kitchen plug is off.");
  EXPECT_EQ(DashboardAiChatController::captionFor(answer, t()), "via Local AI · llama3.1 · 1.5k tokens");
  EXPECT_FALSE(chat.roomId()) << "local answers leave the room alone";

  // The user's own limit: the gate's reply, the limit snack bar, and nothing sent on.
  loop.results.push_back(LocalTurnResult{"You have reached your daily limit.", {}, 0, 0, true});
  // A blocked result still counts as the answer. Treating it like an empty one would pass the
  // question to the cloud and get round the limit, which the empty request list below rules out.
  ASSERT_NO_FATAL_FAILURE(ask(chat, "Everything off"));
  EXPECT_EQ(chat.messages()[3].text, "You have reached your daily limit.");
  EXPECT_TRUE(DashboardAiChatController::captionFor(chat.messages()[3], t()).isEmpty());
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/sendMessage").isEmpty());
  // Read from the messenger, not from the harness, because this snack bar carries an action.
  EXPECT_EQ(messenger->text(), "You’ve reached your AI limit. Buy tokens/credits to keep chatting.");
  EXPECT_TRUE(messenger->isShowing());
  // Moves the test clock on by ten seconds without really waiting, so a timed dismissal would have
  // fired by now.
  clock.advance(Millis(10000));
  EXPECT_TRUE(messenger->isShowing()) << "it stays until dismissed or used";
}

TEST_F(AiChatTest, NoticesOfTheRouteTaken) {
  auto& chat = makeController();
  // The local provider is preferred but nothing local answers: the cloud does, and says so.
  backend.on("GET", "/AiProvider/config", ok(config("local")));
  backend.on("POST", "/ChatRoom/sendMessage",
             ok(roomAnswer("r1", QJsonArray{QJsonObject{{"role", "assistant"}, {"message", "Sure."}}}, "Halvix AI")));
  ASSERT_NO_FATAL_FAILURE(ask(chat, "Hello"));
  // With "local" as the configured provider the controller uses the direct local call, not the try
  // call. The empty queue then sends the question on to the cloud.
  EXPECT_EQ(loop.asked, QStringList({"local:Hello"}));
  EXPECT_EQ(lastNotice(), t().text(tx::msgAiLocalUnavailableViaCloud));

  // A fallback provider answered; the tool loop's shared AI goes with the question.
  // The provider was switched back, which empties the routing's copy of the settings.
  backend.on("GET", "/AiProvider/config", ok(config("halvix")));
  AiChatRouting::forgetConfig();
  backend.on("POST", "/ChatRoom/sendMessage",
             ok(roomAnswer("r1", QJsonArray{QJsonObject{{"role", "assistant"}, {"message", "Sure."}}}, "Gemini", true)));
  // The shared id left by the loop travels in the JSON body as sharedProviderId, unlike the room
  // and user ids, which are query parameters.
  loop.leave({}, "shared-9");
  ASSERT_NO_FATAL_FAILURE(ask(chat, "Again"));
  EXPECT_EQ(lastNotice(), "Answered by Gemini (your default AI was unavailable)");
  EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").last().json().value("sharedProviderId").toString(), "shared-9");

  // The standing reply still reports a fallback, so this turn raises two notices. The credits
  // notice comes first and would not be the last one, so the whole list is searched.
  loop.leave("You are now using your credits.", {});
  ASSERT_NO_FATAL_FAILURE(ask(chat, "Once more"));
  EXPECT_TRUE(harness.snacks.contains("You are now using your credits.")) << "shown before the fallback notice";
}

TEST_F(AiChatTest, FailuresBecomeAnAnswer) {
  struct Case {
    const char* error;
    QString shown;
  };
  // Matching ignores case and the order of the checks matters: "401 and a timeout" fits two groups
  // and must read as a key problem. Text that fits no group, such as "boom", points to the
  // settings.
  const std::vector<Case> cases = {
      {"Token forbidden", t().text(tx::dashboardAiCreditsUsedUp)},
      {"No SUBSCRIPTION", t().text(tx::dashboardAiCreditsUsedUp)},
      {"Invalid API key", t().text(tx::dashboardAiUnavailableApiKey)},
      {"401 and a timeout", t().text(tx::dashboardAiUnavailableApiKey)},
      {"Request Timed Out", t().text(tx::dashboardAiTimedOut)},
      {"socket closed", t().text(tx::dashboardAiTimedOut)},
      {"trouble reaching it", t().text(tx::dashboardAiUnavailableLater)},
      {"provider down", t().text(tx::dashboardAiUnavailableLater)},
      {"boom", t().text(tx::dashboardAiUnavailableSettings)},
  };
  for (const auto& c : cases) EXPECT_EQ(DashboardAiChatController::aiErrorMessage(t(), c.error), c.shown) << c.error;

  auto& chat = makeController();
  // Follows one failure through a real send. The backend's message picks the wording, and the busy
  // flag must be released on this path too, or the composer would stay blocked.
  backend.on("POST", "/ChatRoom/sendMessage", failure("The AI request timed out", 504));
  ASSERT_NO_FATAL_FAILURE(ask(chat, "Hello"));
  EXPECT_EQ(chat.messages()[1].text, t().text(tx::dashboardAiTimedOut));
  EXPECT_FALSE(chat.isBusy());
  // The report may arrive after the answer is shown, so it is waited for rather than checked once.
  EXPECT_TRUE(driveUntil([&] { return !crashes->at("ai_chat.send").isEmpty(); }, 2000)) << "reported under its site";
}

TEST_F(AiChatTest, TokenCounts) {
  // The house's short forms where the language writes in Latin script;
  // Arabic and Persian in their own words.
  const std::vector<std::tuple<const char*, qint64, QString>> cases = {
      {"en", 0, "0"},          {"en", 999, "999"},       {"en", 1000, "1.0k"},       {"en", 1500, "1.5k"},
      {"en", 9999, "10.0k"},   {"en", 12345, "12k"},     {"en", 999999, "1000k"},    {"en", 1000000, "1.0M"},
      {"en", 1234567, "1.2M"}, {"de", 12345, "12k"},     {"fa", 1500, "۱٫۵\u00A0هزار"}, {"ar", 1500, "1.5\u00A0ألف"},
      {"fa", 1234567, "۱٫۲\u00A0میلیون"}};
  // A default-constructed QLocale is the current default, kept here so it can be put back. The
  // loop uses EXPECT, not ASSERT, so a wrong row cannot skip that restore and leak a locale into
  // later tests.
  const QLocale before;
  for (const auto& [locale, count, text] : cases) {
    QLocale::setDefault(AppLocale(QString::fromLatin1(locale)).toQLocale());
    EXPECT_EQ(AiChatRoomScreenState::fmtTokens(count), text) << locale << " " << count;
  }
  QLocale::setDefault(before);
  // Caption parts with no value are left out along with their separators: with no provider, model
  // or tokens the caption is empty, and with a model alone it is just the model's name.
  DashboardAiMessage bare{false, "x", {}, {}, 0};
  EXPECT_TRUE(DashboardAiChatController::captionFor(bare, t()).isEmpty());
  DashboardAiMessage modelOnly{false, "x", {}, "gpt-4o", 0};
  EXPECT_EQ(DashboardAiChatController::captionFor(modelOnly, t()), "gpt-4o");
}

// The account's "show voice button" setting shows and hides the box's
// microphone as it changes, and the next account starts without it.
TEST_F(AiChatTest, TheVoiceSettingGovernsTheMicrophoneLiveAndPerAccount) {
  // Set before the box is made, so that the box's microphone works with the scripted hold.
  HoldToTalkController::setFactory([] { return std::make_unique<ListeningHold>(); });
  backend.on("GET", "/Setting/get", ok(QJsonObject{{"ShowVoiceButton", true}}));
  backend.on("PUT", "/Setting/update-voice-button-option", ok(true));
  HvDashboardAiChat& box = makeBox();
  QAbstractButton* mic = box.voiceEntrance();
  EXPECT_FALSE(box.showsVoiceEntrance()) << "hidden until the setting is known";
  // The box already exists when the setting is loaded, so the microphone has to appear through a
  // live update, not through a rebuild.
  ASSERT_TRUE(runTask(SettingsStore::current().load("u1")));
  settle();
  ASSERT_TRUE(mic->isVisible());
  EXPECT_EQ(mic->accessibleName(), t().text(tx::dashboardAiHoldToTalk));
  // The mapped point is the first x past the field, and the -1 lets the button touch it: if the
  // field ends at 416, a left edge of 416 passes and 415 fails.
  EXPECT_GT(mic->geometry().left(), box.composer()->mapTo(&box, QPoint(box.composer()->width(), 0)).x() - 1)
      << "beside the field, not over it";

  QTest::mousePress(mic, Qt::LeftButton, {}, mic->rect().center());
  settle();
  EXPECT_TRUE(box.isListening());
  QTest::mouseRelease(mic, Qt::LeftButton, {}, mic->rect().center());
  settle();
  EXPECT_FALSE(box.isListening());

  // Switched off elsewhere (the settings page, a voice command): gone at once;
  // a switch the server refuses stays as it was.
  ASSERT_TRUE(runTask(SettingsStore::current().set("u1", UserSetting::showVoiceButton, false)));
  settle();
  EXPECT_FALSE(mic->isVisible());
  backend.on("PUT", "/Setting/update-voice-button-option", FakeReply::json(QJsonObject{{"success", false}}, 500));
  // The refused save throws, and the stored value must remain false. A value set ahead of the
  // reply and not rolled back would make the microphone reappear.
  EXPECT_THROW(runTask(SettingsStore::current().set("u1", UserSetting::showVoiceButton, true)), ApiException);
  settle();
  EXPECT_FALSE(mic->isVisible());

  backend.on("PUT", "/Setting/update-voice-button-option", ok(true));
  // The setting is switched on again before the change of account, so that a value carried over to
  // the next user would be visible.
  ASSERT_TRUE(runTask(SettingsStore::current().set("u1", UserSetting::showVoiceButton, true)));
  settle();
  EXPECT_TRUE(mic->isVisible());
  signIn("u2");
  backend.on("GET", "/Setting/get", ok(QJsonObject{{"ShowVoiceButton", false}}));
  // The earlier box is destroyed here, and mic goes with it. The new box is checked before u2's
  // settings are loaded, when only a leftover from u1 could show the microphone.
  HvDashboardAiChat& second = makeBox();
  EXPECT_FALSE(second.showsVoiceEntrance()) << "the first account's choice is not the second's";
  ASSERT_TRUE(runTask(SettingsStore::current().load("u2")));
  settle();
  EXPECT_FALSE(second.showsVoiceEntrance());
}

TEST_F(AiChatTest, TheBoxAsShown) {
  const QDir dir = shotDir("dashboard");
  // Not set up: the invitation instead of the suggestions.
  backend.on("GET", "/AiProvider/config", ok(config("openai")));
  HvDashboardAiChat& setup = makeBox();
  ASSERT_TRUE(driveUntil([&] { return setup.bodyState() == "setup"; }));
  EXPECT_EQ(setup.findChild<QLabel*>("dashboard-ai-setup-blurb")->text(), t().text(tx::dashboardAiConnectBlurb));
  EXPECT_EQ(setup.composer()->placeholderText(), "Connect an AI provider to start");
  // Grown to its preferred height before the grab, so the picture holds the whole content instead
  // of a scrolled part.
  setup.resize(480, setup.sizeHint().height());
  settle();
  EXPECT_TRUE(setup.grab().save(dir.filePath("ai_box_setup.png")));

  // Ready, with a local answer; a long press on it offers to report it.
  backend.on("GET", "/AiProvider/config", ok(config("halvix")));
  HvDashboardAiChat& ready = makeBox();
  ASSERT_TRUE(driveUntil([&] { return ready.bodyState() == "suggestions"; }));
  EXPECT_EQ(ready.composer()->placeholderText(), "Ask anything…");
  // 820 + 96 = 916 tokens, below one thousand, so the caption shows the plain number.
  loop.results.push_back(LocalTurnResult{"Turned off the kitchen plug.", "llama3.1", 820, 96, false});
  QTest::keyClicks(ready.composer(), "Turn off the kitchen plug");
  QTest::keyClick(ready.composer(), Qt::Key_Return);
  ASSERT_TRUE(driveUntil([&] { return ready.bubbles().size() == 2 && !ready.controller()->isBusy(); }));
  settle();
  EXPECT_EQ(ready.bodyState(), "bubbles");
  AiBubble* answer = ready.bubbles()[1];
  EXPECT_FALSE(answer->isUser());
  EXPECT_EQ(answer->caption(), "via Local AI · llama3.1 · 916 tokens");
  ready.resize(480, ready.sizeHint().height());
  settle();
  EXPECT_TRUE(ready.grab().save(dir.filePath("ai_box_local_answer.png")));

  QTest::mousePress(ready.bubbles()[0], Qt::LeftButton, {}, ready.bubbles()[0]->rect().center());
  // Ten milliseconds past the threshold on the test clock, enough for a long press to fire if the
  // bubble accepts one.
  clock.advance(Millis(AiBubble::longPressMs + 10));
  settle();
  EXPECT_FALSE(harness.open()) << "questions are not reported";
  // Ends the first press, so that the panel expected next can only come from the press on the
  // answer.
  QTest::mouseRelease(ready.bubbles()[0], Qt::LeftButton);
  QTest::mousePress(answer, Qt::LeftButton, {}, answer->rect().center());
  clock.advance(Millis(AiBubble::longPressMs + 10));
  settle();
  ASSERT_TRUE(harness.open());
  QTest::mouseRelease(answer, Qt::LeftButton);
  // Closes the report panel so that it is not still open when the fixture is torn down.
  harness.dismiss();
  settle();
}

// A three-line answer with its caption, as each look draws it; in Arabic the
// caption's face has every glyph (no boxes).
TEST_F(AiChatTest, AThreeLineAnswerInEachLook) {
  struct Look {
    HalvixThemeMode mode;
    const char* locale;
    const char* suffix;
    QString question, answer, caption;
  };
  const std::vector<Look> looks = {
      {HalvixThemeMode::light, "en", "light", "What is on?",
       "The living room lamp is on, the kitchen plug is off and the garage door is closed. Nothing else changed.",
       "via Local AI · llama3.1 · 916 tokens"},
      {HalvixThemeMode::dark, "en", "dark", "What is on?",
       "The living room lamp is on, the kitchen plug is off and the garage door is closed. Nothing else changed.",
       "via Local AI · llama3.1 · 916 tokens"},
      {HalvixThemeMode::light, "ar", "ar", "ما الذي يعمل الآن؟",
       "مصباح غرفة المعيشة يعمل، ومقبس المطبخ مطفأ، وباب المرآب مغلق. لم يتغير شيء آخر في المنزل منذ الصباح.",
       "عبر ذكاء اصطناعي محلي · llama3.1 · 916 رمز"},
      {HalvixThemeMode::light, "fa", "fa", "الان چه چیزی روشن است؟",
       "چراغ اتاق نشیمن روشن است، پریز آشپزخانه خاموش است و درِ پارکینگ بسته است. از صبح چیز دیگری تغییر نکرده است.",
       "از طریق هوش مصنوعی محلی • llama3.1 • ۹۱۶ توکن"},
  };
  const QDir dir = shotDir("dashboard");
  for (const Look& look : looks) {
    // The look is set before the box is made, so each box is built in its own theme and language.
    setLook(look.mode, look.locale);
    HvDashboardAiChat& shown = makeBox();
    ASSERT_TRUE(driveUntil([&] { return shown.bodyState() == "suggestions"; })) << look.suffix;
    loop.results.push_back(LocalTurnResult{look.answer, "llama3.1", 820, 96, false});
    shown.composer()->insert(look.question);  // typed text, in any script
    QTest::keyClick(shown.composer(), Qt::Key_Return);
    ASSERT_TRUE(driveUntil([&] { return shown.bubbles().size() == 2 && !shown.controller()->isBusy(); })) << look.suffix;
    settle();
    AiBubble* answer = shown.bubbles()[1];
    EXPECT_EQ(answer->caption(), look.caption) << look.suffix;
    // Expected text alone would not reveal a font that lacks the script, so the caption's own font
    // is checked for every character, including the Persian digits.
    EXPECT_EQ(GlyphCheck::missingGlyphs(answer->caption(), answer->captionFont()), 0) << look.suffix;
    shown.resize(480, shown.sizeHint().height());
    settle();
    EXPECT_TRUE(shown.grab().save(dir.filePath(QStringLiteral("ai_box_three_lines_%1.png").arg(look.suffix))));
  }
  // A language change re-reads the captions already shown.
  setLook(HalvixThemeMode::light, "en");
  // The box left over from the loop is the Persian one. Its caption must now read in English
  // although the message itself was not sent again.
  EXPECT_EQ(box->bubbles()[1]->caption(), "via Local AI · llama3.1 · 916 tokens");
  setLook(HalvixThemeMode::system);
}

}  // namespace

// For a screen reader an answer is its words, not its Markdown, and its link
// is a link object that opens it.
TEST_F(AiChatTest, AnAnswerReadsAsItsWordsWithItsLinkAsALink) {
  auto recording = std::make_unique<RecordingUrlLauncher>();
  // Ownership moves into UrlLauncher on the next line. This raw pointer is kept to read the
  // recorded addresses, and is valid only until the instance is replaced.
  RecordingUrlLauncher* launcher = recording.get();
  UrlLauncher::setInstance(std::move(recording));
  // A destructor does the clean-up so that it also runs when an ASSERT below leaves the test
  // early.
  struct Reset {
    ~Reset() { UrlLauncher::setInstance(nullptr); }
  } reset;
  HvDashboardAiChat& ready = makeBox();
  ASSERT_TRUE(driveUntil([&] { return ready.bodyState() == "suggestions"; }));
  // One answer with each kind of block. Read aloud, the heading loses its mark, the bullet becomes
  // "•", table cells are joined by commas without the rule row, the fence becomes "yaml code"
  // before its content, and the link keeps only its words.
  loop.results.push_back(LocalTurnResult{"# Evening\n\n- Lamp off\n\n| Device | State |\n|---|---|\n| Lamp | Off |\n\n"
                                         "```yaml\nscene: evening\n```\n\nSee [the guide](https://example.com/guide).",
                                         "llama3.1", 10, 10, false});
  QTest::keyClicks(ready.composer(), "Write a script for the evening");
  QTest::keyClick(ready.composer(), Qt::Key_Return);
  ASSERT_TRUE(driveUntil([&] { return ready.bubbles().size() == 2 && !ready.controller()->isBusy(); }));
  // The bubble is laid out at full height first, because the link's rectangle is checked further
  // down.
  ready.resize(480, ready.sizeHint().height());
  settle();
  QAccessibleInterface* answer = QAccessible::queryAccessibleInterface(ready.bubbles()[1]);
  EXPECT_EQ(answer->text(QAccessible::Name),
            "Evening\n• Lamp off\nDevice, State\nLamp, Off\nyaml code\nscene: evening\nSee the guide.");
  QList<QAccessibleInterface*> links;
  // Children are filtered by role, so the test does not depend on what else the bubble exposes or
  // in which order.
  for (int i = 0; i < answer->childCount(); ++i)
    if (answer->child(i)->role() == QAccessible::Link) links << answer->child(i);
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(links[0]->text(QAccessible::Name), "the guide");
  EXPECT_FALSE(links[0]->rect().isEmpty()) << "where its words are";
  // Accessible rectangles are in screen coordinates, so the centre is mapped back into the bubble
  // before the comparison.
  EXPECT_TRUE(ready.bubbles()[1]->rect().contains(ready.bubbles()[1]->mapFromGlobal(links[0]->rect().center())));
  // Pressed through the accessibility action, as assistive technology would do it, with no mouse
  // event. The recording launcher notes the address instead of opening a browser.
  links[0]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://example.com/guide")});
}
