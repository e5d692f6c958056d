#pragma once

// Offline training pictures of the detector page and their stored form, the
// preference "uploads_pending_v1" that the uploads screen writes as well.
// Entries this page cannot read, and members it does not know, are written
// back as they were read, so neither writer loses the other's drafts.

#include "core/services/vision/pictures_service.h"
#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

inline const QString kPendingDraftsKey = QStringLiteral("uploads_pending_v1");

struct PendingDraft {
  QByteArray bytes;
  QString label;
  QString type;
  QList<Point> points;
  QSizeF drawSize;
  QString shape;
  QString colorHex = QStringLiteral("#00FF00");
  double opacity = 0.3;
  bool uploading = false;
  QString editingId;
  // This page's handle on the draft while it lives.
  quint64 serial = 0;
  // The stored entry it was read from, written back unchanged until the
  // draft changes, and as the base of the rewrite when it does.
  std::optional<OrderedJson> stored;
  bool edited = false;

  bool isUpdate() const { return !editingId.isEmpty(); }
  PendingUpload toUpload() const;
};

struct StoredDrafts {
  // False when the text is not a JSON list: then the list is never rewritten.
  bool readable = true;
  QList<PendingDraft> drafts;
  // Entries not read, as they were.
  QList<OrderedJson> kept;
};

namespace PendingDraftsCodec {
StoredDrafts read(const QByteArray& text);
// The list: the drafts in the given order, then the kept entries.
QByteArray write(const QList<PendingDraft>& drafts, const QList<OrderedJson>& kept);
// The default shape for a type: "box" for faces, else "region".
QString shapeFor(const QString& type);
}  // namespace PendingDraftsCodec
