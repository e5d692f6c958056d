// One copy of the app's LAN stack for the namespace tests, driven over its
// standard streams with one JSON object per line.
//
//   lan_peer_node --user u1 --name Ann --key-id kid-1 --key <Base64> [--refuse STATUS]
//
// It signs in `user` with that LAN credential, enters local-only mode and lets
// the LAN call trigger switch signalling on. Events it prints:
//   {"event":"ready","port":P}   {"event":"peers","peers":[{"uid","address","port"}]}
//   {"event":"signal","kind","from","payload"}   {"event":"text","from","clientMsgId","text"}
//   {"event":"result","id","ok","error","status","rows"}
// Commands it reads ("id" is echoed in the result):
//   {"cmd":"offer"|"answer","to","payload"}   {"cmd":"text","to","clientMsgId","text"}
//   {"cmd":"rows","with"}   {"cmd":"post","to","path","body"} (signed, raw body)
//   {"cmd":"flood","to","mode":"oversized"|"endless"}: whether the peer cut the connection
//   {"cmd":"seed","with","messageId","body"}: stores a pinned text of `with` as a synced row
//   {"cmd":"idle","to","count"}: opens `count` connections that send a request line and
//   then nothing; answers how many of all such connections the peer still holds open
// With --refuse it only beacons and answers every request with STATUS: a peer
// that refuses.

#include "support/fake_secure_store.h"

#include "core/config/app_paths.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_auth.h"
#include "features/calls/services/lan_call_trigger.h"
#include "core/services/lan/lan_http.h"
#include "core/services/lan/lan_http_server.h"
#include "core/services/lan/lan_messaging.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "shell/startup/feature_ports.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

void say(const QJsonObject& event) {
  const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
}

void sayPeers(const QList<LanCallPeer>& peers) {
  QJsonArray list;
  for (const LanCallPeer& p : peers) list.append(QJsonObject{{"uid", p.uid}, {"address", p.address}, {"port", p.port}});
  say({{"event", "peers"}, {"peers", list}});
}

QCoro::Task<QJsonObject> rowsWith(QString self, QString other) {
  const QVariantList rows = co_await ChatLocalDb::getMessages(self, other);
  QJsonArray out;
  for (const QVariant& r : rows) {
    const QVariantMap m = r.toMap();
    out.append(QJsonObject{{"localId", m.value("localId").toString()},
                           {"from", m.value("from").toString()},
                           {"isPinned", m.value("isPinned").toBool()},
                           {"body", m.value("body").toString()},
                           {"isDelivered", m.value("isDelivered").toBool()}});
  }
  co_return QJsonObject{{"rows", out}};
}

QCoro::Task<QJsonObject> postRaw(LanCallPeer peer, QString path, QByteArray body) {
  const std::optional<QString> auth = co_await LanCallAuth::signHeader(QString::fromUtf8(body), "POST", path);
  LanHttpRequest request;
  request.url = QUrl(QStringLiteral("http://%1:%2%3").arg(peer.address).arg(peer.port).arg(path));
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"X-Halvix-Auth", auth.value_or("").toUtf8()}};
  request.body = body;
  request.firstByte = Millis(4000);
  const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));
  co_return QJsonObject{{"status", answer.status}};
}

// Opens a connection to the peer and either announces a body over the limit
// or trickles one that never ends; answers when the peer closed it.
QCoro::Task<QJsonObject> flood(LanCallPeer peer, QString mode) {
  auto socket = std::make_shared<QTcpSocket>();
  socket->connectToHost(QHostAddress(peer.address), static_cast<quint16>(peer.port));
  if (!socket->waitForConnected(3000)) co_return QJsonObject{{"cut", false}, {"error", "no connection"}};
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  if (mode == u"oversized") {
    socket->write("POST /lan/message HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
  } else {
    socket->write("POST /lan/message HTTP/1.1\r\nContent-Length: 200000\r\n\r\n");
  }
  QByteArray answer;
  while (socket->state() == QAbstractSocket::ConnectedState &&
         QDateTime::currentMSecsSinceEpoch() - started < 20000) {
    if (mode != u"oversized") socket->write(QByteArray(16, 'x'));  // 16 bytes every 100 ms
    co_await delay(Millis(100));
    answer += socket->readAll();
  }
  answer += socket->readAll();
  co_return QJsonObject{{"cut", socket->state() != QAbstractSocket::ConnectedState},
                        {"ms", QDateTime::currentMSecsSinceEpoch() - started},
                        {"answer", QString::fromLatin1(answer.left(12))}};
}

QCoro::Task<QJsonObject> seed(QString self, QJsonObject command) {
  const QVariantMap row{{"from", command.value("with").toString()}, {"to", self},
                        {"body", command.value("body").toString()}, {"type", "text"},
                        {"timestamp", QDateTime::currentMSecsSinceEpoch()},
                        {"messageId", command.value("messageId").toString()}, {"isPinned", true}};
  co_await ChatLocalDb::saveMessage(self, row);
  co_return QJsonObject{};
}

std::vector<std::unique_ptr<QTcpSocket>>& idleConnections() {
  static std::vector<std::unique_ptr<QTcpSocket>> sockets;
  return sockets;
}

QCoro::Task<QJsonObject> holdIdle(LanCallPeer peer, int count) {
  auto& sockets = idleConnections();
  for (int i = 0; i < count; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(peer.address), static_cast<quint16>(peer.port));
    if (!socket->waitForConnected(3000)) break;
    socket->write("POST /call/offer HTTP/1.1\r\n");
    socket->flush();
    sockets.push_back(std::move(socket));
  }
  co_await delay(Millis(500));
  int open = 0;
  for (const auto& socket : sockets)
    if (socket->state() == QAbstractSocket::ConnectedState) ++open;
  co_return QJsonObject{{"open", open}};
}

