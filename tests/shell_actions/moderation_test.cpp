// Blocking and reporting against the fake backend, with the dialog and the
// report sheet as real panels: what is sent, what the user is told, and
// every way of leaving without sending.

#include "panel_harness.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/widgets/moderation_actions.h"
#include "core/shared/widgets/report_sheet.h"
#include "core/services/ai_platform/moderation_api.h"
#include "l10n/app_localizations.h"
#include "support/test_world.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Held by both the test and the background coroutine. `done` is separate from `answer` because
// false is also a proper result: cancelling ends with `done` true and `answer` false.
struct ActionOutcome {
  bool done = false;
  bool answer = false;
};

// `done` is set last, so a test that has waited for it can read the final `answer`. The shared
// pointer is a parameter and lives in the coroutine's frame, which keeps the outcome valid even if
// the test returns early.
QCoro::Task<> awaitAction(QCoro::Task<bool> task, std::shared_ptr<ActionOutcome> out) {
  out->answer = co_await std::move(task);
  out->done = true;
}

// A signed-in world whose dialogs, sheets and snack bars go to the harness. Tests start an action,
// press buttons in the open panel, wait for the outcome and then compare the requests the backend
// logged.
class ModerationTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&harness);
    signIn();
    screen = std::make_unique<QWidget>();
  }
  void TearDown() override {
    // The presenter holds a plain pointer to the harness, a member of this fixture, so it is
    // cleared before the fixture is destroyed.
    screen.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  // Starts the action and returns while it is still waiting for the user. After `settle`, the
  // tests expect its panel to be open; the outcome is filled in later, when a button press or a
  // dismissal lets the action finish.
  std::shared_ptr<ActionOutcome> start(QCoro::Task<bool> task) {
    auto out = std::make_shared<ActionOutcome>();
    fireAndForget(awaitAction(std::move(task), out), QStringLiteral("test.moderation"));
    settle();
    return out;
  }
  // Advancing by zero runs what is already due without letting time pass, so a reply delayed by
  // 100 ms stays pending. Five rounds give continuations that queue further work a chance to
  // finish.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }
  // Waits up to 5 seconds of real time and leaves the fake clock alone. Tests with a delayed reply
  // must advance the clock themselves before waiting for the end.
  bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor([&] {
      QCoreApplication::processEvents();
      return done();
    }, 5000);
  }
  // Searches the newest panel that is still open, by object name. The result is null when no panel
  // is open or the panel has no such button.
  HalvixButton* button(const char* name) const {
    auto* panel = harness.open();
    return panel ? panel->widget->findChild<HalvixButton*>(QString::fromLatin1(name)) : nullptr;
  }
  // Checks that the button is enabled first, because activating it from code is not the same as a
  // user's click. A fatal failure ends just this helper, which is why callers wrap it in
  // `ASSERT_NO_FATAL_FAILURE`.
  void press(const char* name) {
    HalvixButton* b = button(name);
    ASSERT_TRUE(b) << name;
    ASSERT_TRUE(b->isEnabled()) << name;
    b->activate();
    settle();
  }
  ReportSheet* sheet() const {
    auto* panel = harness.open();
    return panel ? panel->widget->findChild<ReportSheet*>() : nullptr;
  }
  static FakeReply ok() { return FakeReply::json(QJsonObject{{"success", true}}); }

  PanelHarness harness;
  std::unique_ptr<QWidget> screen;
};

