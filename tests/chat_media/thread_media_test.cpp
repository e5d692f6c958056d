// Media in an open conversation: a clip fetched and playing in its row goes
// on when the thread records the copy in that row, and a row whose download
// finished before its bubble was made shows the copy.

#include "fake_video_player.h"
#include "messages_screen/messages_screen_world.h"

#include "core/theme/app_theme_root.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/widgets/audio_attachment_player.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <memory>

// Runs a real ChatThreadController and ChatThreadScreen against the fake backend, with a fake
// media player behind every clip. The host given to the screen passes each downloaded path back
// into the thread, so a finished download changes the very row that started it.
class ThreadMedia : public MessagesScreenWorld {
protected:
  void SetUp() override {
    MessagesScreenWorld::SetUp();
    players = FakeVideoPlayer::install();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
  }
  // The page goes before the thread because its host holds a bare pointer to the controller. The
  // factory is cleared last of the local state, so the fake doesn't leak into the next test.
  void TearDown() override {
    page.reset();
    thread.reset();
    themeRoot.reset();
    MediaPlayer::setFactory({});
    MessagesScreenWorld::TearDown();
  }
  // The attachment has an address but no localPath, so the bubble must download before it can
  // play.
  QVariantMap clipRow() const {
    return {{"id", "a1"},
            {"messageId", "a1"},
            {"from", "amy"},
            {"to", "me"},
            {"body", ""},
            {"timestamp", clock.nowUtc().addSecs(-60).toString(Qt::ISODate)},
            {"attachment", QVariantMap{{"url", backend.url("/media/hello.wav").toString()},
                                       {"kind", "audio"},
                                       {"fileName", "hello.wav"},
                                       {"durationMs", 2000}}}};
  }
  // The rows are stored first, so that opening the thread finds them in the local database. A
  // failed ASSERT here leaves only this helper, not the test that called it.
  void open(const QVariantList& rows) {
    ASSERT_TRUE(runTask(ChatLocalDb::saveMessages("me", "amy", rows)));
    thread = std::make_unique<ChatThreadController>();
    ChatThreadHost host;
    host.thread = thread.get();
    host.myUserId = "me";
    // The thread's own recording of a copy: the row again, with its path.
    host.onLocalPath = [this](QVariantMap row, QString path) {
      // toMap() returns a copy, so the changed attachment has to be put back into the row before
      // the row is added. The id stays the same, which makes this a change to the existing row.
      QVariantMap attachment = row.value("attachment").toMap();
      attachment.insert("localPath", path);
      row.insert("attachment", attachment);
      ++recorded;
      thread->addRow(row);
    };
    page = std::make_unique<ChatThreadScreen>(host);
    page->resize(520, 600);
    page->show();
    ASSERT_TRUE(drive(thread->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}})));
    QTest::qWait(30);
  }

  ChatAttachmentBubble* bubbleOnPage() const {
    return dynamic_cast<ChatAttachmentBubble*>(page->findChild<QWidget*>("chat-attachment-bubble"));
  }

  std::shared_ptr<FakeVideoPlayer::Shared> players;
  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<ChatThreadController> thread;
  std::unique_ptr<ChatThreadScreen> page;
  int recorded = 0;
};

TEST_F(ThreadMedia, AClipPlayingInItsRowGoesOnWhenTheThreadRecordsItsCopy) {
  backend.on("GET", "/media/hello.wav", FakeReply::raw(200, "RIFF....WAVE", "audio/wav"));
  open({clipRow()});
  // QPointer turns null when its widget is destroyed, so a rebuilt row shows up as a failed check
  // and not as a dangling pointer.
  QPointer<ChatAttachmentBubble> bubble = bubbleOnPage();
  ASSERT_TRUE(bubble);
  QPointer<AudioAttachmentPlayer> player =
      dynamic_cast<AudioAttachmentPlayer*>(bubble->findChild<QWidget*>("audio-attachment-player"));
  ASSERT_TRUE(player);
  player->toggle();
  ASSERT_TRUE(driveUntil(clock, [&] { return recorded > 0 && !player.isNull() && player->isPlaying(); }));
  QTest::qWait(50);  // the changed row reaches the page
  ASSERT_TRUE(player) << "the playing clip was not taken down with its old row";
  // Equal pointers prove the row was updated in place; a new bubble would have a different
  // address.
  EXPECT_EQ(bubbleOnPage(), bubble.data());
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(bubble->attachment().localPath.has_value()) << "the bubble holds the recorded copy";
  // A second player would mean the clip had been started afresh, even if it sounded the same.
  EXPECT_EQ(players->made, 1);
}
