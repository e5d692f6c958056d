#pragma once

// The full-screen look of a ringing call: the moving field filling it, the
// brand line at the top, the centre content (the caller's aperture and
// name) centred and scrollable, and the dock with the pills at the bottom.

#include "features/calls/presentation/stage/call_design.h"

#include <QWidget>

class CallAuroraField;
class CallBrandLine;
class CallControlDock;
class QScrollArea;

class CallStage : public QWidget {
  Q_OBJECT
public:
  static constexpr int topReserve = 104;
  static constexpr int bottomReserve = 232;

  CallStage(CallVisualState state, QWidget* centre, int seed, CallBrandLine* brand, CallControlDock* dock,
            double intensity = 0.72, QWidget* parent = nullptr);
  CallVisualState state() const { return m_state; }
  int seed() const { return m_seed; }
  double intensity() const { return m_intensity; }
  CallAuroraField* aurora() const { return m_aurora; }
  CallBrandLine* brand() const { return m_brand; }
  CallControlDock* dock() const { return m_dock; }
  QWidget* centre() const { return m_centre; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void place();

  CallVisualState m_state;
  int m_seed;
  double m_intensity;
  CallAuroraField* m_aurora;
  CallBrandLine* m_brand;
  CallControlDock* m_dock;
  QWidget* m_centre;
  QScrollArea* m_scroll;
};
