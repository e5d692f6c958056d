#pragma once

// The user's own picture as a small card over the call (logical pixels):
// where it first sits, how it stays inside when the console's size changes,
// how it moves under a drag, settles to a side or tucks away behind a handle
// at the edge, and where the two side buttons beside it go.

#include <QMargins>
#include <QPointF>
#include <QSize>

#include <functional>
#include <optional>

class CallSelfViewCard {
public:
  static constexpr int cardWidth = 100;
  static constexpr int cardHeight = 140;
  static constexpr int cardMargin = 14;
  static constexpr int handleWidth = 26;
  static constexpr int handleHeight = 64;

  // `moved` is told of every drag, settle and untuck.
  explicit CallSelfViewCard(std::function<void()> moved) : m_moved(std::move(moved)) {}

  static double safeClamp(double value, double lower, double upper);
  static QPointF clampSelfPreview(QPointF position, QMargins insets, QSize screen);
  // Sets the first position, or keeps the card inside after a size change.
  void layoutFor(QSize screen, QMargins insets = {});
  const std::optional<QPointF>& offset() const { return m_offset; }
  bool tucked() const { return m_tucked; }
  bool tuckRight() const { return m_tuckRight; }
  void drag(QPointF delta, QSize screen, QMargins insets = {});
  void settle(QSize screen);
  // The handle's top-left corner.
  QPointF handlePosition(QSize screen, QMargins insets = {}) const;
  void untuck(QSize screen, QMargins insets = {});
  // The column of the two side buttons (its top-left corner).
  QPointF sideButtonsPosition(QSize screen) const;

private:
  std::function<void()> m_moved;
  std::optional<QPointF> m_offset;
  std::optional<QSize> m_lastSize;
  bool m_tucked = false;
  bool m_tuckRight = true;
};
