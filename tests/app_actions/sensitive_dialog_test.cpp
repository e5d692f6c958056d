// The approval dialog as the user meets it: its two buttons, Escape, a click
// outside that changes nothing, no window at all, and dialogs one at a time.

#include "core/voice_assist/resolved_action_summary.h"
#include "core/voice_assist/sensitive_action_dialog.h"
#include "core/voice_assist/sensitive_actions.h"

#include "support/device_screen_world.h"
#include "support/run_task.h"
#include "support/text_walk.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/app_data_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Test base that shows the real dialog in a hosted window. A test starts the question as a task,
// finds the dialog by its object name, answers through its widgets and then waits for the task.
// The answer arrives through the event loop, so it cannot be read straight after a click.
class SensitiveDialog : public DeviceScreenWorld {
protected:
  // Made on first use and then kept, so every dialog of a test opens over the same window.
  QWidget* window() {
    if (!hosted) host(new QWidget, QSize(720, 560));
    return hosted.get();
  }
  // Keeps looking until the dialog is visible, not merely created. The result stays null if none
  // turns up within two seconds, so callers check it.
  QWidget* openDialog() {
    QWidget* dialog = nullptr;
    waitFor([&] { return (dialog = window()->findChild<QWidget*>("sensitive-action-dialog")) && dialog->isVisible(); }, 2000);
    return dialog;
  }
  // Returns nothing because ASSERT_NE can only be used in a void function. A missing button ends
  // this helper, not the test that called it.
  static void press(QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<HalvixButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Light and dark, then Arabic, Persian (right to left), German and
  // Chinese: each shot opens the dialog afresh with the texts `summary`
  // makes in the language of the shot, and those are checked for English
  // and mixed digits. `names` are the people and numbers the dialog quotes.
  void shots(const QString& name, const std::function<ConfirmSummary()>& summary, const QSet<QString>& names = {}) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_actions"));
    // Saving a picture does not create folders, so the path has to exist first.
    QDir().mkpath(dir.path());
    // Holds the question now on screen. Being empty means that no dialog is open, which the reader
    // shots below rely on.
    std::optional<Started<bool>> answer;
    const auto open = [&] {
      // Made at each opening and not once for all, so that the texts come out in the language set
      // just before.
      const ConfirmSummary texts = summary();
      answer.emplace(start(showSensitiveActionConfirm(window(), texts.detail, texts.title)));
      ASSERT_NE(openDialog(), nullptr);
      settleTheme();
    };
    // Answers with the cancel button and waits for the task to end. A question left open would
    // hold back the one for the next shot.
    const auto close = [&] {
      if (QWidget* dialog = openDialog()) press(dialog, "halvix-dialog-cancel");
      ASSERT_TRUE(waitFor([&] { return answer && answer->done(); }, 2000));
      answer.reset();
      settle();
    };
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      open();
      EXPECT_TRUE(window()->grab().save(dir.filePath(name + (mode == HalvixThemeMode::light ? "_light.png" : "_dark.png"))));
      close();
    }
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    // Set on the window by hand, next to the Arabic locale, so that the picture is laid out from
    // right to left.
    window()->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    open();
    EXPECT_TRUE(window()->grab().save(dir.filePath(name + "_rtl.png")));
    close();
    // For each shot the callback first closes the dialog of the shot before, then opens a new one
    // in the new language. The first time there is nothing to close, because the right-to-left
    // shot has already cleared `answer`.
    TextWalk::readerShots(QStringLiteral("ai_actions"), name, window(), [&] {
      if (answer) close();
      settleTheme();
      open();
    }, names);
    // The last reader shot leaves its dialog open, as only the next call would have closed it.
    if (answer) close();
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }
};

}  // namespace

TEST_F(SensitiveDialog, EveryWayOutButApproveMeansNo) {
  enum class Way { approve, refuse, escape };
  struct Case {
    Way way;
    bool approved;
  };
  for (const Case c : {Case{Way::approve, true}, Case{Way::refuse, false}, Case{Way::escape, false}}) {
    Started<bool> answer = start(showSensitiveActionConfirm(window(), "Place a call to sam.", "Call sam?"));
    QWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("sensitive-action-title")->text(), "Call sam?");
    EXPECT_EQ(dialog->findChild<QLabel*>("sensitive-action-detail")->text(), "Place a call to sam.");
    // A shield heads the question; its two answers are side by side at one width.
    EXPECT_TRUE(dialog->findChild<QLabel*>("sensitive-action-shield"));
    EXPECT_EQ(dialog->findChild<QWidget*>("halvix-dialog-cancel")->width(),
              dialog->findChild<QWidget*>("halvix-dialog-confirm")->width());
    // A click outside the panel leaves the question open.
    QWidget* layer = dialog->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_FALSE(answer.done());
    EXPECT_TRUE(dialog->isVisible());
    switch (c.way) {
      case Way::approve: press(dialog, "halvix-dialog-confirm"); break;
      case Way::refuse: press(dialog, "halvix-dialog-cancel"); break;
      case Way::escape: QTest::keyClick(layer, Qt::Key_Escape); break;
    }
    ASSERT_TRUE(waitFor([&] { return answer.done(); }, 2000));
    EXPECT_EQ(answer.value(), c.approved);
    // Lets the answered dialog go away, so that openDialog() in the next round does not pick up
    // the old one.
    settle();
  }
}

