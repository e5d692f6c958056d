// Pictures of chat media as a user sees it, in light, dark and Arabic from
// right to left: every tile through its download phases and the upload
// states, the album layouts, the gallery at 3 / 7, and both viewers with
// their menu open over them.

#include "chat_media_support.h"
#include "fake_video_player.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/services/chat_auto_download_settings.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"
#include "features/messages/presentation/widgets/chat_image_album.h"
#include "features/messages/presentation/widgets/fullscreen_image_page.h"
#include "features/messages/presentation/widgets/video_player_page.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Shows bubbles, albums and viewers against a fake backend and a fake video player, and takes a
// picture of them in each look. A test first brings its widgets to a known state by driving the
// fixture's clock; eachLook then switches theme, locale and direction, waits for things to settle
// and calls back for the shot. Theme, locale and player factory belong to the whole process, so
// TearDown puts them back for the tests that follow. The JPEGs are drawn here, so no picture files
// are needed.
QByteArray markedJpeg(QColor color, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QPainter p(&image);
  // The lighter block sits above the middle, so a picture that is cropped or upside down can be
  // told from a right one. At 440 x 340 it starts at 146, 85 and measures 147 x 113.
  p.fillRect(QRect(QPoint(size.width() / 3, size.height() / 4), size / 3), color.lighter(160));
  // The painter has to let go of the image before it is saved.
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return out;
}

QString preview(QColor color) {
  // The picture is carried in the text itself, so showing it takes no request to the backend.
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(markedJpeg(color, QSize(96, 72)).toBase64());
}

struct Look {
  const char* name;
  HalvixThemeMode mode;
  bool arabic;
};
// Right to left is taken in the light theme only.
constexpr Look kLooks[] = {{"light", HalvixThemeMode::light, false},
                           {"dark", HalvixThemeMode::dark, false},
                           {"rtl", HalvixThemeMode::light, true}};

}  // namespace