TEST_F(ModerationTest, BlockingAsksFirstAndTellsTheOutcome) {
  struct Case {
    const char* label;
    QString name;
    const char* press;  // a dialog button, or nothing to dismiss it
    // No value means that the flow must end without a request; the request count below is derived
    // from this.
    std::optional<FakeReply> reply;
    bool blocked;
    QStringList snacks;
  };
  // Success needs more than a good status: the second case answers 200 with `success` false and
  // must end like the 500, with "Could not block user." The last two cases send nothing and show
  // no snack bar.
  const std::vector<Case> cases = {
      {"confirmed and blocked", "Ann", "halvix-dialog-confirm", ok(), true, {"User blocked."}},
      {"the answer reports failure", "Ann", "halvix-dialog-confirm",
       FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 200), false, {"Could not block user."}},
      {"the server fails", "", "halvix-dialog-confirm", FakeReply::json(QJsonObject{{"message", "down"}}, 500), false,
       {"Could not block user."}},
      {"cancelled", "Ann", "halvix-dialog-cancel", std::nullopt, false, {}},
      {"dismissed", "", nullptr, std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The backend and the harness are shared by all cases, so both records are emptied to make the
    // counts below belong to this case.
    backend.clearLog();
    harness.snacks.clear();
    if (c.reply) backend.enqueue("POST", "/Report/block", *c.reply);
    // The id has a space and a slash, which must reach the request body unchanged.
    auto out = start(confirmBlockUser(screen.get(), c.name, QStringLiteral("u 7/x")));
    ASSERT_TRUE(harness.open());
    // An empty name selects the wording without a name, so the title never shows an empty gap.
    EXPECT_EQ(harness.title(), c.name.isEmpty() ? QStringLiteral("Block this user?") : QStringLiteral("Block Ann?"));
    EXPECT_EQ(harness.open()->widget->findChild<QLabel*>("block-user-body")->text(),
              "You won’t receive their messages or calls. You can unblock them later.");
    EXPECT_EQ(button("halvix-dialog-cancel")->label(), "Cancel");
    EXPECT_EQ(button("halvix-dialog-confirm")->label(), "Block");
    if (c.press)
      ASSERT_NO_FATAL_FAILURE(press(c.press));
    else
      harness.dismiss();
    ASSERT_TRUE(waitFor([&] { return out->done; }));
    EXPECT_EQ(out->answer, c.blocked);
    EXPECT_EQ(harness.snacks, c.snacks);
    const auto sent = backend.requestsTo("/Report/block");
    // Checked after the action has ended, so a count of 0 means that cancelling or dismissing
    // really sent nothing, not that the request was still to come.
    ASSERT_EQ(sent.size(), c.reply ? 1 : 0);
    if (c.reply) {
      EXPECT_EQ(sent[0].body, R"({"userId":"u 7/x"})");
      EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");
    }
  }
}

// The screen is destroyed between the request and its reply. The block itself still succeeds and
// returns true, but there is no longer a screen to show the snack bar on.
TEST_F(ModerationTest, ABlockForAScreenThatWentAwayShowsNothing) {
  backend.enqueue("POST", "/Report/block", ok().after(Millis(100)));
  auto out = start(confirmBlockUser(screen.get(), QStringLiteral("Ann"), QStringLiteral("u7")));
  ASSERT_NO_FATAL_FAILURE(press("halvix-dialog-confirm"));
  // The screen may go only after the request has arrived; otherwise the test would cover a screen
  // lost before sending. The reply is held until the clock moves by 100 ms, so it cannot come
  // first.
  ASSERT_TRUE(backend.waitForRequest("/Report/block"));
  screen.reset();
  clock.advance(Millis(100));
  ASSERT_TRUE(waitFor([&] { return out->done; }));
  EXPECT_TRUE(out->answer);
  EXPECT_TRUE(harness.snacks.isEmpty());
}

// Bodies are compared as exact bytes, so the order of the members counts as well as their
// presence. An absent value must leave its member out, not send it as null or as an empty string.
TEST_F(ModerationTest, TheReportBodyCarriesItsOptionalMembersOnlyWhenGiven) {
  struct Case {
    const char* label;
    QString reportedText;
    std::optional<QString> targetId;
    const char* reason;  // a row to tap first, or nothing for the preselected one
    QString details;
    QByteArray body;
  };
  // In the last case three spaces trim to nothing, so `details` is left out just like the empty
  // text and the missing id, and two members remain.
  const std::vector<Case> cases = {
      {"submitted at once", "Ann", QString("u7"), nullptr, "",
       R"({"targetType":"user","targetId":"u7","reason":"harmful","reportedText":"Ann"})"},
      {"a reason and trimmed details", "Ann", QString("u7"), "spam", "  keeps sending links  ",
       R"({"targetType":"user","targetId":"u7","reason":"spam","details":"keeps sending links","reportedText":"Ann"})"},
      {"details of spaces, no text, no id", "", std::nullopt, "other", "   ",
       R"({"targetType":"user","reason":"other"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    backend.clearLog();
    harness.snacks.clear();
    backend.enqueue("POST", "/Report", ok());
    auto out = start(showReportSheet(screen.get(), c.reportedText, QStringLiteral("user"), c.targetId));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(harness.open()->kind, HalvixOverlayPresenter::Kind::sheet);
    EXPECT_EQ(harness.title(), "Report content");
    if (c.reason) {
      auto* row = sheet()->findChild<QWidget*>(QStringLiteral("report-reason-") + c.reason);
      ASSERT_TRUE(row);
      // A click in the middle of the row goes through the row's own mouse handling, which setting
      // the reason on the controller would skip.
      QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
      EXPECT_EQ(sheet()->controller()->reason(), c.reason);
    }
    if (!c.details.isEmpty()) {
      auto* field = sheet()->findChild<HalvixTextField*>("report-details");
      ASSERT_TRUE(field);
      field->setText(c.details);
      // The controller keeps the text as typed, outer spaces included. Trimming shows only in the
      // request: "  keeps sending links  " is sent as "keeps sending links".
      EXPECT_EQ(sheet()->controller()->details(), c.details);
    }
    // True for the second case alone: the first has no details and the third has no id.
    if (c.targetId && !c.details.isEmpty()) {
      // The sheet as drawn once its radio marks have moved (a real-time
      // animation), for a look.
      QTest::qWait(250);
      const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("moderation"));
      // Saving an image does not create missing folders, so the folder is made first.
      QDir().mkpath(dir.path());
      EXPECT_TRUE(harness.open()->widget->grab().save(dir.filePath(QStringLiteral("report_sheet.png"))));
    }
    ASSERT_NO_FATAL_FAILURE(press("report-submit"));
    ASSERT_TRUE(waitFor([&] { return out->done; }));
    EXPECT_TRUE(out->answer);
    const auto sent = backend.requestsTo("/Report");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body, c.body);
    EXPECT_EQ(harness.snacks, QStringList{"Thanks — your report was submitted for review."});
  }
}

