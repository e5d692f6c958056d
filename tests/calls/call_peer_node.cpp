// One side of a call for the two-process media tests: the app's peer
// connection with the test capture, driven over its standard streams with one
// JSON object per line. The test passes the descriptions and candidates one
// node prints to the other.
//
//   call_peer_node --mic tone-440 --camera red [--address 127.0.0.1]... [--ice-servers JSON]
//                  [--relay] [--stream S] [--disconnected-ms N] [--failed-ms N] [--size WxH]
//                  [--hub-user ID --token T --peer ID [--backend-ice] [--data DIR]]
//   call_peer_node --calls ...: a whole call manager instead (call_peer_calls.cpp)
//
// With --hub-user it signs that user in with the token (the backend is the
// one the settings file of HALVIX_SETTINGS names) and sends its descriptions
// and candidates to --peer through the call hub, as a call does; what the
// peer sends through the hub is applied as the commands below would. It
// prints {"event":"hub","connected":bool} once the hub answered. With
// --backend-ice the connection is made only then, on the ICE servers the
// backend's "/Call/ice-config" hands out, as a call's are (it prints
// {"event":"ice","servers":N}). --data keeps the account's files in DIR
// (a folder of its own otherwise, gone at exit).
//
// Events it prints:
//   {"event":"ready"}   {"event":"description","type","sdp"}   {"event":"candidate","candidate","sdpMid"}
//   {"event":"state","ice","connection","signaling"}   {"event":"track","id","kind","streamId","mline"}
//   {"event":"stats","rtp":[per m-line],"level","peakHz","frames","colour":"rrggbb","ufrag","transports","ms"}
//   {"event":"error","cmd","message"}   {"event":"done","cmd"}
// Commands it reads:
//   {"cmd":"offer"}: creates and applies an offer and prints it
//   {"cmd":"restart"}: the same, restarting ICE
//   {"cmd":"description","type","sdp"}: applies it; an offer is answered and the answer printed
//   {"cmd":"candidate","candidate","sdpMid"[,"sdpMLineIndex"]}
//   {"cmd":"send","kind":"audio"|"video","on":bool}: replaceTrack with the track or none
//   {"cmd":"quit"}
// With --churn N it instead opens N connections one after another, each
// sending both test tracks and gathering, closes each, and prints what
// GStreamer's leaks tracer (GST_TRACERS=leaks) still counts alive:
//   {"event":"churned","opened":N,"traced":bool,"alive":[type names]}

#include "call_peer_calls.h"
#include "call_peer_io.h"
#include "support/fake_secure_store.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_api.h"
#include "features/calls/services/call_signalr_service.h"
#include "features/calls/services/ice_config_cache.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "shell/startup/feature_ports.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <gst/gst.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

struct Node {
  std::unique_ptr<WebRtcPeerConnection> pc;
  std::unique_ptr<WebRtcCaptureTrack> audio;
  std::unique_ptr<WebRtcCaptureTrack> video;
  QString audioSender;
  QString videoSender;
  FarSide heard;
  // Through the call hub, when signed in.
  CallSignalRService* hub = nullptr;
  QString peer;
  // Candidates that came before the far side's description.
  bool hasRemote = false;
  QVector<WebRtcIceCandidate> early;
};

QJsonObject descriptionPayload(const WebRtcSessionDescription& description) {
  return {{"type", description.type}, {"sdp", description.sdp}};
}

