#pragma once

// The slowly moving field of soft colour behind a ringing call: four blobs
// of the design's field colours drifting on one 14-second cycle, tinted per
// caller by a hue seed, over the page background and fading into it toward
// the bottom. The field is a layer of its own that repaints at most 30
// times a second while it is shown and motion is on; with motion off it
// keeps its last picture.

#include "core/runtime/clock.h"
#include "features/calls/presentation/stage/call_design.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QWidget>

class QPainter;

struct CallAuroraPainter {
  double time = 0;  // seconds
  int seed = 0;
  double energy = 0;
  double intensity = 0.72;
  CallVisualState state = CallVisualState::ringingIn;
  QList<QColor> fieldColors;
  QColor accent;
  QColor base;

  void paint(QPainter& painter, const QSizeF& size) const;
  bool operator==(const CallAuroraPainter&) const = default;

private:
  void paintAt(QPainter& painter, const QSizeF& size) const;
};

class CallAuroraField : public QWidget {
  Q_OBJECT
public:
  // Two ticks make one frame of at most 30 a second.
  static constexpr Millis tickInterval{17};
  static constexpr double minFrameGap = 0.0333;

  CallAuroraField(CallVisualState state, int seed, double energy, double intensity, QWidget* parent = nullptr);

  bool isTicking() const { return m_ticker.isActive(); }
  double elapsedSeconds() const { return m_elapsed; }
  int repaintsAsked() const { return m_repaints; }
  // What the next paint draws.
  CallAuroraPainter painter() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void follow();
  void startTicker();
  void tick();

  CallVisualState m_state;
  int m_seed;
  double m_energy;
  double m_intensity;
  ClockTimer m_ticker;
  qint64 m_startMs = 0;
  double m_elapsed = 0;
  double m_lastRepaint = -1;
  int m_repaints = 0;
};
