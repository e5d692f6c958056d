// The desktop dialogs on the main window: the notice with "Got it", the
// question with Deny and Allow (Escape denies, an outside click does
// nothing), nothing without a window, and their pictures.

#include "ai_host_world.h"

#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/ai_host/presentation/widgets/ai_host_desktop_prompt.h"
#include "l10n/keys/ai.h"

#include <QLabel>
#include <QWidget>

// Shows the real dialogs on a real window and answers them as a user would, with mouse and
// keyboard. The prompt object gets its window through a callback, so the same class can also be
// tried with no window at all. Because confirm and notify finish only after an answer, they are
// started as detached coroutines that write their outcome to a variable; the test then finds the
// panel by object name, acts on it and waits for that variable. The last test builds the panels
// without a prompt object and takes their pictures.
class AiHostPromptsTest : public AiHostWorld {
protected:
  // The window must be exposed before a test clicks in it. The callback reads the window each time
  // it is called, not once at construction.
  void SetUp() override {
    AiHostWorld::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(900, 640);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    prompt = std::make_unique<AiHostDesktopPrompt>([this] { return window.get(); });
  }
  // Waits up to 3 seconds for the panel to be visible, since it is opened by a coroutine, and
  // gives null if no such child turned up. The extra event pass lets its layout settle, so that
  // clicks land on the buttons.
  QWidget* panel(const char* name) {
    QWidget* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = window->findChild<QWidget*>(QString::fromLatin1(name))) && found->isVisible(); }, 3000);
    QCoreApplication::processEvents();
    return found;
  }
  std::unique_ptr<QWidget> window;
  // Declared after the window, so it is destroyed first.
  std::unique_ptr<AiHostDesktopPrompt> prompt;
};

TEST_F(AiHostPromptsTest, TheQuestionAnswersAllowOnlyForAllow) {
  const struct {
    const char* name;
    const char* press;  // a button, or nothing for Escape
    bool expected;
  } cases[] = {{"Allow", "halvix-dialog-confirm", true}, {"Deny", "halvix-dialog-cancel", false}, {"Escape", nullptr, false}};
  // Each round ends by waiting for its panel to disappear. Otherwise the next round's lookup by
  // the same name could find the old one.
  for (const auto& c : cases) {
    // Three states: empty while the question is open, then true or false. It is shared because the
    // coroutine may still be waiting when a failed ASSERT leaves the test.
    auto answer = std::make_shared<std::optional<bool>>();
    // The coroutine gets the pointers as parameters, which are copied into its frame. Captures
    // would live in the temporary lambda, which is gone before the coroutine resumes.
    fireAndForget(
        [](AiHostDesktopPrompt* p, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
          *out = co_await p->confirm(QStringLiteral("Install Ollama?"), QStringLiteral("A device asks to install it."));
        }(prompt.get(), answer),
        "test");
    QWidget* dialog = panel("ai-host-confirm");
    ASSERT_NE(dialog, nullptr) << c.name;
    auto* deny = dialog->findChild<HalvixButton*>("halvix-dialog-cancel");
    ASSERT_NE(deny, nullptr);
    EXPECT_EQ(deny->label(), "Deny");
    // A click outside the panel leaves it open.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // Gives the outside click time to take effect, so the check that follows would notice a closed
    // dialog.
    QTest::qWait(50);
    EXPECT_FALSE(answer->has_value()) << c.name;
    // Escape has no button to press, so the key goes to the widget that has the focus, or to the
    // dialog when none has.
    if (c.press)
      QTest::mouseClick(dialog->findChild<HalvixButton*>(QString::fromLatin1(c.press)), Qt::LeftButton);
    else
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 3000)) << c.name;
    // The first star follows the shared pointer, the second opens the optional.
    EXPECT_EQ(**answer, c.expected) << c.name;
    (void)QTest::qWaitFor([&] { return !window->findChild<QWidget*>("ai-host-confirm"); }, 2000);
  }
}

TEST_F(AiHostPromptsTest, TheNoticeHasOneButtonAndNothingShowsWithoutAWindow) {
  bool closed = false;
  fireAndForget(
      [](AiHostDesktopPrompt* p, bool* done) -> QCoro::Task<> {
        // Resumes once the notice is closed, so the flag shows that the button really ended the
        // wait.
        co_await p->notify(QStringLiteral("Local AI: no model installed"), QStringLiteral("Download one."));
        *done = true;
      }(prompt.get(), &closed),
      "test");
  QWidget* notice = panel("ai-host-notice");
  ASSERT_NE(notice, nullptr);
  // The notice has the same cancel button as the question, only hidden. Looking for its absence
  // would therefore fail.
  EXPECT_FALSE(notice->findChild<HalvixButton*>("halvix-dialog-cancel")->isVisible());
  auto* gotIt = notice->findChild<HalvixButton*>("halvix-dialog-confirm");
  EXPECT_EQ(gotIt->label(), "Got it");
  QTest::mouseClick(gotIt, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 3000));

  AiHostDesktopPrompt nowhere([] { return nullptr; });
  // Without a window the answer is no. The fallback is true, so a call that did not finish would
  // fail the test too instead of passing as a refusal.
  EXPECT_FALSE(runTask(nowhere.confirm("t", "b")).value_or(true));
  // The notice must finish by itself here, since nobody could close it.
  EXPECT_TRUE(runTask(nowhere.notify("t", "b")));
}

TEST_F(AiHostPromptsTest, Pictures) {
  LookShots shots(clock);
  // Returns a function that builds the panel, not a panel. The texts are looked up inside it, so
  // they are in the language in force when the picture is made. The number is captured by value
  // because the outer call has ended by then.
  const auto panelOf = [](int which) {
    return [which]() -> QWidget* {
      const AppLocalizations& t = AppLocalizations::of(nullptr);
      QWidget* p = which == 0   ? AiHostDesktopPrompt::noticePanel(t.text(tx::aiHostNoEngineTitle),
                                                                   t.text(tx::aiHostNoEngineBody, "https://ollama.com/download"), [](bool) {})
                   : which == 1 ? AiHostDesktopPrompt::noticePanel(t.text(tx::aiHostNoModelTitle), t.text(tx::aiHostNoModelBody), [](bool) {})
                                : AiHostDesktopPrompt::questionPanel(
                                      t.text(tx::aiHostNoEngineTitle), t.text(tx::aiHostInstallEngineTitle, "Ollama"),
                                      [](bool) {});
      return p;
    };
  };
  // Both notices use the same object names; the question has its own panel name and shares only
  // the body's.
  const Shows notice{.parts = {"ai-host-notice", "ai-host-prompt-body"}};
  shots.take("ai_host_prompts", "no_engine_notice", panelOf(0), QSize(560, 420), notice);
  shots.take("ai_host_prompts", "no_model_notice", panelOf(1), QSize(560, 380), notice);
  shots.take("ai_host_prompts", "allow_deny", panelOf(2), QSize(560, 220), {.parts = {"ai-host-confirm", "ai-host-prompt-body"}});
}
