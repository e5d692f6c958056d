#include "features/ai_models/presentation/widgets/picture_image_cache.h"

#include "features/ai_models/presentation/controller/ai_detector_controller.h"

#include <QtConcurrent/QtConcurrent>

QString PictureImageCache::keyOf(const PictureItem& p) {
  return QStringLiteral("p:") + p.id + u'|' + QString::number(qHash(p.imageBase64)) + u'|' + p.imageUrl;
}

QImage PictureImageCache::picture(const PictureItem& p) {
  const QString key = keyOf(p);
  if (auto it = m_images.constFind(key); it != m_images.constEnd()) return *it;
  const QByteArray bytes = AiDetectorController::inlineImage(p);
  if (bytes.isEmpty()) return {};
  ++m_decoded;
  const QImage image = QImage::fromData(bytes);
  m_images.insert(key, image);
  return image;
}

QImage PictureImageCache::draft(const PendingDraft& d) {
  const QString key = QStringLiteral("d:") + QString::number(d.serial);
  if (auto it = m_images.constFind(key); it != m_images.constEnd()) return *it;
  ++m_decoded;
  const QImage image = QImage::fromData(d.bytes);
  m_images.insert(key, image);
  return image;
}

void PictureImageCache::insertFetched(const PictureItem& p, const QByteArray& bytes) {
  ++m_decoded;
  m_images.insert(keyOf(p), QImage::fromData(bytes));
}

void PictureImageCache::prefetch(const QList<PictureItem>& pictures) {
  QList<PictureItem> missing;
  for (const PictureItem& p : pictures)
    if (!m_images.contains(keyOf(p)) && !p.imageBase64.isEmpty()) missing.append(p);
  if (missing.size() < 2) return;
  const QList<QImage> images = QtConcurrent::blockingMapped(missing, [](const PictureItem& p) {
    const QByteArray bytes = AiDetectorController::inlineImage(p);
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
  });
  for (qsizetype i = 0; i < missing.size(); ++i) {
    if (images[i].isNull() && AiDetectorController::inlineImage(missing[i]).isEmpty()) continue;
    ++m_decoded;
    m_images.insert(keyOf(missing[i]), images[i]);
  }
}
