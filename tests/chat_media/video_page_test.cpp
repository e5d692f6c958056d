// The full-screen video: what it is given to play and when it gives up,
// the spinner until the picture runs, the menu with saving only for a
// usable local copy and never a sticker, the bubble opening it, and the
// shots.

#include "features/messages/presentation/widgets/video_player_page.h"
#include "chat_media_support.h"
#include "fake_video_player.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"
#include "l10n/keys/msg.h"
#include "platform/gallery_saver.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Opens each sheet, keeps its row keys and taps the row named `tap`.
class MenuPresenter : public RecordingPresenter {
public:
  QString tap;
  QStringList rows;
  QStringList* log = nullptr;
  // Builds the sheet, records its rows and taps one, all before the coroutine returns. The result
  // stays an invalid QVariant when nothing is tapped or the row doesn't close the sheet with a
  // value, which the caller sees as a dismissed menu.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    auto result = std::make_shared<QVariant>();
    // The result is shared with the sheet's close callback, so it stays valid for as long as the
    // sheet keeps that callback.
    QWidget* sheet = request.build([result](const QVariant& v) { *result = v; });
    rows.clear();
    for (auto* row : sheet->findChildren<QToolButton*>()) rows << row->objectName();
    if (auto* row = tap.isEmpty() ? nullptr : sheet->findChild<QToolButton*>(tap)) row->click();
    // Deletion waits for the event loop, so the sheet is not destroyed underneath signals still
    // being handled.
    sheet->deleteLater();
    // Logged before the result is handed back, so whatever the page does with the answer comes
    // later in the log.
    if (log) log->append("sheet closed");
    co_return *result;
  }
};

// Grants access without asking and records the saved paths in place of touching a real gallery.
class CountingGallery : public GallerySaver {
public:
  QStringList saved;
  bool hasAccess(Kind) override { return true; }
  bool requestAccess(Kind) override { return true; }
  QString saveFile(const QString& path, Kind kind) override {
    // Saving the clip as any other kind fails loudly here, so it can't be recorded as a success.
    if (kind != Kind::video) throw std::runtime_error("not a video");
    saved << path;
    return path;
  }
  QString saveBytes(const QByteArray&, const QString& name, Kind) override { return name; }
};

}  // namespace

// Opens the page over three replaced globals: the media player factory, the overlay presenter and
// the gallery. Tests steer them through players, presenter and gallery, and read the order of
// events from log, which the viewer's close callback also writes to.
class VideoPage : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    players = FakeVideoPlayer::install();
    HalvixOverlayPresenter::setInstance(&presenter);
    auto g = std::make_unique<CountingGallery>();
    // Ownership moves to GallerySaver on the next line, so this bare pointer is good only until
    // TearDown replaces the instance.
    gallery = g.get();
    GallerySaver::setInstance(std::move(g));
    clip = dir.filePath("clip.mp4");
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The fake player never decodes the file; it only has to exist and be non-empty to count as a
    // usable copy.
    f.write("not really a video, but a file with bytes");
  }
  // The presenter is a member of this fixture, so the global pointer to it must be cleared before
  // the fixture is destroyed.
  void TearDown() override {
    MediaPlayer::setFactory({});
    GallerySaver::setInstance(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    ChatMediaWorld::TearDown();
  }
  // Shows a page at a fixed size, which the pixel checks rely on, and handles pending events
  // before returning it. Closing the viewer only writes to the log, so the page stays alive until
  // the test lets go of it.
  std::unique_ptr<VideoPlayerPage> page(std::optional<QString> file, std::optional<QString> url,
                                        std::optional<ChatMediaActions> actions = std::nullopt) {
    auto p = std::make_unique<VideoPlayerPage>(file, url, "holiday clip.mp4", file, actions, [this] {
      log << "viewer closed";
    });
    p->resize(480, 720);
    p->show();
    QCoreApplication::processEvents();
    return p;
  }
  // isVisibleTo asks about the child relative to the page, so the answer doesn't depend on the
  // page's own window being on screen. A missing child counts as not shown.
  static bool shown(QWidget& p, const char* name) {
    auto* w = p.findChild<QWidget*>(name);
    return w && w->isVisibleTo(&p);
  }

  std::shared_ptr<FakeVideoPlayer::Shared> players;
  MenuPresenter presenter;
  CountingGallery* gallery = nullptr;
  QString clip;
  QStringList log;
};

