// The round video note in a bubble: its side and the 220 ms move when the
// screen changes, the silent load and then sound, what it plays from and
// when it gives up, the download badge, the long-press sheet, and the
// bubble handing it a fresh player only for another note. With shots.

#include "features/messages/presentation/widgets/round_video_note_player.h"
#include "chat_media_support.h"
#include "fake_video_player.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"
#include "l10n/keys/common.h"
#include "platform/gallery_saver.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QGridLayout>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using Phase = AttachmentDownloadPhase;

// Opens each sheet, keeps its row keys and taps the row named `tap`.
class SheetPresenter : public RecordingPresenter {
public:
  QString tap;
  QStringList rows;
  QStringList* log = nullptr;
  int opened = 0;
  // Builds the sheet for real but answers it without waiting for a user. The row's click runs the
  // sheet's callback, which fills `result` before the coroutine returns it; with no tap, or no row
  // of that name, an invalid QVariant comes back. The result is shared because the callback
  // belongs to the sheet, which outlives this call until its deferred deletion.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++opened;
    auto result = std::make_shared<QVariant>();
    QWidget* sheet = request.build([result](const QVariant& v) { *result = v; });
    rows.clear();
    for (auto* row : sheet->findChildren<QToolButton*>()) rows << row->objectName();
    // Logged before the click, so that a test can check the row's action ran after the sheet
    // opened.
    if (log) log->append("sheet opened");
    if (auto* row = tap.isEmpty() ? nullptr : sheet->findChild<QToolButton*>(tap)) row->click();
    sheet->deleteLater();
    co_return *result;
  }
};

class VideoGallery : public GallerySaver {
public:
  QStringList saved;
  bool hasAccess(Kind) override { return true; }
  bool requestAccess(Kind) override { return true; }
  QString saveFile(const QString& path, Kind kind) override {
    // Refusing other kinds makes a note saved as anything but a video fail loudly.
    if (kind != Kind::video) throw std::runtime_error("not a video");
    saved << path;
    return path;
  }
  QString saveBytes(const QByteArray&, const QString& name, Kind) override { return name; }
};

}  // namespace

// Fixture for the round note tests. It swaps the process-wide player factory, overlay presenter
// and gallery for recording fakes, and writes a small file that passes for a local note. The fake
// player never decodes it; tests report the clip's progress by hand through `players->last`.
class RoundNote : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    players = FakeVideoPlayer::install();
    HalvixOverlayPresenter::setInstance(&presenter);
    auto g = std::make_unique<VideoGallery>();
    // Ownership moves to GallerySaver on the next line, so the raw pointer is kept to read `saved`
    // later and must not be used after TearDown.
    gallery = g.get();
    GallerySaver::setInstance(std::move(g));
    note = dir.filePath("note.mp4");
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a round note's bytes");
  }
  // The presenter is a member of this fixture, so the global pointer to it has to be cleared
  // before the fixture is destroyed. The empty factory removes the fake players.
  void TearDown() override {
    MediaPlayer::setFactory({});
    GallerySaver::setInstance(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    ChatMediaWorld::TearDown();
  }
  std::unique_ptr<RoundVideoNotePlayer> player(RoundVideoNotePlayer::Inputs in) {
    auto p = std::make_unique<RoundVideoNotePlayer>(std::move(in));
    // The widget must be shown, since isVisible() on its badge and spinner is false as long as the
    // parent is hidden.
    p->show();
    QCoreApplication::processEvents();
    return p;
  }
  // Inputs with a file on disk, no address and no callbacks, so a tap can load at once and a long
  // press has nothing to offer.
  RoundVideoNotePlayer::Inputs local() const {
    RoundVideoNotePlayer::Inputs in;
    in.localPath = note;
    in.canDownload = true;
    return in;
  }
  // Works in whole 10 ms steps and drops a remainder. Events run between steps, so animations and
  // timers see time pass gradually instead of in one jump.
  void step(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      clock.advance(Millis(10));
      QCoreApplication::processEvents();
    }
  }
  // Holds the button for 520 ms of fake time, so the long press is recognised while the button is
  // still down. The release that follows must not count as a tap.
  void longPress(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    step(520);
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
  }
  ChatAttachment videoNote(const QString& url, std::optional<QString> localPath = std::nullopt) const {
    ChatAttachment a;
    a.kind = ChatAttachmentKind::video;
    // The kind alone would make this an ordinary video; this type string is what makes the bubble
    // build a round note.
    a.attachmentType = QStringLiteral("videoNote");
    a.fileName = "note.mp4";
    a.url = url;
    a.localPath = localPath;
    return a;
  }

  // One record shared by every fake player of the test. `made` and `released` add up over the
  // whole test, `last` is the newest player, and `refuse` lists the calls that should fail.
  std::shared_ptr<FakeVideoPlayer::Shared> players;
  SheetPresenter presenter;
  VideoGallery* gallery = nullptr;
  QString note;
};

