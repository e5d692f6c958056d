// The page AI without its panel: per-route conversations kept for the twelve
// routes used last, the credit gate before and after a question, request
// ids, what a page body offers the assistant (visible texts, identifiers
// removed) and the prompt, golden and shrunk around a question kept whole.

#include "dashboard_widgets/widget_world.h"

#include "core/identity/identity_context.h"
#include "core/page_assist/page_ai_context.h"
#include "core/page_assist/page_ai_controller.h"
#include "core/page_assist/page_body_scope.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "l10n/keys/page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class PageAiTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    answer(QStringLiteral("Tap a card to open it."));
  }
  void answer(const QString& text, Millis after = Millis(0)) {
    backend.on("POST", "/AiPlatform/chat",
               ok(QJsonObject{{"outcome", "Success"}, {"text", text}, {"model", "m"}}).after(after));
  }
  static QString echoPrompt(const QList<PageAiTurn>& earlier) {
    return QStringLiteral("prompt with %1 earlier").arg(earlier.size());
  }
  void ask(PageAiController& c, const QString& question) {
    fireAndForget(c.ask(&PageAiTest::echoPrompt, question), QStringLiteral("test.ask"));
    ASSERT_TRUE(driveUntil([&] { return !c.busy(); }));
  }
};

TEST_F(PageAiTest, AQuestionAndItsAnswerJoinTheRoutesConversation) {
  auto c = PageAiController::forRoute(QStringLiteral("/dashboard"));
  int notices = 0;
  QObject::connect(c.get(), &ChangeNotifier::changed, c.get(), [&] { ++notices; });
  fireAndForget(c->ask(&PageAiTest::echoPrompt, QStringLiteral("   ")), QStringLiteral("test.blank"));
  settle();
  EXPECT_EQ(notices, 0) << "blanks change nothing";
  EXPECT_TRUE(backend.requestsTo("/AiPlatform/chat").isEmpty());

  ask(*c, QStringLiteral("  What is this page?  "));
  EXPECT_EQ(c->turns(), (QList<PageAiTurn>{{true, "What is this page?"}, {false, "Tap a card to open it."}}));
  EXPECT_EQ(c->failure(), PageAiFailure::none);
  const auto sent = backend.requestsTo("/AiPlatform/chat");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().value("message").toString(), "prompt with 0 earlier");
  EXPECT_TRUE(QRegularExpression("^page-ai-\\d+-\\d+$").match(sent[0].json().value("requestId").toString()).hasMatch());
  EXPECT_FALSE(sent[0].json().contains("attachments"));

  ask(*c, QStringLiteral("And then?"));
  EXPECT_EQ(backend.requestsTo("/AiPlatform/chat").last().json().value("message").toString(), "prompt with 2 earlier")
      << "the earlier turns travel inside the prompt";
  EXPECT_EQ(PageAiController::forRoute(QStringLiteral("/dashboard")), c) << "one controller per route";
}

TEST_F(PageAiTest, ASecondQuestionWhileWaitingIsIgnoredAndALateAnswerAfterClearStays) {
  answer(QStringLiteral("Late answer."), Millis(2000));
  auto c = PageAiController::forRoute(QStringLiteral("/dashboard/devices"));
  fireAndForget(c->ask(&PageAiTest::echoPrompt, QStringLiteral("First?")), QStringLiteral("test.first"));
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/AiPlatform/chat").size() == 1; }));
  EXPECT_TRUE(c->busy());
  fireAndForget(c->ask(&PageAiTest::echoPrompt, QStringLiteral("Second?")), QStringLiteral("test.second"));
  c->clear();
  EXPECT_TRUE(c->turns().isEmpty()) << "cleared at once";
  EXPECT_TRUE(c->busy()) << "the answer is still awaited";
  ASSERT_TRUE(driveUntil([&] { return !c->busy(); }));
  EXPECT_EQ(c->turns(), (QList<PageAiTurn>{{false, "Late answer."}})) << "the late answer is the only turn";
  EXPECT_EQ(backend.requestsTo("/AiPlatform/chat").size(), 1) << "the second question was never sent";
}

