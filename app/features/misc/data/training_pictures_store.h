#pragma once

// The one owner of what the training pictures keep on this computer: the
// labels used ("uploads_labels"), the last selection ("uploads_last"), the
// unfinished drawing ("uploads_draft" and its picture file) and the queue of
// pictures waiting to be uploaded ("uploads_pending_v1"). Every page that
// touches these goes through here.
//
// The queue is read entry by entry: an entry that cannot be read is carried
// along unchanged, and one without an id gets a fresh one, so removing goes
// by identity. Changes are applied to the stored queue as it stands (never
// to an older copy of it) and the text is built off the UI thread, several
// quick changes coalesced into one write.
//
// Each picture of our own entries is stored once, under a key of its own
// ("uploads_pending_v1:" and the entry's id), and the list names it, so an
// add writes one picture and a small list: the picture first, the list after
// it, a picture no list names being dropped. Entries stored with the picture
// inline read as before (others' entries stay so, byte for byte; ours move
// out at the next write), and `pendingText` gives the whole list with every
// picture inline.

#include "core/services/vision/pictures_service.h"
#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct TrainingPendingEntry {
  QString id;
  QByteArray bytes;
  QString label;
  QString type;
  QList<Point> points;
  QSizeF drawSize;
  QString shape = QStringLiteral("region");
  QColor color = QColor::fromRgba(0xFF00FF00);
  double opacity = 0.3;
  std::optional<QString> editingId;
  // Set for an entry that could not be read: written back as it was.
  std::optional<OrderedJson> raw;

  bool readable() const { return !raw; }
  PendingUpload toUpload() const;
  // Reads one stored object; none when it cannot be read.
  static std::optional<TrainingPendingEntry> fromJson(const OrderedJson& json);
  OrderedJson toJson() const;
};

struct TrainingDraft {
  QString label;
  QString type;
  QByteArray bytes;
  QList<Point> points;
  std::optional<QSizeF> basis;
  std::optional<QString> editingId;
  std::optional<double> strokeWidth;
  std::optional<QString> drawMode;
  std::optional<QColor> color;
  std::optional<double> opacity;
};

// What the uploads page saves as its draft.
struct TrainingDraftState {
  QString label;
  QString type;
  QByteArray bytes;
  QList<Point> points;
  std::optional<QString> editingId;
  QSizeF basis;
  double strokeWidth = 6;
  QString drawMode = QStringLiteral("region");
  QColor color;
  double opacity = 0.3;
};

class TrainingPicturesStore : public QObject {
  Q_OBJECT
public:
  // Emits `changed` after every write of one of the keys.
  static TrainingPicturesStore& notifier();

  // --- labels and selection
  static QList<LabelType> labels();
  static void setLabels(const QList<LabelType>& labels);
  static std::optional<LabelType> lastSelection();
  static void setLastSelection(const LabelType& selection);
  // The stored text of the labels, for readers of their own.
  static QString labelsText();

  // --- draft
  static QCoro::Task<> saveDraft(TrainingDraftState state);
  // None when there is no usable draft.
  static std::optional<TrainingDraft> loadDraft();
  static void clearDraft();

  // --- queue
  // A fresh id: the time in milliseconds, unique within this run.
  static QString newId();
  // The stored queue, decoded off the UI thread; id-less entries get ids.
  static QCoro::Task<QList<TrainingPendingEntry>> loadPending();
  // The queue as the store holds it now (after loadPending or a change).
  static QList<TrainingPendingEntry> pending();
  static void addPending(TrainingPendingEntry entry);
  // Removes the entries with these ids (one entry each, ids being unique).
  static void removePending(const QStringList& ids);
  // Replaces every entry editing `editingId` by `entry`.
  static void replaceEditing(const QString& editingId, TrainingPendingEntry entry);
  // Whole-text access for pages that keep their own form of the entries:
  // every picture inline.
  static QString pendingText();
  static void writePendingText(const QByteArray& text);
  // Waits for the queued writes to be written.
  static QCoro::Task<> flush();
  static bool writing();

  // Removes a label from the list, its entries from the queue, and the draft
  // and the selection when they name it.
  static void pruneLabel(const LabelType& label);
  // Forgets what is held in memory (the store's owner signed out).
  static void forget();

Q_SIGNALS:
  void changed(QString key);

private:
  TrainingPicturesStore() = default;
};
