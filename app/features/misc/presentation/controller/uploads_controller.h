#pragma once

// The state and the work of the Train Model page: the labels and the
// current choice, the server's pictures of that choice, the drawing in the
// 16:9 area, and the queue with its uploads. Everything kept between runs
// goes through TrainingPicturesStore.

#include "core/services/vision/pictures_service.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "features/misc/data/training_pictures_store.h"

#include <QObject>
#include <QSizeF>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HttpAbortHandle;

struct UploadsPorts {
  // "gallery", "camera", or empty when the sheet was dismissed.
  std::function<QCoro::Task<QString>()> chooseSource;
  // The picked picture's bytes (quality 95); none when cancelled. Throws when it cannot be read.
  std::function<QCoro::Task<std::optional<QByteArray>>(QString source)> pickImage;
  std::function<QCoro::Task<QVariantMap>(PictureEditorRequest)> openEditor;
  // {"label", "type"}, or empty when cancelled.
  std::function<QCoro::Task<QVariantMap>(QString label, QString type)> editLabel;
  std::function<void(QString)> showMessage;
  // A picture's address fetched without credentials; none on any failure.
  std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)> fetchImage;
};

class UploadsController : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kMaxDownloadBytes = 25LL * 1024 * 1024;

  explicit UploadsController(UploadsPorts ports, QObject* parent = nullptr);
  ~UploadsController() override;

  QCoro::Task<> bootstrap();
  QCoro::Task<> loadLabels();
  QCoro::Task<> fetchPictures();

  // --- labels
  const QList<LabelType>& labels() const { return m_labels; }
  QString currentLabel() const { return m_label; }
  QString currentType() const { return m_type; }
  bool loadingLabels() const { return m_loadingLabels; }
  bool loadingPictures() const { return m_loadingPictures; }
  const QList<PictureItem>& pictures() const { return m_pictures; }
  QCoro::Task<> selectLabel(LabelType label);
  void addLabel(const QString& text, const QString& type);
  QCoro::Task<> editLabel();

  // --- new pictures and re-marking
  QCoro::Task<> selectPhoto();
  QCoro::Task<> openEditorForNew(QByteArray bytes);
  QCoro::Task<> remark(PictureItem picture);
  // The bytes inside a picture's Base64 text (after its last comma).
  static QByteArray pictureBytes(const PictureItem& picture);
  // http and https only.
  static bool fetchableAddress(const QUrl& url);

  // --- the drawing area
  bool hasDrawing() const { return !m_bytes.isEmpty(); }
  const QByteArray& drawingBytes() const { return m_bytes; }
  const QList<Point>& drawingPoints() const { return m_points; }
  std::optional<QSizeF> basis() const { return m_basis; }
  QSizeF areaSize() const { return m_area; }
  std::optional<QString> editingId() const { return m_editingId; }
  QString drawMode() const { return m_drawMode; }
  QColor color() const { return m_color; }
  double opacity() const { return m_opacity; }
  double thickness() const { return m_thickness; }
  void setAreaWidth(double width);
  void setDrawMode(const QString& mode);
  void setColor(const QColor& color);
  void setOpacity(double opacity);
  void setThickness(double thickness);
  void tapDown(const QPointF& at);
  void dragStart(const QPointF& at);
  void dragUpdate(const QPointF& at);
  void dragEnd();
  void savePending();
  void cancelDrawing();
  void loadEntryForDrawing(const QString& id);

  // --- queue and uploads
  const QList<TrainingPendingEntry>& queue() const { return m_queue; }
  void removeEntry(const QString& id);
  QCoro::Task<> uploadPending();
  QCoro::Task<> uploadPendingForCurrentLabel();
  void cancelUpload();
  bool uploading() const { return m_uploading; }
  // 0..1 over the bytes of the pictures being sent.
  double uploadProgress() const { return m_progress; }

  QCoro::Task<> deletePicture(QString id);
  QCoro::Task<> bulkDelete();

  // The cover transform of the drawing area over a picture of `picture`.
  static QList<Point> areaToPicture(const QList<Point>& points, const QSizeF& area, const QSizeF& picture);
  static QList<Point> pictureToArea(const QList<Point>& points, const QSizeF& area, const QSizeF& picture);
  // The oriented pixel size from the picture's header.
  static QSizeF pictureSize(const QByteArray& bytes);

Q_SIGNALS:
  // The page's shape changed: labels, pictures, queue, the drawing's presence.
  void changed();
  // Only the drawing's points or style: the area repaints, nothing is rebuilt.
  void drawingChanged();
  void progressChanged();

private:
  QCoro::Task<> upload(bool currentOnly);
  QCoro::Task<> openEditorForExisting(PictureItem picture, QByteArray bytes);
  void persistSelection();
  void saveDraft();
  void reloadQueue();
  void message(const QString& text);
  TrainingPendingEntry entryFromResult(const QVariantMap& pending) const;

  UploadsPorts m_ports;
  QList<LabelType> m_labels;
  QString m_label;
  QString m_type = QStringLiteral("face");
  bool m_loadingLabels = true;
  bool m_loadingPictures = false;
  QList<PictureItem> m_pictures;
  quint64 m_picturesSeq = 0;

  QByteArray m_bytes;
  QList<Point> m_points;
  std::optional<QSizeF> m_basis;
  QSizeF m_area;
  std::optional<QString> m_editingId;
  double m_thickness = 6;
  QString m_drawMode = QStringLiteral("region");
  QColor m_color;
  double m_opacity = 0.3;

  QList<TrainingPendingEntry> m_queue;
  bool m_uploading = false;
  double m_progress = 0;
  std::shared_ptr<HttpAbortHandle> m_abort;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
