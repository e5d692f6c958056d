// Preparing a 12-megapixel photo for sending: the whole job (decode, turn
// upright, scale to 1600 pixels, JPEG at 80 and the inline preview) should
// finish within a second so the photo is on its way at once, and the
// preview alone within 300 ms. A thread's twenty attachment bubbles of
// every kind (pictures, videos, files, some uploading or failed) are made,
// laid out and drawn within half a frame: 8 ms.

#include "core/runtime/service_owner.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/chat_image_processing.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

namespace {

// A camera-like frame: smooth gradients with some detail, JPEG at 92.
const QByteArray& photo12MP() {
  static const QByteArray bytes = [] {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(230, 180, 120));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 400; ++i) {
      p.setPen(QColor((i * 37) % 255, (i * 91) % 255, (i * 53) % 255));
      p.drawEllipse((i * 97) % 4000, (i * 61) % 3000, 40 + i % 200, 30 + i % 150);
    }
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(92);
    writer.write(image);
    return out;
  }();
  return bytes;
}

void BM_PrepareImage12MP(benchmark::State& state) {
  const PrepareImageJob job{photo12MP(), ImageSendQuality::standard, QStringLiteral("image/jpeg")};
  for (auto _ : state) {
    PreparedImage prepared = prepareImageForSend(job);
    benchmark::DoNotOptimize(prepared);
  }
}

void BM_Thumbnail12MP(benchmark::State& state) {
  for (auto _ : state) {
    auto preview = buildThumbnailDataUri(photo12MP());
    benchmark::DoNotOptimize(preview);
  }
}

// Twenty attachments as a thread shows them. Sent ones have no address
// yet; received ones carry addresses of a host that never answers, and
// kinds the default rules do not fetch, so nothing leaves the machine.
std::vector<std::pair<ChatAttachment, ChatAttachmentBubble::Options>> thread20() {
  QImage small(96, 72, QImage::Format_RGB32);
  small.fill(QColor(90, 140, 190));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "JPEG", 60);
  const QString preview = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
  const char* names[] = {"report.pdf", "figures.xlsx", "slides.pptx", "photos.zip", "notes.txt", "contract.docx"};
  std::vector<std::pair<ChatAttachment, ChatAttachmentBubble::Options>> out;
  for (int i = 0; i < 20; ++i) {
    ChatAttachment a;
    ChatAttachmentBubble::Options o;
    o.isMine = i % 2 == 0;
    a.sizeBytes = 1000 + 7919 * i;
    switch (i % 4) {
      case 0:
        a.kind = ChatAttachmentKind::image;
        a.fileName = QStringLiteral("photo%1.jpg").arg(i);
        a.thumbnailUrl = preview;
        o.isUploading = true;
        o.uploadProgress = i / 20.0;
        break;
      case 1:
        a.kind = ChatAttachmentKind::video;
        a.fileName = QStringLiteral("clip%1.mp4").arg(i);
        a.url = QStringLiteral("https://media.invalid/v/%1.mp4").arg(i);
        break;
      case 2:
        a.kind = ChatAttachmentKind::file;
        a.fileName = QString::fromLatin1(names[i % 6]);
        a.url = QStringLiteral("https://media.invalid/f/%1").arg(i);
        break;
      default:
        a.kind = ChatAttachmentKind::file;
        a.fileName = QString::fromLatin1(names[(i + 3) % 6]);
        o.uploadFailed = true;
        break;
    }
    out.emplace_back(a, o);
  }
  return out;
}

void BM_AttachmentBubbles20(benchmark::State& state) {
  const auto thread = thread20();
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setSpacing(8);
  for (const auto& [attachment, options] : thread) layout->addWidget(new ChatAttachmentBubble(attachment, options, &column));
  column.resize(280, column.sizeHint().height());
  column.ensurePolished();
  layout->activate();
  QImage target(column.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    column.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_AttachmentBubbles20Build(benchmark::State& state) {
  const auto thread = thread20();
  for (auto _ : state) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    for (const auto& [attachment, options] : thread) layout->addWidget(new ChatAttachmentBubble(attachment, options, &column));
    layout->activate();
    benchmark::DoNotOptimize(column.sizeHint());
  }
}

BENCHMARK(BM_PrepareImage12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachmentBubbles20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachmentBubbles20Build)->Unit(benchmark::kMillisecond);

}  // namespace
