#include "features/cameras/presentation/widgets/camera_view/stream_face_overlay.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/vision/face_recognition_service.h"
#include "l10n/keys/cameras.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr QRgb kOverlayMatch = 0xFF22DD66;
constexpr QRgb kOverlayOther = 0xFFFFAA00;

QFont overlayLabelFont(const QWidget* w) {
  QFont f = w->font();
  f.setPointSizeF(12);
  f.setWeight(QFont::DemiBold);
  return f;
}

}  // namespace

StreamFaceOverlay::StreamFaceOverlay(FrameNotifier* frames, Millis interval, Recogniser recogniser, QWidget* parent)
    : QWidget(parent), m_frames(frames), m_recogniser(std::move(recogniser)) {
  setObjectName(QStringLiteral("stream-face-overlay"));
  if (!m_recogniser)
    m_recogniser = [](QByteArray frame) { return FaceRecognitionService::detectAndRecognize(std::move(frame)); };
  if (m_frames) connect(m_frames, &ChangeNotifier::changed, this, [this] { takeFrame(); });
  takeFrame();
  m_timer = Clock::instance().startTimer(interval, true, this, [this] { tick(); });
}

void StreamFaceOverlay::takeFrame() {
  if (m_frames && !m_frames->value().isEmpty()) {
    QImage decoded;
    if (decoded.loadFromData(m_frames->value())) m_image = decoded;  // the previous picture stays until then
  }
  update();
}

void StreamFaceOverlay::tick() {
  if (m_busy || !m_frames) return;
  const QByteArray frame = m_frames->value();
  if (frame.isEmpty() || frame.isSharedWith(m_lastFrame)) return;
  m_busy = true;
  m_lastFrame = frame;
  fireAndForget(refresh(frame), QStringLiteral("cameras.stream_overlay"));
}

QCoro::Task<> StreamFaceOverlay::refresh(QByteArray frame) {
  QPointer<StreamFaceOverlay> self(this);
  QImage decoded;
  if (decoded.loadFromData(frame) && decoded.height() > 0) {
    const double ratio = double(decoded.width()) / double(decoded.height());
    if (std::isfinite(ratio) && ratio > 0) m_aspect = ratio;
  }
  decoded = QImage();
  try {
    ++m_recognitions;
    QList<FaceDetectionResult> found = co_await m_recogniser(frame);
    if (!self) co_return;
    m_faces = std::move(found);
    update();
  } catch (...) {
    // The boxes of the last frame recognised stay; the next frame is tried afresh.
  }
  if (self) m_busy = false;
}

QRect StreamFaceOverlay::pictureRect() const {
  const double w = width();
  const double h = height();
  double pw = w;
  double ph = w / m_aspect;
  if (ph > h) {
    ph = h;
    pw = h * m_aspect;
  }
  return QRect(int((w - pw) / 2), int((h - ph) / 2), int(pw), int(ph));
}

QString StreamFaceOverlay::labelText(const FaceDetectionResult& face, const QString& unknown) {
  const QString label = face.label.value_or(QString()).isEmpty() ? unknown : *face.label;
  if (!face.isMatch) return label;
  const long pct = std::lround(std::clamp(face.confidence, 0.0, 1.0) * 100);
  return label + u' ' + QString::number(pct) + u'%';
}

QRectF StreamFaceOverlay::labelRect(const FaceDetectionResult& face, const QSizeF& canvas, const QSizeF& text) {
  const double h = text.height() + 6;
  const double top = std::clamp(face.y1 * canvas.height() - h, 0.0, std::max(0.0, canvas.height() - h));
  return QRectF(face.x1 * canvas.width(), top, text.width() + 10, h);
}

void StreamFaceOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_frames || m_frames->value().isEmpty()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, AppLocalizations::of(this).text(tx::camerasWaitingLiveStream));
    return;
  }
  const QRect area = pictureRect();
  if (!m_image.isNull()) p.drawImage(area, m_image);
  p.translate(area.topLeft());
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = overlayLabelFont(this);
  p.setFont(font);
  const QFontMetricsF fm(font);
  const QString unknown = AppLocalizations::of(this).text(tx::camerasFaceUnknown);
  for (const FaceDetectionResult& face : m_faces) {
    const QColor colour = QColor::fromRgba(face.isMatch ? kOverlayMatch : kOverlayOther);
    const QRectF box(QPointF(face.x1 * area.width(), face.y1 * area.height()),
                     QPointF(face.x2 * area.width(), face.y2 * area.height()));
    p.setPen(QPen(colour, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 6, 6);
    const QString text = labelText(face, unknown);
    const QRectF chip = labelRect(face, QSizeF(area.size()), QSizeF(fm.horizontalAdvance(text), fm.height()));
    p.fillRect(chip, colour);
    p.setPen(Qt::black);
    p.drawText(chip.adjusted(5, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
}
