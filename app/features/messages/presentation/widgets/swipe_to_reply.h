#pragma once

// A message bubble that can be dragged sideways to reply: others' bubbles
// to the right, one's own to the left, at most 88 pixels. Let go at 64 or
// beyond, the reply starts; each crossing of 64 on the way out gives one
// medium haptic pulse. Only a horizontal drag is taken: taps, holds and
// secondary clicks reach the bubble.

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class SwipeToReply : public QWidget {
  Q_OBJECT
public:
  static constexpr qreal kThreshold = 64;
  static constexpr qreal kMaxOffset = 88;
  // How far a press moves sideways before the drag is the swipe's.
  static constexpr qreal kSlop = 8;

  SwipeToReply(QWidget* child, bool isMine, std::function<void()> onReply, QWidget* parent = nullptr);

  void setEnabledDrag(bool enabled);
  bool dragEnabled() const { return m_enabled; }
  qreal dragOffset() const { return m_offset; }
  bool isArmed() const { return m_armed; }
  QWidget* child() const { return m_child; }

  // The gesture's steps, in pixels of horizontal movement.
  void dragUpdate(qreal dx);
  void dragEnd();
  void dragCancel();

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void watch(QObject* object);
  void place();
  qreal direction() const { return m_mine ? -1 : 1; }

  QPointer<QWidget> m_child;
  bool m_mine;
  std::function<void()> m_onReply;
  bool m_enabled = true;
  qreal m_offset = 0;
  bool m_armed = false;
  // The press being followed.
  bool m_tracking = false;
  bool m_claimed = false;
  bool m_letGo = false;  // the bubble is being told to let go of its press
  QPointF m_pressAt;
  QPointF m_lastAt;
  QPointer<QWidget> m_pressedWidget;
};
