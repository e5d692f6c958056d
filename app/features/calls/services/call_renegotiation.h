#pragma once

// New descriptions for a live one-to-one call: an offer of ours when its
// media changes or its path must be restarted, the peer's offers answered,
// one at a time (what is asked for meanwhile waits for the connection to be
// stable), the crossing of two offers (the side that answered the call gives
// way), and the ICE restarts of a path that dropped, after 1.2, 2.4, 4.8,
// 9.6 and then every 19.2 s while it stays down.

#include "core/runtime/clock.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Call;
class CallPeerLink;

class CallRenegotiation : public QObject {
public:
  explicit CallRenegotiation(Call& call);
  ~CallRenegotiation() override;

  static QJsonObject buildOfferPayload(const std::optional<QString>& callId, const QString& sdp, const QString& type,
                                       bool video);
  static int iceRestartBackoffMs(int attempt);

  // An offer of ours, now or once the connection takes one.
  void request(bool iceRestart);
  QCoro::Task<> renegotiate(bool iceRestart);
  QCoro::Task<> answer(QString from, QString sdp, QString type);
  // The connection is stable again: what waited goes now.
  void onStable();
  // ICE failed: a restart is asked for at once.
  void restartNow();

  void scheduleIceRestart();
  // Only a connection that is connected again, closed or gone starts the
  // delays from 1.2 s again.
  void cancelIceRestart();
  bool hasIceRestartPending() const { return m_restartTimer.isActive(); }
  int iceRestartAttempts() const { return m_restartAttempts; }
  bool iceRestartRequested() const { return m_restartPending; }
  // The hub came back: a fresh path is negotiated.
  void restartForNewPath();
  // The description the call was answered with: a resend of it is no renegotiation.
  void answeredOffer(const QString& sdp) { m_lastRemoteSdp = sdp; }

private:
  CallPeerLink& link() const;
  bool isConnected() const;
  void onRestartTimer();
  QCoro::Task<> restartIce();
  QCoro::Task<> refreshIceForRestart();

  Call& m_call;
  std::unique_ptr<CallPeerLink> m_ownLink;
  ClockTimer m_restartTimer;
  int m_restartAttempts = 0;
  bool m_restartPending = false;
  bool m_pending = false;
  bool m_running = false;
  // The last offer of ours never reached the peer.
  bool m_offerUndelivered = false;
  // The peer's offer that arrived while ours was being made, kept for the
  // moment ours is in place.
  struct CrossedOffer {
    QString from;
    QString sdp;
    QString type;
  };
  std::optional<CrossedOffer> m_crossed;
  std::optional<QString> m_lastRemoteSdp;
};