TEST_F(PageAiTest, FailuresAndTheCreditGate) {
  auto& gate = AiCreditGate::instance();
  struct Case {
    const char* label;
    FakeReply reply;
    PageAiFailure failure;
    bool exhaustedAfter;
  };
  const std::vector<Case> cases = {
      {"server down", failure("down", 503), PageAiFailure::unavailable, false},
      {"success without text", ok(QJsonObject{{"outcome", "Success"}, {"text", "  "}}), PageAiFailure::unavailable, false},
      {"error outcome", ok(QJsonObject{{"outcome", "Error"}, {"error", "model_failed"}}), PageAiFailure::unavailable, false},
      {"credit code", ok(QJsonObject{{"outcome", "Error"}, {"error", " Out_Of_Credits "}}), PageAiFailure::creditExhausted,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    backend.on("POST", "/AiPlatform/chat", c.reply);
    auto controller = PageAiController::forRoute(QString::fromLatin1(c.label));
    ask(*controller, QStringLiteral("Why?"));
    EXPECT_EQ(controller->failure(), c.failure);
    EXPECT_EQ(controller->turns(), (QList<PageAiTurn>{{true, "Why?"}})) << "the question stays";
    EXPECT_EQ(gate.exhausted(), c.exhaustedAfter);
  }

  // Used up before asking: nothing is sent and no turn is added.
  backend.clearLog();
  gate.noteStatus(QStringLiteral("credit_exhausted"));
  auto blocked = PageAiController::forRoute(QStringLiteral("/dashboard/wallet"));
  fireAndForget(blocked->ask(&PageAiTest::echoPrompt, QStringLiteral("Can I?")), QStringLiteral("test.blocked"));
  settle();
  EXPECT_EQ(blocked->failure(), PageAiFailure::creditExhausted);
  EXPECT_TRUE(blocked->turns().isEmpty());
  EXPECT_TRUE(backend.requestsTo("/AiPlatform/chat").isEmpty());
}

TEST_F(PageAiTest, TheThirteenthRouteDropsTheLeastRecentlyUsed) {
  std::vector<std::shared_ptr<PageAiController>> held;
  for (int i = 1; i <= 12; ++i) held.push_back(PageAiController::forRoute(QStringLiteral("/r%1").arg(i)));
  ask(*held[0], QStringLiteral("Kept?"));
  (void)PageAiController::forRoute(QStringLiteral("/r1"));  // used again: now the newest
  (void)PageAiController::forRoute(QStringLiteral("/r13"));
  const QStringList routes = PageAiThreads::instance().routes();
  EXPECT_EQ(routes.size(), 12);
  EXPECT_FALSE(routes.contains("/r2")) << "the least recently used went";
  EXPECT_TRUE(routes.contains("/r1"));
  EXPECT_EQ(PageAiController::forRoute(QStringLiteral("/r1"))->turns().size(), 2);
  EXPECT_TRUE(PageAiController::forRoute(QStringLiteral("/r2"))->turns().isEmpty()) << "asked again, it starts empty";
  EXPECT_NE(PageAiController::forRoute(QStringLiteral("/r2")), held[1]);
  EXPECT_EQ(held[1]->turns().size(), 0) << "a dropped controller still works for whoever holds it";
}

TEST_F(PageAiTest, RequestIdsDifferWithinOneMicrosecond) {
  const QString a = PageAiController::nextRequestId();
  const QString b = PageAiController::nextRequestId();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.section('-', 0, 2), b.section('-', 0, 2)) << "the same instant";
  EXPECT_EQ(a.section('-', 2, 2), QString::number(clock.nowUtc().toMSecsSinceEpoch() * 1000));
}

TEST(PageAiRedactTest, IdentifiersGiveWayToAnEllipsis) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Device 3f2504e0-4f89-11d3-9a0c-0305e82c3301 online", "Device … online"},
      {"xx3f2504e0-4f89-11d3-9a0c-0305e82c3301yy", "xx…yy"},  // a GUID inside a word
      {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.sig_part", "token …"},
      {"MAC AA:BB:CC:DD:EE:FF and aa-bb-cc-dd-ee-ff", "MAC … and …"},
      {"hash deadbeefdeadbeef00", "hash …"},
      {"key A1b2C3d4E5f6G7h8", "key …"},
      {"word averyveryverylongword", "word averyveryverylongword"},  // letters only
      {"serial 123456789", "serial …"},
      {"code 12345678", "code 12345678"},
      {"Living room lamp", "Living room lamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PageAiContextBuilder::redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
  }
}

