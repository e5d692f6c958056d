#pragma once

// A message bubble that can be dragged sideways to reply: others' bubbles
// to the right, one's own to the left, at most 88 pixels. Let go at 64 or
// beyond, the reply starts; each crossing of 64 on the way out gives one
// medium haptic pulse. Only a horizontal drag is taken: taps, holds and
// secondary clicks reach the bubble.

#include <QPointF>
#include <QRectF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;
class HalvixColors;

// The swipe's arithmetic, for a bubble widget or a painted row alike: the
// offset in the bubble's own direction, up to 88 pixels, and whether it
// stands past 64 (a haptic pulse each time it gets there).
class SwipeReplyTrack {
public:
  static constexpr qreal kThreshold = 64;
  static constexpr qreal kMaxOffset = 88;

  // `dx` in screen pixels; whether the offset moved.
  bool update(qreal dx, bool mine);
  // Back to rest; whether the reply is due.
  bool end();
  // Back to rest; whether anything moved.
  bool cancel();
  qreal offset() const { return m_offset; }
  bool armed() const { return m_armed; }

  // The reply mark in the uncovered strip `row` leaves at its leading (others) or trailing (own) side.
  static void paintCue(QPainter& p, const QRectF& row, bool mine, qreal offset, bool armed, const HalvixColors& c,
                       qreal devicePixelRatio);

private:
  qreal m_offset = 0;
  bool m_armed = false;
};

class SwipeToReply : public QWidget {
  Q_OBJECT
public:
  static constexpr qreal kThreshold = SwipeReplyTrack::kThreshold;
  static constexpr qreal kMaxOffset = SwipeReplyTrack::kMaxOffset;
  // How far a press moves sideways before the drag is the swipe's.
  static constexpr qreal kSlop = 8;

  SwipeToReply(QWidget* child, bool isMine, std::function<void()> onReply, QWidget* parent = nullptr);

  void setEnabledDrag(bool enabled);
  bool dragEnabled() const { return m_enabled; }
  qreal dragOffset() const { return m_track.offset(); }
  bool isArmed() const { return m_track.armed(); }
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
  SwipeReplyTrack m_track;
  // The press being followed.
  bool m_tracking = false;
  bool m_claimed = false;
  bool m_letGo = false;  // the bubble is being told to let go of its press
  QPointF m_pressAt;
  QPointF m_lastAt;
  QPointer<QWidget> m_pressedWidget;
};
