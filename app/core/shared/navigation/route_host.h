#pragma once

// The widget a route lives in on the navigator: the page filling it, or for
// a dialog or sheet a scrim with the page placed on it. Fades run here.

#include "core/runtime/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class Route;

class RouteHost final : public QWidget {
public:
  RouteHost(QWidget* navigator, Route* route);

  Route* route() const { return m_route; }
  void detach() { m_route = nullptr; }
  void setPage(QWidget* page);
  QWidget* page() const { return m_page; }

  // Opacity from `from` to `to` over `duration` on the app clock; `done`
  // runs at the end (at once for zero length).
  void fade(qreal from, qreal to, Millis duration, std::function<void()> done);
  bool isFading() const { return m_timer.isActive(); }
  // Jumps to the end of a running fade.
  void finishFade();

  std::function<void()> onBarrierTapped;
  std::function<void()> onEscape;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void placePage();
  void step();

  Route* m_route = nullptr;
  QPointer<QWidget> m_page;
  QGraphicsOpacityEffect* m_effect = nullptr;
  ClockTimer m_timer;
  ClockTimer m_end;
  qint64 m_fadeStart = 0;
  Millis m_fadeLength{0};
  qreal m_from = 1, m_to = 1;
  std::function<void()> m_fadeDone;
};
