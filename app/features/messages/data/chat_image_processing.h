#pragma once

// A picked image made ready to send: decoded and turned upright, scaled down
// and re-encoded at the standard quality, with a small JPEG preview that
// travels inside the attachment as a data URI. The functions are pure and
// run on a worker thread; `prepareImageInBackground` is what the sending
// screen awaits.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class ImageSendQuality { standard, original };

struct PrepareImageJob {
  QByteArray bytes;  // the picked file as read
  ImageSendQuality quality = ImageSendQuality::standard;
  QString mimeType;  // from the file name; "image/jpeg" when unknown
};

struct ProcessedSendImage {
  QByteArray bytes;
  int width = 0;   // as shown, after turning upright
  int height = 0;
  QString mimeType;
};

struct PreparedImage {
  std::optional<ProcessedSendImage> image;       // absent when the bytes are no picture
  std::optional<QString> thumbnailDataUri;        // absent when no preview fits
};

// Encodes `image` as JPEG at `quality` (0 to 100); throws when it cannot.
using JpegEncoder = std::function<QByteArray(const QImage& image, int quality)>;
QByteArray encodeJpeg(const QImage& image, int quality);

namespace ChatImageLimits {
inline constexpr int longestSide = 1600;
inline constexpr int sendQuality = 80;
inline constexpr int previewMaxChars = 20000;
}  // namespace ChatImageLimits

// Undecodable bytes give nothing; an encoder failure is thrown.
std::optional<ProcessedSendImage> processImageForSend(const QByteArray& bytes, const QString& mimeType,
                                                      ImageSendQuality quality, const JpegEncoder& encoder = encodeJpeg);
std::optional<QString> buildThumbnailDataUri(const QByteArray& bytes, const JpegEncoder& encoder = encodeJpeg);
// The preview is made from the picked bytes, not from the processed image.
PreparedImage prepareImageForSend(const PrepareImageJob& job, const JpegEncoder& encoder = encodeJpeg);

// The bytes of an inline "data:…;base64," preview; nothing for anything else.
std::optional<QByteArray> decodeThumbnailDataUri(const std::optional<QString>& text);

// Runs `prepareImageForSend` on the worker pool. Never throws: a failure in
// the worker gives an empty result, and the caller sends the picked file.
QCoro::Task<PreparedImage> prepareImageInBackground(PrepareImageJob job, JpegEncoder encoder = encodeJpeg);

// What goes to the upload: the processed image, or the picked bytes as they
// are when there is none.
ProcessedSendImage sendableImage(const PrepareImageJob& job, const PreparedImage& prepared);
