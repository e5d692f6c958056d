/*
 * Shows a round camera preview with a progress ring over a dark scrim, and animates its entrance.
 * A repeating timer calls place(), which derives the circle's position and scale from the time
 * since construction, while paintEvent() fades the scrim by the same progress. The circle is a
 * child widget that reads the session directly and repaints itself when the progress or the ready
 * state changes. The session is held by plain pointer, so it must outlive the painting.
 */
#include "features/messages/presentation/widgets/round_video_note_overlay.h"

#include "features/messages/presentation/controller/round_video_note_session.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The circle with its ring: the camera picture cropped to cover it, or a
// dark fill until the camera is ready.
class RoundVideoCircle final : public QWidget {
public:
  RoundVideoCircle(RoundVideoNoteSession& session, QWidget* parent) : QWidget(parent), m_session(&session) {
    setObjectName(QStringLiteral("round-video-note-circle"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  // The controller can be null, so it is tested before use; paintEvent() fetches a frame only when
  // this holds.
  bool showsPreview() const {
    CameraController* camera = m_session->controller();
    return camera && camera->isInitialized() && m_session->ready().value();
  }
  double scale = 1;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    // Moving to the centre, scaling and moving back shrinks picture and ring together around the
    // middle.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    // place() makes the widget 22 px wider than the diameter, so this inset gives the picture
    // exactly that diameter and leaves the rim for the ring.
    const QRectF circle = box.adjusted(11, 11, -11, -11);
    QPainterPath clip;
    clip.addEllipse(circle);
    // Saved so that the clip applies to the picture alone; the ring lies outside it.
    p.save();
    p.setClipPath(clip);
    const QImage frame = showsPreview() ? m_session->controller()->preview().value() : QImage();
    if (!frame.isNull()) {
      // Scaled to cover the circle, centred, without distortion.
      const double cover = std::max(circle.width() / frame.width(), circle.height() / frame.height());
      const QSizeF drawn(frame.width() * cover, frame.height() * cover);
      p.drawImage(QRectF(circle.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), frame);
    } else {
      p.fillRect(circle, QColor(0, 0, 0, int(0.54 * 255)));
    }
    p.restore();
    const double progress = std::clamp(m_session->progress().value(), 0.0, 1.0);
    if (progress > 0) {
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This
      // starts at the top and runs clockwise: progress 0.25 spans -1440, a quarter turn.
      p.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, int(-360 * 16 * progress));
    }
  }

private:
  RoundVideoNoteSession* m_session;
};

}  // namespace

RoundVideoNoteOverlay::RoundVideoNoteOverlay(RoundVideoNoteSession& session, double scrimOpacity, QWidget* parent)
    : QWidget(parent), m_session(&session), m_scrimOpacity(scrimOpacity) {
  setObjectName(QStringLiteral("round-video-note-overlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  m_circle = new RoundVideoCircle(session, this);
  m_startedAt = Clock::instance().monotonicMs();
  m_frames = Clock::instance().startTimer(Millis(16), true, &m_context, [this] {
    // Cancelling first still leaves this last tick to place the circle, and as the progress is
    // capped at 1 it ends exactly at rest.
    if (Clock::instance().monotonicMs() - m_startedAt >= entrance.count()) m_frames.cancel();
    place();
    update();
  });
  // Only the ring listens to the progress, so the picture is not rebuilt at the ticker's pace.
  connect(&session.progress(), &ChangeNotifier::changed, m_circle, [this] { m_circle->update(); });
  connect(&session.ready(), &ChangeNotifier::changed, m_circle, [this] { m_circle->update(); });
  place();
}

RoundVideoNoteOverlay::~RoundVideoNoteOverlay() { m_frames.cancel(); }

double RoundVideoNoteOverlay::entranceProgress() const {
  const double linear = std::clamp(double(Clock::instance().monotonicMs() - m_startedAt) / double(entrance.count()), 0.0, 1.0);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(linear);
}

double RoundVideoNoteOverlay::diameter() const { return roundVideoDiameter(width(), height()); }

bool RoundVideoNoteOverlay::showsPreview() const { return static_cast<RoundVideoCircle*>(m_circle)->showsPreview(); }

void RoundVideoNoteOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void RoundVideoNoteOverlay::place() {
  const double t = entranceProgress();
  const double d = diameter();
  const double side = d + 22;
  // For a diameter of 200 the circle starts 100 px below the centre at a tenth of its size, and
  // ends centred at full size.
  const double down = (1 - t) * d / 2;
  m_circle->setGeometry(QRectF((width() - side) / 2, (height() - side) / 2 + down, side, side).toRect());
  static_cast<RoundVideoCircle*>(m_circle)->scale = 0.9 * t + 0.1;
  m_circle->update();
}

void RoundVideoNoteOverlay::paintEvent(QPaintEvent*) {
  const double t = entranceProgress();
  QPainter p(this);
  // The clamp keeps the alpha within 0 to 255 for whatever opacity was passed in; 0.5 ends at 127.
  p.fillRect(rect(), QColor(0, 0, 0, int(std::clamp(m_scrimOpacity * t, 0.0, 1.0) * 255)));
}
