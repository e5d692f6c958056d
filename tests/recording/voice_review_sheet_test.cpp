// Hearing a recorded voice note before it goes: the player's controller over
// a fake player (fresh, playing, paused, ended, reset, shut down), the sheet's
// labels and buttons, its outcomes, a player that refuses, and shots.

#include "voice_notes_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/hold_to_record_owner.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/controller/voice_note_preview_controller.h"
#include "features/messages/presentation/widgets/voice_note_review_sheet.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <stdexcept>

using namespace VoiceNotesTest;

namespace {

// Logs what it is asked to do; reports positions, lengths and the end on demand.
class ReviewPlayer final : public MediaPlayer {
public:
  // Has to be set before the first call: play, pause and seek write through it without a null
  // check. The fixture's factory sets it.
  QStringList* log = nullptr;
  // While true, play throws before it logs anything or changes the state, so a refused press
  // leaves no trace in the log.
  bool refuse = false;
  State current = State::stopped;
  Millis at{0}, length{0};

  void play(const QUrl& source) override {
    if (refuse) throw std::runtime_error("no audio device");
    *log << "play " + source.fileName();
    // The state changes before the signal goes out, so a listener that calls state() from its slot
    // reads the new value. pause, report and end keep the same order.
    current = State::playing;
    Q_EMIT stateChanged();
  }
  void pause() override {
    *log << "pause";
    current = State::paused;
    Q_EMIT stateChanged();
  }
  // Sends no signal. A position shown right after a seek therefore has to come from the controller
  // itself, not from a report by the player.
  void seek(Millis p) override { *log << QStringLiteral("seek %1").arg(p.count()); at = p; }
  void setVolume(double) override {}
  State state() const override { return current; }
  Millis position() const override { return at; }
  Millis duration() const override { return length; }

  // The length goes out before the position, so whoever handles positionChanged can already read
  // the matching duration.
  void report(Millis position, Millis total) {
    length = total;
    Q_EMIT durationChanged();
    at = position;
    Q_EMIT positionChanged();
  }
  // Leaves `at` where it was. In the steps below that is 2000 while 3400 is expected, so the
  // controller has to take the end position from the length.
  void end() {
    current = State::stopped;
    Q_EMIT stateChanged();
    Q_EMIT finished();
  }
};

// Keeps the sheet open until the test closes it, with a result or without.
class HoldingPresenter final : public HalvixOverlayPresenter {
public:
  // Set while a sheet is open and null otherwise; the tests wait on it to learn that a sheet has
  // opened or gone.
  QWidget* panel = nullptr;
  // Serves one sheet only. Once completed it has to be replaced before the next sheet opens, or
  // that sheet would close at once.
  Completer<QVariant> closed;

  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    // The copy shares its state with `closed`, so the sheet ends either through its own buttons,
    // by the callback passed to build, or by the test completing `closed`. Being a copy, it also
    // stays valid when the test assigns a new completer.
    Completer<QVariant> done = closed;
    panel = request.build([done](const QVariant& v) mutable { done.complete(v); });
    // Lets the panel be shown, laid out and clicked without a window appearing on the screen.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->resize(390, panel->sizeHint().height());
    panel->show();
    const QVariant result = co_await done.future();
    // The panel is deleted and the pointer cleared before the result is returned, so whoever
    // awaits the choice resumes with the sheet already gone.
    delete panel;
    panel = nullptr;
    co_return result;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

// A composer whose review is the sheet.
class SheetOwner final : public HoldToRecordOwner {
public:
  explicit SheetOwner(QWidget* context) : m_context(context) {}
  // Called here and not left to the base destructor: by then the overrides below could no longer
  // be reached by virtual calls.
  ~SheetOwner() override { disposeRecording(); }
  QStringList notices;
  QStringList sent;

protected:
  const AppLocalizations& texts() const override { return AppLocalizations::of(m_context); }
  void showNotice(const QString& text) override { notices << text; }
  void redrawComposer() override {}
  void sendVoiceNote(const QString& path) override { sent << path; }
  void sendVideoNote(const QString&) override {}
  // The fixed name is what the composer test later looks for on the send button.
  QCoro::Task<VoiceNoteReviewOutcome> reviewVoiceNote(QString path) override {
    return reviewVoiceNoteInSheet(m_context, std::move(path), QStringLiteral("Mia"));
  }
  // The real recorder over the small fake one: takes are true files in the notes folder, so the
  // test can check which of them remain.
  std::unique_ptr<VoiceNoteRecorder> makeVoiceRecorder() override {
    return std::make_unique<VoiceNoteRecorder>(std::make_unique<SmallTakeRecorder>());
  }

private:
  QWidget* m_context;
};

class VoiceReviewTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Runs whenever a player is made. The controller owns the result and `player` only points at
    // the latest one, so it may be used only while that controller lives.
    MediaPlayer::setFactory([this] {
      auto p = std::make_unique<ReviewPlayer>();
      p->log = &log;
      player = p.get();
      return p;
    });
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The presenter and the factory are global and refer to this fixture, so both are taken back
    // before it is destroyed.
    HalvixOverlayPresenter::setInstance(nullptr);
    MediaPlayer::setFactory({});
  }
  // Needs an open sheet and an existing name, as neither lookup is checked for null.
  QString label(const char* name) const { return presenter.panel->findChild<QLabel*>(name)->text(); }
  HalvixButton* button(const char* name) const { return presenter.panel->findChild<HalvixButton*>(name); }
  const AppLocalizations& l() const { return AppLocalizations::of(&context); }

