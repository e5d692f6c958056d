// Saving chat media: stickers cut from the centre of a photo, a refused
// gallery that still leaves the sticker in the app's folder and says so,
// files that are no use to save, and the desktop folder's free names.

#include "core/config/app_paths.h"
#include "features/messages/presentation/widgets/media_gallery_saver.h"
#include "platform/gallery_saver.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace {

// Follows a picture from a local file to its saved copy, with a fake gallery that can refuse and a
// recorder for the notices. Source images are red with a green square where the crop is expected,
// so a misplaced crop shows as red at a corner of the sticker. Most saving goes through the fake
// installed by the fixture; the test of free names removes it to reach the platform's own saver,
// and the naming test calls the name function directly.
class FakeGallery : public GallerySaver {
public:
  bool allow = false;
  QStringList saved;
  bool hasAccess(Kind) override { return allow; }
  bool requestAccess(Kind) override { return allow; }
  // Records without looking at allow, so a refusal has to come from the access checks before it.
  QString saveFile(const QString& path, Kind) override {
    saved << path;
    return path;
  }
  // Throws when refused, so a caller that saves without asking meets an exception, not a quiet
  // success.
  QString saveBytes(const QByteArray&, const QString& fileName, Kind) override {
    if (!allow) throw std::runtime_error("refused");
    saved << fileName;
    return fileName;
  }
};

// Red everywhere but the given square. An empty rectangle leaves the picture all red, for tests
// that need just a valid image file.
QString writeImage(const QString& path, int w, int h, QRect square) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter p(&image);
  p.fillRect(square, Qt::green);
  // The painter has to let go of the image before it is saved.
  p.end();
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

}  // namespace

class GallerySaving : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    auto fake = std::make_unique<FakeGallery>();
    // Kept for switching access later; usable only while the fake is the installed instance.
    gallery = fake.get();
    GallerySaver::setInstance(std::move(fake));
    HalvixOverlayPresenter::setInstance(&snacks);
    host.show();
  }
  void TearDown() override { HalvixOverlayPresenter::setInstance(nullptr); }

  FakeGallery* gallery = nullptr;
  RecordingPresenter snacks;
  QWidget host;
};