class MediaShots : public ChatMediaWorld {
protected:
  void SetUp() override {
    ChatMediaWorld::SetUp();
    // Keeps the state shared with the fake players, through which a test later reaches the player
    // a page has made.
    players = FakeVideoPlayer::install();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    // Each tile's phase is the test's doing, not the auto-download's.
    for (auto media : {AutoDownloadMedia::photos, AutoDownloadMedia::videos, AutoDownloadMedia::files})
      ChatAutoDownloadSettings::setRule(media, AutoDownloadRule::never);
  }
  void TearDown() override {
    // No locale means the Arabic one set by the last look is dropped.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    // Gives the event loop a moment to deliver the theme and locale changes while themeRoot still
    // exists.
    QTest::qWait(10);
    themeRoot.reset();
    MediaPlayer::setFactory({});
    ChatMediaWorld::TearDown();
  }
  void settle(int ms) {
    // Small steps with events handled in between let a timer started in one step fire in a later
    // one. 800 ms makes 40 steps; a rest under 20 ms is dropped.
    for (int i = 0; i < ms / 20; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  // Takes `shoot` once in each look, `w` set to that look's direction.
  void eachLook(QWidget& w, const std::function<void(const QString& look)>& shoot) {
    for (const Look& look : kLooks) {
      runTask(AppTheme::setMode(look.mode));
      runTask(LocaleController::instance().setLocale(look.arabic ? std::optional<AppLocale>(AppLocale("ar")) : std::nullopt));
      w.setLayoutDirection(look.arabic ? Qt::RightToLeft : Qt::LeftToRight);
      settle(800);
      // Read after settling, so that the background colour belongs to the new theme. The test's
      // bare windows do not take it from there themselves.
      QPalette pal = w.palette();
      pal.setColor(QPalette::Window, hv(&w).bg);
      w.setPalette(pal);
      shoot(QString::fromLatin1(look.name));
    }
  }
  ChatAttachment attachment(ChatAttachmentKind kind, const QString& path, const QString& name, qint64 size) const {
    ChatAttachment a;
    a.url = address(path);
    a.fileName = name;
    a.sizeBytes = size;
    a.kind = kind;
    // Only pictures get an inline preview. Its blue differs from the orange full picture, so a
    // shot tells which of the two a tile is showing.
    if (kind == ChatAttachmentKind::image) a.thumbnailUrl = preview(QColor(70, 130, 180));
    return a;
  }

  std::shared_ptr<FakeVideoPlayer::Shared> players;
  std::unique_ptr<AppThemeRoot> themeRoot;
};

TEST_F(MediaShots, EveryTileThroughItsPhasesAndTheUploadStates) {
  // Idle serves nothing; downloading is held at 37 %; failed answers 404;
  // done serves the whole file.
  const char* phases[] = {"idle", "downloading", "failed", "done"};
  // The position in this table is the grid row, and the extension goes into the tile's path.
  const struct {
    ChatAttachmentKind kind;
    const char* ext;
    const char* name;
  } kinds[] = {{ChatAttachmentKind::image, "jpg", "harbour.jpg"},
               {ChatAttachmentKind::video, "mp4", "harbour walk.mp4"},
               {ChatAttachmentKind::file, "pdf", "Harbour permit.pdf"}};
  QWidget panel;
  panel.setAutoFillBackground(true);
  auto* grid = new QGridLayout(&panel);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(14);
  QList<ChatAttachmentBubble*> tapped;
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < 4; ++s) {
      // Each tile has a path of its own, such as /tiles/1-failed.mp4, so that one tile's answer
      // cannot serve another.
      const QString path = QStringLiteral("/tiles/%1-%2.%3").arg(k).arg(phases[s]).arg(kinds[k].ext);
      const QByteArray whole = kinds[k].kind == ChatAttachmentKind::image ? markedJpeg(QColor(200, 120, 60), QSize(440, 340))
                                                                           : QByteArray(1000, 'x');
      // The first 374 bytes come at once and the rest ten minutes later, which leaves the tile
      // partway while the shots are taken. Of the 1000-byte bodies that is 37.4 %.
      if (s == 1) backend.on("GET", path, FakeReply::raw(200, whole.left(374)).thenChunk(whole.mid(374), Millis(600000)));
      if (s == 2) backend.on("GET", path, FakeReply::raw(404));
      if (s == 3) backend.on("GET", path, FakeReply::raw(200, whole));
      auto* b = new ChatAttachmentBubble(attachment(kinds[k].kind, path, QString::fromLatin1(kinds[k].name), 245000), {}, &panel);
      grid->addWidget(b, k, s, Qt::AlignTop | Qt::AlignLeading);
      // Idle tiles are left out, so the list holds three tiles per kind in the order downloading,
      // failed, done. The check on the phases below counts on that order.
      if (s > 0) tapped << b;
    }
  }
  // The upload states, on the user's own gradient too.
  ChatAttachmentBubble::Options uploading;
  uploading.isUploading = true;
  uploading.uploadProgress = 0.6;
  uploading.onCancelUpload = [] {};
  ChatAttachmentBubble::Options failed;
  failed.isMine = true;
  failed.uploadFailed = true;
  ChatAttachment sending = attachment(ChatAttachmentKind::image, "/tiles/sending.jpg", "sending.jpg", 245000);
  // A picture still being sent has no address yet; what the tile can show is the inline preview,
  // which stays set.
  sending.url.clear();
  grid->addWidget(new ChatAttachmentBubble(sending, uploading, &panel), 3, 0, Qt::AlignTop | Qt::AlignLeading);
  auto* own = new ChatMediaTest::BrandBacking(&panel);
  ChatAttachment notSent = attachment(ChatAttachmentKind::file, "/tiles/notes.txt", "Site notes.txt", 3100);
  notSent.url.clear();
  (new QVBoxLayout(own))->addWidget(new ChatAttachmentBubble(notSent, failed, own));
  grid->addWidget(own, 3, 1, 1, 2, Qt::AlignTop | Qt::AlignLeading);
  panel.resize(1000, 780);
  panel.show();
  // Tapped only after every answer is registered and the panel is shown.
  for (ChatAttachmentBubble* b : tapped) b->tapDownload();
  // All nine tapped tiles have to be in their expected phase at the same moment, since one shot
  // shows them together.
  ASSERT_TRUE(driveUntil(clock, [&] {
    for (int i = 0; i < tapped.size(); ++i) {
      const auto phase = tapped[i]->downloadState().phase;
      // Turns the place in the list back into the phase: tile 4 gives 4 % 3 + 1 = 2, the failed
      // one of the second kind.
      const int s = i % 3 + 1;
      // The downloading phase alone is not enough: some progress is awaited too, so the shot does
      // not catch an empty start.
      if ((s == 1 && !(phase == AttachmentDownloadPhase::downloading && tapped[i]->downloadState().progress > 0)) ||
          (s == 2 && phase != AttachmentDownloadPhase::failed) || (s == 3 && phase != AttachmentDownloadPhase::done))
        return false;
    }
    return true;
  }));
  eachLook(panel, [&](const QString& look) { ChatMediaTest::shoot(panel, "attachment_tiles_" + look); });
  // Comes after the shots, which need these tiles still downloading.
  for (ChatAttachmentBubble* b : tapped)
    if (b->downloadState().phase == AttachmentDownloadPhase::downloading) b->tapDownload();
}