QCoro::Task<> run(Node& node, QJsonObject command) {
  const QString cmd = command.value(QStringLiteral("cmd")).toString();
  try {
    if (!node.pc && cmd != QLatin1String("quit")) throw WebRtcError("no connection yet");
    if (cmd == QLatin1String("offer") || cmd == QLatin1String("restart")) {
      if (cmd == QLatin1String("restart")) node.pc->restartIce();
      const auto offer = co_await node.pc->createOffer();
      co_await node.pc->setLocalDescription(offer);
      printEvent({{"event", "description"}, {"type", offer.type}, {"sdp", offer.sdp}});
      if (node.hub) co_await node.hub->sendOffer(node.peer, descriptionPayload(offer));
    } else if (cmd == QLatin1String("description")) {
      const WebRtcSessionDescription description{command.value(QStringLiteral("type")).toString(),
                                                 command.value(QStringLiteral("sdp")).toString()};
      co_await node.pc->setRemoteDescription(description);
      node.hasRemote = true;
      for (const auto& candidate : std::exchange(node.early, {})) node.pc->addIceCandidate(candidate);
      if (description.type == QLatin1String("offer")) {
        const auto answer = co_await node.pc->createAnswer();
        co_await node.pc->setLocalDescription(answer);
        printEvent({{"event", "description"}, {"type", answer.type}, {"sdp", answer.sdp}});
        if (node.hub) co_await node.hub->sendAnswer(node.peer, descriptionPayload(answer));
      }
    } else if (cmd == QLatin1String("candidate")) {
      const WebRtcIceCandidate candidate{command.value(QStringLiteral("candidate")).toString(),
                                         command.value(QStringLiteral("sdpMid")).toString(),
                                         command.value(QStringLiteral("sdpMLineIndex")).toInt(-1)};
      if (node.hasRemote)
        node.pc->addIceCandidate(candidate);
      else
        node.early.append(candidate);
    } else if (cmd == QLatin1String("send")) {
      const bool audio = command.value(QStringLiteral("kind")).toString() == QLatin1String("audio");
      const bool on = command.value(QStringLiteral("on")).toBool();
      WebRtcCaptureTrack* track = audio ? node.audio.get() : node.video.get();
      node.pc->replaceTrack(audio ? node.audioSender : node.videoSender, on ? track : nullptr);
    } else if (cmd == QLatin1String("dtmf")) {
      if (!node.pc->insertDtmf(node.audioSender, command.value(QStringLiteral("tones")).toString()))
        throw WebRtcError("the tones were refused");
    } else if (cmd == QLatin1String("quit")) {
      if (node.pc) node.pc->close();
      QCoreApplication::quit();
    } else {
      throw WebRtcError("unknown command");
    }
    printEvent({{"event", "done"}, {"cmd", cmd}});
  } catch (const std::exception& error) {
    printEvent({{"event", "error"}, {"cmd", cmd}, {"message", QString::fromUtf8(error.what())}});
  }
}

int churn(const PeerConnectionConfiguration& configuration, int count) {
  TestCaptureProvider capture;
  int opened = 0;
  for (int i = 0; i < count; ++i) {
    auto mic = capture.openMicrophone(QStringLiteral("tone-440"));
    auto camera = capture.openCamera(QStringLiteral("red"), QSize(320, 240), 30);
    auto pc = std::make_unique<WebRtcPeerConnection>(configuration);
    pc->addTrack(mic.get(), QStringLiteral("s"));
    pc->addTrack(camera.get(), QStringLiteral("s"));
    bool done = false;
    [](WebRtcPeerConnection* pc, bool* done) -> QCoro::Task<> {
      try {
        const auto offer = co_await pc->createOffer();
        co_await pc->setLocalDescription(offer);
      } catch (const std::exception&) {
      }
      *done = true;
    }(pc.get(), &done);
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    opened += done ? 1 : 0;
    mic->stop();
    camera->stop();
    pc->close();
    pc.reset();
    QCoreApplication::processEvents();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // What the leaks tracer (GST_TRACERS=leaks) still counts alive.
  QJsonArray alive;
  bool traced = false;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* t = tracers; t; t = t->next) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0) continue;
    traced = true;
    GstStructure* live = nullptr;
    g_signal_emit_by_name(t->data, "get-live-objects", &live);
    const GValue* list = live ? gst_structure_get_value(live, "live-objects-list") : nullptr;
    for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
      const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, i));
      const GValue* object = gst_structure_get_value(entry, "object");
      alive.append(QString::fromUtf8(object && G_VALUE_HOLDS_OBJECT(object) ? G_OBJECT_TYPE_NAME(g_value_get_object(object))
                                                                            : gst_structure_get_name(entry)));
    }
    if (live) gst_structure_free(live);
  }
  g_list_free_full(tracers, gst_object_unref);
  printEvent({{"event", "churned"}, {"opened", opened}, {"traced", traced}, {"alive", alive}});
  return 0;
}

