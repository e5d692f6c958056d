#pragma once

// The live camera picture of a round video note in a circle with a progress
// ring, over a light scrim, entering in 180 ms. The circle stays dark until
// the camera is ready. Every pointer event passes through, so the finger
// that holds the record button keeps its gesture.

#include "core/runtime/clock.h"

#include <QPointer>
#include <QWidget>

class RoundVideoNoteSession;

class RoundVideoNoteOverlay : public QWidget {
public:
  static constexpr Millis entrance{180};

  RoundVideoNoteOverlay(RoundVideoNoteSession& session, double scrimOpacity, QWidget* parent = nullptr);
  ~RoundVideoNoteOverlay() override;

  // The entrance, 0..1 after its decelerating curve.
  double entranceProgress() const;
  double diameter() const;
  // Whether the circle shows the camera's picture rather than the dark fill.
  bool showsPreview() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void place();

  RoundVideoNoteSession* m_session;
  double m_scrimOpacity;
  QWidget* m_circle = nullptr;
  qint64 m_startedAt = 0;
  ClockTimer m_frames;
  QObject m_context;
};