TEST_F(MediaShots, AlbumsAndTheGalleryAtThreeOfSeven) {
  QList<ChatAttachment> seven;
  for (int i = 0; i < 7; ++i) {
    ChatAttachment a;
    a.kind = ChatAttachmentKind::image;
    a.fileName = QStringLiteral("pier-%1.jpg").arg(i + 1);
    // Steps of 45 degrees give seven different hues, from 0 to 270, so each picture can be
    // recognised in any layout. With neither address nor local path set, the preview is all there
    // is.
    a.thumbnailUrl = preview(QColor::fromHsv(i * 45, 150, 200));
    seven << a;
  }
  QWidget panel;
  panel.setAutoFillBackground(true);
  auto* row = new QHBoxLayout(&panel);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  // Each album takes the first n of the same seven, so a colour means the same picture in all
  // five.
  for (int n : {1, 2, 3, 4, 7}) row->addWidget(new ChatImageAlbum(seven.mid(0, n), {}, &panel), 0, Qt::AlignTop);
  panel.show();
  eachLook(panel, [&](const QString& look) { ChatMediaTest::shoot(panel, "image_albums_" + look); });

  // The third of seven, its full picture on this computer.
  const QString file = dir.filePath("pier-3.jpg");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(markedJpeg(QColor(60, 120, 170), QSize(800, 600)));
  f.close();
  // Set before the gallery is built from the list. The albums above were made without it and stay
  // on previews.
  seven[2].localPath = file;
  // The index counts from zero, so 2 is the picture the counter calls 3 / 7.
  ChatImageGalleryPage gallery(seven, 2, {});
  gallery.resize(480, 720);
  gallery.show();
  // The page may not exist yet, hence the null check; then the wait goes on until the full picture
  // has replaced the preview.
  ASSERT_TRUE(driveUntil(clock, [&] { return gallery.pageAt(2) && gallery.pageAt(2)->showsFullImage(); }));
  EXPECT_EQ(gallery.counterText(), "3 / 7");
  eachLook(gallery, [&](const QString& look) { ChatMediaTest::shoot(gallery, "image_gallery_" + look); });
}

TEST_F(MediaShots, BothViewersWithTheirMenuOpen) {
  const QString picture = dir.filePath("harbour.jpg");
  QFile f(picture);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(markedJpeg(QColor(200, 120, 60), QSize(800, 600)));
  f.close();
  const ChatMediaActions actions{[] {}, [] {}, [] {}};
  // Opens the menu afresh for each look and closes it again with Escape, so the next look starts
  // from the bare viewer.
  const auto withMenu = [&](QWidget& window, QToolButton* menu, const QString& name) {
    eachLook(window, [&](const QString& look) {
      QTest::mouseClick(menu, Qt::LeftButton);
      settle(600);
      QWidget* sheet = window.findChild<QWidget*>("media-menu");
      // A failed assertion leaves just this callback; eachLook still goes on with the next look.
      ASSERT_TRUE(sheet && sheet->isVisible()) << look.toStdString();
      ChatMediaTest::shoot(window, name + "_" + look);
      QTest::keyClick(sheet, Qt::Key_Escape);
      settle(600);
      // Processing events by hand does not carry out deferred deletes, so they are sent here.
      // Otherwise the closed sheet could still be found as a child below.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_FALSE(window.findChild<QWidget*>("media-menu")) << "closed again";
    });
  };

  QWidget imageWindow;
  imageWindow.resize(480, 720);
  auto* image = new FullscreenImagePage(QImage(picture), "harbour.jpg", picture, actions, [] {}, &imageWindow);
  // No layout holds the page, so it is given the window's size by hand.
  image->resize(imageWindow.size());
  imageWindow.show();
  withMenu(imageWindow, image->findChild<QToolButton*>("fullscreen-image-menu"), "image_page_menu");

  QWidget videoWindow;
  videoWindow.resize(480, 720);
  // The source is the JPEG from above: the fake player does not need a real clip, and the frame
  // seen is the one set by showPicture.
  auto* video = new VideoPlayerPage(picture, std::nullopt, "harbour walk.mp4", picture, actions, [] {}, &videoWindow);
  video->resize(videoWindow.size());
  videoWindow.show();
  players->last->showPicture(QColor(60, 120, 170));
  withMenu(videoWindow, video->findChild<QToolButton*>("fullscreen-video-menu"), "video_page_menu");
}
