// The voice note recorder screen offscreen on the fake clock: the take that
// ends by itself at the maximum, short, re-recorded, dismissed, paused and
// cancelled takes, the refused microphone, and shots.

#include "voice_notes_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/screens/voice_note_recorder_screen.h"
#include "l10n/keys/msg.h"
#include "support/test_world.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>

using namespace VoiceNotesTest;

namespace {

// Taps the voice recorder screen's button and moves the fake clock to take it from idle through
// recording to review and close. The screen runs over a SmallTakeRecorder, and the review is a
// callback that notes the path and answers with the fixture's outcome, so a test decides how a
// review ends by setting that field beforehand. Closes and the final take are kept in the fixture
// and compared with the files left in the take folder.
class VoiceNoteScreenTest : public TestWorld {
protected:
  // A second call in the same test replaces the screen and destroys the earlier one. The counters
  // in the fixture keep their values.
  void open(bool permission = true) {
    auto fake = std::make_unique<SmallTakeRecorder>();
    fake->permission = permission;
    screen = std::make_unique<VoiceNoteRecorderScreen>(
        std::make_unique<VoiceNoteRecorder>(std::move(fake)),
        [this](QString path) -> QCoro::Task<VoiceNoteReviewOutcome> {
          reviewed << path;
          // Read when the review opens, so a change made during a take counts for that take.
          co_return outcome;
        },
        [this](std::optional<QString> take) {
          ++closes;
          result = take;
        });
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->resize(420, 640);
    screen->show();
    QCoreApplication::processEvents();
  }
  // The same button starts and ends a take, so a test calls this in pairs. It also checks that the
  // button can be seen, which it cannot after an error.
  void tap() {
    auto* button = screen->findChild<QAbstractButton*>("voice-note-record-button");
    ASSERT_TRUE(button && button->isVisible());
    button->click();
    clock.advance(Millis(0));
    QCoreApplication::processEvents();
  }
  QString big() const { return screen->findChild<QLabel*>("voice-note-elapsed")->text(); }
  const AppLocalizations& l() const { return AppLocalizations::of(screen.get()); }

  std::unique_ptr<VoiceNoteRecorderScreen> screen;
  VoiceNoteReviewOutcome outcome = VoiceNoteReviewOutcome::send;
  QStringList reviewed;
  int closes = 0;
  std::optional<QString> result;
};

}  // namespace

TEST_F(VoiceNoteScreenTest, ATakeStopsItselfAfterOneHundredTwentyTicksAndIsReviewed) {
  open();
  EXPECT_EQ(big(), l().text(tx::msgTapToRecord));
  shootInEveryLook(*screen, "voice_note_screen_idle");
  tap();
  ASSERT_TRUE(screen->controller().isRecording());
  clock.advance(Millis(7000));
  EXPECT_EQ(big(), "00:07");
  EXPECT_EQ(screen->findChild<QLabel*>("voice-note-hint")->text(), l().text(tx::msgTapToReview));
  shootInEveryLook(*screen, "voice_note_screen_recording");
  // 7 + 112 = 119 seconds, one tick before the maximum, so no review may have opened yet. The next
  // second makes it 120.
  clock.advance(Millis(112000));
  EXPECT_TRUE(reviewed.isEmpty());
  clock.advance(Millis(1000));
  // The take ended without a tap. The screen closes once the review has answered with send.
  ASSERT_TRUE(driveUntil(clock, [&] { return closes == 1; }));
  EXPECT_EQ(reviewed.size(), 1) << "the review opens after 120 ticks";
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, reviewed.first());
  EXPECT_TRUE(QFile::exists(*result)) << "the sent take is the result";
  QFile::remove(*result);
}

TEST_F(VoiceNoteScreenTest, ShortReRecordedDismissedPausedAndCancelledTakes) {
  open();
  tap();
  // Below one second, so the second tap drops the take without opening a review.
  clock.advance(Millis(600));
  tap();
  ASSERT_TRUE(driveUntil(clock, [&] { return closes == 1; }));
  EXPECT_EQ(result, std::nullopt) << "under a second closes with nothing";
  EXPECT_TRUE(reviewed.isEmpty());
  EXPECT_TRUE(takesLeft().isEmpty());

  open();
  // Still 1 from the first screen. Without the reset the later checks on closing would start from
  // the wrong count.
  closes = 0;
  // Set before the tap that ends the take, since the review answers at once.
  outcome = VoiceNoteReviewOutcome::reRecord;
  tap();
  clock.advance(Millis(3000));
  tap();
  // The new take starts by itself after the review, without another tap, so the test waits for
  // both signs.
  ASSERT_TRUE(driveUntil(clock, [&] { return reviewed.size() == 1 && screen->controller().isRecording(); }));
  EXPECT_FALSE(QFile::exists(reviewed.first())) << "re-recording deletes the first take";
  // Changed while the second take runs. Left at reRecord, the next review would start a third
  // take.
  outcome = VoiceNoteReviewOutcome::discard;
  clock.advance(Millis(2000));
  // Pausing the app ends the take as a tap would: it goes to the review, which is why the count
  // rises to two.
  screen->controller().lifecycleChanged(AppLifecycleState::paused);
  ASSERT_TRUE(driveUntil(clock, [&] { return reviewed.size() == 2 && !screen->controller().isRecording(); }));
  EXPECT_EQ(big(), l().text(tx::msgTapToRecord)) << "dismissed: idle again";
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();

  tap();
  clock.advance(Millis(2000));
  QTest::mouseClick(screen->findChild<HalvixButton*>("voice-note-cancel"), Qt::LeftButton);
  // The screen closes within the click, while the file is deleted a little later, so the wait
  // below is for the folder alone.
  EXPECT_EQ(closes, 1) << "cancel closes at once";
  ASSERT_TRUE(driveUntil(clock, [&] { return takesLeft().isEmpty(); })) << takesLeft().join(", ").toStdString();
  EXPECT_EQ(result, std::nullopt);
}

TEST_F(VoiceNoteScreenTest, ARefusedMicrophoneShowsItsErrorInPlaceOfTheButton) {
  open(false);
  tap();
  // The refusal arrives after the tap and not within it, so the labels are read once the
  // controller holds an error.
  ASSERT_TRUE(driveUntil(clock, [&] { return screen->controller().error().has_value(); }));
  auto* error = screen->findChild<QLabel*>("voice-note-error");
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), l().text(tx::msgMicPermissionDenied));
  EXPECT_FALSE(screen->findChild<QAbstractButton*>("voice-note-record-button")->isVisible());
  shootInEveryLook(*screen, "voice_note_screen_error");
}

// Minutes are whole sixties and both parts have two digits: 120 is 2 x 60 and gives 02:00, 3599 is
// 59 x 60 + 59 and gives 59:59.
TEST(VoiceNoteScreenTime, MinutesAndSeconds) {
  EXPECT_EQ(VoiceNoteRecorderController::formatSeconds(7), "00:07");
  EXPECT_EQ(VoiceNoteRecorderController::formatSeconds(120), "02:00");
  EXPECT_EQ(VoiceNoteRecorderController::formatSeconds(3599), "59:59");
}
