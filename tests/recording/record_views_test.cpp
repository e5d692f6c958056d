// The record bar offscreen: its timer, the waveform's sampling, the locked
// controls found by key, and shots of the held and locked rows.

#include "voice_notes_support.h"

#include "core/design_system/halvix_context.h"
#include "features/messages/presentation/widgets/live_waveform.h"
#include "features/messages/presentation/widgets/record_composer_bar.h"
#include "l10n/keys/msg.h"
#include "support/test_world.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

using namespace VoiceNotesTest;

namespace {

// Puts the bar in a window without the record button, so the tests drive the controller directly,
// and nothing here runs the button's exit.
class RecordViewsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    log = installRecordingHaptics();
    controller = std::make_unique<HoldToRecordController>([this](HoldToRecordAction a) {
      log->push_back(actionName(a));
      if (a == HoldToRecordAction::startRecorder) controller->useSyntheticAmplitude();
    });
  }
  void TearDown() override {
    // The bar refers to the controller, so the page is destroyed first.
    page.reset();
    controller.reset();
  }
  // A window holding the bar, as the composer places it.
  RecordComposerBar* showBar(int width) {
    page = std::make_unique<QWidget>();
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(8, 8, 8, 8);
    auto* bar = new RecordComposerBar(*controller, page.get());
    column->addWidget(bar);
    // The extra 16 px are the top and bottom margins of 8 each, which leaves the bar exactly its
    // own height.
    page->resize(width, RecordComposerBar::barHeight + 16);
    page->show();
    QCoreApplication::processEvents();
    return bar;
  }
  // Looks widgets up by object name under `page`, so showBar() has to come first. Gives null when
  // no widget of type T has that name.
  template <typename T = QWidget>
  T* find(const char* key) const {
    return page->findChild<T*>(QString::fromLatin1(key));
  }

  Log log;
  std::unique_ptr<HoldToRecordController> controller;
  std::unique_ptr<QWidget> page;
};

}  // namespace

