// The Tasks tab and the rules in the running app, found by object name:
// picking a time, scheduling through the confirm dialog, Cancel on pending
// cards only, a drag that sends the whole list, importing a PDF rule by
// rule, and pictures in each look.

#include "qov_tasks_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/i18n/locale_controller.h"
#include "core/i18n/message_format.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/clock_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pages/page_opener.h"
#include "features/qov_agent/presentation/screens/qov_agent_screen.h"
#include "features/qov_agent/presentation/widgets/tasks_tab.h"
#include "shell/navigation/my_app.h"
#include "support/recording_presenter.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

using namespace qov_agent;

namespace {

class QovTasksScreenTest : public QovTasksWorld {
protected:
  void SetUp() override {
    QovTasksWorld::SetUp();
    // The presenter in place is taken first. After the next line the instance is the recorder,
    // which would then point to itself.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    HalvixMotion::setReduced(true);
  }
  void TearDown() override {
    // The app goes first, while the presenter, the prompts and the loopback runtime that its pages
    // use are still in place.
    app.reset();
    HalvixMotion::setReduced(false);
    HalvixOverlayPresenter::setInstance(nullptr);
    QovTasksWorld::TearDown();
  }
  // Starts the app on the first call and reuses it later. The ASSERTs leave this function but not
  // the test, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void open(int tab) {
    if (!app) {
      app = std::make_unique<MyApp>();
      app->resize(900, 1300);
      app->show();
      ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    }
    PageOpener::screen(app->navigator(), "QovAgentScreen", "/dashboard/qov-agent", tab);
    ASSERT_TRUE(waitFor([&] { return screen() && !screen()->controller()->loading(); }));
    settle();
  }
  QovAgentScreen* screen() const { return find<QovAgentScreen>("qov-agent-screen"); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    if (!app) return nullptr;
    // Searched from the end and limited to visible widgets, so that with two pages of the same
    // kind in the tree the later one is found, not one left hidden beneath it.
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  // Deferred deletes run here as the app's own loop runs them: a theme or
  // language change made from the test body rebuilds pages, and the old ones
  // would otherwise stay in the tree and be restyled on every later change.
  void settle() {
    // Eight rounds of 50 ms move the test clock by 400 ms. In each round the time moves first,
    // then events run, then deletions, so a widget released by a handler is gone in the same
    // round.
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    // The handler may delete the widget, so w is not touched after this.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void pick(const QString& name) {
    auto* tile = find<QRadioButton>(name);
    ASSERT_TRUE(tile) << name.toStdString();
    // Calls the button directly, so the result does not depend on which part of the tile would
    // accept a mouse press.
    tile->click();
    settle();
  }
  void type(const QString& field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field.toStdString();
    f->setText(text);
    settle();
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    // A missing label reads the same as an empty one. Use find() where the difference matters.
    return label ? label->text() : QString();
  }
  void shots(const QString& name, const std::function<void()>& show) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("qov_tasks"));
    QDir().mkpath(dir.path());
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    // The name "rules" gives rules_light.png, rules_dark.png and rules_rtl.png. Language and theme
    // are set and settled before show() runs, because changing them rebuilds pages and could undo
    // what show() put on screen.
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::light, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      settle();
      show();
      settle();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
    }
    // Language and theme belong to the whole process. Without this, the rest of the test and the
    // tests after it would run in the last look, Arabic.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }
  static QJsonObject task(const char* id, const QString& runAt, const char* status, const char* request) {
    return QJsonObject{{"id", id}, {"agentId", "a1"}, {"runAtUtc", runAt}, {"request", request}, {"status", status}};
  }
  PickedRuleFile pdfFile(const QStringList& rules) const {
    QByteArray content = "BT ";
    // The doubled backslash puts the two characters \n into the PDF string, where they are an
    // escape for a line break, so each rule ends up on its own line. "One" becomes "(One\n) Tj ".
    // Rules passed here must fit Latin-1 and hold no parentheses or backslashes, which have their
    // own meaning in a PDF string.
    for (const QString& r : rules) content += "(" + r.toLatin1() + "\\n) Tj ";
    content += "ET";
    QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< >>\nstream\n" + content + "\nendstream\nendobj\n%%EOF\n";
    return PickedRuleFile{"rules.pdf", pdf.size(), pdf};
  }

  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

