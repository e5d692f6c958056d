#pragma once

// A camera whose picture arrives as still frames, with the faces found on
// them: every `interval` the latest frame is recognised (a tick while the
// last one still runs, or on a frame already seen, does nothing) and the
// boxes of the last finished run are drawn over whatever frame is current,
// in a box of the last decoded frame's proportions (16:9 before the first).

#include "core/runtime/clock.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/vision/vision_results.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class StreamFaceOverlay : public QWidget {
  Q_OBJECT
public:
  using Recogniser = std::function<QCoro::Task<QList<FaceDetectionResult>>(QByteArray frame)>;
  static constexpr Millis defaultInterval{600};

  // Without a recogniser the vision helper recognises every known face.
  StreamFaceOverlay(FrameNotifier* frames, Millis interval = defaultInterval, Recogniser recogniser = {},
                    QWidget* parent = nullptr);

  double aspectRatio() const { return m_aspect; }
  const QList<FaceDetectionResult>& faces() const { return m_faces; }
  bool busy() const { return m_busy; }
  int recognitions() const { return m_recognitions; }
  // The area the frame is drawn in: centred, of the frame's proportions.
  QRect pictureRect() const;

  // "Unknown" without a label; for a match the label, a blank and the
  // rounded percentage with "%".
  static QString labelText(const FaceDetectionResult& face, const QString& unknown);
  // The label's background on a canvas of `canvas` for a text of `text`:
  // above the box, kept inside the canvas.
  static QRectF labelRect(const FaceDetectionResult& face, const QSizeF& canvas, const QSizeF& text);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void tick();
  QCoro::Task<> refresh(QByteArray frame);
  void takeFrame();

  QPointer<FrameNotifier> m_frames;
  Recogniser m_recogniser;
  ClockTimer m_timer;
  bool m_busy = false;
  int m_recognitions = 0;
  QList<FaceDetectionResult> m_faces;
  double m_aspect = 16.0 / 9.0;
  QByteArray m_lastFrame;
  QImage m_image;
};
