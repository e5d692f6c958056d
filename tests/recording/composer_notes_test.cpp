// Notes held in the conversation's composer: a round video note shows the
// camera's circle over the conversation until it ends, a locked recording
// keeps the composer's height, and the review of a voice note names the
// person it goes to.

#include "fake_camera.h"
#include "messages_compose/compose_world.h"
#include "voice_notes_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/widgets/dm_composer_pane.h"
#include "features/messages/presentation/widgets/round_video_note_overlay.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The real composer with its microphone and camera replaced through its two factory methods; each
// call builds a new recorder or session around its own fake. The tests press and move its
// hold-to-record controller by hand, advance the fake clock in frames, and then look at the
// widgets and sheets that result.
class NotesComposer final : public DmComposerPane {
public:
  using DmComposerPane::DmComposerPane;
  QStringList notices;

protected:
  void showNotice(const QString& text) override { notices << text; }
  std::unique_ptr<VoiceNoteRecorder> makeVoiceRecorder() override {
    return std::make_unique<VoiceNoteRecorder>(std::make_unique<VoiceNotesTest::SmallTakeRecorder>());
  }
  std::unique_ptr<RoundVideoNoteSession> makeVideoSession() override {
    return std::make_unique<RoundVideoNoteSession>(std::make_unique<VoiceNotesTest::FakeCameras>());
  }
};

// Builds each sheet, keeps the text of its send button and closes it unanswered.
class SheetReader final : public HalvixOverlayPresenter {
public:
  QString sendLabel;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    QWidget* sheet = request.build([](const QVariant&) {});
    // Looked up by object name: a sheet without this button leaves sendLabel as it was.
    if (auto* send = dynamic_cast<HalvixButton*>(sheet->findChild<QWidget*>("voice-review-send"))) sendLabel = send->label();
    sheet->deleteLater();
    co_return QVariant();
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

}  // namespace

class ComposerNotesTest : public ComposeWorld {
protected:
  void SetUp() override {
    ComposeWorld::SetUp();
    attachments = std::make_unique<DmAttachmentSender>("me");
    voice = std::make_unique<DmVoiceSender>("me", *attachments);
    (void)VoiceNotesTest::installRecordingHaptics();
    HalvixOverlayPresenter::setInstance(&sheets);
    // The composer inside a window, as in the thread: the overlays go on the window.
    window.resize(480, 640);
    auto* column = new QVBoxLayout(&window);
    column->addStretch();
    pane = new NotesComposer(*sender, *voice, &window);
    pane->setNameOf([](const QString& id) { return id == "peer" ? QStringLiteral("Sam Example") : QString(); });
    column->addWidget(pane);
    window.show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // Taken down in the reverse of SetUp, since the pane was built on voice and voice on
    // attachments. Deleting the pane also removes it from window, which would otherwise delete it
    // as a child.
    delete pane;
    // The presenter instance points at the sheets member, so it is cleared before the fixture
    // dies.
    HalvixOverlayPresenter::setInstance(nullptr);
    voice.reset();
    attachments.reset();
    ComposeWorld::TearDown();
  }
  // Whole 16 ms frames only: frames(520) makes 32 steps, 512 ms, which just crosses the 500 ms arm
  // delay, while frames(500) makes 31 steps, 496 ms.
  void frames(int ms) {
    for (int i = 0; i < ms / 16; ++i) {
      clock.advance(Millis(16));
      QCoreApplication::processEvents();
    }
  }
  // Searched anew on each call, so a deleted overlay gives null and not a stale pointer.
  QWidget* videoOverlay() const { return window.findChild<QWidget*>("composer-video-note-overlay"); }

  std::unique_ptr<DmAttachmentSender> attachments;
  std::unique_ptr<DmVoiceSender> voice;
  SheetReader sheets;
  QWidget window;
  NotesComposer* pane = nullptr;
};

TEST_F(ComposerNotesTest, AVideoNoteShowsTheCameraCircleOverTheConversationUntilItEnds) {
  open("peer");
  HoldToRecordController& rec = pane->holdRecordController();
  rec.toggleMode();
  ASSERT_EQ(rec.mode(), HoldToRecordMode::video);
  rec.pointerDown(450, 620);
  frames(520);
  ASSERT_TRUE(waitFor([&] { return videoOverlay() != nullptr; }));
  EXPECT_TRUE(videoOverlay()->isVisible());
  EXPECT_EQ(videoOverlay()->size(), window.size()) << "over the whole conversation";
  EXPECT_TRUE(videoOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents) ||
              videoOverlay()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents))
      << "the finger holding the button keeps its gesture";
  // 62 frames, 992 ms, lie above the 800 ms minimum of a video note, so the release does not end a
  // take that is too short.
  frames(1000);
  rec.pointerUp();
  ASSERT_TRUE(waitFor([&] { return videoOverlay() == nullptr; }));
  frames(500);  // past the press that follows a release too soon

  // A slid-away note takes its circle along too.
  rec.pointerDown(450, 620);
  frames(520);
  ASSERT_TRUE(waitFor([&] { return videoOverlay() != nullptr; }));
  // The slide cancels without a release. With a limit of 140 px past an 8 px dead zone, the move
  // to x 300, 150 px from the press at 450, is the first to reach it.
  for (int x = 440; x >= 250; x -= 10) rec.pointerMove(x, 620);
  ASSERT_TRUE(waitFor([&] { return videoOverlay() == nullptr; }));
  frames(400);
}

TEST_F(ComposerNotesTest, ALockedRecordingKeepsTheComposersHeightAndItsReviewNamesThePerson) {
  open("peer");
  HoldToRecordController& rec = pane->holdRecordController();
  // Lets the layout settle first, so that idle is the resting height the locked one is compared
  // with.
  QTest::qWait(200);
  const int idle = pane->height();
  rec.startHandsFree();
  ASSERT_TRUE(waitFor([&] { return rec.isLocked(); }));
  // 75 frames are 1200 ms, past the 1000 ms below which a voice take counts as too short.
  frames(1200);
  QTest::qWait(200);
  EXPECT_EQ(pane->height(), idle) << "the thread above does not move";
  rec.lockedStop();
  ASSERT_TRUE(waitFor([&] { return !sheets.sendLabel.isEmpty(); }));
  EXPECT_EQ(sheets.sendLabel, "Send to Sam Example");
  frames(400);
  // The review was closed unanswered, so the take's file must be gone as well.
  ASSERT_TRUE(waitFor([&] { return VoiceNotesTest::takesLeft().isEmpty(); }));
}
