#pragma once

// Over the peer's video on the controlling side: while the user controls
// the peer's computer, the pointer (a crosshair here), the wheel and the
// keys over the video become remote-control events, in order and without
// waiting for each to leave. Otherwise the layer is only its child, and
// input passes to what lies under it.

#include "core/services/remote_control/remote_control_event.h"

#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

class RemoteControlService;
class QKeyEvent;

class RemoteControlCapture : public QWidget {
  Q_OBJECT
public:
  explicit RemoteControlCapture(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return m_child; }
  bool isCapturing() const;

  // (x ÷ width, y ÷ height) of the area, each within 0..1; (0, 0) for an
  // area without size.
  static QPointF normalise(QPointF local, QSize area);
  // The secondary button wins, then the middle one, else left.
  static PointerButton buttonOf(Qt::MouseButtons buttons);
  // What keyDown and keyUp carry: the lower-case character of a key that
  // types one, else the toolkit's key code.
  static qint64 keyCodeOf(const QKeyEvent& event);

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void onServiceChange();
  void send(const RemoteControlEvent& event);

  QWidget* m_child;
  QPointer<RemoteControlService> m_service;
  QSize m_area;
};