QCoro::Task<QJsonObject> runCommand(QJsonObject command, QString self) {
  const QString cmd = command.value("cmd").toString();
  const QString to = command.value("to").toString();
  LanCallSignaling* signaling = CallManager::instance().hub().lan();
  if (cmd == u"rows") co_return co_await rowsWith(self, command.value("with").toString());
  if (cmd == u"seed") co_return co_await seed(self, command);
  if (cmd == u"text") {
    co_await LanMessaging::instance().sendText(command.value("clientMsgId").toString(),
                                               command.value("text").toString(), to);
    co_return QJsonObject{};
  }
  if (!signaling) throw std::runtime_error("no LAN signalling");
  if (cmd == u"offer" || cmd == u"answer") {
    OrderedJson payload = OrderedJsonIo::fromQJson(command.value("payload"));
    if (cmd == u"offer") co_await signaling->sendOffer(to, payload);
    else co_await signaling->sendAnswer(to, payload);
    co_return QJsonObject{};
  }
  const std::optional<LanCallPeer> peer = signaling->peerFor(to);
  if (!peer) throw LanPeerUnreachable(to);
  if (cmd == u"post")
    co_return co_await postRaw(*peer, command.value("path").toString(), command.value("body").toString().toUtf8());
  if (cmd == u"flood") co_return co_await flood(*peer, command.value("mode").toString());
  if (cmd == u"idle") co_return co_await holdIdle(*peer, command.value("count").toInt());
  throw std::runtime_error("unknown command");
}

QCoro::Task<> handleLine(QByteArray line, QString self) {
  const QJsonObject command = QJsonDocument::fromJson(line).object();
  QJsonObject result{{"event", "result"}, {"id", command.value("id")}, {"ok", true}};
  try {
    const QJsonObject extra = co_await runCommand(command, self);
    for (auto it = extra.begin(); it != extra.end(); ++it) result.insert(it.key(), it.value());
  } catch (const std::exception& e) {
    result.insert("ok", false);
    result.insert("error", QString::fromUtf8(e.what()));
  }
  say(result);
}

QCoro::Task<bool> signIn(QString user, QString keyId, QString key) {
  FakeSecureStore& store = FakeSecureStore::install();
  store.seed(lanPskIdKey(user), keyId);
  store.seed(lanPskKey(user), key);
  AuthSessionSave save;
  save.token = QStringLiteral("lan-token");
  save.userId = user;
  save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  co_return co_await AuthStorage::save(save);
}

// Beacons as `user` and answers every request with `status`.
QCoro::Task<> refuseAll(QString user, int status) {
  auto* server = new LanHttpServer(
      "POST", [status](LanServerRequest) -> QCoro::Task<int> { co_return status; }, qApp);
  if (!server->listen(QHostAddress::AnyIPv4)) throw std::runtime_error("cannot listen");
  auto* discovery = new LanCallDiscovery(user, user, server->port(), qApp);
  co_await discovery->start();
  say({{"event", "ready"}, {"port", server->port()}});
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  QCommandLineParser parser;
  parser.addOptions({{"user", "user id", "id"},
                     {"name", "display name", "name"},
                     {"key-id", "LAN key id", "id"},
                     {"key", "LAN key (Base64)", "key"},
                     {"refuse", "answer every request with this status", "status"}});
  parser.process(app);
  const QString user = parser.value("user");

  QTemporaryDir dir;
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  ChatDbFactory::selectDesktopSqlite();

  auto start = [&]() -> QCoro::Task<> {
    if (!co_await signIn(user, parser.value("key-id"), parser.value("key"))) throw std::runtime_error("no session");
    if (parser.isSet("refuse")) {
      co_await refuseAll(user, parser.value("refuse").toInt());
      co_return;
    }
    if (!parser.value("name").isEmpty()) {
      SavedAccount account;
      account.userId = user;
      account.displayName = parser.value("name");
      co_await AccountStore::addOrUpdateAccount(account);
    }
    QObject::connect(&CallManager::instance(), &ChangeNotifier::changed, &app, [] {
      LanCallSignaling* signaling = CallManager::instance().hub().lan();
      if (!signaling) return;
      QObject::connect(signaling->peersStream(), &LanCallDiscovery::peersChanged, signaling, sayPeers);
      say({{"event", "ready"}, {"port", signaling->serverPort()}});
    });
    QObject::connect(&CallManager::instance(), &CallManager::lanSignalReceived, &app,
                     [](const QString& kind, const QString& from, const QJsonObject& payload) {
                       say({{"event", "signal"}, {"kind", kind}, {"from", from}, {"payload", payload}});
                     });
    QObject::connect(&LanMessaging::instance(), &LanMessaging::inbound, &app, [](const LanChatMessage& m) {
      say({{"event", "text"}, {"from", m.from}, {"clientMsgId", m.clientMsgId}, {"text", m.text}});
    });
    ConnectivityController::instance().setValue(ConnMode::localOnly);
    LanCallTrigger::attach();
  };
  fireAndForget(start(), QStringLiteral("lan.node.start"));

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, static_cast<qsizetype>(n));
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QByteArray line = pending.left(end);
      pending.remove(0, end + 1);
      if (!line.trimmed().isEmpty()) fireAndForget(handleLine(line, user), QStringLiteral("lan.node.command"));
    }
  });
  return app.exec();
}