// The side is 60 % of the screen's shorter edge, held between 150 and 260. So 240 gives 144 and is
// raised to 150, 300 gives 180, 433 gives 259.8 and rounds to 260, and 434 gives 260.4, also 260.
TEST_F(RoundNote, SideFollowsTheScreenAndMovesOver220Ms) {
  const struct {
    int shorter, side;
  } cases[] = {{0, 150}, {240, 150}, {250, 150}, {300, 180}, {400, 240}, {433, 260}, {434, 260}, {1080, 260}};
  for (const auto& c : cases) EXPECT_EQ(RoundVideoNotePlayer::sideFor(c.shorter), c.side) << c.shorter;

  auto p = player(local());
  const QSize screen = p->screen()->size();
  // The real screen differs between computers, so the expected side is worked out from it rather
  // than written down.
  const int first = RoundVideoNotePlayer::sideFor(std::min(screen.width(), screen.height()));
  EXPECT_EQ(p->side(), first) << "the first side is taken at once";
  EXPECT_EQ(p->size(), QSize(first, first));
  p->setScreenShorterSide(200);
  // Ten milliseconds beyond the 220 ms move, so it has surely ended. A shorter edge of 200 would
  // give 120, which the lower limit raises to 150.
  step(230);
  EXPECT_EQ(p->side(), 150);
  p->setScreenShorterSide(400);
  step(110);
  // Half the time is past; an ease-out cubic has covered 7/8 of the way.
  EXPECT_GT(p->side(), 150 + 90 * 0.5);
  EXPECT_LT(p->side(), 240);
  // At half time the curve stands at 1 - 0.5^3 = 0.875, so the side should be about 228.75. The
  // margin of 6 allows for rounding and for how the steps fall.
  EXPECT_NEAR(p->side(), 150 + 90 * 0.875, 6);
  // Together with the first 110 ms this makes 230 ms, again just past the end.
  step(120);
  EXPECT_EQ(p->side(), 240);
  EXPECT_EQ(p->size(), QSize(240, 240));
}

TEST_F(RoundNote, TheFirstTapLoadsSilentlyThenPlaysWithSound) {
  auto p = player(local());
  const QString file = QUrl::fromLocalFile(note).toString();
  EXPECT_FALSE(p->isLoaded());
  EXPECT_EQ(players->made, 0) << "nothing is set up before a tap";
  QTest::mouseClick(p.get(), Qt::LeftButton, {}, p->rect().center());
  ASSERT_EQ(players->made, 1);
  FakeVideoPlayer* v = players->last;
  EXPECT_TRUE(p->isInitializing());
  EXPECT_TRUE(p->findChild<QWidget*>("videonote-spinner")->isVisible());
  // The volume goes to 0 before the load, so nothing can be heard while the clip is being
  // prepared.
  EXPECT_EQ(v->calls, QStringList({"volume 0", "video", "load " + file}));
  EXPECT_TRUE(p->isMuted());

  // Stands for the player learning the clip's length. This ends the silent load: the sound comes
  // back first and playback starts after it, without another tap.
  v->knowClip(Millis(3000));
  EXPECT_TRUE(p->isLoaded());
  EXPECT_FALSE(p->isInitializing());
  EXPECT_FALSE(p->findChild<QWidget*>("videonote-spinner")->isVisible());
  EXPECT_FALSE(p->isMuted());
  // The first three calls belong to the load checked above, so only what followed them is
  // compared.
  EXPECT_EQ(v->calls.mid(3), QStringList({"volume 1", "play " + file}));

  // Pause, play again without touching the volume, and from the start once it ended.
  v->calls.clear();
  p->tap();
  p->tap();
  // After the end a plain play is not enough; the next tap has to seek to 0 first, as the expected
  // calls show.
  v->reachEnd();
  p->tap();
  EXPECT_EQ(v->calls, QStringList({"pause", "play " + file, "seek 0", "play " + file}));
  EXPECT_EQ(players->made, 1);
}

