// call_peer_node --calls: a whole call manager of one signed-in account,
// with test capture, driven over the standard streams (one JSON object per
// line) as a person would use the call screens.
//
//   call_peer_node --calls --hub-user ID --token T [--name N] [--mic tone-440] [--camera red]
//                  [--address IP]... [--lan --key-id K --key BASE64]
//
// With --lan it also holds that LAN credential and enters local-only mode,
// so the LAN call trigger switches LAN signalling on.
//
// Events:
//   {"event":"call","phase","status","peer","video","micMuted","cameraOff","cameraOpen",
//    "remoteVideoPaused","hub","lan","chime","ringback"}: on every change of any of these
//   {"event":"reaction","sticker"}   {"event":"dtmf","tone"}   {"event":"lan","on","port"}
//   {"event":"peers","peers":[uids]}   {"event":"signal","kind","from","payload"} (from the LAN)
//   {"event":"state","ice","connection","signaling"}   {"event":"candidate","candidate","sdpMid"}
//   {"event":"stats","rtp","level","peakHz","frames","colour","ufrag","transports","dtmfPackets","ms"}
//   {"event":"done","cmd"[,"ok"]}   {"event":"error","cmd","message"}
//   {"event":"group","room","participants":[uids],"pending":[uids],"connected":[uids]}: on every change
//   {"event":"groupStats","ms","peers":{uid:{"rtp","level","peakHz","frames","colour"}}}: every second
//     in a group call, what it received of each participant on their connection
// Commands:
//   {"cmd":"call","to","video"}   {"cmd":"accept","video"}   {"cmd":"decline"}   {"cmd":"hangup"}
//   {"cmd":"mute"}   {"cmd":"camera"}   {"cmd":"dtmf","tones"}   {"cmd":"sticker","sticker"}
//   {"cmd":"lan","on":bool}: local-only mode on or off   {"cmd":"quit"}
//   {"cmd":"group","to":[uids],"video"}: starts a group call   {"cmd":"groupAccept","video"}
//   {"cmd":"groupDecline"}   {"cmd":"add","user"[,"roomInfo"]}: adds someone to the call   {"cmd":"remove","user"}

#include "call_peer_calls.h"
#include "call_peer_io.h"

#include "support/fake_secure_store.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/group_call_session.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/lan/connectivity_controller.h"
#include "features/calls/services/lan_call_trigger.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Cuts the ten characters that lead the phase's name, so tests can compare with bare words such as
// "ringing" or "idle". A lead of another length would garble the phase in each "call" event.
QString phaseText(CallPhase phase) { return callPhaseName(phase).mid(10); }

// Prints what `pc` gathers, besides what FarSide prints.
void watchCandidates(WebRtcPeerConnection* pc, QObject* context) {
  // The manager's connection signal is passed straight on to here, so a null connection is simply
  // ignored.
  if (!pc) return;
  QObject::connect(pc, &WebRtcPeerConnection::iceCandidate, context, [](const WebRtcIceCandidate& c) {
    printEvent({{"event", "candidate"}, {"candidate", c.candidate}, {"sdpMid", c.sdpMid}});
  });
}

// The strings are taken by value because a coroutine outlives the call expression that started it:
// its frame must hold its own copies across each co_await.
QCoro::Task<> signIn(QString user, QString token, QString name, QString keyId, QString key) {
  FakeSecureStore& store = FakeSecureStore::install();
  // The LAN credential is stored under the user's own keys, before the session is saved. With no
  // key id nothing is seeded, and the node has no LAN credential from here.
  if (!keyId.isEmpty()) {
    store.seed(lanPskIdKey(user), keyId);
    store.seed(lanPskKey(user), key);
  }
  AuthSessionSave save;
  save.token = token;
  save.userId = user;
  // The session has to look current, so it expires an hour after the start, written in UTC.
  save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  // A session that was not stored ends the sign-in with an exception, which the start routine
  // prints as an error event with "cmd" set to "start".
  if (!co_await AuthStorage::save(save)) throw std::runtime_error("the session was not stored");
  if (!name.isEmpty()) {
    SavedAccount account;
    account.userId = user;
    account.displayName = name;
    co_await AccountStore::addOrUpdateAccount(account);
  }
}

