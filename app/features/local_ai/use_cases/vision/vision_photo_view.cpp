/*
 * Fetches a photo from the camera or the gallery and shows it centred in a widget. photoRect is
 * the shared geometry: painting places the photo, the overlay and the painter callback in it, and
 * a mouse release inside it is reported relative to its corner, so the callback and the tap use
 * the same coordinates.
 */
#include "features/local_ai/use_cases/vision/vision_photo_view.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "platform/gallery_picker.h"

#include <QFile>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace localai {

QCoro::Task<std::optional<QByteArray>> pickVisionPhoto(QWidget* page, PhotoSource source) {
  if (source == PhotoSource::camera) {
    // The page can be destroyed while the camera is open; a still that arrives after that is
    // dropped.
    QPointer<QWidget> guard(page);
    Navigator* navigator = page ? Navigator::of(page) : nullptr;
    if (!navigator) co_return std::nullopt;
    const std::optional<QByteArray> still = co_await CameraCaptureScreen::pick(*navigator, true);
    if (!guard) co_return std::nullopt;
    co_return still;
  }
  const std::optional<QString> path = co_await GalleryPicker::instance().pickImage(1600, 95);
  if (!path) co_return std::nullopt;
  QFile file(*path);
  // A cancelled pick returns no value, but a picked file that cannot be opened throws, so callers
  // have both to handle.
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the picked photo cannot be read");
  const QByteArray bytes = file.readAll();
  co_return bytes;
}

VisionPhotoView::VisionPhotoView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(120, 120);
}

void VisionPhotoView::setPhoto(const QImage& photo, double aspectRatio) {
  m_photo = photo;
  // photoRect divides by this ratio, so zero, a negative number and NaN all become 1.
  m_aspectRatio = aspectRatio > 0 ? aspectRatio : 1;
  update();
}

void VisionPhotoView::setOverlay(const QImage& overlay) {
  m_overlay = overlay;
  update();
}

void VisionPhotoView::setPainter(Painter painter) {
  m_painter = std::move(painter);
  update();
}

// Tries the full width first, then the full height if that is too tall. In a 400 x 300 widget a
// ratio of 1 would need a height of 400, so the box becomes 300 x 300 at x 50, y 0.
QRectF VisionPhotoView::photoRect() const {
  const QSizeF area = size();
  QSizeF box(area.width(), area.width() / m_aspectRatio);
  if (box.height() > area.height()) box = QSizeF(area.height() * m_aspectRatio, area.height());
  return QRectF(QPointF((area.width() - box.width()) / 2, (area.height() - box.height()) / 2), box);
}

void VisionPhotoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = photoRect();
  // The photo and the overlay are scaled to fit the box, keeping their own shape.
  const auto fit = [&box](const QImage& image) {
    // Uses the image's own size, so an image whose shape differs from m_aspectRatio leaves margins
    // in the box, while the painter callback still gets the whole box as its canvas.
    QSizeF scaled = image.size().toSizeF().scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
  };
  if (!m_photo.isNull()) painter.drawImage(fit(m_photo), m_photo);
  if (!m_overlay.isNull()) painter.drawImage(fit(m_overlay), m_overlay);
  if (m_painter) {
    painter.save();
    painter.translate(box.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), box.size()));
    m_painter(painter, box.size());
    painter.restore();
  }
}

void VisionPhotoView::mouseReleaseEvent(QMouseEvent* event) {
  const QRectF box = photoRect();
  // The place where the button is let go decides, not where it was pressed.
  if (event->button() == Qt::LeftButton && box.contains(event->position()))
    Q_EMIT tapped(event->position() - box.topLeft(), box.size());
  QWidget::mouseReleaseEvent(event);
}

void paintLabelledBox(QPainter& painter, QSizeF canvas, const QRectF& box, const QString& label, QColor color,
                      QColor textColor, qreal radius, qreal stroke) {
  painter.save();
  painter.setPen(QPen(color, stroke));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, radius, radius);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setLayoutDirection(Qt::LeftToRight);
  const QFontMetricsF metrics(font);
  const qreal textWidth = metrics.horizontalAdvance(label);
  const qreal textHeight = metrics.height();
  // With a canvas 200 high and text 16 high this is 180: a box at top 100 gets its label at 80,
  // one at top 5 gets it at 0. The max with 0 matters on a tiny canvas, because std::clamp must
  // not be given an upper bound below the lower one.
  const qreal lowest = std::max<qreal>(0, canvas.height() - textHeight - 4);
  const qreal top = std::clamp<qreal>(box.top() - textHeight - 4, 0, lowest);
  const QRectF chip(box.left(), top, textWidth + 8, textHeight + 4);
  painter.fillRect(chip, color);
  painter.setPen(textColor);
  painter.drawText(QRectF(chip.left() + 4, chip.top() + 2, textWidth + 1, textHeight), Qt::AlignLeft | Qt::AlignTop,
                   label);
  painter.restore();
}

}  // namespace localai
