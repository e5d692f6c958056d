#pragma once

// Starts a browser sign-in (Google, Microsoft, GitHub): builds the provider's
// address with a fresh PKCE pair, opens it in the system browser and polls
// the stored session every 2 s while the sign-in runs. The app-link service
// completes the sign-in when the browser returns; the poll only notices a
// session stored since this flow began. The poll belongs to the controller
// and stops with it.

#include "core/runtime/clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class SocialLoginController : public QObject {
  Q_OBJECT
public:
  using BusyCallback = std::function<void(bool busy)>;

  explicit SocialLoginController(QObject* parent = nullptr);

  // Completes when the browser was opened or the attempt ended; true when
  // the browser is on its way and the poll runs.
  QCoro::Task<bool> start(QString provider, BusyCallback busy);
  // start() without waiting for it: what a provider button does.
  void open(QString provider, BusyCallback busy);
  bool isPolling() const { return m_poll.isActive(); }
  void stopPolling();

  // The address that starts `provider`'s flow (lower case) with `redirect`.
  static QCoro::Task<QUrl> buildAuthUrl(QString provider, QString redirect);

  static constexpr Millis pollInterval{2000};
  static constexpr int pollTicks = 90;

private:
  void startAuthPolling(BusyCallback busy);
  QCoro::Task<> pollTick(BusyCallback busy);

  ClockTimer m_poll;
  int m_ticks = 0;
  quint64 m_startEpoch = 0;
  bool m_tickRunning = false;
};