// Signs `user` in with `token` and connects the call hub; what the peer
// sends through it is applied as commands are. `open`, when given, makes the
// connection on the backend's ICE servers before the hub is reported up.
QCoro::Task<> joinHub(Node& node, CallSignalRService& hub, QString user, QString token,
                      std::function<bool(const QJsonArray&)> open) {
  try {
    FakeSecureStore::install();
    AuthSessionSave save;
    save.token = token;
    save.userId = user;
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    if (!co_await AuthStorage::save(save)) throw std::runtime_error("the session was not stored");
    CallHubHandlers handlers;
    const auto asCommand = [&node](const char* cmd) {
      return [&node, cmd](const QString& from, const QJsonObject& payload) {
        if (from != node.peer) return;
        QJsonObject command = payload;
        command.insert(QStringLiteral("cmd"), QString::fromLatin1(cmd));
        run(node, command);
      };
    };
    handlers.onOffer = asCommand("description");
    handlers.onAnswer = asCommand("description");
    handlers.onIceCandidate = asCommand("candidate");
    co_await hub.connect(std::move(handlers));
    if (open) {
      IceConfigCache servers;
      co_await servers.refreshIfNeeded([] { return CallApi::loadIceConfiguration(); });
      printEvent({{"event", "ice"}, {"servers", servers.iceServers().size()}});
      if (!open(servers.iceServers())) co_return;
    }
    node.hub = &hub;
    printEvent({{"event", "hub"}, {"connected", hub.isConnected()}});
  } catch (const std::exception& error) {
    printEvent({{"event", "error"}, {"cmd", "hub"}, {"message", QString::fromUtf8(error.what())}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  QCommandLineParser parser;
  parser.addOptions({{"mic", "test microphone", "id"},
                     {"camera", "test camera", "id"},
                     {"address", "ICE address", "ip"},
                     {"ice-servers", "ICE servers (JSON array)", "json"},
                     {"relay", "relay candidates only"},
                     {"stream", "stream id", "id", "stream-1"},
                     {"disconnected-ms", "silence before disconnected", "ms", "5000"},
                     {"failed-ms", "silence before failed", "ms", "15000"},
                     {"no-media", "add no tracks"},
                     {"churn", "open and close this many connections, then exit", "n"},
                     {"size", "camera size", "WxH", "640x480"},
                     {"hub-user", "sign this user in and signal through the call hub", "id"},
                     {"token", "the user's access token", "token"},
                     {"peer", "the user at the other end", "id"},
                     {"calls", "drive a whole call manager (see call_peer_calls.cpp)"},
                     {"name", "the account's display name", "name"},
                     {"lan", "hold the LAN credential and enter local-only mode"},
                     {"key-id", "LAN key id", "id"},
                     {"key", "LAN key (Base64)", "key"},
                     {"backend-ice", "connect on the backend's ICE servers once signed in"},
                     {"data", "keep the account's files here", "dir"}});
  parser.process(app);
  if (parser.isSet("calls")) return runCallsNode(app, parser);
  QTemporaryDir dir;
  if (parser.isSet("hub-user")) {
    const QDir data(parser.isSet("data") ? parser.value("data") : dir.path());
    AppPaths::setRoot(data.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(data.filePath(QStringLiteral("prefs.json"))));
    BuildSettings::instance().applyTrustedCertificates();
    // What the app would record for diagnostics stays in those files too.
    fireAndForget(DiagnosticLogService::instance().init(), QStringLiteral("call.node.diagnostics"));
  }

  // The settings file's values (the backend, when there is one) stay.
  QJsonObject settings = BuildSettings::instance().overrides();
  settings.insert(QStringLiteral("callCapture"), QStringLiteral("test"));
  BuildSettings::instance().setOverrides(settings);
  PeerConnectionConfiguration configuration;
  configuration.iceServers = QJsonDocument::fromJson(parser.value("ice-servers").toUtf8()).array();
  configuration.iceLocalAddresses = parser.values("address");
  if (parser.isSet("relay")) configuration.iceTransportPolicy = QStringLiteral("relay");
  configuration.disconnectedAfterMs = parser.value("disconnected-ms").toInt();
  configuration.failedAfterMs = parser.value("failed-ms").toInt();

  if (parser.isSet("churn")) return churn(configuration, parser.value("churn").toInt());

  Node node;
  TestCaptureProvider capture;
  // Makes the connection with `servers` and adds the test tracks; false
  // (and said) when it cannot.
  const auto open = [&](const QJsonArray& servers) {
    PeerConnectionConfiguration made = configuration;
    made.iceServers = servers;
    try {
      node.pc = std::make_unique<WebRtcPeerConnection>(made);
    } catch (const std::exception& error) {
      printEvent({{"event", "error"}, {"cmd", "start"}, {"message", QString::fromUtf8(error.what())}});
      return false;
    }
    WebRtcPeerConnection* pc = node.pc.get();
    if (!parser.isSet("no-media")) {
      node.audio = capture.openMicrophone(parser.value("mic"));
      const QStringList size = parser.value("size").split(QLatin1Char('x'));
      node.video = capture.openCamera(parser.value("camera"), QSize(size.value(0).toInt(), size.value(1).toInt()), 30);
      if (!node.audio || !node.video) {
        printEvent({{"event", "error"}, {"cmd", "start"}, {"message", "unknown test device"}});
        return false;
      }
      node.audioSender = pc->addTrack(node.audio.get(), parser.value("stream"));
      node.videoSender = pc->addTrack(node.video.get(), parser.value("stream"));
    }

    QObject::connect(pc, &WebRtcPeerConnection::iceCandidate, &app, [&node](const WebRtcIceCandidate& candidate) {
      const QJsonObject fields{{"candidate", candidate.candidate},
                               {"sdpMid", candidate.sdpMid},
                               {"sdpMLineIndex", candidate.sdpMLineIndex}};
      QJsonObject event = fields;
      event.insert(QStringLiteral("event"), QStringLiteral("candidate"));
      printEvent(event);
      if (node.hub) fireAndForget(node.hub->sendIceCandidate(node.peer, fields), QStringLiteral("call.node.candidate"));
    });
    node.heard.watch(pc, &app);
    QObject::connect(pc, &WebRtcPeerConnection::trackAdded, &app, [](const WebRtcRemoteTrack& track) {
      printEvent({{"event", "track"},
                  {"id", track.id},
                  {"kind", track.kind},
                  {"streamId", track.streamId},
                  {"mline", track.mLineIndex}});
    });
    return true;
  };
  const bool backendIce = parser.isSet("hub-user") && parser.isSet("backend-ice");
  if (!backendIce && !open(configuration.iceServers)) return 1;

  QTimer stats;
  stats.setInterval(1000);
  QElapsedTimer running;
  running.start();
  QObject::connect(&stats, &QTimer::timeout, &app,
                   [&node, &running] { printEvent(node.heard.stats(node.pc.get(), running.elapsed())); });
  stats.start();

  readCommands(
      &app, [&node](const QJsonObject& command) { run(node, command); },
      [&node] {
        if (node.pc) node.pc->close();
        QCoreApplication::quit();
      });
  CallSignalRService hub;
  node.peer = parser.value("peer");
  if (parser.isSet("hub-user"))
    fireAndForget(joinHub(node, hub, parser.value("hub-user"), parser.value("token"),
                          backendIce ? std::function<bool(const QJsonArray&)>(open) : nullptr),
                  QStringLiteral("call.node.hub"));
  printEvent({{"event", "ready"}});
  const int code = app.exec();
  node.pc.reset();
  return code;
}
