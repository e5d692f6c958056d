// The settings chat box on a scripted turn runner: what it sends, the
// replies for no answer, a failure and the usage limit, the notice a turn
// leaves, the pills of an answer, a turn that outlives the panel's collapse
// or the panel itself.

#include "settings_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "features/settings/presentation/widgets/settings_ai_chat_box.h"
#include "features/settings/presentation/widgets/settings_turn_runner.h"
#include "l10n/keys/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

// Plays the turn runner from fields a test sets. A turn first records its text, then waits at the
// gate if there is one, and only then reads `fails` and `result`, so a turn still waiting already
// counts in `asked` and can still be given another outcome.
class ScriptedTurns final : public SettingsTurnRunner {
public:
  QStringList asked;
  std::optional<SettingsTurnResult> result;
  bool fails = false;
  QString notice;
  // When set, a turn waits for it.
  std::optional<Completer<bool>> gate;

  QCoro::Task<std::optional<SettingsTurnResult>> ask(QString text) override {
    asked.append(text);
    if (gate) (void)co_await gate->future();
    // Thrown inside the coroutine, so the box meets it when it awaits the turn, not when it calls
    // `ask`.
    if (fails) throw std::runtime_error("tool loop failed");
    co_return result;
  }
  // The exchange leaves the field empty, so a second take returns nothing.
  QString takeNotice() override { return std::exchange(notice, QString()); }
};

SettingsTurnResult answer(const QString& reply, QStringList applied = {}, bool limit = false) {
  SettingsTurnResult r;
  r.reply = reply;
  r.applied = std::move(applied);
  r.limitReached = limit;
  return r;
}

class SettingsChatBoxTest : public SettingsWorld {
protected:
  void SetUp() override {
    SettingsWorld::SetUp();
    // The box is made after its runner is in place, and TearDown undoes this in reverse. `turns`
    // belongs to the fixture, so the shared pointer to it has to be cleared before the fixture
    // goes.
    SettingsTurnRunner::setInstance(&turns);
    box = std::make_unique<SettingsAiChatBox>();
    box->resize(420, 400);
    box->show();
  }
  void TearDown() override {
    box.reset();
    SettingsTurnRunner::setInstance(nullptr);
    SettingsWorld::TearDown();
  }
  void settle() { QTest::qWait(30); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Widgets made by the last rebuild show once the event loop turns; those
    // of earlier builds are on their way out.
    QCoreApplication::processEvents();
    for (T* w : box->findChildren<T*>(name))
      if (w->isVisibleTo(box.get())) return w;
    return nullptr;
  }
  // Replaces the whole text of the inner line edit at once, with no key events.
  void type(const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(find<HalvixTextField>("settings-ai-input")->editor());
    ASSERT_TRUE(line);
    line->setText(text);
  }
  // Takes the last reply in child order, which is the newest as long as replies are added in turn.
  // Gives an empty string when there are none.
  QString lastReply() const {
    const auto replies = box->findChildren<QWidget*>("settings-ai-reply");
    if (replies.isEmpty()) return {};
    return replies.back()->findChild<QLabel*>("settings-ai-text")->text();
  }
  const AppLocalizations& texts() const { return AppLocalizationScope::instance().current(); }

  ScriptedTurns turns;
  std::unique_ptr<SettingsAiChatBox> box;
};

