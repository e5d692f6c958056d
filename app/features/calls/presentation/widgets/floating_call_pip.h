#pragma once

// The floating window of a running call whose call page is off screen
// ("floating-call-pip" layer): the peer's video large and the user's own
// small in a corner of it, or a call mark until there is video. It can be
// dragged and snaps to the nearest corner, tucks against the left or right
// edge when dropped near it (a tab brings it back), grows through three
// sizes with a long press or a pinch, and a tap returns to the call.

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/presentation/widgets/pip_positioner.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AppLayer;
class CallEntrance;
class CallVideoRenderer;
class FloatingCallWindow;

class FloatingCallPiP : public QObject {
  Q_OBJECT
public:
  static constexpr std::array<int, 3> tiers{160, 220, 280};
  static constexpr int areaSideMargin = 8;
  static constexpr int areaBottomMargin = 96;
  static constexpr int moveMs = 320;
  static constexpr Millis longPressAfter{500};

  using RendererFactory = std::function<std::unique_ptr<CallVideoRenderer>()>;
  using FrameReader = std::function<QImage(const CallVideoRenderer&)>;

  explicit FloatingCallPiP(AppLayer* layer);
  ~FloatingCallPiP() override;
  static FloatingCallPiP* attach();
  // The one in the live layer, if any: the layer owns it.
  static FloatingCallPiP* attached();
  // How the window's renderers are made and their frames read; the media
  // engine's renderers without one.
  static void setRenderers(RendererFactory factory, FrameReader frames);

  // The remote video's width over its height: 1 without a size, clamped to 0.5 … 1.9.
  static qreal remoteAspect(QSize frame);
  // The window for the tier's length: the longer side is the length.
  static QSize pipSize(int length, qreal aspect);
  // The part of the layer the window moves in.
  static QRect movableArea(QSize layer);

  FloatingCallWindow* window() const;
  bool isShown() const;
  int tier() const { return m_tier; }
  PipEdge hiddenEdge() const { return m_hiddenEdge; }
  bool isDragging() const { return m_dragging; }
  // Where the window goes (inside the layer), animations aside.
  QRect targetGeometry() const;
  CallVideoRenderer* remoteRenderer() const { return m_remote.get(); }
  CallVideoRenderer* localRenderer() const { return m_local.get(); }
  bool renderersReady() const { return m_ready; }

  // The gestures on the window, as one recogniser reports them.
  void tap();
  void longPress();
  void gestureStart();
  // Fewer than two pointers drag by `focalDelta`; two or more pinch to `scale`.
  void gestureUpdate(int pointers, QPointF focalDelta, qreal scale);
  void gestureEnd();

  // What the window draws.
  struct Content {
    bool tucked = false;
    bool selfLarge = false;
    QImage large;  // null: the call mark
    bool largeMirrored = false;
    bool largeContained = false;
    QImage inset;  // null: no inset
  };
  Content content() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void bindSession();
  void handleChange();
  void syncRenderers();
  bool shouldShow() const;
  void render();
  void place(bool animate);
  QSize windowSize() const;
  PipPositioner positioner() const;
  QImage frameOf(const CallVideoRenderer* renderer) const;

  QPointer<AppLayer> m_layer;
  QPointer<FloatingCallWindow> m_window;
  std::unique_ptr<CallVideoRenderer> m_remote, m_local;
  bool m_ready = false;
  int m_tier = 0;
  bool m_dragging = false;
  bool m_pinching = false;
  int m_tierSizeAtStart = 0;
  QPointF m_dragOffset;
  PipEdge m_hiddenEdge = PipEdge::none;
  qreal m_hiddenTop = 0;
  bool m_callActive = false;
  CallEntrance* m_move = nullptr;
  QRect m_moveFrom, m_moveTo;
  QMetaObject::Connection m_callChanges;
};

// The window itself: it paints what the controller says and turns mouse
// presses, drags and zoom gestures into the controller's gestures.
// The window itself is a control: Tab reaches it, and Enter or Space does
// what a tap does (back to the call, or out of its edge).
class FloatingCallWindow : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr QRgb background = 0xFF0B141A;
  static constexpr QSize handleSize{26, 64};
  // Room around the window for its two shadows to fade out.
  static constexpr int shadowMargin = 32;

  explicit FloatingCallWindow(FloatingCallPiP* controller, QWidget* parent = nullptr);
  // clamp(0.16 × the shorter side, 16, 34).
  static qreal cornerRadius(QSize size);
  void paintContent(QPainter& painter) const;

  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

private:
  QPointer<FloatingCallPiP> m_controller;
  ClockTimer m_longPress;
  std::optional<QPointF> m_pressAt;
  QPointF m_lastAt;
  bool m_moved = false;
  bool m_longPressed = false;
  bool m_gesture = false;
  qreal m_zoom = 1;
};
