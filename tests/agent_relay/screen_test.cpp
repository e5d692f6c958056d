// The relay page in the running app, found by object name: a send held for
// confirmation, a refusal leading to Permissions, a thread opened from the
// route, voice addresses that may not play, Ask my AI, the search's
// debounce, an edited grant keeping its expiry, and pictures in each look.

#include "relay_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/navigator.h"
#include "core/theme/app_theme.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/screens/agent_relay_screen.h"
#include "features/agent_relay/presentation/widgets/relay_conversation_view.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "features/ai_chat/presentation/controller/ai_chat_room_controller.h"
#include "features/ai_chat/presentation/screens/ai_chat_room_screen.h"
#include "shell/navigation/my_app.h"
#include "support/recording_presenter.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextLayout>

namespace {

// Each test runs the whole MyApp on the test clock and reaches widgets by object name. The helpers
// build on one another: open() brings up the app and pushes the route, find() picks the visible
// widget, click() and type() act on it and then settle(), and receive() puts a message into the
// inbox without any request.
class RelayScreenTest : public RelayWorld {
protected:
  void SetUp() override {
    RelayWorld::SetUp();
    // Read before setInstance() swaps the presenter, so panels points at the one that was in place
    // and not at the recorder itself.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    HalvixMotion::setReduced(true);
  }
  void TearDown() override {
    // The app goes first, while the recorder and the relay world its widgets may still use are in
    // place. The member's own destructor would run only after RelayWorld::TearDown().
    app.reset();
    HalvixMotion::setReduced(false);
    HalvixOverlayPresenter::setInstance(nullptr);
    RelayWorld::TearDown();
  }
  // The first call builds the app and waits for the dashboard, since the route is pushed on top of
  // it; a later call only pushes. A failed ASSERT leaves this helper alone, so tests wrap the call
  // in ASSERT_NO_FATAL_FAILURE to stop as well.
  void open(const QVariantMap& args = {}) {
    if (!app) {
      app = std::make_unique<MyApp>();
      app->resize(900, 1200);
      app->show();
      ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    }
    app->navigator()->pushNamed("/dashboard/agent-relay", args);
    // The screen is looked up again on each try and tested for null first, because it may not be
    // visible yet when the route has just been pushed.
    ASSERT_TRUE(waitFor([&] { return screen() && !screen()->controller()->loading(); }));
    settle();
  }
  AgentRelayScreen* screen() const { return find<AgentRelayScreen>("agent-relay-screen"); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    if (!app) return nullptr;
    // Walked from the end, so that when several pages or sheets hold a widget of the same name,
    // the last visible one wins. Hidden matches are passed over, and so a null result means "not
    // on show", which the negative checks rely on.
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  // Moves the clock by 8 x 50 = 400 ms with the events handled after each step, so a timer started
  // in one step can fire in a later one. That is longer than the 300 ms the search waits, so a
  // test of that delay must move the clock itself.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  // The ASSERT ends only click(), not the test that called it, so a missing widget shows up here
  // by name and the checks after it fail in turn.
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  // The name belongs to the styled field, while the keys must go to the editor inside it: a
  // multi-line one if there is one, else a single-line one. Keys add to the text already there, so
  // a test that wants a fresh text clears the editor first.
  void type(const QString& field, const QString& text) {
    QWidget* holder = find(field);
    ASSERT_TRUE(holder) << field.toStdString();
    if (auto* edit = holder->findChild<QPlainTextEdit*>()) {
      edit->setFocus();
      QTest::keyClicks(edit, text);
    } else if (auto* line = holder->findChild<QLineEdit*>()) {
      line->setFocus();
      QTest::keyClicks(line, text);
    }
    settle();
  }
  void receive(const QJsonObject& message) {
    AgentRelayInbox::instance().insert(RelayInboxMessage::fromJson(message, RelayInboxDirection::received));
    settle();
  }
  // Saves the app's window as name_light, name_dark and name_rtl. The callback runs once per look,
  // after the language and theme are set, so a sheet that was built in the former language can be
  // opened again there. Language and theme are put back at the end, because the test may go on.
  void shots(const QString& name, const std::function<void()>& show) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    // The pictures go under HALVIX_SHOT_DIR, or under the temporary folder when that is not set.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("agent_relay"));
    QDir().mkpath(dir.path());
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::light, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      clock.advance(Millis(1000));
      settle();
      show();
      settle();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
    }
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

TEST_F(RelayScreenTest, ASendHeldForConfirmationGoesOutOnSendIt) {
  // The "ask-first" grant is what holds the send: the grant covers text and the peer accepts, yet
  // a card comes up in place of a receipt.
  addGrant("g-1", "u-sam", "outbound", {"a2a:relay-text"}, "ask-first");
  peersAcceptingMe.insert("u-sam");
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(screen()->selectedTab(), AgentRelayScreen::relayTab);
  auto* send = find<HalvixButton>("relay-send");
  ASSERT_TRUE(send);
  type("relay-message", "   ");
  EXPECT_TRUE(find<HalvixButton>("relay-send")->isDisabled()) << "blanks only";
  // type() adds to what is there, so without this the three blanks would stay in front and the
  // check of the field's whole text at the end would fail.
  find("relay-message")->findChild<QPlainTextEdit*>()->clear();
  type("relay-message", "Dinner at 8?");
  click("relay-send");
  ASSERT_TRUE(waitFor([&] { return find("relay-confirm-card") != nullptr; }));
  // The card by itself confirms nothing; the one post to confirm comes from the click on
  // "relay-send-it".
  EXPECT_TRUE(posts("/AgentRelay/confirm").isEmpty());
  click("relay-send-it");
  ASSERT_TRUE(waitFor([&] { return find("relay-receipt-card") != nullptr; }));
  EXPECT_EQ(posts("/AgentRelay/confirm").size(), 1);
  EXPECT_EQ(posts("/AgentRelay/send").last().json().value("text"), "Dinner at 8?");
  EXPECT_EQ(find("relay-message")->findChild<QPlainTextEdit*>()->toPlainText(), "Dinner at 8?") << "the text stays";
  shots("send_tab", [] {});
}

TEST_F(RelayScreenTest, ARefusalOffersTheirPermissionsAndNoGrantAsksForOne) {
  // Our own grant allows voice, but u-sam is not put into peersAcceptingMe as in the other tests,
  // so the send gets past the composer and ends in the denied card.
  addGrant("g-1", "u-sam", "outbound", {"a2a:relay-voice"}, "auto-low-risk");
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(find("relay-kind-relay-voice")) << "only voice is allowed, so voice is chosen";
  EXPECT_FALSE(find("relay-kind-relay-text"));
  type("relay-message", "Hello");
  click("relay-send");
  ASSERT_TRUE(waitFor([&] { return find("relay-denied-card") != nullptr; }));
  click("relay-review-permissions");
  EXPECT_EQ(screen()->selectedTab(), AgentRelayScreen::permissionsTab);
  EXPECT_TRUE(find("relay-card-u-sam"));
  shots("permissions", [] {});
}

TEST_F(RelayScreenTest, AThreadFromTheRouteOpensReceivedAndFillsAsItArrives) {
  addGrant("g-1", "u-sam", "outbound", {"a2a:relay-text"}, "auto-low-risk");
  peersAcceptingMe.insert("u-sam");
  ASSERT_NO_FATAL_FAILURE(open({{"thread", "t1"}, {"with", "u-sam"}, {"notificationType", "agent_relay"}}));
  EXPECT_EQ(screen()->selectedTab(), AgentRelayScreen::receivedTab);
  // The route names the thread before any message of it is in the inbox, so the page has to open
  // on an empty thread and fill in place.
  EXPECT_TRUE(find("relay-thread-empty"));
  receive(relayed("m1", "t1", "u-sam", "Dinner on Friday?", clock.nowUtc().addSecs(-600).toString(Qt::ISODate)));
  EXPECT_TRUE(find("relay-bubble-m1"));
  EXPECT_TRUE(find("relay-via-agent"));
  EXPECT_TRUE(find("relay-reply-composer"));
  type("relay-reply-field", "Yes, eight works");
  click("relay-reply-send");
  ASSERT_TRUE(waitFor([&] { return find("relay-reply-relayed") != nullptr; }));
  // The reply names the message it answers, here m1, the only one received in the thread.
  EXPECT_EQ(posts("/AgentRelay/reply").last().json().value("replyToMessageId"), "m1");
  // The sent reply joins the received messages in the same inbox and stands at the front, ahead of
  // m1, which is dated ten minutes back.
  EXPECT_EQ(AgentRelayInbox::instance().messages().front().direction, RelayInboxDirection::sent);
  // A relayed reply empties its field, unlike the send tab, which keeps its text after the
  // receipt.
  EXPECT_TRUE(find("relay-reply-field")->findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
  shots("conversation", [] {});

  // Back to the list: one row per thread; an id-less message opens on itself, without a composer.
  click("relay-back");
  // With no threadId the row is keyed by the message itself, "msg:" and its messageId, which gives
  // "relay-thread-msg:lone". There is no thread to answer in, hence no composer.
  receive(QJsonObject{{"messageId", "lone"}, {"agentOwnerUserId", "u-noor"}, {"text", "Just so you know"}});
  click("relay-thread-msg:lone");
  EXPECT_TRUE(find("relay-bubble-lone"));
  EXPECT_FALSE(find("relay-reply-composer"));
}

TEST_F(RelayScreenTest, ABubbleShowsEveryWordOfItsMessage) {
  // A wrapped message kept the height of one line and lost the rest.
  addGrant("g-1", "u-sam", "outbound", {"a2a:relay-text"}, "auto-low-risk");
  peersAcceptingMe.insert("u-sam");
  ASSERT_NO_FATAL_FAILURE(open({{"thread", "t1"}, {"with", "u-sam"}, {"notificationType", "agent_relay"}}));
  const QString shortText = "Dinner?";
  // Six repeats make the text far too long for one line, while the short text checks that a bubble
  // of one line is right as well.
  const QString longText =
      "Sam asks: are you free for dinner on Friday at eight?" + QString(" We could try the new place by the river.").repeated(6);
  receive(relayed("m1", "t1", "u-sam", shortText, clock.nowUtc().addSecs(-600).toString(Qt::ISODate)));
  receive(relayed("m2", "t1", "u-sam", longText, clock.nowUtc().addSecs(-60).toString(Qt::ISODate)));
  ASSERT_TRUE(find("relay-bubble-m2"));
  settle();
  for (const QString& text : {shortText, longText}) {
    QLabel* shown = nullptr;
    // The label must hold the whole text to match, so a text cut short with dots fails here and
    // not just in the height check.
    for (QLabel* label : screen()->findChildren<QLabel*>())
      if (label->text() == text && label->isVisible()) shown = label;
    ASSERT_NE(shown, nullptr) << text.toStdString();
    const QRect room = shown->contentsRect();
    // Measures the height the text takes when wrapped at the label's own inner width. The
    // rectangle is 1 << 20 pixels tall, so its height never limits the result; a label with room
    // for one line then falls short of a text that wraps to several.
    const int needed = QFontMetrics(shown->font())
                           .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text)
                           .height();
    EXPECT_GE(room.height(), needed) << text.toStdString();
    EXPECT_LE(shown->width(), screen()->width()) << text.toStdString();
  }
}

TEST_F(RelayScreenTest, OnlyHttpsVoiceAddressesWithAHostCanPlay) {
  struct Case {
    const char* ref;
    bool playable;
  };
  const Case cases[] = {{"https://media.example/v.ogg", true}, {"http://media.example/v.ogg", false},
                        {"file:///etc/passwd", false},          {"data:audio/ogg;base64,AAAA", false},
                        {"https:///v.ogg", false},              {"https://user@media.example/v.ogg", false}};
  for (const Case& c : cases) EXPECT_EQ(RelayUi::playableAudio(QString::fromLatin1(c.ref)), c.playable) << c.ref;

  ASSERT_NO_FATAL_FAILURE(open({{"thread", "tv"}}));
  // The same rule seen on the page: the message still gets its bubble and play button, but the
  // button is disabled and the label says the voice message is unavailable.
  receive(QJsonObject{{"messageId", "v1"}, {"threadId", "tv"}, {"agentOwnerUserId", "u-sam"}, {"type", "relay-voice"},
                      {"audioRef", "file:///etc/passwd"}, {"transcript", " call me "}});
  auto* play = find<HalvixIconButton>("relay-play-button");
  ASSERT_TRUE(play);
  EXPECT_FALSE(play->isEnabled());
  EXPECT_EQ(find<QLabel>("relay-voice-label")->text(), "Voice message (unavailable)");
}

TEST_F(RelayScreenTest, AskMyAiOpensTheRoomWithTheSeedUnsent) {
  ASSERT_NO_FATAL_FAILURE(open({{"thread", "t1"}}));
  receive(relayed("m1", "t1", "u-sam", "  Dinner on Friday?  "));
  // Opening the room may send requests of its own, so the count is taken before the click and only
  // the later ones are searched for the message's words.
  const int before = int(backend.requests().size());
  click("relay-ask-ai");
  ASSERT_TRUE(waitFor([&] { return find<AiChatRoomScreen>("ai-chat-room-screen") != nullptr; }));
  auto* room = find<AiChatRoomScreen>("ai-chat-room-screen");
  EXPECT_EQ(room->controller()->composerText(),
            "A message was relayed to me Sam Example (via their agent): \"Dinner on Friday?\". Help me draft a reply.");
  // Gives a send that was wrongly set off time to go out before the requests are read.
  settle();
  for (qsizetype i = before; i < backend.requests().size(); ++i)
    EXPECT_FALSE(backend.requests()[i].body.contains("Dinner on Friday")) << backend.requests()[i].path.toStdString();
  // A voice message with no transcript has no words to quote, so displayBody() falls back to the
  // label it is given and the seed quotes that.
  RelayInboxMessage voice;
  voice.type = RelayMessageType::relayVoice;
  EXPECT_EQ(RelayConversationView::aiSeed("Sam", voice.displayBody("Voice message")),
            "A message was relayed to me Sam (via their agent): \"Voice message\". Help me draft a reply.");
}

TEST_F(RelayScreenTest, TheSearchWaitsAndDropsAnOlderAnswer) {
  ASSERT_NO_FATAL_FAILURE(open());
  screen()->selectTab(AgentRelayScreen::permissionsTab);
  settle();
  auto* search = find<HalvixSearchField>("relay-search");
  ASSERT_TRUE(search);
  const auto searches = [&] { return backend.requestsTo("/connections/search").size(); };
  search->editor()->setFocus();
  // The answer for "sa" is held back for 2000 ms, so that the second query is typed while the
  // first is still on its way.
  backend.enqueue("GET", "/connections/search", ok(QJsonArray{}).after(Millis(2000)));
  QTest::keyClicks(search->editor(), "sa");
  // 299 ms after the last key nothing may have been asked; the next millisecond makes 300 and the
  // request goes out. Events are handled by hand, since settle() would add 400 ms and run past the
  // edge.
  clock.advance(Millis(299));
  QCoreApplication::processEvents();
  EXPECT_EQ(searches(), 0u);
  clock.advance(Millis(1));
  // The step is zero, so waiting for the request does not use up the delay of its answer.
  ASSERT_TRUE(driveUntil(clock, [&] { return searches() == 1u; }, 2000, Millis(0)));
  EXPECT_TRUE(find("relay-search-spinner"));
  // The query changes while the first answer is on its way: only the newer one counts.
  QTest::keyClicks(search->editor(), "zzz");
  clock.advance(Millis(300));
  ASSERT_TRUE(waitFor([&] { return find("relay-no-matches") != nullptr; }));
  // 2500 ms is more than the 2000 ms delay, so the first answer has surely arrived by the check
  // that follows.
  clock.advance(Millis(2500));
  settle();
  EXPECT_TRUE(find("relay-no-matches")) << "the answer for \"sa\" came late and was dropped";
  search->editor()->clear();
  // QLineEdit::clear() emits textChanged but not textEdited, which is kept for edits by the user,
  // so the signal is sent by hand to stand for the user emptying the field.
  Q_EMIT search->editor()->textEdited(QString());
  settle();
  EXPECT_TRUE(find("relay-card-u-sam"));
  EXPECT_TRUE(find("relay-card-u-noor"));
}

TEST_F(RelayScreenTest, EditingATimedGrantKeepsItsExpiry) {
  // One day ahead, written with milliseconds, so a loss of precision on the way through the editor
  // would show.
  const QString expires = clock.nowUtc().addSecs(86400).toString(Qt::ISODateWithMs);
  addGrant("g-1", "u-sam", "outbound", {"a2a:relay-text"}, "auto-low-risk", expires);
  ASSERT_NO_FATAL_FAILURE(open());
  screen()->selectTab(AgentRelayScreen::permissionsTab);
  settle();
  click("relay-grant-u-sam-outbound");
  ASSERT_TRUE(waitFor([&] { return find("relay-grant-editor") != nullptr; }));
  ASSERT_TRUE(find<HalvixChip>("relay-expiry-keep"));
  EXPECT_TRUE(find<HalvixChip>("relay-expiry-keep")->isSelected());
  EXPECT_TRUE(find<HalvixSwitch>("relay-cap-a2a:relay-text")->value());
  // Opened again in each look, so the sheet is made in that language.
  shots("grant_editor", [this] {
    click("relay-grant-cancel");
    click("relay-grant-u-sam-outbound");
  });
  // The sheet was closed and opened again for the pictures, so this also checks that "keep" is
  // chosen anew from the grant at each opening.
  ASSERT_TRUE(find<HalvixChip>("relay-expiry-keep")->isSelected());
  click("relay-cap-a2a:relay-voice");
  click("relay-grant-save");
  ASSERT_TRUE(waitFor([&] { return find("relay-grant-editor") == nullptr; }));
  const QJsonObject body = posts("/AgentRelay/grants").last().json();
  // Compared as moments and not as strings, since the same time can be written in more than one
  // way.
  EXPECT_EQ(RelayWire::parseTime(body.value("expiresUtc").toString()), RelayWire::parseTime(expires));
  // Switching voice on must add to the grant, not replace it: text, which was never touched, has
  // to be in the saved list, and the autonomy has to stay as it was.
  EXPECT_EQ(body.value("capabilities").toArray(), (QJsonArray{"a2a:relay-text", "a2a:relay-voice"}));
  EXPECT_EQ(body.value("autonomy"), "auto-low-risk");

  // "No expiry" is a choice of its own.
  click("relay-grant-u-sam-outbound");
  ASSERT_TRUE(waitFor([&] { return find("relay-grant-editor") != nullptr; }));
  click("relay-expiry-none");
  click("relay-grant-save");
  ASSERT_TRUE(waitFor([&] { return find("relay-grant-editor") == nullptr; }));
  // No expiry is sent as a missing key, not as an empty or null value.
  EXPECT_FALSE(posts("/AgentRelay/grants").last().json().contains("expiresUtc"));
}

TEST_F(RelayScreenTest, ADateInsideARightToLeftSentenceKeepsTheYearFirst) {
  const QString date = RelayUi::dateOf(QStringLiteral("2027-01-06T12:00:00Z"));
  QString digits = date;
  // dateOf() wraps the date in a left-to-right isolate (U+2066) and its end mark (U+2069). They
  // have no width, but they would make the plain comparison below fail.
  digits.remove(QChar(0x2066)).remove(QChar(0x2069));
  ASSERT_EQ(digits, "2027-01-06");
  // After Arabic letters the digit groups of a bare date count as Arabic numbers, and the hyphens
  // between them follow the sentence's direction, so the groups run from right to left. The
  // isolate keeps that rule from reaching the date.
  const QString sentence = QStringLiteral("\u062D\u062A\u0649 ") + date;  // "until" in Arabic
  QTextLayout layout(sentence, QFont());
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough to hold the whole sentence, so both positions lie on this one line and their x
  // values can be compared.
  line.setLineWidth(2000);
  layout.endLayout();
  // Inside the year's first digit and inside the day's last one, away from
  // the run's edges where a cursor position has two places.
  const int yearAt = int(sentence.indexOf(QStringLiteral("2027"))) + 1;
  const int dayAt = int(sentence.lastIndexOf(QStringLiteral("6")));
  EXPECT_LT(line.cursorToX(yearAt), line.cursorToX(dayAt)) << "the date reads 06-01-2027";
}

}  // namespace
