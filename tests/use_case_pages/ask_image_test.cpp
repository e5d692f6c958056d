// Pictures for the ask-image page: any picture the decoder reads becomes a
// JPEG without alpha; one that does not leaves the earlier picture.

#include "use_case_pages/use_case_support.h"

#include "features/local_ai/presentation/use_cases/ask_image/ask_image_page.h"
#include "platform/gallery_picker.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace localai {
namespace {

// Encodes in memory with the named format's writer. A format that cannot be written fails the test
// here, with the writer's reason, and not later as an odd decoding error.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return out;
}

// Two frames: red, then blue.
QByteArray twoFrameGif() {
  // GIF89a, 1x1, palette red and blue, one frame of each.
  static const unsigned char gif[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
      0xFF, 0, 0, 0, 0, 0xFF,                                // palette
      0x21, 0xF9, 4, 0, 10, 0, 0, 0,                         // graphic control
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,  // index 0
      0x21, 0xF9, 4, 0, 10, 0, 0, 0,
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,  // index 1
      0x3B};
  // The size is passed because the data contains zero bytes; read as a C string, it would end
  // after seven bytes.
  return QByteArray(reinterpret_cast<const char*>(gif), sizeof(gif));
}

// A picker that opens no dialog and hands back a fixed path. It notes the width it was asked for,
// which lets a test check what the page requests.
class HandsBytes final : public GalleryPicker {
public:
  explicit HandsBytes(QString path) : m_path(std::move(path)) {}
  QCoro::Task<std::optional<QString>> pickImage(int maxWidth, int quality) override {
    asked << maxWidth;
    (void)quality;
    // An empty path plays the user who cancels: the result is no value at all, which is different
    // from a path that cannot be read.
    if (m_path.isEmpty()) co_return std::nullopt;
    const QString path = m_path;
    co_return path;
  }
  QList<int> asked;

private:
  QString m_path;
};

class AskImageTest : public UseCasePageTest {
protected:
  void TearDown() override {
    // Removes the installed picker before the base cleans up, so none of them is left for the next
    // test.
    GalleryPicker::setInstance(nullptr);
    UseCasePageTest::TearDown();
  }
  // The file is closed when this function returns, so its bytes are on disk before the caller uses
  // the path.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // Ownership moves to GalleryPicker and the caller keeps a plain pointer to look at. Use it only
  // while this picker is installed; the next picks() replaces it.
  HandsBytes* picks(const QString& path) {
    auto picker = std::make_unique<HandsBytes>(path);
    HandsBytes* raw = picker.get();
    GalleryPicker::setInstance(std::move(picker));
    return raw;
  }
  QTemporaryDir dir;
};

TEST_F(AskImageTest, AnyReadablePictureBecomesAJpegOfItsFirstFrameWithoutAlpha) {
  QImage clear(64, 48, QImage::Format_ARGB32);
  // Fully transparent, yet with green underneath. The result is expected to be that green, about
  // (0, 200, 0): blending onto white would give 255, 255, 255 and onto black 0, 0, 0.
  clear.fill(QColor(0, 200, 0, 0));
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(QColor(30, 60, 90));
  const struct {
    const char* name;
    QByteArray bytes;
    QSize size;
    QColor centre;
  } cases[] = {
      {"png with alpha", encoded(clear, "png"), QSize(64, 48), QColor(0, 200, 0)},
      {"large jpeg", encoded(photo, "jpeg"), QSize(4000, 3000), QColor(30, 60, 90)},
      {"gif", twoFrameGif(), QSize(1, 1), QColor(255, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The large case keeps its 4000 by 3000 pixels, so toJpeg changes the format and not the size.
    // Scaling belongs to the picker.
    const QByteArray jpeg = AskImagePage::toJpeg(c.bytes);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpeg, "JPEG"));
    EXPECT_EQ(back.size(), c.size);
    EXPECT_FALSE(back.hasAlphaChannel());
    const QColor got = back.pixelColor(back.width() / 2, back.height() / 2);
    // JPEG is lossy, so each channel may be off by up to 12. The colours in the cases are far
    // enough apart that a wrong frame or background still fails.
    EXPECT_NEAR(got.red(), c.centre.red(), 12);
    EXPECT_NEAR(got.green(), c.centre.green(), 12);
    EXPECT_NEAR(got.blue(), c.centre.blue(), 12);
  }
  // Three ways to be unreadable: bytes of no image format, a real JPEG cut off after 100 bytes,
  // and nothing at all. All of them must throw, and none may give back a partial or blank picture.
  for (const QByteArray& bad : {QByteArray("not a picture"), encoded(photo, "jpeg").left(100), QByteArray()}) {
    EXPECT_THROW((void)AskImagePage::toJpeg(bad), std::runtime_error);
  }
}

TEST_F(AskImageTest, APickKeepsTheJpegAndAnUnreadableOneLeavesTheEarlierPicture) {
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(QColor(200, 120, 40));
  // The real picker scales to the width the page asks for.
  const QString prepared = GalleryPicker::prepare(write("photo.jpg", encoded(photo, "jpeg")), AskImagePage::pickWidth,
                                                  AskImagePage::jpegQuality, dir.path());
  AskImagePage page(nullptr, loads());
  page.show();
  HandsBytes* picker = picks(prepared);
  ASSERT_TRUE(runTask(page.pickImage()));
  // Written as a number and not as pickWidth, so a change to the constant is noticed here. The
  // 4000 by 3000 photo comes out 1280 wide.
  EXPECT_EQ(picker->asked, QList<int>{1280});
  ASSERT_TRUE(page.image().startsWith("\xFF\xD8"));
  QImage kept;
  ASSERT_TRUE(kept.loadFromData(page.image(), "JPEG"));
  EXPECT_EQ(kept.width(), 1280);
  const QByteArray earlier = page.image();
  EXPECT_TRUE(presenter.shown.empty());

  const QByteArray whole = encoded(photo, "png");
  // Both start like a real image and then break off, a PNG after a third of its bytes and a GIF
  // after its signature. Recognising the format is thus not enough; the decoding itself has to
  // succeed before the page replaces its picture.
  for (const QByteArray& broken : {whole.left(whole.size() / 3), QByteArray("GIF89a")}) {
    picks(write("broken.bin", broken));
    ASSERT_TRUE(runTask(page.pickImage()));
    EXPECT_EQ(page.image(), earlier);
    EXPECT_TRUE(presenter.lastText().startsWith("Could not read this image: ")) << presenter.lastText().toStdString();
  }
  // A cancelled pick changes nothing and says nothing.
  const std::size_t said = presenter.shown.size();
  picks(QString());
  ASSERT_TRUE(runTask(page.pickImage()));
  EXPECT_EQ(page.image(), earlier);
  EXPECT_EQ(presenter.shown.size(), said);
  // The question still has its opening text; picking, failing and cancelling leave it alone.
  EXPECT_EQ(page.question(), QStringLiteral("Describe what you see in this picture."));
}

}  // namespace
}  // namespace localai