TEST_F(VideoPage, PlaysWhatItIsGivenOrSaysItCannot) {
  backend.on("GET", "/media/a.mp4", FakeReply::raw(200, "a served clip", "video/mp4"));
  backend.on("GET", "/media/gone.mp4", FakeReply::raw(404));
  // The query is part of the key under which the download manager is asked for the copy, so the
  // same full string is used for the page and for stateFor().
  const QString served = address("/media/a.mp4?sig=1");
  const struct {
    const char* name;
    bool file;
    std::optional<QString> url;
    QStringList refuse;
    const char* played;  // empty when it failed; "copy" for the fetched copy
  } cases[] = {
      {"a local file", true, std::nullopt, {}, "file"},
      {"the file wins over an address", true, QString("https://media.example/a.mp4"), {}, "file"},
      {"a web address is fetched, then its copy played", false, served, {}, "copy"},
      {"an address that cannot be fetched", false, address("/media/gone.mp4"), {}, ""},
      {"nothing at all", false, std::nullopt, {}, ""},
      {"a blank address", false, QString("   "), {}, ""},
      {"words, not an address", false, QString("not a url"), {}, ""},
      {"another scheme", false, QString("ftp://media.example/a.mp4"), {}, ""},
      {"a player that refuses to play", true, std::nullopt, {"play"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    players->refuse = c.refuse;
    // The count carries over from case to case, so a new player is recognised by growth and not by
    // a fixed number.
    const int made = players->made;
    auto p = page(c.file ? std::optional<QString>(clip) : std::nullopt, c.url);
    // Either end releases the wait: a failure seen without any player, or a player made for this
    // case. A refused play has a player as well, and the checks below then expect the failure.
    ASSERT_TRUE(driveUntil(clock, [&] { return p->failed() || players->made > made; }));
    const QString played = QString::fromLatin1(c.played);
    EXPECT_EQ(p->failed(), played.isEmpty());
    EXPECT_EQ(shown(*p, "fullscreen-video-failed"), played.isEmpty());
    if (played.isEmpty()) {
      EXPECT_EQ(p->findChild<QLabel*>("fullscreen-video-failed")->text(), "Unable to play this video");
      EXPECT_FALSE(shown(*p, "fullscreen-video-spinner"));
    } else {
      ASSERT_EQ(players->made, made + 1);
      const std::optional<QString> copy = manager().stateFor(served).value().localPath;
      // The copy's path is known only after the download, so it is looked up now. Without one the
      // fallback is an empty path, which can't match what was played.
      const QString expected = QUrl::fromLocalFile(played == u"file" ? clip : copy.value_or(QString())).toString();
      // The whole call list is compared, so the picture output must be attached before play and
      // play must be asked for once only.
      EXPECT_EQ(players->last->calls, QStringList({"video", "play " + expected}));
      EXPECT_EQ(p->canSave(), true) << "a file on this computer can be saved";
    }
  }
  // One case of the table fetches this address, and its page must do so with a single request.
  EXPECT_EQ(backend.requestsTo("/media/a.mp4").size(), 1);
  players->refuse.clear();
}

TEST_F(VideoPage, SpinnerUntilPlayingAndALateFailureEndsIt) {
  auto p = page(clip, std::nullopt);
  FakeVideoPlayer* player = players->last;
  ASSERT_TRUE(player);
  // Playing was asked for; the backend is still buffering.
  player->current = MediaPlayer::State::stopped;
  Q_EMIT player->stateChanged();
  EXPECT_TRUE(shown(*p, "fullscreen-video-spinner"));
  player->current = MediaPlayer::State::playing;
  Q_EMIT player->stateChanged();
  player->showPicture(QColor(40, 160, 90));
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown(*p, "fullscreen-video-spinner"));
  // The point lies near the middle of the 480 by 720 page, away from the bars at its edges, so it
  // takes the colour of the picture.
  EXPECT_EQ(p->grab().toImage().pixelColor(240, 400), QColor(40, 160, 90)) << "the picture fills the body";

  // The failure comes after playback has begun, so the page must leave the playing state and not
  // only handle a failed start.
  player->breakDown();
  QCoreApplication::processEvents();
  EXPECT_TRUE(p->failed());
  EXPECT_TRUE(shown(*p, "fullscreen-video-failed"));
  EXPECT_NE(p->grab().toImage().pixelColor(240, 400), QColor(40, 160, 90)) << "no stale picture behind the text";
  // Released with the page.
  const int released = players->released;
  p.reset();
  EXPECT_EQ(players->released, released + 1);
}

TEST_F(VideoPage, MenuSavesOnlyAUsableLocalCopyAndNeverOffersASticker) {
  // Opening for writing creates the file, and the temporary QFile closes it at the end of the
  // statement, leaving zero bytes. Such a file exists but must not be offered for saving.
  QFile(dir.filePath("empty.mp4")).open(QIODevice::WriteOnly);
  const struct {
    const char* name;
    std::optional<QString> file;
    std::optional<QString> url;
    bool actions;
    bool button;
    QStringList rows;
  } cases[] = {
      {"a streamed address without actions", std::nullopt, QString("https://media.example/a.mp4"), false, false, {}},
      {"a streamed address with actions", std::nullopt, QString("https://media.example/a.mp4"), true, true,
       {"media-menu-reply", "media-menu-delete"}},
      {"a local copy", clip, std::nullopt, false, true, {"media-menu-save"}},
      {"an empty local file", dir.filePath("empty.mp4"), std::nullopt, false, false, {}},
      {"a local copy with actions", clip, std::nullopt, true, true,
       {"media-menu-save", "media-menu-reply", "media-menu-delete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ChatMediaActions> actions;
    // The first callback is left empty and must add no row; the other two give reply and delete.
    if (c.actions) actions = ChatMediaActions{{}, [] {}, [] {}};
    auto p = page(c.file, c.url, actions);
    EXPECT_EQ(shown(*p, "fullscreen-video-menu"), c.button);
    // present() clears the rows itself, but it isn't called when there is no button, so the rows
    // of the case before would still be here.
    presenter.rows.clear();
    if (c.button) {
      QTest::mouseClick(p->findChild<QToolButton*>("fullscreen-video-menu"), Qt::LeftButton);
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(presenter.rows, c.rows);
  }

  // Saving keeps the viewer open and says where the video went.
  auto p = page(clip, std::nullopt);
  presenter.tap = "media-menu-save";
  QTest::mouseClick(p->findChild<QToolButton*>("fullscreen-video-menu"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(gallery->saved, QStringList{clip});
  EXPECT_EQ(presenter.lastText(), "Saved to Photos");
  // The viewer writes to the log when it closes, so an empty log means it stayed open.
  EXPECT_TRUE(log.isEmpty());

  // A message action closes the sheet and the viewer before it runs.
  presenter.log = &log;
  presenter.tap = "media-menu-delete";
  // The sheet, the viewer and the action write to the same log, so one comparison proves the
  // order. An action that ran first would act while the viewer still covers the conversation.
  auto q = page(clip, std::nullopt, ChatMediaActions{{}, {}, [this] { log << "deleted"; }});
  QTest::mouseClick(q->findChild<QToolButton*>("fullscreen-video-menu"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(log, QStringList({"sheet closed", "viewer closed", "deleted"}));
  presenter.log = nullptr;
}

// Goes through the bubble inside a real Navigator: a local copy or a web address opens the page,
// while a file: address or none leaves the chat route on top and makes no player.
TEST_F(VideoPage, TheBubbleOpensItForACopyOrASafeAddressOnly) {
  AppThemeRoot themeRoot;
  themeRoot.start();
  const struct {
    const char* name;
    bool local;
    QString url;
    bool opens;
    bool saves;
  } cases[] = {
      {"a local copy", true, QString(), true, true},
      {"a safe address is fetched into the bubble's download", false, address("/media/v.mp4"), true, true},
      {"an unsafe address", false, "file:///etc/passwd", false, false},
      {"no address at all", false, QString(), false, false},
  };
  backend.on("GET", "/media/v.mp4", FakeReply::raw(200, "a served clip", "video/mp4"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Navigator nav;
    nav.resize(480, 720);
    nav.show();
    ChatAttachment a;
    a.kind = ChatAttachmentKind::video;
    a.fileName = "v.mp4";
    a.url = c.url;
    if (c.local) a.localPath = clip;
    // The route's builder fills this in when the navigator creates the page, which is why the wait
    // below tests b before using it.
    ChatAttachmentBubble* b = nullptr;
    ChatMediaTest::Background<QVariant> base(
        nav.pushRoute(std::make_unique<Route>(RouteSettings{QStringLiteral("chat"), {}}, [&](Route&) {
          b = new ChatAttachmentBubble(a, {});
          return b;
        })));
    ASSERT_TRUE(driveUntil(clock, [&] { return b && nav.currentName() == "chat"; }));
    const int made = players->made;
    b->tapVideoPlay();
    // The result is ignored on purpose, since the refused cases are meant to run out the 500
    // limit. That gives a page opened by mistake time to appear before the name is checked.
    driveUntil(clock, [&] { return nav.currentName() != "chat"; }, 500);
    EXPECT_EQ(nav.currentName(), c.opens ? "fullscreen-video" : "chat");
    if (!c.opens) {
      EXPECT_EQ(players->made, made);
      continue;
    }
    auto* p = dynamic_cast<VideoPlayerPage*>(nav.findChild<QWidget*>("fullscreen-video-page"));
    ASSERT_TRUE(p);
    // For the web address the page is already on top while the file is still being fetched, so the
    // player has to be waited for separately.
    ASSERT_TRUE(driveUntil(clock, [&] { return players->made > made; }));
    EXPECT_EQ(p->canSave(), c.saves);
    // The bubble shares the page's download: its copy is the one played.
    const QString file = c.local ? clip : b->localPath().value_or(QString());
    EXPECT_FALSE(file.isEmpty());
    EXPECT_EQ(players->last->calls.last(), "play " + QUrl::fromLocalFile(file).toString());
    QTest::mouseClick(p->findChild<QToolButton*>("fullscreen-video-close"), Qt::LeftButton);
    ASSERT_TRUE(driveUntil(clock, [&] { return nav.currentName() == "chat"; }));
  }
}

TEST_F(VideoPage, Shots) {
  AppThemeRoot themeRoot;
  themeRoot.start();
  auto playing = page(clip, std::nullopt, ChatMediaActions{{}, [] {}, [] {}});
  players->last->showPicture(QColor(70, 110, 170));
  backend.on("GET", "/media/summer.mp4",
             FakeReply::raw(200, QByteArray(374, 'a')).thenChunk(QByteArray(626, 'b'), Millis(60000)));
  auto waiting = page(std::nullopt, address("/media/summer.mp4"));
  // The first 374 of 1000 bytes arrive at once and the rest is held back for a minute, so progress
  // rests at 0.374. Waiting for more than 0.3 means that chunk has been counted, and the label
  // shows it as 37%.
  ASSERT_TRUE(driveUntil(clock, [&] { return manager().stateFor(address("/media/summer.mp4")).value().progress > 0.3; }));
  EXPECT_EQ(waiting->findChild<QLabel*>("fullscreen-video-progress")->text(), "Downloading… 37%");
  auto broken = page(std::nullopt, QString("not a url"));
  QCoreApplication::processEvents();
  ChatMediaTest::shoot(*playing, "video_page_playing");
  ChatMediaTest::shoot(*waiting, "video_page_waiting");
  ChatMediaTest::shoot(*broken, "video_page_failed");
  // The locale is shared by the whole process, so it is set back to no choice at the end of the
  // test.
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  broken->setLayoutDirection(Qt::RightToLeft);
  playing->setLayoutDirection(Qt::RightToLeft);
  QCoreApplication::processEvents();
  // Comparing with the looked-up text alone would also pass if the Arabic entry fell back to
  // English, so the next check rules out the English words.
  EXPECT_EQ(broken->findChild<QLabel*>("fullscreen-video-failed")->text(), AppLocalizations::of(broken.get()).text(tx::msgUnablePlayVideo));
  EXPECT_NE(broken->findChild<QLabel*>("fullscreen-video-failed")->text(), "Unable to play this video");
  ChatMediaTest::shoot(*broken, "video_page_failed_rtl");
  ChatMediaTest::shoot(*playing, "video_page_playing_rtl");
  runTask(LocaleController::instance().setLocale(std::nullopt));
  // The second chunk is still outstanding, so the download is stopped here and not left running
  // past the test.
  manager().cancel(address("/media/summer.mp4"));
}

TEST_F(VideoPage, ARealClipPlaysThroughTheDesktopPlayer) {
  const QString made = dir.filePath("bars.mp4");
  // 60 frames at 30 a second make a clip of two seconds.
  const int rc = QProcess::execute(QStringLiteral("gst-launch-1.0"),
                                   {"-q", "videotestsrc", "num-buffers=60", "pattern=smpte", "!", "video/x-raw,width=320,height=240,framerate=30/1",
                                    "!", "x264enc", "!", "h264parse", "!", "mp4mux", "!", "filesink", "location=" + made});
  // A missing program, a failing pipeline or an empty file all lead to a skip, so a computer
  // without the encoder doesn't report a broken player.
  if (rc != 0 || !QFileInfo(made).size()) GTEST_SKIP() << "no GStreamer encoder here";
  // SetUp installed the fake player; clearing the factory brings back the platform's own for this
  // test.
  MediaPlayer::setFactory({});
  auto p = page(made, std::nullopt);
  // The desktop player runs on its own threads and timers, not the app clock.
  const bool playing = QTest::qWaitFor([&] { return p->failed() || !shown(*p, "fullscreen-video-spinner"); }, 15000);
  ASSERT_TRUE(playing);
  ASSERT_FALSE(p->failed());
  // The spinner can end before the first frame is painted, so the point is sampled until it is no
  // longer black.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->grab().toImage().pixelColor(240, 300) != QColor(Qt::black); }, 5000))
      << "a picture of the bars reached the page";
  ChatMediaTest::shoot(*p, "video_page_real_clip");

  // Bytes that are no video end in the failure text, not an endless spinner.
  auto junk = page(clip, std::nullopt);
  // The clip from SetUp holds plain text, which the real player must reject. The failure arrives
  // later, through the player's own events, so it is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return junk->failed(); }, 15000));
  EXPECT_TRUE(shown(*junk, "fullscreen-video-failed"));
}