  QStringList log;
  ReviewPlayer* player = nullptr;
  HoldingPresenter presenter;
  QWidget context;
};

}  // namespace

TEST_F(VoiceReviewTest, PlayPauseResumeEndAndReplayFromTheStart) {
  AudioVoiceNotePreviewController controller(dir.filePath("voice_note_1.m4a"));
  int notices = 0;
  QObject::connect(&controller, &ChangeNotifier::changed, [&] { ++notices; });
  struct Step {
    const char* name;
    std::function<void()> act;
    QStringList asked;
    bool playing;
    qint64 position;
  };
  // The rows run in order on one controller, and each starts from the state the row before left.
  // The paused seek to 2000 is why resuming logs no seek and stays at 2000; the end moves to the
  // full 3400, and that is why the next press seeks to 0 first.
  const std::vector<Step> steps = {
      {"fresh: from the start", [&] { controller.playPause(); }, {"seek 0", "play voice_note_1.m4a"}, true, 0},
      {"length and position known", [&] { player->report(Millis(1200), Millis(3400)); }, {}, true, 1200},
      {"pause", [&] { controller.playPause(); }, {"pause"}, false, 1200},
      {"seek while paused shows at once", [&] { controller.seek(Millis(2000)); }, {"seek 2000"}, false, 2000},
      {"resume where it stopped", [&] { controller.playPause(); }, {"play voice_note_1.m4a"}, true, 2000},
      {"the end", [&] { player->end(); }, {}, false, 3400},
      {"after the end: from the start", [&] { controller.playPause(); }, {"seek 0", "play voice_note_1.m4a"}, true, 0},
      {"reset stops", [&] { controller.reset(); }, {"pause", "seek 0"}, false, 0},
  };
  for (const Step& step : steps) {
    // Cleared for each step, so `asked` is the full list of player calls that step may cause, in
    // order.
    log.clear();
    step.act();
    EXPECT_EQ(log, step.asked) << step.name;
    EXPECT_EQ(controller.isPlaying(), step.playing) << step.name;
    EXPECT_EQ(controller.position().count(), step.position) << step.name;
  }
  // The length outlasts the reset, although the controller no longer counts as loaded.
  EXPECT_EQ(controller.duration().count(), 3400);
  EXPECT_FALSE(controller.isLoaded()) << "reset returns to fresh";

  controller.shutdown();
  // Read after the shutdown, so a notice sent by the shutdown itself would not count. From here on
  // no call may notify, a second shutdown included.
  const int before = notices;
  log.clear();
  controller.playPause();
  controller.seek(Millis(10));
  controller.reset();
  controller.shutdown();
  EXPECT_TRUE(log.isEmpty()) << "nothing is played after shutdown";
  EXPECT_EQ(notices, before);
  EXPECT_TRUE(controller.isShutDown());
}