class PageHarvestTest : public WidgetWorld {};

TEST_F(PageHarvestTest, OnlyWhatTheBodyShowsIsTakenInOrder) {
  QWidget body;
  auto* column = new QVBoxLayout(&body);
  const auto label = [&](const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (parent == &body) column->addWidget(l);
    return l;
  };
  label(QStringLiteral("Devices"), &body);
  label(QStringLiteral("devices"), &body);  // the same in another case: one snippet, the first form
  auto* stack = new QStackedWidget(&body);
  column->addWidget(stack);
  auto* front = new QWidget;
  new QLabel(QStringLiteral("Front page"), front);
  auto* back = new QWidget;
  new QLabel(QStringLiteral("Hidden page"), back);
  stack->addWidget(front);
  stack->addWidget(back);
  auto* hidden = label(QStringLiteral("Hidden label"), &body);
  hidden->hide();
  auto* field = new QLineEdit(QStringLiteral("typed secret"), &body);
  field->setToolTip(QStringLiteral("field tip"));
  column->addWidget(field);
  auto* picture = new QLabel(&body);
  picture->setPixmap(QPixmap(8, 8));
  auto* button = new QPushButton(QStringLiteral("&Add device"), &body);
  button->setToolTip(QStringLiteral("Adds a device"));
  label(QStringLiteral("Lamp 3f2504e0-4f89-11d3-9a0c-0305e82c3301"), &body);
  label(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), &body);  // nothing readable is left
  label(QStringLiteral(" ... | -- "), &body);
  label(QStringLiteral("<b>Rich</b> text"), &body);
  label(QString(81, QLatin1Char('x')).replace(10, 1, QLatin1Char(' ')), &body);
  label(QStringLiteral("line\n\n  broken   words"), &body);
  stack->setCurrentIndex(0);

  const QStringList got = PageAiContextBuilder::harvest(&body);
  EXPECT_EQ(got, (QStringList{"Devices", "Front page", "Add device", "Adds a device", "Lamp …", "Rich text",
                              QString(10, 'x') + ' ' + QString(68, 'x') + QStringLiteral("\u2026"),
                              "line broken words"}));
  EXPECT_TRUE(PageAiContextBuilder::harvest(nullptr).isEmpty());
}