// Runs one command to its end and answers with one "done" or "error" event. The command is a copy,
// as the reader's reference need not last past the first co_await. Commands are started without
// waiting for earlier ones, so a slow one may answer after a later one; match answers by "cmd",
// not by order.
QCoro::Task<> run(QJsonObject command) {
  const QString cmd = command.value(QStringLiteral("cmd")).toString();
  CallManager& calls = CallManager::instance();
  QJsonObject done{{"event", "done"}, {"cmd", cmd}};
  try {
    if (cmd == u"call") {
      // A command without "video" counts as a video call, because true is the default. The accept
      // and group commands below do the same.
      co_await calls.startCall(command.value("to").toString(), command.value("video").toBool(true));
    } else if (cmd == u"accept") {
      co_await calls.acceptCall(command.value("video").toBool(true));
    } else if (cmd == u"decline") {
      co_await calls.declineCall();
    } else if (cmd == u"hangup") {
      co_await calls.endCall();
    } else if (cmd == u"mute") {
      CurrentCall::toggleMute(&calls);
    } else if (cmd == u"camera") {
      co_await CurrentCall::toggleCamera(&calls);
    } else if (cmd == u"dtmf") {
      const bool ok = co_await calls.call()->sendDtmf(command.value("tones").toString());
      // A refusal shows as "ok": false in the "done" event; an "error" event is kept for
      // exceptions.
      done.insert("ok", ok);
    } else if (cmd == u"sticker") {
      co_await calls.reactions().send(command.value("sticker").toString());
    } else if (cmd == u"lan") {
      // A missing "on" reads as false and so goes back to online.
      ConnectivityController::instance().setValue(command.value("on").toBool() ? ConnMode::localOnly
                                                                               : ConnMode::online);
    } else if (cmd == u"group") {
      QStringList to;
      for (const QJsonValue& v : command.value("to").toArray()) to << v.toString();
      const std::optional<QString> room = co_await calls.groups().startGroupCall(to, QVariantMap(), command.value("video").toBool(true));
      done.insert("ok", room.has_value());
    } else if (cmd == u"groupAccept") {
      co_await calls.groups().acceptGroupCall(command.value("video").toBool(true));
    } else if (cmd == u"groupDecline") {
      co_await calls.groups().declineGroupCall();
    } else if (cmd == u"add") {
      // Without "roomInfo" an empty map is passed on.
      const std::optional<QString> room = co_await calls.groups().upgradeToGroup(
          command.value("user").toString(), command.value("roomInfo").toObject().toVariantMap());
      done.insert("ok", room.has_value());
    } else if (cmd == u"remove") {
      co_await calls.groups().removeGroupParticipant(command.value("user").toString());
    } else if (cmd == u"quit") {
      // This only asks the event loop to stop, so the "done" event below is still printed before
      // the process leaves.
      QCoreApplication::quit();
    } else {
      // An unknown command takes the same way out as a failed one: the handler below turns it into
      // an "error" event.
      throw std::runtime_error("unknown command");
    }
    printEvent(done);
  } catch (const std::exception& error) {
    printEvent({{"event", "error"}, {"cmd", cmd}, {"message", QString::fromUtf8(error.what())}});
  }
}

// What the node receives of each participant of a group call, on that
// participant's own connection.
class GroupHearing {
public:
  // Follows the connections of the manager's room as they come and go.
  void sync() {
    // The cast gives null when there is no group transport or it is of another kind. The new map
    // then stays empty, and everything followed so far is dropped at the end.
    auto* mesh = dynamic_cast<GroupCallSession*>(CurrentCall::groupTransport(&CallManager::instance()));
    std::map<QString, Edge> kept;
    if (mesh) {
      for (const QString& id : mesh->peerIds()) {
        const GroupPeer* peer = mesh->peer(id);
        WebRtcPeerConnection* pc = peer ? peer->connection() : nullptr;
        if (!pc) continue;
        auto it = m_edges.find(id);
        // A participant keeps their entry, and what was measured so far, only while the connection
        // is the very same object. One who came back on a new connection gets a fresh entry.
        if (it != m_edges.end() && it->second.pc == pc) {
          kept.emplace(id, std::move(it->second));
          continue;
        }
        Edge edge;
        edge.pc = pc;
        // Each entry has its own context object, so dropping the entry also cuts the signal
        // handlers tied to it, without touching those of the other participants.
        edge.context = std::make_unique<QObject>();
        edge.heard = std::make_unique<FarSide>();
        edge.heard->watch(pc, edge.context.get());
        kept.emplace(id, std::move(edge));
      }
    }
    // Entries that were not moved across are destroyed here: participants who left, and
    // connections that were replaced.
    m_edges = std::move(kept);
  }
  QJsonObject stats(qint64 ms) const {
    QJsonObject peers;
    for (const auto& [id, edge] : m_edges) {
      QJsonObject s = edge.heard->stats(edge.pc, ms);
      // The measurements are made as an event of their own; nested under a participant, that name
      // would be out of place beside "groupStats".
      s.remove(QStringLiteral("event"));
      peers.insert(id, s);
    }
    return {{"event", "groupStats"}, {"ms", ms}, {"peers", peers}};
  }
  // Lets the timer leave out "groupStats" while no participant's connection is followed.
  bool empty() const { return m_edges.empty(); }

private:
  struct Edge {
    // Clears itself when the connection is deleted, so a new connection that happens to get the
    // old address is not taken for the one already watched.
    QPointer<WebRtcPeerConnection> pc;
    std::unique_ptr<QObject> context;
    std::unique_ptr<FarSide> heard;
  };
  std::map<QString, Edge> m_edges;
};