TEST_F(VoiceReviewTest, TheSheetShowsTimesAndClosesWithTheChoice) {
  struct Case {
    const char* name;
    QString contact;
    const char* press;  // null: the sheet is closed without a choice
    VoiceNoteReviewOutcome outcome;
  };
  // The name is trimmed before use: "  Mia Hart " becomes "Mia Hart", while three blanks count as
  // no name and give the plain send label.
  const std::vector<Case> cases = {
      {"send to a name", "  Mia Hart ", "voice-review-send", VoiceNoteReviewOutcome::send},
      {"re-record", "", "voice-review-rerecord", VoiceNoteReviewOutcome::reRecord},
      {"dragged down", "   ", nullptr, VoiceNoteReviewOutcome::discard},
  };
  for (const Case& c : cases) {
    AudioVoiceNotePreviewController controller(dir.filePath("take.m4a"));
    // Shared with the coroutine, which can then still write its result if a failed assertion has
    // already left this function.
    auto task = std::make_shared<std::optional<VoiceNoteReviewOutcome>>();
    // The lambda takes all it needs as parameters and captures nothing. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the temporary lambda at the end of
    // this statement, while the sheet is still open.
    fireAndForget(
        [](QWidget* at, AudioVoiceNotePreviewController* ctl, QString name,
           std::shared_ptr<std::optional<VoiceNoteReviewOutcome>> out) -> QCoro::Task<> {
          *out = co_await showVoiceNoteReviewSheet(at, *ctl, name);
        }(&context, &controller, c.contact, task),
        QStringLiteral("test.review"));
    // Checked without driving the clock: the coroutine runs straight on until it waits for the
    // choice, and by then the panel has been built.
    ASSERT_TRUE(presenter.panel) << c.name;
    EXPECT_EQ(label("voice-review-position"), "00:00") << c.name;
    EXPECT_EQ(label("voice-review-length"), "00:00") << c.name << ": the position again until the length is known";
    EXPECT_FALSE(presenter.panel->findChild<HalvixSlider*>("voice-review-seek")->isEnabled()) << c.name;
    EXPECT_EQ(button("voice-review-send")->label(),
              c.contact.trimmed().isEmpty() ? l().text(tx::msgSendButton) : l().text(tx::msgSendToName, "Mia Hart"))
        << c.name;

    QTest::mouseClick(button("voice-review-play"), Qt::LeftButton);
    // Parts of a second are dropped, not rounded: 61500 ms is 61 s, shown as 01:01, and 125900 ms
    // is 125 s, shown as 02:05 and not 02:06.
    player->report(Millis(61500), Millis(125900));
    EXPECT_EQ(label("voice-review-position"), "01:01") << c.name;
    EXPECT_EQ(label("voice-review-length"), "02:05") << c.name;
    EXPECT_EQ(button("voice-review-play")->label(), l().text(tx::msgPause)) << c.name;
    auto* seek = presenter.panel->findChild<HalvixSlider*>("voice-review-seek");
    EXPECT_TRUE(seek->isEnabled()) << c.name;
    // The slider counts in milliseconds, so the part of a second missing from the label is kept
    // here.
    EXPECT_DOUBLE_EQ(seek->shownValue(), 61500) << c.name;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(seek);
    EXPECT_EQ(reader->text(QAccessible::Name), l().text(tx::a11yPlaybackPosition)) << c.name;
    EXPECT_EQ(reader->text(QAccessible::Value), l().text(tx::a11yTimeOfLength, "01:01", "02:05")) << c.name;

    // Forgets the play call, so the first entry afterwards is what the closing press caused.
    log.clear();
    if (c.press)
      QTest::mouseClick(button(c.press), Qt::LeftButton);
    else
      presenter.closed.complete(QVariant());
    ASSERT_TRUE(driveUntil(clock, [&] { return task->has_value(); })) << c.name;
    EXPECT_EQ(**task, c.outcome) << c.name;
    if (c.outcome == VoiceNoteReviewOutcome::reRecord) {
      // value(0) gives an empty string for an empty log, so a missing pause fails the check
      // instead of reading out of range.
      EXPECT_EQ(log.value(0), "pause") << "re-record stops playback before the sheet closes";
    }
    // The old completer is spent in all three cases, as the buttons complete the same shared
    // state.
    presenter.closed = Completer<QVariant>();
  }
}

TEST_F(VoiceReviewTest, APlayerThatRefusesIsCaughtAtTheButton) {
  auto task = std::make_shared<std::optional<VoiceNoteReviewOutcome>>();
  fireAndForget(
      [](QWidget* at, QString path, std::shared_ptr<std::optional<VoiceNoteReviewOutcome>> out) -> QCoro::Task<> {
        *out = co_await reviewVoiceNoteInSheet(at, path);
      }(&context, dir.filePath("take.m4a"), task),
      QStringLiteral("test.review"));
  ASSERT_TRUE(presenter.panel);
  // Set before the first press, so the player has to exist by the time the sheet is open.
  player->refuse = true;
  QTest::mouseClick(button("voice-review-play"), Qt::LeftButton);
  EXPECT_EQ(button("voice-review-play")->label(), l().text(tx::msgPlay)) << "the sheet stays as it was";
  // The refusal must not block the rest of the sheet: sending still closes it with its normal
  // outcome.
  QTest::mouseClick(button("voice-review-send"), Qt::LeftButton);
  ASSERT_TRUE(driveUntil(clock, [&] { return task->has_value(); }));
  EXPECT_EQ(**task, VoiceNoteReviewOutcome::send);
}