TEST_F(PageHarvestTest, TheWalkStopsAtFortyTextsOrTwelveHundredCharacters) {
  QWidget many;
  for (int i = 1; i <= 45; ++i) new QLabel(QStringLiteral("Item %1").arg(i), &many);
  const QStringList forty = PageAiContextBuilder::harvest(&many);
  ASSERT_EQ(forty.size(), 40);
  EXPECT_EQ(forty.last(), "Item 40") << "the 41st text is never taken";

  QWidget long_;
  for (int i = 0; i < 30; ++i) new QLabel(QStringLiteral("%1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(QString(75, 'w')), &long_);
  const QStringList cut = PageAiContextBuilder::harvest(&long_);
  // 79 characters each: the 16th brings the count past 1,200 and the walk stops.
  EXPECT_EQ(cut.size(), 16);
}

TEST_F(PageHarvestTest, TheFactsReadTheScopeOfTheRoute) {
  QWidget older;
  new QLabel(QStringLiteral("Older page"), &older);
  new PageBodyScope(QStringLiteral("/dashboard/devices"), &older);
  auto newer = std::make_unique<QWidget>();
  new QLabel(QStringLiteral("Newer page"), newer.get());
  new PageBodyScope(QStringLiteral("/dashboard/devices"), newer.get());
  const AppLocalizations& t = AppLocalizations::of(nullptr);

  PageAiContext facts = PageAiFactsReader::read(t, QStringLiteral("/dashboard/devices"), QStringLiteral("Devices"));
  EXPECT_EQ(facts.snippets, QStringList{"Newer page"}) << "the newest scope of the route";
  EXPECT_EQ(facts.appName, "Halvix");
  EXPECT_FALSE(facts.scopeLabel) << "no identity registered";
  newer.reset();
  facts = PageAiFactsReader::read(t, QStringLiteral("/dashboard/devices"), QStringLiteral("Devices"));
  EXPECT_EQ(facts.snippets, QStringList{"Older page"});
  EXPECT_TRUE(PageAiFactsReader::read(t, QStringLiteral("/elsewhere"), QString()).snippets.isEmpty());

  IdentityContext::instance().registerScopes(IdentityScope{IdentityScopeKind::org, "c1", "Acme Ltd"}, {});
  EXPECT_EQ(PageAiFactsReader::read(t, "/x", "X").scopeLabel, "Acme Ltd");
  IdentityContext::instance().registerScopes(IdentityScope{IdentityScopeKind::owner, "u1", "Me"}, {});
  EXPECT_EQ(PageAiFactsReader::read(t, "/x", "X").scopeLabel, t.text(tx::pageAiContextPersonal));
}

TEST(PageAssistLanguagesTest, EnglishNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"en", "English"}, {"fa", "Persian (Farsi)"}, {"zh_Hans", "Simplified Chinese"}, {"zh", "Chinese"},
      {"de_CH", "German"}, {"ar-EG", "Arabic"},    {"pt_BR", "pt_BR"},                {"sw", "sw"},
  };
  for (const auto& [name, english] : cases) EXPECT_EQ(PageAssistLanguages::englishNameOf(name), english) << name;
}

PageAiContext deviceFacts() {
  return {QStringLiteral("/dashboard/devices"), QStringLiteral("Devices"), QStringLiteral("Halvix"),
          QStringLiteral("Acme Ltd"), QStringList{"Kitchen plug", "Living room lamp"}};
}

PageHelp deviceGuide() {
  return PageHelp::fromStrings(QStringLiteral("Every device you own."),
                               QStringLiteral("Device card — opens the device\nSearch"),
                               QStringLiteral("Add a device — use Add device"));
}

TEST(PageAiPromptTest, GoldenPrompt) {
  const QList<PageAiTurn> earlier = {{true, "Where is my lamp?"}, {false, "It is in\nthe living room."}};
  const QString prompt = PageAiContextBuilder::buildPrompt(deviceFacts(), deviceGuide(), earlier,
                                                           QStringLiteral("German"), QStringLiteral("de"),
                                                           QStringLiteral("  How do I rename it?  "));
  const QString golden = QStringLiteral(
      "You are the in-app assistant of Halvix. You are answering a question\n"
      "about ONE page of the app, described in full below.\n"
      "\n"
      "RULES\n"
      "- Answer in German (locale de), whatever language the question is in.\n"
      "- Answer only from the page description below. Do not invent screens,\n"
      "  buttons, data or menu paths that are not named here.\n"
      "- If the question is not about this page, say so in one sentence and name what\n"
      "  this page does cover.\n"
      "- Never print an identifier, a code or a technical key. Use names.\n"
      "- Be short and practical: a few sentences, or numbered steps for a \"how do I\".\n"
      "\n"
      "PAGE\n"
      "Title: Devices\n"
      "Address: /dashboard/devices\n"
      "Context: Acme Ltd\n"
      "\n"
      "WHAT THIS PAGE IS FOR\n"
      "Every device you own.\n"
      "\n"
      "CONTROLS ON THIS PAGE\n"
      "- Device card: opens the device\n"
      "- Search\n"
      "\n"
      "COMMON TASKS ON THIS PAGE\n"
      "- Add a device: use Add device\n"
      "\n"
      "WHAT IS ON THE SCREEN RIGHT NOW (visible labels only, no identifiers)\n"
      "- Kitchen plug\n"
      "- Living room lamp\n"
      "\n"
      "EARLIER IN THIS PAGE'S CONVERSATION\n"
      "User: Where is my lamp?\n"
      "Assistant: It is in the living room.\n"
      "\n"
      "QUESTION\n"
      "How do I rename it?\n");
  EXPECT_EQ(prompt, golden);
}

