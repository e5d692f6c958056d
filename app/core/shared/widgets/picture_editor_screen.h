#pragma once

// The page on which one region of a training picture is marked: a box
// dragged from corner to corner, or a free outline traced with the pointer.
// Points are kept in the picture's own pixel space whatever size it is shown
// at. It answers none (Cancel), {"pending": entry} ("Save as Draft") or
// {"updated": true} (a stored picture's region sent with "Save").

#include "core/services/vision/pictures_service.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HalvixButton;
class Navigator;
class QComboBox;
class QSlider;

struct PictureEditorRequest {
  QByteArray bytes;
  QList<Point> points;
  std::optional<QSizeF> imageSize;
  QString shape;
  QColor color;
  double opacity = 0.3;
  double strokeWidth = 6;
  QString label;
  QString type;
  QString editingId;
};

// The picture as the editor shows it: its oriented pixel size and a copy
// scaled for the screen.
struct EditorPicture {
  QSize size;
  QImage display;
};

class PictureEditorScreen : public QWidget {
  Q_OBJECT
public:
  // Pushes the page as a full-screen dialog and answers what it closed with.
  static QCoro::Task<QVariantMap> open(Navigator& navigator, PictureEditorRequest request);

  explicit PictureEditorScreen(PictureEditorRequest request, QWidget* parent = nullptr);
  ~PictureEditorScreen() override;

  // The size from the header (with its orientation applied) and a copy at
  // most `displayEdge` on its longer side; none when it cannot be decoded.
  static std::optional<EditorPicture> decodePicture(const QByteArray& bytes, int displayEdge = 2048);
  // Points from the space `from` into `to`, each axis on its own; the same
  // list when there is no usable `from` or the factors are within 0.0001 of 1.
  static QList<Point> scalePoints(const QList<Point>& points, const std::optional<QSizeF>& from, const QSizeF& to);
  // A position on a canvas of `display` showing a picture of `image`
  // contained, in picture pixels, clamped to the picture.
  static Point toOriginal(const QPointF& position, const QSizeF& display, const std::optional<QSizeF>& image);

  const QList<Point>& points() const { return m_points; }
  std::optional<QSizeF> imageSize() const { return m_imageSize; }
  QSizeF displaySize() const { return m_displaySize; }
  QString shape() const { return m_shape; }
  QColor color() const { return m_color; }
  double opacity() const { return m_opacity; }
  double thickness() const { return m_thickness; }
  bool saving() const { return m_saving; }
  // The picture is sized (or could not be decoded): input is taken.
  bool ready() const { return m_ready; }

  void saveDraft();
  QCoro::Task<> save();
  void cancel();

Q_SIGNALS:
  void finished(QVariantMap answer);
  void readyChanged();

private:
  class Canvas;
  friend class Canvas;
  QCoro::Task<> resolveImageSize();
  QVariantMap pendingEntry() const;
  void finish(QVariantMap answer);
  void setSaving(bool on);
  // Pointer input on the canvas, in canvas coordinates.
  void tapDown(const QPointF& at);
  void dragStart(const QPointF& at);
  void dragUpdate(const QPointF& at);
  QSizeF drawSize() const;

  PictureEditorRequest m_request;
  QList<Point> m_points;
  std::optional<QSizeF> m_imageSize;
  QSizeF m_displaySize;
  QImage m_display;
  QString m_shape = QStringLiteral("region");
  QColor m_color;
  double m_opacity = 0.3;
  double m_thickness = 6;
  bool m_saving = false;
  bool m_ready = false;
  bool m_finished = false;
  Canvas* m_canvas = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_draft = nullptr;
  HalvixButton* m_save = nullptr;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