TEST_F(RoundNote, WhatItPlaysFromAndWhenItGivesUp) {
  const QString file = QUrl::fromLocalFile(note).toString();
  const struct {
    const char* name;
    std::optional<QString> localPath;
    std::optional<QString> remoteUrl;
    QStringList refuse;
    bool failDuringLoad;
    const char* loads;  // empty when it ends failed
  } cases[] = {
      {"a local copy", note, QString("https://media.example/n.mp4"), {}, false, "file"},
      {"a vanished copy and no address", dir.filePath("gone.mp4"), std::nullopt, {}, false, ""},
      {"a player that refuses to load", note, std::nullopt, {"load"}, false, ""},
      {"a player that refuses the volume", note, std::nullopt, {"volume"}, false, ""},
      {"a clip the player cannot open", note, std::nullopt, {}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list must be set before the tap, because the player is created and loaded inside it.
    players->refuse = c.refuse;
    RoundVideoNotePlayer::Inputs in;
    in.localPath = c.localPath;
    in.remoteUrl = c.remoteUrl;
    in.canDownload = true;
    auto p = player(in);
    // Remembered per row, since the counter keeps growing from one row to the next.
    const int made = players->made;
    p->tap();
    // Here load itself is accepted and the error comes later, so the note has to give up from its
    // loading state.
    if (c.failDuringLoad) players->last->breakDown();
    // Carries out deletions still waiting from deleteLater, so that the released count below
    // includes players that were dropped but not yet destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString loads = QString::fromLatin1(c.loads);
    EXPECT_EQ(p->isFailed(), loads.isEmpty());
    EXPECT_EQ(p->isInitializing(), !loads.isEmpty()) << "loading until the player knows the clip";
    if (loads.isEmpty()) {
      // Failed stays failed: a tap sets nothing up again.
      const int after = players->made;
      p->tap();
      EXPECT_EQ(players->made, after);
      // The totals cover earlier rows too. They can match because the player of the first row,
      // which loads normally, goes away with its view at the end of that round.
      EXPECT_EQ(players->released, players->made) << "no player is kept after a failure";
    } else {
      ASSERT_EQ(players->made, made + 1);
      // The table says "file" because the address of the temporary note is only known at run time.
      EXPECT_EQ(players->last->calls.last(), "load " + (loads == u"file" ? file : loads));
    }
  }
  // An address is never streamed: the first tap asks for the shared download
  // and the note loads from the copy the next inputs bring.
  players->refuse.clear();
  {
    int downloads = 0;
    RoundVideoNotePlayer::Inputs in;
    // The same vanished copy failed in the table above. With an address to fetch from, it leads to
    // a download instead.
    in.localPath = dir.filePath("gone.mp4");
    in.remoteUrl = QStringLiteral("https://media.example/n.mp4");
    in.canDownload = true;
    in.onDownload = [&downloads] { ++downloads; };
    auto fetched = player(in);
    const int made = players->made;
    fetched->tap();
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(fetched->isFetching());
    EXPECT_TRUE(fetched->isInitializing()) << "the spinner while the copy comes";
    EXPECT_EQ(players->made, made) << "no player before there is a file";
    // The state now reports a running download, as its owner would pass it back after the request.
    in.downloadState = {AttachmentDownloadPhase::downloading, 0.4, std::nullopt, std::nullopt};
    fetched->setInputs(in);
    fetched->tap();
    EXPECT_EQ(downloads, 1) << "one download however often it is tapped";
    // The download fails: back to the play badge, and a tap tries again.
    in.downloadState = {AttachmentDownloadPhase::failed, 0.0, std::nullopt, QStringLiteral("Download failed (503)")};
    fetched->setInputs(in);
    EXPECT_FALSE(fetched->isFetching());
    EXPECT_FALSE(fetched->isInitializing());
    EXPECT_FALSE(fetched->isFailed());
    fetched->tap();
    EXPECT_EQ(downloads, 2);
    in.localPath = note;
    in.downloadState = {AttachmentDownloadPhase::done, 1.0, note, std::nullopt};
    // No tap follows. The note remembers the earlier one and loads as soon as a file is there.
    fetched->setInputs(in);
    ASSERT_EQ(players->made, made + 1);
    EXPECT_EQ(players->last->calls.last(), "load " + file);
    players->last->knowClip(Millis(1000));
    EXPECT_TRUE(fetched->isPlaying()) << "and plays once it is loaded";
  }

  // Errors of pause and play are swallowed and leave the note usable.
  auto p = player(local());
  p->tap();
  players->last->knowClip(Millis(1000));
  players->refuse = {"pause"};
  EXPECT_NO_THROW(p->tap());
  EXPECT_FALSE(p->isFailed());
  players->refuse = {"play"};
  // The pause was refused, so the state is set by hand to make the next tap take the play path.
  players->last->current = MediaPlayer::State::paused;
  EXPECT_NO_THROW(p->tap());
  EXPECT_FALSE(p->isFailed());
  players->refuse.clear();
}

TEST_F(RoundNote, WithoutASourceTheBadgeOffersTheSharedDownload) {
  // The badge needs an address that can be downloaded and no running upload. A finished download
  // without a local file counts as not downloaded, so it is offered again; only a running one
  // turns the tap into a cancel.
  const struct {
    const char* name;
    bool canDownload;
    bool uploading;
    Phase phase;
    bool badge;
    const char* tapDoes;
  } cases[] = {
      {"no address at all", false, false, Phase::idle, false, ""},
      {"still uploading", true, true, Phase::idle, false, ""},
      {"idle", true, false, Phase::idle, true, "download"},
      {"failed", true, false, Phase::failed, true, "download"},
      {"done but the file went", true, false, Phase::done, true, "download"},
      {"downloading", true, false, Phase::downloading, true, "cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList did;
    RoundVideoNotePlayer::Inputs in;
    in.canDownload = c.canDownload;
    in.isUploading = c.uploading;
    in.downloadState.phase = c.phase;
    in.onDownload = [&] { did << "download"; };
    in.onCancelDownload = [&] { did << "cancel"; };
    auto p = player(in);
    EXPECT_EQ(p->objectName(), "videonote-frame");
    auto* badge = p->findChild<QWidget*>("videonote-download");
    EXPECT_EQ(badge->isVisible(), c.badge);
    if (c.badge) QTest::mouseClick(badge, Qt::LeftButton, {}, badge->rect().center());
    // A point near the corner lies outside the circle: on a 150 side it is about 95 from the
    // centre, while the radius is 75. This click must add nothing to `did`, so a badge row ends
    // with one entry and the others with none.
    QTest::mouseClick(p.get(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(did, c.badge ? QStringList{c.tapDoes} : QStringList());
    EXPECT_EQ(players->made, 0) << "nothing to play";
  }

  // The finished download hands over the local copy and the note plays.
  RoundVideoNotePlayer::Inputs in;
  in.canDownload = true;
  in.downloadState.phase = Phase::downloading;
  in.downloadState.progress = 0.4;
  auto p = player(in);
  in.localPath = note;
  in.downloadState = AttachmentDownloadState{Phase::done, 1.0, note, std::nullopt};
  // The same widget changes from frame to player when its inputs bring a file. Its object name
  // changes with it, which is how other tests tell the two apart.
  p->setInputs(in);
  EXPECT_EQ(p->objectName(), "videonote-inline-player");
  EXPECT_FALSE(p->findChild<QWidget*>("videonote-download")->isVisible());
  p->tap();
  EXPECT_EQ(players->made, 1);
}

TEST_F(RoundNote, LongPressSheetPausesFirstAndRunsTheChosenRow) {
  QStringList log;
  presenter.log = &log;
  // Without any action nothing opens.
  auto bare = player(local());
  // These inputs have neither a save callback nor media actions, so the press must not bring up an
  // empty sheet.
  longPress(bare.get());
  EXPECT_EQ(presenter.opened, 0);

  const struct {
    const char* name;
    bool save, reply, remove;
    QStringList rows;
  } cases[] = {
      {"everything", true, true, true, {"videonote-menu-save", "videonote-menu-reply", "videonote-menu-delete"}},
      {"reply only", false, true, false, {"videonote-menu-reply"}},
      {"save and delete", true, false, true, {"videonote-menu-save", "videonote-menu-delete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoundVideoNotePlayer::Inputs in = local();
    // Saving comes from the inputs themselves, while reply and delete come from the media actions.
    // A row appears only when its callback is set.
    if (c.save) in.onSave = [&] { log << "save"; };
    ChatMediaActions actions;
    if (c.reply) actions.onReply = [&] { log << "reply"; };
    if (c.remove) actions.onDelete = [&] { log << "delete"; };
    in.mediaActions = actions;
    auto p = player(in);
    // `presenter.tap` is still empty here, so the sheet's rows are recorded and none is chosen.
    longPress(p.get());
    EXPECT_EQ(presenter.rows, c.rows);
    EXPECT_FALSE(p->isLoaded()) << "a long press is no tap";
  }

  // During playback it pauses before the sheet opens; the row closes the sheet and then runs.
  RoundVideoNotePlayer::Inputs in = local();
  // The first two callbacks are left empty and bring no rows, so delete stands alone in the sheet.
  in.mediaActions = ChatMediaActions{{}, {}, [&] { log << "delete"; }};
  auto p = player(in);
  p->tap();
  players->last->knowClip(Millis(2000));
  ASSERT_TRUE(p->isPlaying());
  // Forgets the load and first play, so the check below sees only what the long press causes.
  players->last->calls.clear();
  log.clear();
  presenter.tap = "videonote-menu-delete";
  longPress(p.get());
  // A single pause also shows that closing the sheet does not resume playback.
  EXPECT_EQ(players->last->calls, QStringList{"pause"});
  EXPECT_EQ(log, QStringList({"sheet opened", "delete"}));
  EXPECT_EQ(presenter.rows, QStringList{"videonote-menu-delete"});
  EXPECT_EQ(AppLocalizations::of(p.get()).text(tx::commonDelete), "Delete");
  presenter.tap.clear();
  // `log` is local to this test while the presenter lives on in the fixture, so the pointer is
  // dropped before the list goes.
  presenter.log = nullptr;
}

TEST_F(RoundNote, TheBubbleGivesAFreshPlayerOnlyForAnotherNoteAndSavesItsCopy) {
  AppThemeRoot themeRoot;
  themeRoot.start();
  backend.on("GET", "/media/n.mp4", FakeReply::raw(200, "a served note", "video/mp4"));
  ChatAttachmentBubble b(videoNote(address("/media/n.mp4?sig=1")), {});
  b.show();
  QCoreApplication::processEvents();
  auto* first = b.findChild<RoundVideoNotePlayer*>("videonote-inline-player");
  ASSERT_TRUE(first);
  EXPECT_FALSE(b.findChild<QWidget*>("attachment-video-tile")) << "a note is no video tile";
  // Only the signature in the query changed. The note must still count as the same one, or a
  // re-signed address would interrupt playback.
  b.setAttachment(videoNote(address("/media/n.mp4?sig=2")));
  EXPECT_EQ(b.findChild<RoundVideoNotePlayer*>("videonote-inline-player"), first) << "re-signed, same note";
  // The tap fetches through the bubble's shared download, then loads the copy.
  first->tap();
  // A player appears only once the download has finished and the bubble has handed over the copy,
  // so this one wait covers the fetch and the start of the load.
  ASSERT_TRUE(driveUntil(clock, [&] { return players->made == 1; }));
  EXPECT_EQ(b.findChild<RoundVideoNotePlayer*>("videonote-inline-player"), first) << "the copy arriving keeps the player";
  EXPECT_EQ(backend.requestsTo("/media/n.mp4").size(), 1);
  ASSERT_TRUE(b.downloadState().localPath);
  EXPECT_EQ(players->last->calls.last(), "load " + QUrl::fromLocalFile(*b.downloadState().localPath).toString());

  b.setAttachment(videoNote("https://media.example/other.mp4"));
  // Gives the bubble a turn of the loop to finish replacing the old player before the new one is
  // looked up.
  QCoreApplication::processEvents();
  auto* second = b.findChild<RoundVideoNotePlayer*>("videonote-inline-player");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->isLoaded()) << "another note starts afresh";
  EXPECT_EQ(players->released, 1) << "the old note's player went with it";

  // An unsafe address is not played from; the badge offers the download instead.
  ChatAttachmentBubble unsafe(videoNote("file:///home/someone/n.mp4"), {});
  unsafe.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(unsafe.findChild<QWidget*>("videonote-download")->isVisible());
  EXPECT_FALSE(unsafe.findChild<QWidget*>("videonote-inline-player"));

  // A copy on this computer offers saving, which goes to the gallery as a video.
  ChatAttachmentBubble::Options o;
  // The actions are present but empty, so there is no reply or delete. The save row comes from the
  // bubble, which offers it because a local copy exists.
  o.mediaActions = ChatMediaActions{};
  ChatAttachmentBubble mine(videoNote(QString(), note), o);
  mine.show();
  QCoreApplication::processEvents();
  auto* p = mine.findChild<RoundVideoNotePlayer*>("videonote-inline-player");
  ASSERT_TRUE(p);
  presenter.tap = "videonote-menu-save";
  longPress(p);
  EXPECT_EQ(presenter.rows, QStringList{"videonote-menu-save"});
  // The saved path is the attachment's own local file, not a second copy.
  EXPECT_EQ(gallery->saved, QStringList{note});
  EXPECT_EQ(presenter.lastText(), "Saved to Photos");
  presenter.tap.clear();
}

TEST_F(RoundNote, Shots) {
  AppThemeRoot themeRoot;
  themeRoot.start();
  QWidget panel;
  panel.setAutoFillBackground(true);
  auto* grid = new QGridLayout(&panel);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(14);
  auto add = [&](RoundVideoNotePlayer::Inputs in, int row, int col) {
    // The panel owns the players as their parent, so the raw pointers returned here are good for
    // as long as it lives.
    auto* p = new RoundVideoNotePlayer(std::move(in), &panel);
    // An edge of 250 asks for the smallest side, 150, whatever screen the test runs on.
    p->setScreenShorterSide(250);
    grid->addWidget(p, row, col);
    return p;
  };
  add(local(), 0, 0);
  auto* loading = add(local(), 0, 1);
  auto* playing = add(local(), 0, 2);
  // Neither a file nor an address, so a tap ends in the failed look at once.
  RoundVideoNotePlayer::Inputs broken;
  broken.localPath = dir.filePath("gone.mp4");
  auto* failed = add(broken, 1, 0);
  RoundVideoNotePlayer::Inputs waiting;
  waiting.canDownload = true;
  add(waiting, 1, 1);
  waiting.downloadState = AttachmentDownloadState{Phase::downloading, 0.4, std::nullopt, std::nullopt};
  add(waiting, 1, 2);
  waiting.downloadState = AttachmentDownloadState{Phase::failed, 0, std::nullopt, QString("404")};
  add(waiting, 2, 0);
  panel.show();
  loading->tap();
  // Tapped after `loading`, so that `players->last` is this note's player. Only this one learns
  // its clip, and the other keeps its spinner for the shots.
  playing->tap();
  players->last->knowClip(Millis(4000));
  players->last->at = Millis(1500);
  players->last->showPicture(QColor(200, 120, 60));
  failed->tap();
  QCoreApplication::processEvents();
  EXPECT_TRUE(loading->isInitializing());
  EXPECT_TRUE(failed->isFailed());
  for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    runTask(AppTheme::setMode(mode));
    QPalette pal = panel.palette();
    // The panel is a plain widget, so its background is set by hand to suit each theme.
    pal.setColor(QPalette::Window, mode == HalvixThemeMode::dark ? QColor(24, 26, 32) : QColor(244, 245, 248));
    panel.setPalette(pal);
    step(100);
    ChatMediaTest::shoot(panel, mode == HalvixThemeMode::light ? "round_notes_light" : "round_notes_dark");
  }
  // Theme and locale are shared by the whole process. The theme goes back to light before the
  // right-to-left shot, and the locale is reset at the end so later tests start from the default.
  runTask(AppTheme::setMode(HalvixThemeMode::light));
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  // Set explicitly, so the grid mirrors its columns along with the texts.
  panel.setLayoutDirection(Qt::RightToLeft);
  step(100);
  ChatMediaTest::shoot(panel, "round_notes_rtl");
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// A note with picture and sound made by GStreamer's test sources, served by
// the backend, fetched and played through the desktop player on a computer
// without a sound device.
TEST_F(RoundNote, ARealNoteFromTheBackendLoadsPlaysPausesAndPlaysAgainFromTheStart) {
  const QString made = dir.filePath("ball.mp4");
  // Picture and sound both last about a second: 25 frames at 25 per second, and 43 buffers of 1024
  // samples, which is 44032 samples or just under a second at 44.1 kHz. The clip is short enough
  // to play to its end within the test.
  const int rc = QProcess::execute(
      QStringLiteral("gst-launch-1.0"),
      {"-q", "mp4mux", "name=mux", "!", "filesink", "location=" + made, "videotestsrc", "num-buffers=25", "pattern=smpte", "!",
       "video/x-raw,width=240,height=240,framerate=25/1", "!", "x264enc", "!", "h264parse", "!", "mux.", "audiotestsrc",
       "num-buffers=43", "samplesperbuffer=1024", "volume=0.2", "!", "audioconvert", "!", "avenc_aac", "!", "mux."});
  QFile clip(made);
  // A missing program and a failed pipeline both give a non-zero code, so a computer without these
  // tools skips the test instead of failing it.
  if (rc != 0 || !clip.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no GStreamer encoders here";
  backend.on("GET", "/media/ball.mp4", FakeReply::raw(200, clip.readAll(), "video/mp4"));
  // Removes the fake factory that SetUp installed. It must happen before the tap, which is when a
  // player is created.
  MediaPlayer::setFactory({});
  AppThemeRoot themeRoot;
  themeRoot.start();
  ChatAttachmentBubble b(videoNote(address("/media/ball.mp4")), {});
  b.show();
  QCoreApplication::processEvents();
  auto* p = b.findChild<RoundVideoNotePlayer*>("videonote-inline-player");
  ASSERT_TRUE(p);
  p->tap();
  EXPECT_TRUE(p->isFetching());
  // The fetch still runs on the fake clock, so it is driven like in the other tests; real waiting
  // starts only with the player.
  ASSERT_TRUE(driveUntil(clock, [&] { return !p->isFetching(); }));
  EXPECT_EQ(backend.requestsTo("/media/ball.mp4").size(), 1);
  // The desktop player runs on its own threads and timers, not the app clock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->isLoaded() || p->isFailed(); }, 15000));
  ASSERT_FALSE(p->isFailed());
  EXPECT_FALSE(p->isMuted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->isPlaying(); }, 5000));
  // The colour bars, where the idle circle is black and grey.
  const QPoint inside = p->rect().center() - QPoint(p->width() / 4, p->height() / 4);
  // Black and grey have no saturation, so a value above 100 can only come from the coloured bars.
  // The wait allows for the first frame arriving after playback is reported.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->grab().toImage().pixelColor(inside).hsvSaturation() > 100; }, 5000))
      << "a picture reached the circle";
  p->tap();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !p->isPlaying(); }, 3000)) << "a second tap pauses";
  p->tap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->isPlaying(); }, 3000)) << "and a third goes on";
  // Nobody taps here; the clip of about a second runs out by itself, which is what makes the next
  // tap a replay.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->isPlaying(); }, 5000)) << "the note ends";
  p->tap();
  EXPECT_TRUE(QTest::qWaitFor([&] { return p->isPlaying(); }, 3000)) << "played again from the start";
  // Still one request: pausing and replaying use the downloaded copy.
  EXPECT_EQ(backend.requestsTo("/media/ball.mp4").size(), 1);
}
