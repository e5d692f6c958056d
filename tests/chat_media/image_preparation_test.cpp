// Preparing a picked image for sending: scaling, orientation, the inline
// preview's size bound, bytes that are no picture, and the worker that runs
// it all off the UI thread and falls back to the picked file.

#include "features/messages/data/chat_image_processing.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <stdexcept>

namespace {

// Draws pictures in memory, encodes them and hands the bytes to the preparation functions, then
// decodes what comes back to measure it. The size a result reports and the pixels it carries are
// thus checked separately. The generated pictures differ in how well they compress, which decides
// whether the picked bytes are kept or a preview has to shrink. The synchronous functions are
// tested first; the last test runs the background task with its own encoder and passes the outcome
// to sendableImage together with the same job.
QByteArray encoded(const QImage& image, const char* format, int quality = 90) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  EXPECT_TRUE(writer.write(image));
  return out;
}

QImage flat(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  return image;
}

// Hard one-pixel edges, as in a screenshot of text: PNG keeps them small,
// JPEG does not.
QImage stripes(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = (x + y) % 2 ? 0xff000000u : 0xffffffffu;
  }
  return image;
}

QImage noise(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // A fixed seed gives the same pixels, and so about the same encoded sizes, on each run.
  QRandomGenerator random(42);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
  }
  return image;
}

// A JPEG whose EXIF says "turn a quarter clockwise to show" (orientation 6).
QByteArray withQuarterTurn(QByteArray jpeg) {
  const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
  QByteArray app1 = QByteArray::fromHex("ffe1");
  // The length counts its own two bytes and the six of the Exif marker, but not the ffe1 before
  // it. With 26 bytes of tiff it is 34, written high byte first as 00 22.
  const int length = 2 + 6 + int(tiff.size());
  app1.append(char(length >> 8)).append(char(length & 0xff));
  // The count 6 is needed: without it the append would stop at the first zero byte and drop the
  // two that end the marker.
  app1.append("Exif\0\0", 6).append(tiff);
  // A JPEG has to begin with its two-byte start marker, so the segment goes in right behind it.
  return jpeg.insert(2, app1);
}

// Gives the size of the stored pixels, since QImage does not apply an EXIF turn when loading.
// Bytes that cannot be decoded give an empty size.
QSize sizeOf(const QByteArray& bytes) {
  QImage image;
  image.loadFromData(bytes);
  return image.size();
}

}  // namespace

TEST(ImagePreparation, SizesTypesAndOrientation) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString mime;
    ImageSendQuality quality;
    QSize reported;
    QString sentMime;
    // Whether the result must be the input byte for byte. If false, the sent bytes are decoded and
    // measured as well.
    bool keepsPickedBytes;
  };
  const QByteArray photo = encoded(noise(4000, 3000), "jpg", 95);
  // One bit per pixel keeps the PNG small, and 1200 is under the longest side of 1600, so scaling
  // plays no part in this case.
  const QByteArray screenshot = encoded(stripes(1200, 800).convertToFormat(QImage::Format_Mono), "png");
  // Stored as 2000 x 1000, upright as 1000 x 2000. Standard quality divides by 2000 / 1600 = 1.25,
  // which gives 800 x 1600.
  const QByteArray turned = withQuarterTurn(encoded(flat(2000, 1000), "jpg"));
  const QByteArray exactly = encoded(noise(1600, 900), "jpg", 95);
  const Case cases[] = {
      {"a photo is scaled to the longest side", photo, "image/jpeg", ImageSendQuality::standard, {1600, 1200},
       "image/jpeg", false},
      {"a flat PNG whose JPEG is larger stays", screenshot, "image/png", ImageSendQuality::standard, {1200, 800},
       "image/png", true},
      {"original keeps the bytes, upright size", turned, "image/jpeg", ImageSendQuality::original, {1000, 2000},
       "image/jpeg", true},
      {"standard scales the upright picture", turned, "image/jpeg", ImageSendQuality::standard, {800, 1600},
       "image/jpeg", false},
      {"exactly the longest side is not scaled", exactly, "image/jpeg", ImageSendQuality::standard, {1600, 900},
       "image/jpeg", false},
  };
  for (const auto& c : cases) {
    const auto out = processImageForSend(c.bytes, c.mime, c.quality);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(QSize(out->width, out->height), c.reported) << c.name;
    EXPECT_EQ(out->mimeType, c.sentMime) << c.name;
    EXPECT_EQ(out->bytes == c.bytes, c.keepsPickedBytes) << c.name;
    // Kept bytes are not measured: the turned picture still decodes as 2000 x 1000 although 1000 x
    // 2000 is rightly reported for it.
    if (!c.keepsPickedBytes) {
      EXPECT_EQ(sizeOf(out->bytes), c.reported) << c.name << ": the sent pixels";
    }
  }
}

