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
// Commands:
//   {"cmd":"call","to","video"}   {"cmd":"accept","video"}   {"cmd":"decline"}   {"cmd":"hangup"}
//   {"cmd":"mute"}   {"cmd":"camera"}   {"cmd":"dtmf","tones"}   {"cmd":"sticker","sticker"}
//   {"cmd":"lan","on":bool}: local-only mode on or off   {"cmd":"quit"}

#include "call_peer_calls.h"

#include "support/fake_secure_store.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/services/calls/call_manager.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_call_trigger.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

void say(const QJsonObject& event) {
  const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

QString phaseText(CallPhase phase) { return callPhaseName(phase).mid(10); }

// What the node measures of the far side on the call's connection.
struct Heard {
  double level = -200;
  double peakHz = 0;
  quint64 frames = 0;
  QString colour;
};

void watchConnection(WebRtcPeerConnection* pc, Heard& heard, QObject* context) {
  heard = Heard{};
  if (!pc) return;
  QObject::connect(pc, &WebRtcPeerConnection::remoteAudioLevel, context, [&heard](const QString&, double db, double hz) {
    heard.level = db;
    heard.peakHz = hz;
  });
  const auto printState = [pc] {
    say({{"event", "state"},
         {"ice", pc->iceConnectionState()},
         {"connection", pc->connectionState()},
         {"signaling", pc->signalingState()}});
  };
  QObject::connect(pc, &WebRtcPeerConnection::iceConnectionStateChanged, context, printState);
  QObject::connect(pc, &WebRtcPeerConnection::connectionStateChanged, context, printState);
  QObject::connect(pc, &WebRtcPeerConnection::signalingStateChanged, context, printState);
  QObject::connect(pc, &WebRtcPeerConnection::iceCandidate, context, [](const WebRtcIceCandidate& c) {
    say({{"event", "candidate"}, {"candidate", c.candidate}, {"sdpMid", c.sdpMid}});
  });
  QObject::connect(pc, &WebRtcPeerConnection::remoteDtmf, context,
                   [](const QString& tone) { say({{"event", "dtmf"}, {"tone", tone}}); });
  QObject::connect(pc, &WebRtcPeerConnection::trackAdded, context, [pc, &heard](const WebRtcRemoteTrack& track) {
    VideoRenderer* renderer = pc->remoteVideo(track.id);
    if (!renderer) return;
    renderer->setTargetSize(QSize(320, 240));
    QObject::connect(renderer, &VideoRenderer::frame, renderer, [&heard](const QImage& image) {
      ++heard.frames;
      const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
      heard.colour = QStringLiteral("%1%2%3")
                         .arg(qRed(centre), 2, 16, QLatin1Char('0'))
                         .arg(qGreen(centre), 2, 16, QLatin1Char('0'))
                         .arg(qBlue(centre), 2, 16, QLatin1Char('0'));
    });
  });
}

QCoro::Task<> signIn(QString user, QString token, QString name, QString keyId, QString key) {
  FakeSecureStore& store = FakeSecureStore::install();
  if (!keyId.isEmpty()) {
    store.seed(lanPskIdKey(user), keyId);
    store.seed(lanPskKey(user), key);
  }
  AuthSessionSave save;
  save.token = token;
  save.userId = user;
  save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  if (!co_await AuthStorage::save(save)) throw std::runtime_error("the session was not stored");
  if (!name.isEmpty()) {
    SavedAccount account;
    account.userId = user;
    account.displayName = name;
    co_await AccountStore::addOrUpdateAccount(account);
  }
}

QCoro::Task<> run(QJsonObject command) {
  const QString cmd = command.value(QStringLiteral("cmd")).toString();
  CallManager& calls = CallManager::instance();
  QJsonObject done{{"event", "done"}, {"cmd", cmd}};
  try {
    if (cmd == u"call") {
      co_await calls.startCall(command.value("to").toString(), command.value("video").toBool(true));
    } else if (cmd == u"accept") {
      co_await calls.acceptCall(command.value("video").toBool(true));
    } else if (cmd == u"decline") {
      co_await calls.declineCall();
    } else if (cmd == u"hangup") {
      co_await calls.endCall();
    } else if (cmd == u"mute") {
      calls.toggleMute();
    } else if (cmd == u"camera") {
      co_await calls.toggleCamera();
    } else if (cmd == u"dtmf") {
      const bool ok = co_await calls.sendDtmf(command.value("tones").toString());
      done.insert("ok", ok);
    } else if (cmd == u"sticker") {
      co_await calls.sendReaction(command.value("sticker").toString());
    } else if (cmd == u"lan") {
      ConnectivityController::instance().setValue(command.value("on").toBool() ? ConnMode::localOnly
                                                                               : ConnMode::online);
    } else if (cmd == u"quit") {
      QCoreApplication::quit();
    } else {
      throw std::runtime_error("unknown command");
    }
    say(done);
  } catch (const std::exception& error) {
    say({{"event", "error"}, {"cmd", cmd}, {"message", QString::fromUtf8(error.what())}});
  }
}

}  // namespace