TEST(PageAiPromptTest, SectionsWithoutContentAreLeftOut) {
  PageAiContext facts = deviceFacts();
  facts.scopeLabel.reset();
  facts.snippets.clear();
  QList<PageAiTurn> seven;
  for (int i = 1; i <= 7; ++i) seven.append({i % 2 == 1, QStringLiteral("turn %1").arg(i)});
  seven[6].text = QString(401, 'y');
  const QString prompt = PageAiContextBuilder::buildPrompt(facts, std::nullopt, seven, "English", "en", "Q");
  EXPECT_FALSE(prompt.contains("Context:"));
  EXPECT_FALSE(prompt.contains("WHAT THIS PAGE IS FOR"));
  EXPECT_FALSE(prompt.contains("CONTROLS ON THIS PAGE"));
  EXPECT_FALSE(prompt.contains("WHAT IS ON THE SCREEN"));
  EXPECT_FALSE(prompt.contains("turn 1\n")) << "only the last six turns";
  EXPECT_TRUE(prompt.contains("Assistant: turn 2\n"));
  EXPECT_TRUE(prompt.contains("User: " + QString(399, 'y') + QStringLiteral("\u2026\n")));

  const PageHelp noControls = PageHelp::fromStrings("Purpose", "", "Task — do");
  const QString guided = PageAiContextBuilder::buildPrompt(facts, noControls, {}, "English", "en", "Q");
  EXPECT_FALSE(guided.contains("CONTROLS ON THIS PAGE"));
  EXPECT_TRUE(guided.contains("COMMON TASKS ON THIS PAGE\n- Task: do\n"));
  EXPECT_FALSE(guided.contains("EARLIER IN"));
}

TEST(PageAiPromptTest, ALongQuestionIsKeptWholeWhileTheRestMakesRoom) {
  PageAiContext facts = deviceFacts();
  facts.snippets.clear();
  for (int i = 0; i < 40; ++i) facts.snippets << QStringLiteral("Snippet %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(68, 's');
  QList<PageAiTurn> turns;
  for (int i = 0; i < 3; ++i) turns.append({i % 2 == 0, QStringLiteral("T%1 ").arg(i) + QString(396, 't')});
  QString controls;
  for (int i = 0; i < 8; ++i) controls += QStringLiteral("Control %1 — ").arg(i) + QString(60, 'c') + '\n';
  const PageHelp guide = PageHelp::fromStrings("Purpose of the page.", controls, "Task — " + QString(60, 'k'));
  const QString question = QStringLiteral("Q") + QString(1998, 'q') + QStringLiteral("?");
  ASSERT_EQ(question.size(), 2000);

  const QString prompt = PageAiContextBuilder::buildPrompt(facts, guide, turns, "English", "en", question);
  EXPECT_LE(prompt.size(), PageAiContextBuilder::promptLimit);
  EXPECT_TRUE(prompt.endsWith(QStringLiteral("QUESTION\n") + question + '\n')) << "the question is whole";
  EXPECT_TRUE(prompt.contains("Snippet 00")) << "the top of the page stays as long as it fits";
  EXPECT_FALSE(prompt.contains("Snippet 39")) << "the lowest texts went first";
  EXPECT_TRUE(prompt.contains("T0 ")) << "every earlier turn still fits";
  EXPECT_TRUE(prompt.contains("Control 7"));

  // With still less room: no page texts at all, then the oldest turns go.
  const QString longer = QString(3400, 'z');
  const QString tight = PageAiContextBuilder::buildPrompt(facts, guide, turns, "English", "en", longer);
  EXPECT_LE(tight.size(), PageAiContextBuilder::promptLimit);
  EXPECT_FALSE(tight.contains("WHAT IS ON THE SCREEN"));
  EXPECT_FALSE(tight.contains("T0 "));
  EXPECT_TRUE(tight.contains("T1 "));
  EXPECT_TRUE(tight.contains("T2 "));
  EXPECT_TRUE(tight.contains("Control 7")) << "the guide goes last";
  EXPECT_TRUE(tight.endsWith(longer + '\n'));
}

}  // namespace
