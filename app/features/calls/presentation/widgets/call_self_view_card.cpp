/*
 * Computes positions for a floating card from the screen size and insets passed to each call. One
 * optional offset carries the state: it stays empty until a screen has room, drag moves it, and
 * settle either snaps it to a side or sets the tucked flag. While tucked, its height still places
 * the handle, and untuck writes a new offset from there.
 */
#include "features/calls/presentation/widgets/call_self_view_card.h"

#include <algorithm>

double CallSelfViewCard::safeClamp(double value, double lower, double upper) {
  // std::clamp is undefined when the bounds cross, as on a screen smaller than the card, so the
  // lower bound wins here.
  if (upper <= lower) return lower;
  return std::clamp(value, lower, upper);
}

QPointF CallSelfViewCard::clampSelfPreview(QPointF position, QMargins insets, QSize screen) {
  const double w = screen.width(), h = screen.height();
  const double x = std::clamp(position.x(), double(cardMargin), std::max(double(cardMargin), w - cardWidth - cardMargin));
  const double top = insets.top() + cardMargin;
  const double y = std::clamp(position.y(), top, std::max(top, h - cardHeight - insets.bottom() - cardMargin));
  return {x, y};
}

void CallSelfViewCard::layoutFor(QSize screen, QMargins insets) {
  // A console not yet laid out (a new child's 100 × 30) has no room for the
  // card: its first place waits for a size that has.
  const bool roomy = screen.width() >= cardWidth + 2 * cardMargin &&
                     screen.height() >= cardHeight + insets.top() + insets.bottom() + 2 * cardMargin;
  if (!m_offset && !roomy) return;
  if (!m_offset)
    m_offset = QPointF(screen.width() - cardWidth - cardMargin, screen.height() - cardHeight - insets.bottom() - 130);
  else if (m_lastSize && *m_lastSize != screen)
    m_offset = clampSelfPreview(*m_offset, insets, screen);
  m_lastSize = screen;
}

void CallSelfViewCard::drag(QPointF delta, QSize screen, QMargins insets) {
  layoutFor(screen, insets);
  if (!m_offset) return;
  const QPointF moved = *m_offset + delta;
  const double w = screen.width(), h = screen.height();
  // Sideways the card may leave until 45 of its 100 pixels remain: at width 390, x runs from -55
  // to 345.
  m_offset = QPointF(safeClamp(moved.x(), -55, w - 45),
                         safeClamp(moved.y(), insets.top() + 8, h - cardHeight - insets.bottom() - 8));
  m_moved();
}

void CallSelfViewCard::settle(QSize screen) {
  if (!m_offset) return;
  const double w = screen.width();
  const double x = m_offset->x();
  if (x < -30 || x > w - 70) {
    m_tuckRight = x + 50 > w / 2;
    m_tucked = true;
  } else {
    // The card's centre picks the side: at width 390, x = 150 puts it at 200, past 195, so x
    // becomes 276.
    m_offset->setX(x + 50 >= w / 2 ? w - cardWidth - cardMargin : cardMargin);
  }
  m_moved();
}

QPointF CallSelfViewCard::handlePosition(QSize screen, QMargins insets) const {
  const double w = screen.width(), h = screen.height();
  const double y = safeClamp(m_offset ? m_offset->y() : h / 2, insets.top() + 8,
                             h - handleHeight - insets.bottom() - 8);
  return {m_tuckRight ? w - handleWidth : 0, y};
}

void CallSelfViewCard::untuck(QSize screen, QMargins insets) {
  const QPointF handle = handlePosition(screen, insets);
  m_tucked = false;
  m_offset = QPointF(m_tuckRight ? screen.width() - cardWidth - cardMargin : cardMargin, handle.y());
  m_moved();
}

QPointF CallSelfViewCard::sideButtonsPosition(QSize screen) const {
  const QPointF card = m_offset.value_or(QPointF());
  const double w = screen.width();
  // The column goes towards the middle: at width 390, a card at 276 gets it at 232, one at 14 at
  // 122.
  const double x = card.x() + 50 > w / 2 ? card.x() - 36 - 8 : card.x() + cardWidth + 8;
  return {safeClamp(x, 8, w - 44), card.y() + 6};
}
