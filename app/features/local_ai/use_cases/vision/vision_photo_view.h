#pragma once

// What the picture pages share: the photo in a box of its aspect ratio,
// scaled to fit, with an optional overlay picture and the page's boxes
// painted over it at the same size; the labelled box both pages draw; and
// the photo picker with its camera.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPainter;

namespace localai {

enum class PhotoSource { gallery, camera };

// The picked photo's bytes, at most 1600 pixels wide from the gallery; none
// when the user cancelled (or, for the camera, when there is none).
QCoro::Task<std::optional<QByteArray>> pickVisionPhoto(QWidget* page, PhotoSource source);

class VisionPhotoView : public QWidget {
  Q_OBJECT
public:
  // Paints the page's boxes on a canvas of the photo's displayed size.
  using Painter = std::function<void(QPainter& painter, QSizeF canvas)>;

  explicit VisionPhotoView(QWidget* parent = nullptr);

  void setPhoto(const QImage& photo, double aspectRatio);
  // A null image removes the overlay.
  void setOverlay(const QImage& overlay);
  void setPainter(Painter painter);
  // The rectangle the photo is drawn in, in this widget's coordinates.
  QRectF photoRect() const;
  const QImage& overlay() const { return m_overlay; }

Q_SIGNALS:
  // A tap on the photo: its position inside the photo's box and the box's size.
  void tapped(QPointF position, QSizeF box);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QImage m_photo;
  QImage m_overlay;
  double m_aspectRatio = 1;
  Painter m_painter;
};

// A box outline with its label above it, the label kept inside the canvas:
// its top is the box top minus the text height minus 4, clamped between 0
// and the canvas height minus the text height minus 4.
void paintLabelledBox(QPainter& painter, QSizeF canvas, const QRectF& box, const QString& label, QColor color,
                      QColor textColor, qreal radius, qreal stroke);

}  // namespace localai
