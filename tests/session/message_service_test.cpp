/*
 * Checks where a user message ends up and what it leaves in the crash log. A plain message goes to
 * the overlay presenter, replaced here by a recording one, while a message with an action is shown
 * by the messenger inside its window. On the way MessageService picks a level from the wording,
 * adds a breadcrumb and may send a report to the in-memory transport. Presenter and messenger are
 * global, so the fixture installs both before each test and removes them afterwards.
 */
#include "core/shared/services/message_service.h"

#include "core/design_system/widgets/halvix_overlays.h"

#include "core/observability/crash_reporter.h"
#include "support/fake_clock.h"
#include "support/memory_crash_transport.h"
#include "support/recording_presenter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class MessageServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    HalvixOverlayPresenter::setInstance(&m_snacks);
    m_crash = MemoryCrashTransport::install();
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_messenger = new InWindowMessenger(m_window.get());
    MessageService::setMessenger(m_messenger);
    m_window->show();
  }
  void TearDown() override {
    // Both globals are unset before the window goes and before the fixture's members are
    // destroyed. The presenter was registered by the address of m_snacks, so leaving it in place
    // would hand the next user a dangling pointer.
    HalvixOverlayPresenter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    m_window.reset();
    BuildSettings::instance().setOverrides({});
  }
  // Looks the label up by object name on each call, since a new message may bring a new bar. Gives
  // null when there is none.
  QLabel* text() const { return m_messenger->findChild<QLabel*>("snack-bar-text"); }
  QPushButton* action() const { return m_messenger->findChild<QPushButton*>("snack-bar-action"); }

  // Declared first, so the fake clock is in place before the other members and SetUp run, and is
  // removed after they are gone.
  ScopedFakeClock m_clock;
  RecordingPresenter m_snacks;
  std::shared_ptr<MemoryCrashTransport> m_crash;
  std::unique_ptr<QWidget> m_window;
  InWindowMessenger* m_messenger = nullptr;
};

// A failure word gives "warning" and a report, a success word overrides it, and case does not
// matter ("OFFLINE" matches). An explicit report option decides only whether a report is sent:
// "Upload failed" with false stays a warning, and "Hello there" with true stays at info.
TEST_F(MessageServiceTest, LevelAndReportFollowTheWordingUnlessTold) {
  struct Case {
    QString text;
    std::optional<bool> report;
    QString level;
    bool reported;
  };
  const Case cases[] = {
      {"Settings saved", std::nullopt, "info", false},
      {"Upload failed", std::nullopt, "warning", true},
      {"Upload failed, draft saved", std::nullopt, "info", false},  // a success word wins
      {"Upload failed", false, "warning", false},
      {"Hello there", true, "info", true},
      {"Device is OFFLINE", std::nullopt, "warning", true},
  };
  for (const auto& c : cases) {
    // Events are emptied for each row so that the count is 0 or 1. Breadcrumbs keep piling up,
    // which is why only the last one is looked at.
    m_crash->events.clear();
    MessageOptions options;
    options.report = c.report;
    MessageService::show(c.text, options);
    const auto crumbs = CrashReporter::instance().breadcrumbs();
    ASSERT_FALSE(crumbs.isEmpty());
    EXPECT_EQ(crumbs.last().message, c.text);
    EXPECT_EQ(crumbs.last().category, "ui.message");
    EXPECT_EQ(crumbs.last().level, c.level) << c.text.toStdString();
    EXPECT_EQ(m_crash->events.size(), c.reported ? 1 : 0) << c.text.toStdString();
    if (c.reported) {
      EXPECT_EQ(m_crash->events.first().message, c.text);
      EXPECT_EQ(m_crash->events.first().tags.value("where"), "ui.snackbar");
    }
  }
}

TEST_F(MessageServiceTest, PlainMessagesGoToTheSnackBarWithTheirDuration) {
  MessageService::show("First");
  // The braces fill the options in order: action, duration, report. No action means the
  // presenter's path.
  MessageService::show("Second", {std::nullopt, Millis(12000), false});
  ASSERT_EQ(m_snacks.shown.size(), 2u);
  EXPECT_EQ(m_snacks.lastText(), "Second");
  EXPECT_EQ(m_snacks.shown.back().window, m_window.get());
  EXPECT_EQ(m_snacks.shown[0].duration, MessageService::defaultDuration);
  EXPECT_EQ(m_snacks.shown[1].duration, Millis(12000));
  EXPECT_FALSE(m_messenger->isShowing()) << "the messenger's own bar is for messages with an action";
}