TEST_F(QovTasksScreenTest, SchedulingThroughTheConfirmDialog) {
  seed();
  runtime.setTasks("a1", QJsonArray{task("task-7", hoursFromNow(30), "awaiting", "Call Sara at six")});
  ASSERT_NO_FATAL_FAILURE(open(4));
  // open() waits for the controller's own load, and the task list has a separate flag.
  ASSERT_TRUE(waitFor([&] { return screen()->controller()->tasksLoaded(); }));
  settle();

  // Without a time nothing goes out.
  click("qov-task-schedule");
  EXPECT_EQ(snacks.lastText(), "Pick a date and time.");
  // The day comes from the test clock, not the machine's. Tomorrow at 18:05 lies ahead whatever
  // the hour is now.
  const QDate tomorrow = clock.nowUtc().toLocalTime().date().addDays(1);
  prompts->date = tomorrow;
  prompts->time = QTime(18, 5);
  click("qov-task-pick-when");
  EXPECT_EQ(text("qov-task-when"), MessageFormat::leftToRight(ClockText::dateTime(QDateTime(tomorrow, QTime(18, 5)))));
  type("qov-task-request", "Call Sara at six");

  // One outcome is scripted, and the save takes it. The confirm request that follows gets the
  // runtime's own answer.
  runtime.scriptOutcomes({QJsonObject{
      {"status", "confirmation-required"},
      {"task", task("task-7", hoursFromNow(30), "pending", "Call Sara at six")},
      {"confirmationRequired",
       QJsonObject{{"actions", QJsonArray{QJsonObject{{"action", "place-call"}, {"summary", "Call Sara"},
                                                      {"target", QJsonObject{{"name", "Sara"}}}}}}}}}});
  // With this off, the empty confirms queue would count as a closed dialog and the action would be
  // canceled before there was a button to click.
  prompts->realDialogs = true;
  click("qov-task-schedule");
  ASSERT_TRUE(waitFor([&] { return find("agent-confirm-approve") != nullptr; }));
  EXPECT_NE(find("agent-confirm-action-0"), nullptr);
  // Counted while the dialog is still open, so the larger number below shows that the list was
  // loaded again after the approval.
  const int loadsBefore = static_cast<int>(sent("GET", "/tasks").size());
  click("agent-confirm-approve");
  ASSERT_TRUE(waitFor([&] { return snacks.lastText() == "Task scheduled."; })) << snacks.texts().join(" / ").toStdString();
  ASSERT_EQ(sent("POST", "/tasks/task-7/confirm").size(), 1);
  EXPECT_EQ(sent("POST", "/tasks/task-7/confirm")[0].body, R"({"approve":true})");
  EXPECT_GT(sent("GET", "/tasks").size(), loadsBefore);
  // A finished save clears the form: the time is back to its prompt and the request is empty.
  EXPECT_EQ(text("qov-task-when"), "Pick date & time");
  EXPECT_EQ(find<HalvixTextField>("qov-task-request")->text(), "");
}

TEST_F(QovTasksScreenTest, CancelOnlyOnPendingCards) {
  seed();
  // The three tasks cover pending, done and failed. The last also has a time that cannot be read
  // and no request text, and must still get a card.
  runtime.setTasks("a1", QJsonArray{task("t-pending", hoursFromNow(3), "pending", "Turn on the porch light"),
                                    task("t-done", hoursFromNow(-2), "done", "Close the blinds"),
                                    task("t-bad", "soon", "failed", "")});
  ASSERT_NO_FATAL_FAILURE(open(4));
  ASSERT_TRUE(waitFor([&] { return find("qov-task-card-t-done") != nullptr; }));
  // The number counts tasks of any status, not just the pending one.
  EXPECT_EQ(text("qov-tasks-header"), "YOUR SCHEDULED TASKS · 3");
  EXPECT_NE(find("qov-task-cancel-t-pending"), nullptr);
  EXPECT_EQ(find("qov-task-cancel-t-done"), nullptr);
  EXPECT_EQ(find("qov-task-cancel-t-bad"), nullptr);
  // A time that cannot be parsed is shown as it came, and an empty request gets a placeholder, so
  // the card never looks blank.
  EXPECT_EQ(text("qov-task-when-t-bad"), "soon");
  EXPECT_EQ(text("qov-task-request-t-bad"), "(no request)");
  click("qov-task-cancel-t-pending");
  ASSERT_TRUE(waitFor([&] { return find("qov-task-cancel-t-pending") == nullptr; }));
  EXPECT_EQ(sent("DELETE", "/tasks/t-pending").size(), 1);
  shots("tasks_tab", [] {});
}