TEST_F(SettingsChatBoxTest, StartsCollapsedAndABlankRequestSendsNothing) {
  EXPECT_FALSE(box->isExpanded());
  EXPECT_FALSE(find("settings-ai-panel"));
  QTest::mouseClick(find("settings-ai-header"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(box->isExpanded());
  ASSERT_TRUE(find("settings-ai-chips"));
  // Spaces alone count as blank: neither a message in the list nor a turn comes of them.
  type("   ");
  QTest::mouseClick(find("settings-ai-send"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(box->messages().isEmpty());
  EXPECT_TRUE(turns.asked.isEmpty());
}

TEST_F(SettingsChatBoxTest, AChipSendsItsLabelClearsTheFieldAndGivesWayToTheExchange) {
  turns.result = answer("Dark mode is on.", {"set_theme_mode"});
  box->setExpanded(true);
  // The unfinished text must not be sent: the chip's own label goes out, and the field is empty
  // afterwards.
  type("half typed");
  auto* chip = find<HalvixChip>("settings-ai-chip-0");
  ASSERT_TRUE(chip);
  QTest::mouseClick(chip, Qt::LeftButton);
  // Two messages make the full exchange, the request and its reply.
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->messages().size() == 2; }, 5000));
  EXPECT_EQ(turns.asked, QStringList{texts().text(tx::settingsAiBoxChipDark)});
  EXPECT_TRUE(box->messages().front().isUser);
  EXPECT_EQ(find<HalvixTextField>("settings-ai-input")->text(), "");
  settle();
  EXPECT_FALSE(find("settings-ai-chips")) << "the list now has messages";
  EXPECT_EQ(lastReply(), "Dark mode is on.");
}

TEST_F(SettingsChatBoxTest, RepliesForNoAnswerAFailureAndTheUsageLimit) {
  struct Case {
    const char* name;
    std::optional<SettingsTurnResult> result;
    bool fails;
    QString reply;
    QStringList snacks;
  };
  // A failure shows its own text and never the prepared answer. At the limit the reply is shown,
  // but the `set_theme_mode` that came with it is dropped from the message, no signal goes out,
  // and a snack appears for five seconds.
  const std::vector<Case> cases{
      {"no local answer", std::nullopt, false, texts().text(tx::settingsAiBoxNoModel), {}},
      {"the turn fails", answer("unused"), true, texts().text(tx::settingsAiBoxFailed), {}},
      {"the limit stops it", answer("You are out of credits.", {"set_theme_mode"}, true), false,
       "You are out of credits.", {texts().text(tx::settingsAiBoxLimit)}},
  };
  box->setExpanded(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snacks.shown.clear();
    turns.result = c.result;
    turns.fails = c.fails;
    // A new spy for each case counts from zero, while the box and its messages carry over, which
    // is why the checks look at the last message.
    QSignalSpy applied(box.get(), &SettingsAiChatBox::settingsApplied);
    ASSERT_TRUE(runTask(box->send(QStringLiteral("do it"))));
    EXPECT_EQ(lastReply(), c.reply);
    EXPECT_TRUE(box->messages().back().applied.isEmpty()) << "nothing is marked as changed";
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(snacks.texts(), c.snacks);
    if (!c.snacks.isEmpty()) {
      EXPECT_EQ(snacks.shown.back().duration, Millis(5000));
    }
    EXPECT_FALSE(box->isBusy());
  }
}

TEST_F(SettingsChatBoxTest, ATurnSentElsewhereLeavesItsNoticeWithoutReportingIt) {
  // No answer and a waiting notice together: the notice goes to a snack, and the reply is still
  // the usual text for no answer.
  turns.result = std::nullopt;
  turns.notice = "Your own limit moved this to the shared AI.";
  ASSERT_TRUE(runTask(box->send(QStringLiteral("switch to light"))));
  EXPECT_EQ(snacks.texts(), QStringList{"Your own limit moved this to the shared AI."});
  EXPECT_EQ(box->messages().back().text, texts().text(tx::settingsAiBoxNoModel));
  EXPECT_TRUE(turns.notice.isEmpty()) << "taken once";
}

TEST_F(SettingsChatBoxTest, PillsNameEachKnownSettingOnceAndOnlyUnderAnswers) {
  // The repeated `set_language` gives one label and the unknown `open_door` gives none. In the
  // next call `toggle_setting` comes first and last, and its label keeps the first place.
  EXPECT_EQ(SettingsAiChatBox::pillLabels({"set_language", "set_language", "open_door"}, texts()), QStringList{"Language"});
  EXPECT_EQ(SettingsAiChatBox::pillLabels({"toggle_setting", "set_theme_mode", "toggle_setting"}, texts()),
            (QStringList{"Setting", "Theme"}));
  turns.result = answer("Done.", {"set_language", "set_language", "open_door"});
  box->setExpanded(true);
  QSignalSpy applied(box.get(), &SettingsAiChatBox::settingsApplied);
  ASSERT_TRUE(runTask(box->send(QStringLiteral("German please"))));
  settle();
  const auto pills = box->findChildren<QLabel*>("settings-ai-pill");
  ASSERT_EQ(pills.size(), 1);
  EXPECT_TRUE(pills.front()->text().endsWith("Language updated")) << pills.front()->text().toStdString();
  EXPECT_FALSE(box->findChildren<QWidget*>("settings-ai-user").front()->findChild<QWidget*>("settings-ai-pills"));
  ASSERT_EQ(applied.size(), 1);
  // The signal carries the names as the turn returned them, with the repeat and the unknown one,
  // although only one pill is drawn.
  EXPECT_EQ(applied.front().front().toStringList(), (QStringList{"set_language", "set_language", "open_door"}));
}

TEST_F(SettingsChatBoxTest, AModelReplyIsShownAsPlainText) {
  turns.result = answer("<b>bold</b> & <a href='x'>link</a>");
  box->setExpanded(true);
  ASSERT_TRUE(runTask(box->send(QStringLiteral("hi"))));
  auto* text = box->findChildren<QWidget*>("settings-ai-reply").back()->findChild<QLabel*>("settings-ai-text");
  // By default a QLabel guesses the format and would render these tags as rich text, so the plain
  // format has to be set explicitly.
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(text->text(), "<b>bold</b> & <a href='x'>link</a>");
}

TEST_F(SettingsChatBoxTest, ACollapsedPanelKeepsItsTurnAndAClosedOneDropsTheReply) {
  // Holds the turn open until the test completes the gate, which gives time to act while the box
  // is busy.
  turns.gate = Completer<bool>();
  turns.result = answer("Chat alerts are off.", {"toggle_setting"});
  box->setExpanded(true);
  // Started without waiting for it, because the turn cannot finish before the gate opens further
  // down.
  fireAndForget(box->send(QStringLiteral("mute chats")), QStringLiteral("test.send"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isBusy(); }, 2000));
  // A second request while busy is ignored.
  ASSERT_TRUE(runTask(box->send(QStringLiteral("and more"))));
  // The second request never reached the runner; there it would have been recorded and then held
  // at the same gate.
  EXPECT_EQ(turns.asked.size(), 1);
  settle();
  QWidget* sendButton = find("settings-ai-send");
  ASSERT_TRUE(sendButton);
  EXPECT_FALSE(sendButton->isEnabled());
  // Collapsed before the gate opens, so the reply arrives while the panel is closed and must be
  // there when it opens again.
  box->setExpanded(false);
  turns.gate->complete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box->isBusy(); }, 5000));
  box->setExpanded(true);
  settle();
  EXPECT_EQ(lastReply(), "Chat alerts are off.");

  // The page goes while a turn is out.
  turns.gate = Completer<bool>();
  fireAndForget(box->send(QStringLiteral("again")), QStringLiteral("test.send"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isBusy(); }, 2000));
  // The box is destroyed first and the gate completed after, so the turn resumes with no box left
  // to take its reply. The runner belongs to the fixture and is still there.
  box.reset();
  turns.gate->complete(true);
  // Gives the resumed turn time to run to its end, so that a late use of the box would happen
  // within this test.
  QTest::qWait(50);
  // The two are "mute chats" and "again"; the request made while busy is not among them.
  EXPECT_EQ(turns.asked.size(), 2);
}

}  // namespace