TEST_F(VoiceReviewTest, Shots) {
  AudioVoiceNotePreviewController controller(dir.filePath("take.m4a"));
  // Playing and reporting once, before any sheet opens, gives all the shots the same content: 7300
  // ms of 42000 ms, which reads 00:07 of 00:42.
  controller.playPause();
  player->report(Millis(7300), Millis(42000));
  // The sheet is opened anew in each look, as the user would meet it.
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  const auto reopen = [&] {
    // No sheet is open in the first look. Later the old one must be gone before a new completer is
    // set and the next sheet opens.
    if (presenter.panel) {
      presenter.closed.complete(QVariant());
      // A failure here leaves only this lambda, not the test.
      ASSERT_TRUE(driveUntil(clock, [&] { return presenter.panel == nullptr; }));
      presenter.closed = Completer<QVariant>();
    }
    // A window as tall as a screen: the sheet takes its greatest height from it.
    host.resize(420, 800);
    fireAndForget(
        [](QWidget* at, AudioVoiceNotePreviewController* ctl) -> QCoro::Task<> {
          (void)co_await showVoiceNoteReviewSheet(at, *ctl, QStringLiteral("Mia Hart"));
        }(&host, &controller),
        QStringLiteral("test.review"));
    ASSERT_TRUE(presenter.panel);
    // As a child of `host` the sheet is part of what host.grab() paints. Changing the parent hides
    // a widget, hence the second show() below.
    presenter.panel->setParent(&host);
    presenter.panel->setLayoutDirection(host.layoutDirection());
    presenter.panel->setGeometry(0, 0, 420, presenter.panel->sizeHint().height());
    presenter.panel->show();
    // Shrinks the window to the sheet so the picture has no empty area; the next call makes it
    // tall again first.
    host.resize(presenter.panel->size());
  };
  host.show();
  shootInEveryLook(host, "voice_review_sheet", reopen);
  // The last look leaves its sheet open. It has to be gone before `host` is destroyed, or `host`
  // would delete its child and the presenter would then delete it again.
  presenter.closed.complete(QVariant());
  ASSERT_TRUE(driveUntil(clock, [&] { return presenter.panel == nullptr; }));
}

TEST_F(VoiceReviewTest, TheComposerSendsAReviewedNoteOrDeletesADismissedOneWithANotice) {
  installRecordingHaptics();
  for (const bool send : {true, false}) {
    SheetOwner owner(&context);
    HoldToRecordController& controller = owner.holdRecordController();
    controller.startHandsFree();
    // Gives the take two seconds on the test clock before it is stopped.
    clock.advance(Millis(2000));
    controller.lockedStop();
    ASSERT_TRUE(driveUntil(clock, [&] { return presenter.panel != nullptr; })) << send;
    EXPECT_EQ(button("voice-review-send")->label(), l().text(tx::msgSendToName, "Mia"));
    if (send)
      QTest::mouseClick(button("voice-review-send"), Qt::LeftButton);
    else
      presenter.closed.complete(QVariant());
    ASSERT_TRUE(driveUntil(clock, [&] { return presenter.panel == nullptr; })) << send;
    clock.advance(Millis(0));
    if (send) {
      ASSERT_EQ(owner.sent.size(), 1);
      EXPECT_TRUE(QFile::exists(owner.sent.first())) << "a sent take belongs to the send";
      EXPECT_TRUE(owner.notices.isEmpty());
      // The owner only notes the path and leaves the file alone, so the test removes it. The check
      // after the branches then expects an empty folder both times: here by this removal, and for
      // a dismissed note because its take was deleted.
      QFile::remove(owner.sent.first());
    } else {
      EXPECT_TRUE(owner.sent.isEmpty());
      EXPECT_EQ(owner.notices, QStringList{l().text(tx::msgRecCancelled)});
    }
    EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
    presenter.closed = Completer<QVariant>();
  }
}

TEST(VoiceReviewTime, WholeMinutesAndSeconds) {
  // Times below zero show as zero, 59999 ms stays at 00:59, and there is no hours part: 3600000 ms
  // is 60:00, and minutes may grow to three digits.
  const std::vector<std::pair<qint64, const char*>> cases = {
      {0, "00:00"}, {-4000, "00:00"}, {999, "00:00"}, {7300, "00:07"}, {59999, "00:59"}, {3600000, "60:00"}, {6000000, "100:00"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(VoiceNoteReviewSheet::formatDuration(Millis(ms)), text) << ms;
}