TEST_F(QovTasksScreenTest, AClarifyDialogWaitsForEveryAnswer) {
  seed();
  ASSERT_NO_FATAL_FAILURE(open(4));
  prompts->date = clock.nowUtc().toLocalTime().date().addDays(2);
  prompts->time = QTime(9, 30);
  click("qov-task-pick-when");
  type("qov-task-request", "Message my sister");
  runtime.setTasks("a1", QJsonArray{task("task-9", hoursFromNow(40), "pending", "Message my sister")});
  // The second question has options but no kind. It is read as a choice, which is why it can be
  // answered with a radio button below.
  runtime.scriptOutcomes({QJsonObject{
      {"status", "needs-clarification"},
      {"task", QJsonObject{{"id", "task-9"}}},
      {"needsClarification",
       QJsonObject{{"message", "I need a little more."},
                   {"questions", QJsonArray{QJsonObject{{"id", "who"}, {"prompt", "Which sister?"}, {"kind", "pick-user"},
                                                        {"candidates", QJsonArray{QJsonObject{{"id", "u2"}, {"name", "Sara"}},
                                                                                  QJsonObject{{"id", "u3"}, {"name", "Mina"}}}}},
                                            QJsonObject{{"id", "tone"}, {"prompt", "How?"},
                                                        {"options", QJsonArray{QJsonObject{{"value", "warm"}, {"label", "Warmly"}}}}}}}}}}});
  prompts->realDialogs = true;
  click("qov-task-schedule");
  ASSERT_TRUE(waitFor([&] { return find("agent-clarify-continue") != nullptr; }));
  // Continue stays disabled until both questions are answered; the first pick alone must not
  // enable it.
  EXPECT_FALSE(find("agent-clarify-continue")->isEnabled());
  // The name holds the question's index, then the option's. 0-1 is the second candidate of "who",
  // Mina with id u3, and 1-0 further down is the first option of "tone", warm. Both show up in the
  // body checked at the end.
  pick("agent-clarify-0-1");
  EXPECT_FALSE(find("agent-clarify-continue")->isEnabled());
  pick("agent-clarify-1-0");
  EXPECT_TRUE(find("agent-clarify-continue")->isEnabled());
  click("agent-clarify-continue");
  ASSERT_TRUE(waitFor([&] { return snacks.lastText() == "Task scheduled."; })) << snacks.texts().join(" / ").toStdString();
  ASSERT_EQ(sent("POST", "/tasks/task-9/resolve").size(), 1);
  EXPECT_EQ(sent("POST", "/tasks/task-9/resolve")[0].body,
            R"({"recipientUserId":"u3","recipientName":"Mina","answers":{"tone":"warm"}})");
}

TEST_F(QovTasksScreenTest, RulesMoveAsAWholeListAndImportOneByOne) {
  seed();
  runtime.setInstructions("a1", {"Never turn the heating above 22°C.", "Always ask me before spending any credits.",
                                 "Notify me when a door opens at night."});
  ASSERT_NO_FATAL_FAILURE(open(0));
  ASSERT_TRUE(waitFor([&] { return find("qov-rule-0") != nullptr; }));
  auto* list = find<HalvixReorderableList>("qov-rule-list");
  ASSERT_TRUE(list);
  QWidget* handle = list->handle(0);
  ASSERT_TRUE(handle);
  handle->setFocus();
  // Alt+Down on the handle moves that row one place down, so the second rule becomes the first, as
  // checked on the runtime below.
  QTest::keyClick(handle, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return !sent("PUT", "/api/agent/agents/a1/instructions").isEmpty(); }));
  // A move sends the full list of three, since the order belongs to the list and not to a single
  // rule.
  EXPECT_EQ(body(sent("PUT", "/api/agent/agents/a1/instructions").last()).value("instructions").toArray().size(), 3);
  EXPECT_EQ(runtime.instructionsOf("a1").first(), "Always ask me before spending any credits.");
  settle();
  shots("rules", [] {});

  prompts->files = {pdfFile({"Lock the door at ten", "Water the plants", "Quiet after midnight"})};
  click("agent-import-rules");
  ASSERT_TRUE(waitFor([&] { return snacks.lastText().startsWith("Added"); }));
  EXPECT_EQ(snacks.lastText(), "Added 3 rules from the file");
  // An import adds rules with a POST of their own, three here, so a failure halfway keeps those
  // already added.
  EXPECT_EQ(sent("POST", "/api/agent/agents/a1/instructions").size(), 3);
  EXPECT_EQ(runtime.instructionsOf("a1").last(), "Quiet after midnight");
  EXPECT_EQ(prompts->fileTypesAsked.first().last(), "pdf");

  // The third change from here on is refused with 403. Of the five rules below, "One" and "Two"
  // are stored, "Three" fails, and "Four" and "Five" are not added.
  runtime.failInstructionChange(3, 403);
  prompts->files = {pdfFile({"One", "Two", "Three", "Four", "Five"})};
  click("agent-import-rules");
  // Waits for "Added 2" and not just "Added", because the message of the first import would
  // already satisfy the shorter text.
  ASSERT_TRUE(waitFor([&] { return snacks.lastText().startsWith("Added 2"); }));
  EXPECT_EQ(snacks.lastText(), "Added 2 rules, then stopped: You do not have permission to do that.");
  EXPECT_EQ(runtime.instructionsOf("a1").last(), "Two");
}

