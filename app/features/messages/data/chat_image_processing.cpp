/*
 * Turns the bytes of a picked image into an upload version and a small inline preview. The
 * background call runs prepareImageForSend on the pool, which decodes the same bytes once for each
 * of the two results; no state is kept between calls. Encoding goes through the given JpegEncoder,
 * whose exceptions pass through the plain functions and are caught in the background call.
 * sendableImage then chooses what to upload from the job and its result.
 */
#include "features/messages/data/chat_image_processing.h"
#include "core/runtime/background_pool.h"

#include <QBuffer>
#include <QFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// The reader applies the orientation stored in the file, so width and height are those a viewer
// sees.
QImage decodeUpright(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();  // null for unknown formats and decoding errors
}

// Scales one side by target / longest: with target 1600, a 4000 x 3000 image gives 1600 and 1200.
// The lower bound is for thin images: at 10000 x 2 the height would round to 0, and scaling to
// that gives a null image.
int scaledSide(int side, int target, int longest) {
  const long v = std::lround(double(side) * double(target) / double(longest));
  return int(std::clamp<long>(v, 1, target));
}

constexpr int kPreviewEdges[] = {320, 240, 160, 96};
constexpr int kPreviewQualities[] = {60, 40, 25};

}  // namespace

QByteArray encodeJpeg(const QImage& image, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  if (!buffer.open(QIODevice::WriteOnly)) throw std::runtime_error("JPEG buffer cannot be opened");
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(quality);
  if (!writer.write(image)) throw std::runtime_error(writer.errorString().toStdString());
  return out;
}

std::optional<ProcessedSendImage> processImageForSend(const QByteArray& bytes, const QString& mimeType,
                                                      ImageSendQuality quality, const JpegEncoder& encoder) {
  const QImage upright = decodeUpright(bytes);
  if (upright.isNull()) return std::nullopt;
  // Even at original quality the image is decoded first, because the attachment needs its upright
  // size; the bytes themselves stay untouched.
  const ProcessedSendImage asPicked{bytes, upright.width(), upright.height(), mimeType};
  if (quality == ImageSendQuality::original) return asPicked;

  const int longest = std::max(upright.width(), upright.height());
  QImage image = upright;
  const bool scaled = longest > ChatImageLimits::longestSide;
  if (scaled) {
    image = upright.scaled(scaledSide(upright.width(), ChatImageLimits::longestSide, longest),
                           scaledSide(upright.height(), ChatImageLimits::longestSide, longest), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
  }
  QByteArray jpeg = encoder(image, ChatImageLimits::sendQuality);
  // An unscaled image is replaced only when the JPEG is smaller than the picked file. A scaled one
  // is replaced whatever its size, since the picked bytes still exceed the side limit.
  if (jpeg.size() < bytes.size() || scaled)
    return ProcessedSendImage{std::move(jpeg), image.width(), image.height(), QStringLiteral("image/jpeg")};
  return asPicked;
}

std::optional<QString> buildThumbnailDataUri(const QByteArray& bytes, const JpegEncoder& encoder) {
  const QImage upright = decodeUpright(bytes);
  if (upright.isNull()) return std::nullopt;
  const int longest = std::max(upright.width(), upright.height());
  static const QString prefix = QStringLiteral("data:image/jpeg;base64,");
  // Goes from the largest edge down, and at each edge from the best quality down, so the first
  // result that fits is the one kept. An image never grows: one 200 pixels long is used as it is
  // until edge 160.
  for (const int edge : kPreviewEdges) {
    const QImage image = edge < longest ? upright.scaled(scaledSide(upright.width(), edge, longest),
                                                         scaledSide(upright.height(), edge, longest),
                                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        : upright;
    for (const int quality : kPreviewQualities) {
      const QByteArray base64 = encoder(image, quality).toBase64();
      // The prefix takes 23 characters, so a JPEG of up to 14982 bytes (19976 in base64) fits the
      // limit of 20000.
      if (prefix.size() + base64.size() <= ChatImageLimits::previewMaxChars) return prefix + QString::fromLatin1(base64);
    }
  }
  return std::nullopt;
}

PreparedImage prepareImageForSend(const PrepareImageJob& job, const JpegEncoder& encoder) {
  PreparedImage out;
  out.image = processImageForSend(job.bytes, job.mimeType, job.quality, encoder);
  out.thumbnailDataUri = buildThumbnailDataUri(job.bytes, encoder);
  return out;
}

std::optional<QByteArray> decodeThumbnailDataUri(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (!trimmed.startsWith(QLatin1String("data:"))) return std::nullopt;
  const qsizetype comma = trimmed.indexOf(u',');
  if (comma < 0) return std::nullopt;
  // Looks only between "data:" (5 characters) and the comma, so the payload cannot match by
  // chance.
  if (!QStringView(trimmed).mid(5, comma - 5).contains(QLatin1String("base64"))) return std::nullopt;
  // One invalid character rejects the whole text; by default Qt would skip it and return damaged
  // bytes.
  auto decoded = QByteArray::fromBase64Encoding(trimmed.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

// Job and encoder are taken by value and moved into the worker's lambda, so neither depends on the
// caller's variables while the work runs.
QCoro::Task<PreparedImage> prepareImageInBackground(PrepareImageJob job, JpegEncoder encoder) {
  // An exception must not cross the worker's boundary: it is caught there.
  QFuture<PreparedImage> done = QtConcurrent::run(&backgroundPool(), [job = std::move(job), encoder = std::move(encoder)] {
    try {
      return prepareImageForSend(job, encoder);
    } catch (const std::exception&) {
      return PreparedImage{};
    } catch (...) {
      // Whatever the encoder threw, the picked file goes unprocessed.
      return PreparedImage{};
    }
  });
  co_return co_await done;
}

// A width and height of 0 mean the size is not known.
ProcessedSendImage sendableImage(const PrepareImageJob& job, const PreparedImage& prepared) {
  if (prepared.image) return *prepared.image;
  return ProcessedSendImage{job.bytes, 0, 0, job.mimeType};
}