TEST_F(MessageServiceTest, AMessageWithAnActionReplacesTheShownOneAndHidesOnlyWhenUsed) {
  MessageService::show("First", {SnackBarAction{"Undo", [] {}}, Millis(1000), std::nullopt});
  MessageService::show("Second", {SnackBarAction{"Retry", [] {}}, Millis(1000), std::nullopt});
  EXPECT_EQ(m_messenger->text(), "Second");
  // One label means that the first bar's label was reused or removed at once. A bar merely hidden,
  // or waiting for deleteLater, would still be found and make it two.
  EXPECT_EQ(m_messenger->findChildren<QLabel*>("snack-bar-text").size(), 1);
  EXPECT_TRUE(m_snacks.shown.empty());
}

TEST_F(MessageServiceTest, AMessageWithAnActionStaysUntilUsed) {
  int pressed = 0;
  MessageService::show("Message deleted", {SnackBarAction{"Undo", [&] { ++pressed; }}, std::nullopt, std::nullopt});
  // A minute passes with no duration given, and the bar must still be there: an undo offer ends
  // when it is used, not by time.
  m_clock.advance(Millis(60000));
  ASSERT_TRUE(m_messenger->isShowing());
  ASSERT_TRUE(action()->isVisible());
  EXPECT_EQ(action()->text(), "Undo");
  action()->click();
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(m_messenger->isShowing());
}

// A QLabel left on its default format guesses, and would render this markup as rich text with a
// link. The two paths build separate labels, so each is checked for the plain format and the
// unchanged text.
TEST_F(MessageServiceTest, OutsideTextIsShownAsPlainText) {
  const QString markup = "<b>Server</b> says <a href='x'>hi</a>";
  MessageService::show(markup);
  ASSERT_EQ(m_snacks.shown.size(), 1u);
  auto* label = m_snacks.shown[0].bar->findChild<QLabel*>("halvix-snackbar-message");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), markup);

  MessageService::show(markup, {SnackBarAction{"Open", [] {}}, std::nullopt, std::nullopt});
  EXPECT_EQ(text()->textFormat(), Qt::PlainText);
  EXPECT_EQ(text()->text(), markup);
}

TEST_F(MessageServiceTest, ShowErrorReportsUnderUiError) {
  MessageService::showError("Could not load devices");
  ASSERT_EQ(m_crash->events.size(), 1);
  EXPECT_EQ(m_crash->events[0].tags.value("where"), "ui.error");
  EXPECT_EQ(m_crash->events[0].message, "Could not load devices");

  m_crash->events.clear();
  // With a thrown error the event carries that error and its stack, and the text shown to the user
  // moves to the "msg" extra. Without one, as above, the text is the event's message.
  MessageService::showError("Could not load devices", Millis(12000), QString("boom"), QString("frame 1"));
  ASSERT_EQ(m_crash->events.size(), 1);
  const auto& e = m_crash->events[0];
  EXPECT_EQ(e.thrownError, "boom");
  // value(0) gives a default entry if the list is empty, so a missing exception fails the check
  // instead of asserting inside Qt.
  EXPECT_EQ(e.exceptions.value(0).stack, "frame 1");
  EXPECT_EQ(e.extra.value("msg").toString(), "Could not load devices");
  ASSERT_FALSE(m_snacks.shown.empty());
  EXPECT_EQ(m_snacks.shown.back().duration, Millis(12000));
}

// "Upload failed" would normally leave a breadcrumb and a report, so their absence shows that the
// call returns before any of its side effects.
TEST_F(MessageServiceTest, WithoutAMessengerNothingHappens) {
  MessageService::setMessenger(nullptr);
  const auto before = CrashReporter::instance().breadcrumbs().size();
  MessageService::show("Upload failed");
  EXPECT_TRUE(m_snacks.shown.empty());
  EXPECT_EQ(CrashReporter::instance().breadcrumbs().size(), before);
  EXPECT_TRUE(m_crash->events.isEmpty());
}