TEST(RecordTimerText, UnderAndFromAnHour) {
  struct Case {
    qint64 ms;
    const char* text;
  };
  // Tenths are cut off, not rounded: 7360 ms is 7 s and 360 ms, shown as ",3", and 3599990 ms
  // stays at 59:59,9 instead of turning into an hour. A negative time shows as zero.
  for (const Case c : {Case{0, "0:00,0"}, Case{7360, "0:07,3"}, Case{725000, "12:05,0"}, Case{3599990, "59:59,9"},
                       Case{3600000, "1:00:00,0"}, Case{3723400, "1:02:03,4"}, Case{-5, "0:00,0"}})
    EXPECT_EQ(formatRecordElapsed(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST_F(RecordViewsTest, TheWaveformTakesEveryFifthLevelChangeNewestLast) {
  // Declared before the waveform that listens to it, so it is destroyed after it.
  ValueNotifier<double> level(0.0);
  LiveWaveform wave(level, Qt::red, 4);
  // Nine changes: the fifth stores 0.5 in slot 0 and moves the head to 1, and the other four count
  // towards the next sample.
  for (int i = 1; i <= 9; ++i) level.setValue(i / 10.0);
  EXPECT_EQ(wave.head(), 1);
  EXPECT_EQ(wave.samples(), (std::vector<double>{0.5, 0, 0, 0}));
  level.setValue(0.9);
  EXPECT_EQ(wave.head(), 1) << "an unchanged level is no change";
  level.setValue(1.0);
  EXPECT_EQ(wave.head(), 2);
  EXPECT_EQ(wave.samples(), (std::vector<double>{0.5, 1.0, 0, 0}));
  // The two values alternate so that each call is a change. Fifteen changes make three samples,
  // and the head goes from 2 to 3, 0 and 1 in the ring of four.
  for (int i = 0; i < 15; ++i) level.setValue(i % 2 ? 0.2 : 0.3);
  EXPECT_EQ(wave.head(), 1) << "the ring wraps";
}

TEST_F(RecordViewsTest, HeldThenLockedRowsAndTheirControlsByKey) {
  RecordComposerBar* bar = showBar(420);
  controller->pointerDown(300, 600);
  clock.advance(Millis(512));
  ASSERT_TRUE(controller->isRecording());
  clock.advance(Millis(7360 - 7360 % 16));
  auto* timer = find<QLabel>("record-elapsed");
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->text(), formatRecordElapsed(controller->elapsedMs()));
  // Only the seconds are fixed here, since the tenths depend on when within the 512 ms the
  // recording began.
  EXPECT_TRUE(timer->text().startsWith("0:07,")) << timer->text().toStdString();
  ASSERT_TRUE(find("record-slide-hint"));
  EXPECT_TRUE(find("record-slide-hint")->isVisible());
  EXPECT_EQ(find("record-slide-hint")->accessibleName(), AppLocalizations::of(bar).text(tx::msgRecSlideToCancel));
  EXPECT_FALSE(find("record-locked-send")->isVisible());

  // The locked commands do nothing while the finger still holds the button.
  QTest::mouseClick(find("record-locked-send"), Qt::LeftButton);
  EXPECT_TRUE(controller->isRecording());

  controller->pointerMove(240, 600);
  shootInEveryLook(*page, "record_bar_held", [&] { clock.advance(Millis(16)); });

  // Back to the starting x and 80 px up: the earlier slide of 60 px is undone, and the lift locks
  // the take.
  controller->pointerMove(300, 520);
  ASSERT_TRUE(controller->isLocked());
  clock.advance(Millis(3000));
  EXPECT_FALSE(find("record-slide-hint")->isVisible());
  for (const char* key : {"record-locked-delete", "record-locked-stop", "record-locked-send"}) {
    auto* control = find<QAbstractButton>(key);
    ASSERT_TRUE(control) << key;
    EXPECT_TRUE(control->isVisible()) << key;
    EXPECT_FALSE(control->accessibleName().isEmpty()) << key;
  }
  EXPECT_EQ(find("record-locked-stop")->accessibleName(), AppLocalizations::of(bar).text(tx::msgRecStopAndPreview));
  auto* wave = find<LiveWaveform>("record-waveform");
  ASSERT_TRUE(wave);
  // The samples start at zero, so a bar above 0.1 shows that levels get from the controller to the
  // waveform.
  EXPECT_GT(*std::max_element(wave->samples().begin(), wave->samples().end()), 0.1) << "the synthetic level fills the bars";
  shootInEveryLook(*page, "record_bar_locked", [&] { clock.advance(Millis(16)); });

  log->clear();
  auto* stop = find<QAbstractButton>("record-locked-stop");
  // A key event acts on the focused control, so this checks that the stop button also works from
  // the keyboard.
  stop->setFocus();
  QTest::keyClick(stop, Qt::Key_Space);
  EXPECT_EQ(*log, (std::vector<std::string>{"stopAndReview"}));
  EXPECT_FALSE(controller->showsRecordPanel());

  // Delete, and send, on new hands-free takes.
  clock.advance(Millis(1000));
  controller->startHandsFree();
  clock.advance(Millis(2000));
  log->clear();
  QTest::mouseClick(find("record-locked-delete"), Qt::LeftButton);
  // Deleting gives its haptic before the action, while the send below logs the action alone.
  EXPECT_EQ(*log, (std::vector<std::string>{"haptic:heavy", "stopAndDiscard"}));
  // With no record button to run the exit and finish the cancel, the controller is settled by hand
  // before the next take can start.
  controller->settle();
  clock.advance(Millis(1000));
  controller->startHandsFree();
  clock.advance(Millis(2000));
  log->clear();
  QTest::mouseClick(find("record-locked-send"), Qt::LeftButton);
  EXPECT_EQ(*log, (std::vector<std::string>{"stopAndSend"}));
}

TEST_F(RecordViewsTest, ANarrowWindowGetsTheSmallStillHint) {
  showBar(300);
  controller->pointerDown(150, 600);
  clock.advance(Millis(512));
  auto* hint = find("record-slide-hint");
  ASSERT_TRUE(hint);
  // A copy of the position, to compare with where the hint lies 400 ms later.
  const QRect still = hint->geometry();
  clock.advance(Millis(400));
  EXPECT_EQ(hint->geometry(), still) << "no nudge on a narrow window";
  shootInEveryLook(*page, "record_bar_narrow", [&] { clock.advance(Millis(16)); });
}
