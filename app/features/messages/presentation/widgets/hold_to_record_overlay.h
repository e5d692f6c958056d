#pragma once

// What floats over the window while a note records, centred on the record
// button: the lock capsule above it, and the record circle with its level
// halo under the finger. It only reads the controller and lets every pointer
// event through.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class HoldToRecordController;

class HoldToRecordOverlay : public QWidget {
public:
  HoldToRecordOverlay(HoldToRecordController& controller, QWidget* layer);

  // The centre of the record button in this widget's coordinates; none draws nothing.
  void setCentre(std::optional<QPointF> centre);
  // The entrance and exit, 0..1 after the decelerating curve.
  void setIntensity(double t);

  double capsuleOpacity() const;
  double circleDiameter() const;
  QColor circleColor() const;
  QString iconAsset() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void paintCapsule(QPainter& p, const QPointF& c) const;
  void paintCircle(QPainter& p, const QPointF& c) const;

  QPointer<HoldToRecordController> m_controller;
  std::optional<QPointF> m_centre;
  double m_t = 0;
};

// The padlock in the capsule: open while q < 1, its shackle dropping 6 px
// to close as q reaches 1.
void paintRecordPadlock(QPainter& p, const QRectF& box, double q, const QColor& color);