int runCallsNode(QCoreApplication& app, const QCommandLineParser& parser) {
  QTemporaryDir dir;
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  BuildSettings::instance().applyTrustedCertificates();
  ChatDbFactory::selectDesktopSqlite();
  QJsonObject settings = BuildSettings::instance().overrides();
  settings.insert(QStringLiteral("callCapture"), QStringLiteral("test"));
  settings.insert(QStringLiteral("callMicrophone"), parser.value("mic"));
  settings.insert(QStringLiteral("callCamera"), parser.value("camera"));
  if (parser.isSet("address")) settings.insert(QStringLiteral("iceLocalAddresses"), parser.values("address").join(','));
  BuildSettings::instance().setOverrides(settings);

  const bool lan = parser.isSet("lan");
  Heard heard;
  QObject context;
  QJsonObject lastCall;
  const auto sayCall = [&lastCall] {
    const CallManager& calls = CallManager::instance();
    const bool cameraOpen = calls.localStream() && !calls.localStream()->videoTracks.isEmpty();
    const QJsonObject event{{"event", "call"},
                            {"phase", phaseText(calls.phase())},
                            {"status", calls.statusMessage()},
                            {"peer", calls.activePeerId()},
                            {"video", calls.isVideoCall()},
                            {"micMuted", calls.micMuted()},
                            {"cameraOff", calls.cameraOff()},
                            {"cameraOpen", cameraOpen},
                            {"remoteVideoPaused", calls.remoteVideoPaused()},
                            {"hub", calls.isHubConnected()},
                            {"lan", calls.hasLanSignaling()},
                            {"chime", calls.chime().isPlaying()},
                            {"ringback", calls.ringback().isPlaying()}};
    if (event == lastCall) return;
    lastCall = event;
    say(event);
  };

  auto start = [&]() -> QCoro::Task<> {
    try {
      co_await signIn(parser.value("hub-user"), parser.value("token"), parser.value("name"), parser.value("key-id"),
                      parser.value("key"));
    } catch (const std::exception& error) {
      say({{"event", "error"}, {"cmd", "start"}, {"message", QString::fromUtf8(error.what())}});
      co_return;
    }
    CallManager& calls = CallManager::instance();
    QObject::connect(&calls.changes(), &ChangeNotifier::changed, &context, sayCall);
    QObject::connect(&calls.lastReaction(), &ChangeNotifier::changed, &context, [] {
      if (const auto& r = CallManager::instance().lastReaction().value()) say({{"event", "reaction"}, {"sticker", r->sticker}});
    });
    QObject::connect(&calls, &CallManager::peerConnectionChanged, &context,
                     [&heard, &context](WebRtcPeerConnection* pc) { watchConnection(pc, heard, &context); });
    QObject::connect(&calls, &CallManager::lanSignalReceived, &context,
                     [](const QString& kind, const QString& from, const QJsonObject& payload) {
                       say({{"event", "signal"}, {"kind", kind}, {"from", from}, {"payload", payload}});
                     });
    QPointer<LanCallDiscovery> watched;
    QObject::connect(&calls.changes(), &ChangeNotifier::changed, &context, [watched]() mutable {
      LanCallSignaling* session = CallManager::instance().lanSignaling();
      LanCallDiscovery* discovery = session ? session->peersStream() : nullptr;
      if (discovery == watched) return;
      watched = discovery;
      say({{"event", "lan"}, {"on", session != nullptr}, {"port", session ? int(session->serverPort()) : 0}});
      if (!discovery) return;
      QObject::connect(discovery, &LanCallDiscovery::peersChanged, discovery, [](const QList<LanCallPeer>& peers) {
        QJsonArray uids;
        for (const LanCallPeer& p : peers) uids.append(p.uid);
        say({{"event", "peers"}, {"peers", uids}});
      });
    });
    calls.initialize();
    if (lan) {
      ConnectivityController::instance().setValue(ConnMode::localOnly);
      LanCallTrigger::attach();
    }
    sayCall();
    say({{"event", "ready"}});
  };
  fireAndForget(start(), QStringLiteral("call.node.start"));

  QTimer stats;
  stats.setInterval(1000);
  QElapsedTimer running;
  running.start();
  QObject::connect(&stats, &QTimer::timeout, &context, [&heard, &running] {
    WebRtcPeerConnection* pc = CallManager::instance().peerConnection();
    QJsonArray rtp;
    if (pc)
      for (auto count : pc->inboundRtpPackets()) rtp.append(qint64(count));
    say({{"event", "stats"},
         {"rtp", rtp},
         {"level", heard.level},
         {"peakHz", heard.peakHz},
         {"frames", qint64(heard.frames)},
         {"colour", heard.colour},
         {"ufrag", pc ? pc->localIceUfrag() : QString()},
         {"transports", pc ? pc->transports() : 0},
         {"dtmfPackets", pc ? qint64(pc->inboundDtmfPackets()) : 0},
         {"ms", running.elapsed()}});
  });
  stats.start();

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &context, [&] {
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, qsizetype(n));
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QJsonObject command = QJsonDocument::fromJson(pending.left(end)).object();
      pending.remove(0, end + 1);
      if (!command.isEmpty()) fireAndForget(run(command), QStringLiteral("call.node.command"));
    }
  });
  const int code = app.exec();
  stats.stop();
  return code;
}