TEST(ImagePreparation, PreviewIsBoundedAndNeverEnlarged) {
  const auto small = buildThumbnailDataUri(encoded(flat(100, 50), "png"));
  ASSERT_TRUE(small);
  EXPECT_TRUE(small->startsWith("data:image/jpeg;base64,"));
  EXPECT_EQ(sizeOf(*decodeThumbnailDataUri(small)), QSize(100, 50));

  const auto wide = buildThumbnailDataUri(encoded(flat(3000, 1000), "png"));
  ASSERT_TRUE(wide);
  // 3000 x 1000 is brought to a width of 320; the height is 1000 * 320 / 3000 = 106.7, rounded to
  // 107.
  EXPECT_EQ(sizeOf(*decodeThumbnailDataUri(wide)), QSize(320, 107));

  // Noise compresses worst: the preview shrinks until it fits.
  const auto busy = buildThumbnailDataUri(encoded(noise(320, 240), "png"));
  ASSERT_TRUE(busy);
  EXPECT_LE(busy->size(), ChatImageLimits::previewMaxChars);
  // The source is already 320 wide, so a smaller width comes from the limit on characters, not
  // from the limit on the side.
  EXPECT_LT(sizeOf(*decodeThumbnailDataUri(busy)).width(), 320);
}

TEST(ImagePreparation, BytesThatAreNoPicture) {
  const QByteArray heicLike = QByteArray::fromHex("0000001c6674797068656963") + QByteArray(64, '\x01');
  for (const QByteArray& bytes : {QByteArray("%PDF-1.4 not a picture"), heicLike, QByteArray()}) {
    // Bad bytes do not make the call fail: it returns a result whose image and preview are both
    // empty, whatever type the job claims.
    const PreparedImage out = prepareImageForSend(PrepareImageJob{bytes, ImageSendQuality::standard, "image/heic"});
    EXPECT_FALSE(out.image);
    EXPECT_FALSE(out.thumbnailDataUri);
  }
}

TEST(ImagePreparation, ReadingInlinePreviews) {
  struct Case {
    std::optional<QString> text;
    std::optional<QByteArray> bytes;
  };
  // The rows without base64 and with DATA in capitals carry the same payload as the accepted last
  // row, so it is their header that gets them refused. White space around the text is ignored.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"https://cdn.example/a.jpg", std::nullopt},
      {"data:image/jpeg,aGVsbG8=", std::nullopt},
      {"data:image/jpeg;base64,@@@", std::nullopt},
      {"DATA:image/jpeg;base64,aGVsbG8=", std::nullopt},
      {"data:image/jpeg;base64", std::nullopt},
      {"  data:image/jpeg;base64,aGVsbG8=\n", QByteArray("hello")},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeThumbnailDataUri(c.text), c.bytes) << c.text.value_or("<none>").toStdString();
}

TEST(ImagePreparation, WorkerRunsOffTheUiThreadAndFallsBackToThePickedFile) {
  // At 2400 x 1800 the picture is over the longest side, so it has to be scaled to 1600 x 1200 and
  // encoded again.
  const PrepareImageJob job{encoded(noise(2400, 1800), "jpg"), ImageSendQuality::standard, "image/jpeg"};
  // Atomic because the encoder may write it on the worker's thread while the test reads it on its
  // own.
  std::atomic<bool> onUiThread{false};
  QThread* const ui = QCoreApplication::instance()->thread();
  const JpegEncoder watching = [&](const QImage& image, int quality) {
    if (QThread::currentThread() == ui) onUiThread = true;
    return encodeJpeg(image, quality);
  };
  const auto prepared = runTask(prepareImageInBackground(job, watching), Millis(20000));
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(prepared->image);
  EXPECT_EQ(prepared->image->width, 1600);
  EXPECT_FALSE(onUiThread);

  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit JpegEncoder.
  const JpegEncoder failing = [](const QImage&, int) -> QByteArray { throw std::runtime_error("encoder broke"); };
  const auto failed = runTask(prepareImageInBackground(job, failing), Millis(20000));
  // The exception does not leave the task: it finishes with a result that has no image, and
  // sendableImage then takes bytes and type from the job.
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->image);
  const ProcessedSendImage sent = sendableImage(job, *failed);
  EXPECT_EQ(sent.bytes, job.bytes);
  EXPECT_EQ(sent.mimeType, "image/jpeg");
}
