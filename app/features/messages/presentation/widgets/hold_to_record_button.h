#pragma once

// The microphone / camera button at the end of the composer. Its pointer
// events drive the controller; it shows the arm delay as a ring, and while a
// note records it lays the record circle and the lock capsule over the
// window, centred on itself. Above it sits the glyph that switches between
// voice and video ("composer-mode-glyph").

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/clock.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <optional>

class HoldToRecordController;
class HoldToRecordModeGlyph;
class HoldToRecordOverlay;

// For a screen reader one button: named by its mode, its press switching
// between voice and video as a tap does.
class HoldToRecordButton : public QWidget, public HalvixAccessibleControl {
public:
  static constexpr int areaSize = 44;
  static constexpr int glyphSize = 18;
  static constexpr int glyphGap = 2;
  static constexpr Millis circleIn{300};
  static constexpr Millis circleOutAfterStop{360};
  static constexpr Millis circleOutAfterCancel{200};
  static constexpr Millis sizeChange{140};
  static constexpr Millis iconChange{300};
  static constexpr Millis glyphFade{140};

  // One icon as drawn during a change: the leaving one first, then the
  // arriving one; a single layer when nothing changes.
  struct IconLayer {
    QString asset;
    double opacity = 1;
    double scale = 1;
    double turns = 0;  // of a full turn, negative anticlockwise
  };

  explicit HoldToRecordButton(HoldToRecordController& controller, QWidget* parent = nullptr);
  // A button that goes away in the middle of a cancel's exit animation
  // settles the controller, so recording is not left disabled.
  ~HoldToRecordButton() override;

  QSize sizeHint() const override { return {areaSize, areaSize + glyphGap + glyphSize}; }

  // What is shown now, for tests and assistive technology.
  double circleSize() const;
  QColor circleColor() const;
  QString iconAsset() const;
  HoldToRecordOverlay* overlay() const { return m_overlay; }
  double circleProgress() const { return m_circle; }
  QList<IconLayer> iconLayers() const;
  // The mode glyph's icon layers and its fade while recording.
  QList<IconLayer> glyphLayers() const;
  double glyphOpacity() const;

  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override;
  bool drawsOwnFocusRing() const override { return false; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // A press that loses its pointer (the button hidden under the finger, the
  // window losing the pointer grab) reaches the controller as a lost pointer.
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

private:
  double gestureX(double x) const;
  QRect buttonArea() const;
  void onControllerChanged();
  void runCircle(bool forward, Millis duration);
  void animationFrame();
  void showOverlay();
  void removeOverlay();
  void placeOverlay();
  void applyTexts();
  QPointF velocity() const;

  QPointer<HoldToRecordController> m_controller;
  HoldToRecordModeGlyph* m_glyph = nullptr;
  QPointer<HoldToRecordOverlay> m_overlay;
  bool m_wasRecording = false;
  // The record circle's entrance (0..1) and where it is heading.
  double m_circle = 0;
  double m_circleFrom = 0;
  double m_circleTo = 0;
  qint64 m_circleStartedAt = 0;
  Millis m_circleDuration{0};
  // The button's size between 38 and 48 px.
  double m_size = 38;
  double m_sizeFrom = 38;
  qint64 m_sizeStartedAt = 0;
  // The icon in the circle and the one it replaced.
  QString m_icon;
  QString m_leavingIcon;
  qint64 m_iconStartedAt = 0;
  ClockTimer m_frames;
  bool m_tracking = false;
  std::deque<std::pair<qint64, QPointF>> m_track;
};
