// The composer's side of the gesture through a test owner: held, released,
// locked, reviewed and re-recorded voice notes, video notes, and the notices
// and files each path leaves.

#include "fake_camera.h"
#include "voice_notes_support.h"

#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/hold_to_record_owner.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "l10n/keys/msg.h"
#include "support/test_world.h"

#include <QFile>
#include <QFileInfo>

using namespace VoiceNotesTest;

namespace {

// Writes a few bytes as its take, unless told to write nothing.
class OwnerRecorder final : public AudioRecorder {
public:
  // TestOwner copies its own flags into these when it makes the recorder, so a test sets them on
  // the owner, not here.
  bool permission = true;
  bool failStart = false;
  bool writes = true;
  QString path;
  QCoro::Task<bool> hasPermission() override { co_return permission; }
  // A throw in this coroutine reaches the caller when the task is awaited, which is how a recorder
  // that fails on start looks from outside.
  QCoro::Task<> start(QString take, VoiceRecordingSettings) override {
    if (failStart) throw std::runtime_error("busy");
    path = take;
    co_return;
  }
  // The path is returned even when nothing was written. With `writes` off the caller gets a path
  // that names no file, so the missing take shows only on disk, not as an empty optional.
  QCoro::Task<std::optional<QString>> stop() override {
    if (writes) {
      QFile file(path);
      if (file.open(QIODevice::WriteOnly)) file.write("ftyp-voice");
    }
    co_return std::optional<QString>(path);
  }
};

// Stands in for the composer: each hook notes its call in a public list or counter, and the two
// factories supply recorders and cameras that need no hardware.
class TestOwner final : public HoldToRecordOwner {
public:
  explicit TestOwner(QObject* context) : m_context(context) {}
  // Called from this destructor because the overrides below still answer here. Once the base
  // destructor runs, virtual calls no longer reach this class.
  ~TestOwner() override { disposeRecording(); }

  OwnerRecorder* recorder = nullptr;
  FakeCameras* cameras = nullptr;
  // These flags are read when a recorder or a session is made, so a change takes effect from the
  // next one made, not on one already running.
  bool permission = true;
  bool failStart = false;
  bool writes = true;
  bool noCamera = false;
  VoiceNoteReviewOutcome review = VoiceNoteReviewOutcome::send;
  QStringList notices;
  QStringList sentVoice;
  QStringList sentVideo;
  QStringList reviewed;
  // A balance, not a total: showing adds one and hiding takes one away. It is 1 during a take, 0
  // after a matched pair, and negative after a hide too many.
  int overlays = 0;

protected:
  const AppLocalizations& texts() const override { return AppLocalizations::of(m_context); }
  void showNotice(const QString& text) override { notices << text; }
  void redrawComposer() override {}
  // Notes the path and leaves the file where it is, so a test that sends a take has to delete the
  // file itself.
  void sendVoiceNote(const QString& path) override { sentVoice << path; }
  void sendVideoNote(const QString& path) override { sentVideo << path; }
  QCoro::Task<VoiceNoteReviewOutcome> reviewVoiceNote(QString path) override {
    // The path is noted before the outcome is given, and `review` is read at that moment, so a
    // test can change the answer between two takes.
    reviewed << path;
    co_return review;
  }
  void showVideoNoteOverlay(RoundVideoNoteSession&) override { ++overlays; }
  void hideVideoNoteOverlay() override { --overlays; }
  std::unique_ptr<VoiceNoteRecorder> makeVoiceRecorder() override {
    auto fake = std::make_unique<OwnerRecorder>();
    fake->permission = permission;
    fake->failStart = failStart;
    fake->writes = writes;
    recorder = fake.get();
    return std::make_unique<VoiceNoteRecorder>(std::move(fake));
  }
  std::unique_ptr<RoundVideoNoteSession> makeVideoSession() override {
    auto fake = std::make_unique<FakeCameras>();
    // The list has to be emptied before the session takes ownership of the cameras, so that the
    // session finds none from the start.
    if (noCamera) fake->list.clear();
    cameras = fake.get();
    return std::make_unique<RoundVideoNoteSession>(std::move(fake));
  }

private:
  QObject* m_context;
};

class HoldToRecordOwnerTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    installRecordingHaptics();
    owner = std::make_unique<TestOwner>(&context);
  }
  void TearDown() override { owner.reset(); }
  // Asks the current owner each time. Tests replace `owner` halfway, and a stored reference would
  // then point into the destroyed one.
  HoldToRecordController& controller() { return owner->holdRecordController(); }
  const AppLocalizations& l() { return AppLocalizations::of(&context); }
  // Holds the button for `heldMs` after the arm delay and lets go.
  void holdAndRelease(int heldMs) {
    controller().pointerDown(300, 600);
    clock.advance(Millis(512));
    clock.advance(Millis(heldMs));
    controller().pointerUp();
    // Runs another 640 ms in 16 ms frames, so that the asynchronous stop, the send and the exit
    // can finish before the caller checks anything.
    for (int i = 0; i < 40; ++i) clock.advance(Millis(16));
  }

  // Declared before `owner`, and so destroyed after it, because the owner keeps a raw pointer to
  // this object.
  QObject context;
  std::unique_ptr<TestOwner> owner;
};

}  // namespace

