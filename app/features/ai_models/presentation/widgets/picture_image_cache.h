#pragma once

// The decoded images of a detector page's thumbnails: each picture and
// draft is decoded once and kept for the page's life.

#include "features/ai_models/presentation/controller/pending_drafts.h"

#include <QHash>
#include <QImage>
#include <QString>

class PictureImageCache {
public:
  // The inline image of a stored picture; null when it has none.
  QImage picture(const PictureItem& p);
  QImage draft(const PendingDraft& d);
  // Decodes the inline images not yet kept, side by side on the worker pool.
  void prefetch(const QList<PictureItem>& pictures);
  // A fetched address image under the picture's key.
  void insertFetched(const PictureItem& p, const QByteArray& bytes);
  bool contains(const PictureItem& p) const { return m_images.contains(keyOf(p)); }
  static QString keyOf(const PictureItem& p);
  int decoded() const { return m_decoded; }

private:
  QHash<QString, QImage> m_images;
  int m_decoded = 0;
};
