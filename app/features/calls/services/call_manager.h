#pragma once

// The account's one owner of calls, and the one the screens name. It is made
// of parts, each a header of its own and each built on the one before, so
// every part is reached through the manager:
//
//   call_state.h        the call's phase and status line, its peer and their
//                       names, the call ids and the duration
//   call_signalling.h   the call hub with its retry, the LAN path of
//                       local-only mode, the signals and in-call messages
//   call_media.h        the local microphone and camera and their controls
//   call_streams.h      the streams and tracks the screens show
//   call_connection.h   the one-to-one peer connection and its guards
//   call_ice.h          the ICE servers, restarting a dropped connection,
//                       renegotiation
//   call_outgoing.h     placing and ending a call
//   call_incoming.h     a call that rings here
//   call_room.h         a group call's room: transport and participants
//   call_group.h        starting, joining and growing group calls
//   call_sharing.h      the screen, extra cameras, the background effect
//
// The account's manager belongs to its session; its end is the account's
// end: a live call is hung up and a ringing offer is dropped before the hub
// goes. Everything outside the manager goes through its host
// (call_manager_host.h), so one process can hold several managers: tests and
// the demo backend run a second account's beside the app's.
//
// Group calls live in call rooms on the same hub: a room has a mesh
// transport (group_call_session.h) holding one connection per participant.
// A call is a group call exactly while it has a transport; a one-to-one
// call grows into one when someone is added or the assistant joins.

#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_sharing.h"

#include <memory>

class CallManager : public CallSharing {
  Q_OBJECT
public:
  explicit CallManager(AccountSession::Key);
  // A manager of its own, beside the account's: everything outside it goes
  // through `host`.
  explicit CallManager(std::unique_ptr<CallManagerHost> host, QObject* parent = nullptr);
  ~CallManager() override;
  static CallManager& instance();
  // Safe to repeat: watches the app's lifecycle and the network links once,
  // loads the ICE servers (three tries) and connects the call hub for the
  // signed-in account unless it is connected or connecting. Never throws.
  void initialize();
  QCoro::Task<> initializeAsync();
  // Before the signed-in account changes: a live call ends with a hang-up
  // on the old hub, a ringing offer is dropped for good (its alert and
  // timeout stop, it never rings again), the hub goes and the ICE servers
  // are forgotten. The next initialize() starts anew.
  void reconnectForAccountSwitch();
  CallManagerHost& host() { return *m_host; }
  // Notifies on every change of the call's state.
  ChangeNotifier& changes() { return *this; }

Q_SIGNALS:
  // kind: "offer", "answer", "ice", "hangup" or "decline", as the LAN delivered it.
  void lanSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);
  // A new one-to-one connection was made (null: it went).
  void peerConnectionChanged(WebRtcPeerConnection* connection);

private:
  // Every part reaches the manager's helpers below.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallConnection;
  friend class CallIce;
  friend class CallOutgoing;
  friend class CallIncoming;
  friend class CallRoom;
  friend class CallGroup;
  friend class CallSharing;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  // The session that made this, the account's manager; null for one of its own.
  AccountSession* m_session = nullptr;
  // Last: they reach into the members above.
  CallScreenShare m_screenShare{*this};
  CallExtraCameras m_extraCameras{*this};
};