TEST_F(SensitiveDialog, NoWindowMeansNo) {
  // With no navigator set there is no window to ask in. The second check hands over a null window
  // directly. Both must come back with a "no" rather than wait for an answer nobody can give.
  AppNavigator::setKey(nullptr);
  EXPECT_FALSE(taskResult(confirmSensitiveViaNavigator("Place a call to sam.", "Call sam?")));
  EXPECT_FALSE(taskResult(showSensitiveActionConfirm(nullptr, "detail", "title")));
}

TEST_F(SensitiveDialog, TheSecondQuestionWaitsForTheFirstAnswer) {
  Started<bool> first = start(showSensitiveActionConfirm(window(), "first detail", "First?"));
  Started<bool> second = start(showSensitiveActionConfirm(window(), "second detail", "Second?"));
  QWidget* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Gives the second dialog a chance to appear by mistake before the dialogs are counted.
  settle();
  EXPECT_EQ(window()->findChildren<QWidget*>("sensitive-action-dialog").size(), 1);
  EXPECT_EQ(dialog->findChild<QLabel*>("sensitive-action-title")->text(), "First?");
  press(dialog, "halvix-dialog-confirm");
  ASSERT_TRUE(waitFor([&] { return first.done(); }, 2000));
  EXPECT_TRUE(first.value());
  // One approval answers one question; the second must still be open after it.
  EXPECT_FALSE(second.done());
  QWidget* next = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // The first dialog may still be among the children while it closes, so the second is picked by
    // its title and by being visible, not by being the first found.
    for (QWidget* w : window()->findChildren<QWidget*>("sensitive-action-dialog"))
      if (w->isVisible() && w->findChild<QLabel*>("sensitive-action-title")->text() == u"Second?") next = w;
    return next != nullptr;
  }, 2000));
  press(next, "halvix-dialog-cancel");
  ASSERT_TRUE(waitFor([&] { return second.done(); }, 2000));
  EXPECT_FALSE(second.value());
}

TEST_F(SensitiveDialog, Shots) {
  // The message is the user's own words and stays English in every language, so shots() gets it
  // among the quoted texts that its language check must let through.
  const QJsonObject call{{"target", "Sam"}, {"message", "tell him I'll be late"}};
  const QJsonObject spoken{{"phoneNumber", "+441632960001"}, {"calleeLabel", "the dentist"},
                           {"reason", "Move my appointment to Friday"}};
  shots("confirm_call", [&] { return sensitiveClientActionSummary(*hvUiActionByName("start_call"), call); },
        {"Sam", "tell him I'll be late"});
  shots("confirm_ai_spoken_call", [&] { return sensitiveMcpToolSummary("start_ai_phone_call", spoken); },
        {"+441632960001 (the dentist)", "Move my appointment to Friday"});
}

// The questions as the user meets them once the contact is looked up: a
// contact found, one not found, and a call the assistant holds itself.
TEST_F(SensitiveDialog, ResolvedCallShots) {
  // Written to the cache before any summary is made, under a key that ends in the id of the
  // signed-in user. This is the one contact the cases below can find.
  const QJsonObject sam{{"user", QJsonObject{{"userId", "u-sam"}, {"firstName", "Sam"}, {"lastName", "Reed"}}}};
  ASSERT_TRUE(taskResult(AppDataCache::instance().writeJson("connections:u1", QJsonObject{{"connected", QJsonArray{sam}}})));
  // The message is backend text that is not translated, which is why it is also in the list of
  // quoted texts handed to shots().
  backend.on("POST", "/api/AiCall/confirm",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"approvalId", "ap-1"},
                                                              {"message", "Up to 3 minutes, about 0.40 EUR."}}}}));
  const HvAction& startCall = *hvUiActionByName("start_call");
  const HvAction& spoken = *hvUiActionByName("start_ai_phone_call");
  const struct {
    const char* name;
    const HvAction& action;
    QJsonObject args;
    const char* title;
  } cases[] = {
      {"confirm_call_resolved", startCall, QJsonObject{{"target", "sam"}, {"mode", "video"}, {"message", "I'm running late"}},
       "Video-call Sam Reed?"},
      {"confirm_call_not_found", startCall, QJsonObject{{"target", "Zed"}}, "No saved contact called “Zed”"},
      {"confirm_ai_spoken_call_resolved", spoken, QJsonObject{{"userId", "u-sam"}, {"reason", "Ask if Friday still works"}},
       "Ring Sam Reed — and speak for you?"},
  };
  for (const auto& c : cases) {
    const ResolvedActionSummary summary = taskResult(resolvedClientActionSummary(c.action, c.args));
    // An unknown contact is not a refusal: the user still gets a dialog, with a title that tells
    // them.
    ASSERT_FALSE(summary.refusal) << c.name;
    EXPECT_EQ(summary.title, QString::fromUtf8(c.title)) << c.name;
    // The summary is resolved again for every shot, because the one above was made in a single
    // language.
    shots(c.name, [&] {
      const ResolvedActionSummary shown = taskResult(resolvedClientActionSummary(c.action, c.args));
      return ConfirmSummary{shown.title, shown.detail};
    }, {"Sam Reed", "Zed", "I'm running late", "Up to 3 minutes, about 0.40 EUR.", "Ask if Friday still works"});
  }
}