// Covers the sheet while its request is under way, then the ways of leaving it without sending.
// The failed send returns false and shows no message, unlike a failed block, which shows a snack
// bar.
TEST_F(ModerationTest, WhileSendingBothButtonsAreOffAndAFailureClosesSilently) {
  backend.enqueue("POST", "/Report", FakeReply::json(QJsonObject{{"message", "down"}}, 503).after(Millis(200)));
  auto out = start(showReportSheet(screen.get(), QStringLiteral("Ann"), QStringLiteral("user"), QStringLiteral("u7")));
  ASSERT_NO_FATAL_FAILURE(press("report-submit"));
  // The buttons are checked once the request has arrived; its reply is held for 200 ms of fake
  // time, so the sheet stays in its sending state meanwhile.
  ASSERT_TRUE(waitFor([&] { return backend.requestsTo("/Report").size() == 1; }));
  EXPECT_FALSE(button("report-submit")->isEnabled());
  EXPECT_TRUE(button("report-submit")->isLoading());
  EXPECT_FALSE(button("report-cancel")->isEnabled());
  sheet()->controller()->setReason(QStringLiteral("spam"));
  EXPECT_EQ(sheet()->controller()->reason(), "harmful") << "the reason is fixed once sending started";
  clock.advance(Millis(200));
  ASSERT_TRUE(waitFor([&] { return out->done; }));
  EXPECT_FALSE(out->answer);
  EXPECT_TRUE(harness.snacks.isEmpty());

  // Snack bars are not cleared between the two rounds, so the single check after the loop covers
  // both of them and the failed send above.
  for (const char* way : {"cancel", "dismiss"}) {
    SCOPED_TRACE(way);
    backend.clearLog();
    auto left = start(showReportSheet(screen.get(), QStringLiteral("Ann"), QStringLiteral("user")));
    if (QByteArray(way) == "cancel")
      ASSERT_NO_FATAL_FAILURE(press("report-cancel"));
    else
      harness.dismiss();
    ASSERT_TRUE(waitFor([&] { return left->done; }));
    EXPECT_FALSE(left->answer);
    EXPECT_TRUE(backend.requestsTo("/Report").isEmpty());
  }
  EXPECT_TRUE(harness.snacks.isEmpty());
}

TEST(ReportReasons, InOrderWithTheirLabels) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QStringList expected = {"harmful", "sexual", "hate", "spam", "other"};
  EXPECT_EQ(reportReasons(), expected);
  // A reason outside the list, such as "violence" or an empty string, gets the same label as
  // "other" instead of showing its raw key.
  const std::vector<std::pair<const char*, const char*>> labels = {
      {"harmful", "Harmful or abusive"}, {"sexual", "Sexual or explicit"}, {"hate", "Hate or harassment"},
      {"spam", "Spam or misleading"},    {"other", "Something else"},     {"violence", "Something else"},
      {"", "Something else"}};
  for (const auto& [reason, label] : labels) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(reportReasonLabel(t, QString::fromLatin1(reason)), QString::fromUtf8(label));
  }
}

// Calls the API without any panel. A 400 has to come back as false and not as an exception, and
// comparing with a filled optional also fails if the task gave no result at all.
TEST_F(ModerationTest, TheApiAnswersRestFailuresAsFalse) {
  backend.enqueue("POST", "/Report", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 400));
  EXPECT_EQ(runTask(ModerationApi::report({}, QStringLiteral("spam"), {}, std::nullopt, QStringLiteral("user"))),
            std::optional<bool>(false));
  backend.enqueue("POST", "/Report/block", ok());
  EXPECT_EQ(runTask(ModerationApi::block(QStringLiteral("u7"))), std::optional<bool>(true));
}

}  // namespace