QJsonArray jsonList(const QStringList& ids) {
  QJsonArray out;
  for (const QString& id : ids) out.append(id);
  return out;
}

}  // namespace

int runCallsNode(QCoreApplication& app, const QCommandLineParser& parser) {
  // Everything the node stores goes under this folder, which is removed when the function returns.
  // Two nodes on one machine thus share neither files nor preferences.
  QTemporaryDir dir;
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  BuildSettings::instance().applyTrustedCertificates();
  ChatDbFactory::selectDesktopSqlite();
  // Starts from the overrides already in place, since the whole object is put back below;
  // beginning with an empty one would lose them.
  QJsonObject settings = BuildSettings::instance().overrides();
  settings.insert(QStringLiteral("callCapture"), QStringLiteral("test"));
  settings.insert(QStringLiteral("callMicrophone"), parser.value("mic"));
  settings.insert(QStringLiteral("callCamera"), parser.value("camera"));
  // Repeated options become one comma-separated value. Without the option the setting is left as
  // it was.
  if (parser.isSet("address")) settings.insert(QStringLiteral("iceLocalAddresses"), parser.values("address").join(','));
  BuildSettings::instance().setOverrides(settings);

  const bool lan = parser.isSet("lan");
  FarSide heard;
  GroupHearing group;
  QJsonObject lastGroup;
  // Receiver of the signal handlers below. It is declared after the two measuring objects, so it
  // is destroyed before them and its connections are cut while they still exist.
  QObject context;
  QJsonObject lastCall;
  const auto sayCall = [&lastCall] {
    const CallManager& calls = CallManager::instance();
    // Read from the local stream's tracks, not from the camera switch, so a test can tell that the
    // camera was really let go and not just marked off.
    const bool cameraOpen = calls.media().localStream && !calls.media().localStream->videoTracks.isEmpty();
    const QJsonObject event{{"event", "call"},
                            {"phase", phaseText(calls.phase())},
                            {"status", calls.statusMessage()},
                            {"peer", calls.peerUserId()},
                            {"video", calls.isVideoCall()},
                            {"micMuted", CurrentCall::micMuted(&calls)},
                            {"cameraOff", CurrentCall::cameraOff(&calls)},
                            {"cameraOpen", cameraOpen},
                            {"remoteVideoPaused", calls.media().remoteVideoPaused},
                            {"hub", calls.hub().isConnected()},
                            {"lan", calls.hasLanSignaling()},
                            {"chime", calls.ringing().chime().isPlaying()},
                            {"ringback", calls.ringing().ringback().isPlaying()}};
    // The change signal also fires for things not shown here, so an event equal to the last is
    // dropped. The remembered one starts empty, which lets the first state through.
    if (event == lastCall) return;
    lastCall = event;
    printEvent(event);
  };

  // The captures live in this lambda object, not in the coroutine's frame. It must stay a named
  // local that lasts through the event loop; calling a temporary lambda would leave dangling
  // captures after the first co_await.
  auto start = [&]() -> QCoro::Task<> {
    try {
      co_await signIn(parser.value("hub-user"), parser.value("token"), parser.value("name"), parser.value("key-id"),
                      parser.value("key"));
    } catch (const std::exception& error) {
      printEvent({{"event", "error"}, {"cmd", "start"}, {"message", QString::fromUtf8(error.what())}});
      // The node stays up but never prints "ready", so a caller should look for the error as well.
      co_return;
    }
    CallManager& calls = CallManager::instance();
    QObject::connect(&calls.changes(), &ChangeNotifier::changed, &context, sayCall);
    QObject::connect(&calls.changes(), &ChangeNotifier::changed, &context, [&group, &lastGroup] {
      // Runs on every change, before the comparison below, because a connection can be replaced
      // while the printed lists stay the same.
      group.sync();
      const CallManager& calls = CallManager::instance();
      const GroupCall* room = calls.groupCall();
      const QStringList participants = room ? room->roster().participants() : QStringList();
      QStringList connected;
      // With no room the participant list is empty, so this loop never reaches the null pointer.
      for (const QString& id : participants)
        if (room->peerConnected(id)) connected << id;
      const QJsonObject event{{"event", "group"},
                              {"room", room ? room->roomId() : QString()},
                              {"participants", jsonList(participants)},
                              {"pending", jsonList(room ? room->roster().pendingInvitees() : QStringList())},
                              {"connected", jsonList(connected)}};
      if (event == lastGroup) return;
      lastGroup = event;
      printEvent(event);
    });
    QObject::connect(&calls.reactions().last(), &ChangeNotifier::changed, &context, [] {
      if (const auto& r = CallManager::instance().reactions().last().value()) printEvent({{"event", "reaction"}, {"sticker", r->sticker}});
    });
    QObject::connect(&calls, &CallManager::peerConnectionChanged, &context,
                     [&heard, &context](WebRtcPeerConnection* pc) {
                       // Moves the measuring to the new connection each time the manager changes
                       // it, so the stats of a one-to-one call follow a reconnection.
                       heard.watch(pc, &context);
                       watchCandidates(pc, &context);
                     });
    QObject::connect(&calls, &CallManager::lanSignalReceived, &context,
                     [](const QString& kind, const QString& from, const QJsonObject& payload) {
                       printEvent({{"event", "signal"}, {"kind", kind}, {"from", from}, {"payload", payload}});
                     });
    QPointer<LanCallDiscovery> watched;
    // The handler keeps its own copy of the pointer, and "mutable" lets it remember the last
    // discovery between calls. Without that memory, each call change would print the event and
    // connect the peer list once more.
    QObject::connect(&calls.changes(), &ChangeNotifier::changed, &context, [watched]() mutable {
      LanCallSignaling* session = CallManager::instance().hub().lan();
      LanCallDiscovery* discovery = session ? session->peersStream() : nullptr;
      if (discovery == watched) return;
      watched = discovery;
      printEvent({{"event", "lan"}, {"on", session != nullptr}, {"port", session ? int(session->serverPort()) : 0}});
      if (!discovery) return;
      // The discovery is also the receiver, so this connection ends with it and needs no clearing
      // when LAN signalling is switched off.
      QObject::connect(discovery, &LanCallDiscovery::peersChanged, discovery, [](const QList<LanCallPeer>& peers) {
        QJsonArray uids;
        for (const LanCallPeer& p : peers) uids.append(p.uid);
        printEvent({{"event", "peers"}, {"peers", uids}});
      });
    });
    // Comes after all the handlers are connected, so that changes made while the manager starts
    // are printed too.
    calls.initialize();
    if (lan) {
      // The mode is set before the trigger is attached, so the trigger has to act on the mode it
      // finds and not only on later changes.
      ConnectivityController::instance().setValue(ConnMode::localOnly);
      LanCallTrigger::attach();
    }
    // Gives tests a first "call" state even if starting up changed nothing. It comes before
    // "ready", so a state is there to read by then.
    sayCall();
    printEvent({{"event", "ready"}});
  };
  // Runs only as far as its first real wait; the rest needs the event loop started below. Commands
  // may therefore arrive before "ready".
  fireAndForget(start(), QStringLiteral("call.node.start"));

  QTimer stats;
  stats.setInterval(1000);
  QElapsedTimer running;
  running.start();
  // The connection is looked up on each tick because it may have changed since the last. The time
  // is the real elapsed one, so rates can be worked out over the true gap between two events even
  // when a busy machine delays the timer.
  QObject::connect(&stats, &QTimer::timeout, &context, [&heard, &group, &running] {
    printEvent(heard.stats(CurrentCall::peerConnection(&CallManager::instance()), running.elapsed()));
    if (!group.empty()) printEvent(group.stats(running.elapsed()));
  });
  stats.start();

  readCommands(
      &context, [](const QJsonObject& command) { fireAndForget(run(command), QStringLiteral("call.node.command")); },
      [] { QCoreApplication::quit(); });
  const int code = app.exec();
  stats.stop();
  return code;
}
