#pragma once

// Decides where the application goes at start: reads the stored session,
// starts the services of a signed-in user and opens "/dashboard", or opens
// "/login". A watchdog routes anyway when the session check stalls. Routes
// at most once.

#include "core/runtime/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class SplashController : public QObject {
  Q_OBJECT
public:
  // Replaces the splash by the named route.
  using RouteTo = std::function<void(const QString& route)>;
  // Whether the splash is still on the navigator.
  using OnScreen = std::function<bool()>;

  SplashController(RouteTo routeTo, OnScreen onScreen, QObject* parent = nullptr);

  // The watchdog, then the check.
  void start();

  bool hasRouted() const { return m_routed; }
  QString routedTo() const { return m_routedTo; }

  static constexpr Millis watchdogDelay{20000};
  static constexpr Millis watchdogReadLimit{2000};

Q_SIGNALS:
  void routed(const QString& route);

private:
  QCoro::Task<> check();
  QCoro::Task<> resolveAndRoute();
  QCoro::Task<> watchdogFired();
  void routeOnce(const QString& route);
  bool onScreen() const { return m_onScreen && m_onScreen(); }

  RouteTo m_routeTo;
  OnScreen m_onScreen;
  bool m_routed = false;
  bool m_started = false;
  QString m_routedTo;
  ClockTimer m_watchdog;
};