TEST_F(GallerySaving, StickersAreTheCentreSquare) {
  struct Case {
    const char* name;
    int w, h;
    QRect square;
  };
  // The margin is half the difference of the sides: (4000 - 3000) / 2 = 500 and (1920 - 1080) / 2
  // = 420. For 101 × 100 it is 0.5, which becomes 1.
  const Case cases[] = {
      {"landscape photo", 4000, 3000, QRect(500, 0, 3000, 3000)},
      {"portrait", 1080, 1920, QRect(0, 420, 1080, 1080)},
      {"odd margin rounds half away", 101, 100, QRect(1, 0, 100, 100)},
  };
  for (const auto& c : cases) {
    const QString path = writeImage(dir.filePath(QString::fromLatin1(c.name) + ".png"), c.w, c.h, c.square);
    const auto bytes = MediaGallerySaver::makeStickerBytes(path);
    ASSERT_TRUE(bytes) << c.name;
    QImage sticker;
    ASSERT_TRUE(sticker.loadFromData(*bytes, "PNG")) << c.name;
    EXPECT_EQ(sticker.size(), QSize(512, 512)) << c.name;
    // One pixel in from the edges of the 512 square. In the odd case a crop starting at 0 would
    // stretch the red column to about 5 pixels and turn the left corners red.
    for (const QPoint corner : {QPoint(1, 1), QPoint(510, 1), QPoint(1, 510), QPoint(510, 510)})
      EXPECT_EQ(QColor(sticker.pixel(corner)).green(), 255) << c.name << " at " << corner.x() << "," << corner.y();
  }
  QFile junk(dir.filePath("junk.png"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  // A file that cannot be decoded gives no bytes at all.
  EXPECT_FALSE(MediaGallerySaver::makeStickerBytes(junk.fileName()));
}

TEST_F(GallerySaving, ARefusedGalleryKeepsTheStickerAndSaysSo) {
  struct Case {
    bool allow;
    QString notice;
  };
  const QString photo = writeImage(dir.filePath("photo.png"), 800, 600, QRect(100, 0, 600, 600));
  const QDir stickers(QDir(AppPaths::documentsDir()).filePath("stickers"));
  int made = 0;
  // Both rounds add to the same folder, so the count must be 1 after the refusal and 2 after the
  // success.
  for (const Case& c : {Case{false, "Couldn't save — check permissions"}, Case{true, "Saved to Photos as a sticker"}}) {
    gallery->allow = c.allow;
    clock.advance(Millis(1000));  // a sticker's name is its time
    const auto saved = runTask(MediaGallerySaver::createSticker(&host, photo));
    ASSERT_TRUE(saved);
    // The result tells whether the gallery took the sticker; the copy in the app's folder does not
    // make it true.
    EXPECT_EQ(*saved, c.allow);
    ++made;
    const QStringList files = stickers.entryList({"sticker-*.png"}, QDir::Files);
    EXPECT_EQ(files.size(), made);
    // The clock is read after the task, so the name matches only if time has not moved since it
    // was made.
    EXPECT_TRUE(files.contains(QStringLiteral("sticker-%1.png").arg(clock.nowUtc().toMSecsSinceEpoch())));
    EXPECT_EQ(snacks.lastText(), c.notice);
    EXPECT_EQ(snacks.shown.back().duration, Millis(2000));
  }
}

TEST_F(GallerySaving, OnlyUsableFilesAreSaved) {
  // Opening for writing and closing again creates the file with no bytes in it.
  QFile empty(dir.filePath("empty.mp4"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  EXPECT_FALSE(isUsableLocalFile(empty.fileName()));
  EXPECT_FALSE(isUsableLocalFile(std::nullopt));
  EXPECT_FALSE(isUsableLocalFile(QString("  ")));
  EXPECT_FALSE(isUsableLocalFile(dir.filePath("missing.jpg")));
  EXPECT_TRUE(isUsableLocalFile(writeImage(dir.filePath("ok.png"), 4, 4, QRect())));

  gallery->allow = false;
  EXPECT_FALSE(GallerySaverPlatform::saveVideoFile(empty.fileName()));
  gallery->allow = true;
  // Needs ok.png, which the check of usable files above has written.
  EXPECT_TRUE(GallerySaverPlatform::saveImageFile(dir.filePath("ok.png")));
}

TEST_F(GallerySaving, TheDesktopFolderGetsAFreeName) {
  // The desktop's Pictures folder, pointed into this test's folder.
  const QString config = dir.filePath("xdg");
  const QString pictures = dir.filePath("Pictures");
  QDir().mkpath(config);
  QFile dirs(config + "/user-dirs.dirs");
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write(("XDG_PICTURES_DIR=\"" + pictures + "\"\n").toUtf8());
  dirs.close();
  // The environment belongs to the whole process, so the old value is kept and put back. From the
  // change to the restoring the checks are EXPECTs, since a failing ASSERT would return early and
  // leave the changed value behind.
  const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  // Removes the fake, so the saves below write real files.
  GallerySaver::setInstance(nullptr);
  const QString photo = writeImage(dir.filePath("beach.png"), 8, 8, QRect());
  EXPECT_TRUE(GallerySaverPlatform::saveImageFile(photo));
  EXPECT_TRUE(GallerySaverPlatform::saveImageFile(photo));
  // A missing source fails and must not leave an entry in the folder either.
  EXPECT_FALSE(GallerySaverPlatform::saveImageFile(dir.filePath("gone.png")));
  if (previous.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", previous);
  // Listed by name, where the space of the second copy sorts before the dot of the first.
  EXPECT_EQ(QDir(pictures).entryList(QDir::Files), (QStringList{"beach (2).png", "beach.png"}));
}

TEST_F(GallerySaving, ASavedCopyIsNamedAsTheUserSawItWithTheTypeOfWhatItHolds) {
  // A downloaded copy is named by its address's digest; the gallery gets the
  // attachment's name, made safe, with the extension of the file's content.
  const QString copy = writeImage(dir.filePath("3f2a9c.jpg"), 8, 8, QRect());  // PNG bytes under .jpg
  // Folders are cut off at either kind of slash, leading dots go, and colon, star and question
  // mark become underscores. An empty name falls back to the copy's own base name, 3f2a9c.
  const struct {
    const char* shown;
    const char* saved;
  } cases[] = {
      {"Living room.png", "Living room.png"},
      {"Living room.jpg", "Living room.png"},
      {"../../.config/autostart/evil.desktop", "evil.png"},
      {"C:\\Users\\x\\photo.exe", "photo.png"},
      {"...hidden.png", "hidden.png"},
      {"a:b*c?.png", "a_b_c_.png"},
      {"", "3f2a9c.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GallerySaverPlatform::galleryName(copy, QString::fromUtf8(c.shown)), QString::fromUtf8(c.saved)) << c.shown;
}