TEST_F(HoldToRecordOwnerTest, VoiceNotesAreSentHintedOrRefusedAsTheGestureEnds) {
  holdAndRelease(1500);
  ASSERT_EQ(owner->sentVoice.size(), 1);
  EXPECT_TRUE(QFileInfo(owner->sentVoice.first()).isFile()) << "a sent take belongs to the send";
  EXPECT_TRUE(owner->notices.isEmpty());
  // The sent take would otherwise still be on disk when the end of the test expects no takes left.
  QFile::remove(owner->sentVoice.first());

  clock.advance(Millis(1000));
  // A hold of 600 ms is too short to send, where 1500 ms was enough. The take is dropped with two
  // notices, the cancel first and the hint second, and the count of sent notes stays at 1.
  holdAndRelease(600);
  EXPECT_EQ(owner->sentVoice.size(), 1);
  EXPECT_EQ(owner->notices, (QStringList{l().text(tx::msgRecCancelled), l().text(tx::msgRecHoldHint)}));
  EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
}

TEST_F(HoldToRecordOwnerTest, FailuresToStartAndAMissingTakeSaySo) {
  struct Case {
    const char* name;
    std::function<void(TestOwner&)> script;
    // Short tokens rather than texts. The loop turns them into localized strings, and a token
    // other than "could" or "denied" counts as the missing file.
    QStringList notices;
  };
  const Case cases[] = {
      {"microphone refused", [](TestOwner& o) { o.permission = false; }, {"denied"}},
      {"recorder fails to start", [](TestOwner& o) { o.failStart = true; }, {"could"}},
      {"no take written", [](TestOwner& o) { o.writes = false; }, {"missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new owner for each case, so notices and flags don't carry over. The script has to run
    // before the hold, since the hold makes the recorder that copies the flags.
    owner = std::make_unique<TestOwner>(&context);
    c.script(*owner);
    holdAndRelease(1500);
    QStringList expected;
    for (const QString& n : c.notices)
      expected << (n == "could"    ? l().text(tx::msgCouldNotStartRecording)
                   : n == "denied" ? l().text(tx::msgMicPermissionDenied)
                                   : l().text(tx::msgVoiceFileNotFound));
    EXPECT_EQ(owner->notices, expected);
    EXPECT_TRUE(owner->sentVoice.isEmpty());
    EXPECT_EQ(controller().state(), HoldToRecordState::idle);
    EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
  }
}

TEST_F(HoldToRecordOwnerTest, AReviewedNoteIsSentOrRecordedAgainWithTheFirstTakeDeleted) {
  owner->review = VoiceNoteReviewOutcome::reRecord;
  controller().startHandsFree();
  clock.advance(Millis(2000));
  controller().lockedStop();
  // Waits for both conditions, because the review is noted before its outcome has led to the new
  // locked take.
  ASSERT_TRUE(driveUntil(clock, [&] { return owner->reviewed.size() == 1 && controller().isLocked(); }));
  const QString first = owner->reviewed.first();
  EXPECT_FALSE(QFile::exists(first)) << "re-recording deletes the first take";
  // Being locked says only where the gesture stands, so the recorder itself is awaited separately.
  ASSERT_TRUE(driveUntil(clock, [&] { return owner->isRecordingVoice(); })) << "a new hands-free take runs";

  owner->review = VoiceNoteReviewOutcome::send;
  clock.advance(Millis(2000));
  controller().lockedStop();
  ASSERT_TRUE(driveUntil(clock, [&] { return owner->sentVoice.size() == 1; }));
  EXPECT_NE(owner->sentVoice.first(), first);
  QFile::remove(owner->sentVoice.first());

  clock.advance(Millis(1000));
  controller().startHandsFree();
  clock.advance(Millis(2000));
  controller().lockedCancel();
  for (int i = 0; i < 40; ++i) clock.advance(Millis(16));
  // The list covers the whole test: review, re-recording and sending added no notice, and a
  // cancelled hands-free take of 2000 ms gives the cancel text without the hold hint.
  EXPECT_EQ(owner->notices, QStringList{l().text(tx::msgRecCancelled)});
  EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();
}

TEST_F(HoldToRecordOwnerTest, VideoNotesGoThroughTheCameraAndItsOverlay) {
  controller().toggleMode();
  holdAndRelease(1500);
  ASSERT_EQ(owner->sentVideo.size(), 1);
  EXPECT_TRUE(owner->sentVoice.isEmpty());
  EXPECT_EQ(owner->overlays, 0) << "shown for the take, hidden after it";
  QFile::remove(owner->sentVideo.first());

  clock.advance(Millis(1000));
  controller().pointerDown(300, 600);
  clock.advance(Millis(512));
  for (int i = 0; i < 10; ++i) clock.advance(Millis(16));
  EXPECT_EQ(owner->overlays, 1);
  // From x 300 to x 100 is a slide of 200 px to the left. That cancels the take by itself, so no
  // pointerUp follows.
  controller().pointerMove(100, 600);
  for (int i = 0; i < 40; ++i) clock.advance(Millis(16));
  EXPECT_EQ(owner->notices, QStringList{l().text(tx::msgRecCancelled)});
  EXPECT_EQ(owner->overlays, 0);
  EXPECT_TRUE(takesLeft().isEmpty()) << takesLeft().join(", ").toStdString();

  owner = std::make_unique<TestOwner>(&context);
  owner->noCamera = true;
  // The new owner has a new controller that starts in voice mode, so the mode has to be switched
  // again.
  controller().toggleMode();
  holdAndRelease(1500);
  EXPECT_EQ(owner->notices, QStringList{l().text(tx::msgCameraUnavailable)});
  EXPECT_EQ(controller().state(), HoldToRecordState::idle);
}
