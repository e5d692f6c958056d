#pragma once

// Keeping a one-to-one connection up: the ICE servers, restarting ICE of a
// connection that dropped, and renegotiation.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_connection.h"

class CallIce : public CallConnection {
public:
  using CallConnection::CallConnection;

  static constexpr Millis iceRetryPause{600};
  static constexpr Millis iceWaitBeforeUse{4000};

  static QJsonObject buildRenegotiationOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                                    const QString& type, bool video);
  // ICE servers: the cache, its loading, and the configuration a new peer
  // connection gets (a public STUN server from the setting "publicStunUrl"
  // when the cache is empty; none when that is empty too).
  IceConfigCache& iceConfig() { return m_iceConfig; }
  QCoro::Task<> ensureIceConfig(int attempts = 3);
  QCoro::Task<IceRefreshOutcome> loadIceConfig();
  // At most 4 s; the connection goes ahead with what the cache holds.
  QCoro::Task<> refreshIceBeforeUse();
  QJsonObject configuration() const;
  void setIceLoader(IceConfigCache::Loader loader) { m_iceFetch = std::move(loader); }
  // Restarting ICE of a one-to-one connection that dropped: after 1.2, 2.4,
  // 4.8, 9.6 and then every 19.2 s while it stays down.
  static int iceRestartBackoffMs(int attempt);
  void scheduleIceRestart();
  void cancelIceRestartTimer();
  bool hasIceRestartPending() const { return m_iceRestartTimer.isActive(); }
  int iceRestartAttempts() const { return m_iceRestartAttempts; }
  bool iceRestartRequested() const { return m_iceRestartPending; }
  // What the restarts ask of the one-to-one connection: the call's own, or
  // (tests) one put in its place; null puts the call's own back.
  void setPeerLink(CallPeerLink* link) { m_peerLinkOverride = link; }

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallConnection;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  void onIceRestartTimer();
  QCoro::Task<> restartIce();
  QCoro::Task<> refreshIceForRestart();
  bool isPcConnected() const;
  void iceBreadcrumb(IceRefreshOutcome outcome);
  CallPeerLink* peerLink() const;
  void requestRenegotiation(bool iceRestart);
  QCoro::Task<> renegotiate(bool iceRestart);
  QCoro::Task<> answerRenegotiation(QString from, QString sdp, QString type);
};