TEST_F(QovTasksScreenTest, FailedLoadsSaySoInsteadOfLookingEmpty) {
  seed();
  backend.on("GET", "/api/agent/agents/a1/tasks", FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  backend.on("GET", "/api/agent/agents/a1/instructions", FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  ASSERT_NO_FATAL_FAILURE(open(0));
  ASSERT_TRUE(waitFor([&] { return find("qov-rules-load-failed") != nullptr; }));
  EXPECT_EQ(text("qov-rules-load-failed"), "Could not load your rules.");
  // The empty state would tell the user there are no rules, which is not known after a failed
  // load, so the two must not appear together.
  EXPECT_EQ(find("qov-rules-empty"), nullptr);
  screen()->selectTab(4);
  ASSERT_TRUE(waitFor([&] { return find("qov-tasks-load-failed") != nullptr; }));
  EXPECT_EQ(find("qov-tasks-empty"), nullptr);
}

TEST_F(QovTasksScreenTest, DialogPictures) {
  seed();
  ASSERT_NO_FATAL_FAILURE(open(4));
  ConfirmationRequired confirm;
  confirm.actions = {ConfirmAction{"place-call", "Call Sara", ConfirmTarget{"u2", "Sara"}, {}},
                     ConfirmAction{"spend-credits", "Spend 3 credits", {}, {}}};
  // Shared with the coroutine, which may still be running if a failed ASSERT ends the test body
  // early.
  auto confirmed = std::make_shared<bool>(false);
  // The lambda takes its values as parameters and captures nothing. The closure is a temporary
  // that dies with this statement, while parameters are kept in the coroutine's frame across the
  // co_await.
  fireAndForget([](QWidget* at, ConfirmationRequired c, std::shared_ptr<bool> done) -> QCoro::Task<> {
    (void)co_await showAgentConfirmDialog(at, c);
    *done = true;
  }(screen(), confirm, confirmed), "test");
  ASSERT_TRUE(waitFor([&] { return find("agent-confirm-deny") != nullptr; }));
  // The dialog stays open through the three looks, so show() has nothing to do.
  shots("confirm_dialog", [] {});
  click("agent-confirm-deny");
  // The first dialog's coroutine must have ended before the second dialog is opened.
  ASSERT_TRUE(waitFor([&] { return *confirmed; }));

  NeedsClarification asked;
  asked.message = "I need a little more.";
  ClarifyQuestion who;
  who.id = "who";
  who.prompt = "Which Sara?";
  who.kind = ClarifyQuestionKind::pickUser;
  who.candidates = {ClarifyCandidate{"u2", "Sara Ahmadi", "sara@example.com"}, ClarifyCandidate{"u3", "Sara Lee", {}}};
  ClarifyQuestion note;
  note.id = "note";
  note.prompt = "Anything to add?";
  asked.questions = {who, note};
  auto answered = std::make_shared<bool>(false);
  fireAndForget([](QWidget* at, NeedsClarification n, std::shared_ptr<bool> done) -> QCoro::Task<> {
    (void)co_await showAgentClarifyDialog(at, n);
    *done = true;
  }(screen(), asked, answered), "test");
  ASSERT_TRUE(waitFor([&] { return find("agent-clarify-cancel") != nullptr; }));
  shots("clarify_dialog", [] {});
  // Cancel works with both questions unanswered, and the coroutine resumes just as it would after
  // an answer.
  click("agent-clarify-cancel");
  ASSERT_TRUE(waitFor([&] { return *answered; }));
}

}  // namespace
