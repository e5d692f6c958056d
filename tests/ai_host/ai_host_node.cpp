// One end of the direct AI channel for the two-process tests and the bench:
// the app's AI host or the app's remote-host client, signed in on the
// backend the settings file of HALVIX_SETTINGS names, driven over its
// standard streams with one JSON object per line.
//
//   ai_host_node --host   --user ID --token T [--data DIR]
//   ai_host_node --client --user ID --token T --device HOSTID [--frozen-clock] [--data DIR]
//
// Events it prints:
//   {"event":"ready"}
//   {"event":"hosting","connected":bool,"deviceId"}                 (host, once started)
//   {"event":"connected","ok":bool,"ms"}                            (client, after "connect")
//   {"event":"reply","id","result":text|null,"ms"}                  (client, after "chat")
//   {"event":"disposed"}   {"event":"error","message"}
// Commands it reads:
//   {"cmd":"connect"}   {"cmd":"chat","id","content"[,"backend"][,"model"]}   {"cmd":"dispose"}   {"cmd":"quit"}

#include "support/fake_secure_store.h"

#include "core/app_root/account_session.h"
#include "core/runtime/service_owner.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "shell/startup/feature_ports.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Compact JSON contains no line breaks, so each event is exactly one line. The flush matters
// because stdout is buffered in blocks when it is a pipe, and the reading process would otherwise
// wait for an event already written.
void nodePrint(const QJsonObject& event) {
  const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

// Wall time stands still; timers and sleeps are the system's.
class FrozenWallClock final : public Clock {
public:
  // Returns the time at which the object was built, on every call.
  QDateTime nowUtc() const override { return m_now; }
  // Keeps running, so measured durations and time-outs still work while the date stands still.
  qint64 monotonicMs() const override { return m_system.monotonicMs(); }
  QCoro::Task<> sleep(Millis duration) override { return m_system.sleep(duration); }
  ClockTimer startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) override {
    return m_system.startTimer(interval, repeat, context, std::move(callback));
  }

private:
  SystemClock m_system;
  QDateTime m_now = QDateTime::currentDateTimeUtc();
};

// Stores a session as if the user had signed in. The strings are taken by value because the
// coroutine can outlive the caller's variables.
QCoro::Task<bool> nodeSignIn(QString user, QString token) {
  // Has to come before the save, so that the session goes to the fake store.
  FakeSecureStore::install();
  AuthSessionSave save;
  save.token = token;
  save.refreshToken = QStringLiteral("refresh-node");
  save.userId = user;
  // One hour ahead of the system's time, read from Qt directly and so not affected by the frozen
  // clock.
  save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  const bool stored = co_await AuthStorage::save(save);
  co_return stored;
}

// The session is stored before the service starts, because hosting runs under that account. If
// storing fails, only the error event is printed and the process waits for "quit" or the end of
// its input.
QCoro::Task<> nodeHost(QString user, QString token) {
  if (!co_await nodeSignIn(user, token)) {
    nodePrint({{"event", "error"}, {"message", "the session was not stored"}});
    co_return;
  }
  AiHostService& host = AiHostService::instance();
  co_await host.start();
  // Printed whether or not the connection was made; "connected" tells which. The error is an empty
  // string when the status has none.
  nodePrint({{"event", "hosting"},
             {"connected", host.holdsConnection()},
             {"deviceId", AiHostService::currentDeviceId()},
             {"error", host.status().value().error.value_or(QString())}});
}

// The client stays null in host mode, which is how the command loop tells the two modes apart. The
// coroutines below hold a reference to this object, so it must outlive them.
struct ClientNode {
  std::unique_ptr<AiHostWebRtcClient> client;
};

QCoro::Task<> nodeConnect(ClientNode& node) {
  QElapsedTimer took;
  took.start();
  const bool ok = co_await node.client->connectToHost();
  nodePrint({{"event", "connected"}, {"ok", ok}, {"ms", took.elapsed()}});
}

// The command is taken by value: the reader's copy is gone once this coroutine first suspends.
QCoro::Task<> nodeChat(ClientNode& node, QJsonObject command) {
  QElapsedTimer took;
  took.start();
  QJsonObject request{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", command.value("content")}}}}};
  // The key is left out, not sent empty, when the command names no model.
  if (command.contains("model")) request.insert("model", command.value("model"));
  const QString backend = command.value("backend").toString();
  // No reply becomes JSON null in the event, so the reader can tell it from an empty text.
  const std::optional<QString> reply = co_await node.client->chat(backend, request);
  nodePrint({{"event", "reply"},
             {"id", command.value("id")},
             {"result", reply ? QJsonValue(*reply) : QJsonValue()},
             {"ms", took.elapsed()}});
}

QCoro::Task<> nodeDispose(ClientNode& node) {
  co_await node.client->dispose();
  nodePrint({{"event", "disposed"}});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{"host", "serve as this account's AI host"},
                     {"client", "talk to a host directly"},
                     {"user", "the signed-in user", "id"},
                     {"token", "the user's access token", "token"},
                     {"device", "the host's device id", "id"},
                     {"frozen-clock", "wall time stands still"},
                     {"data", "keep the account's files here", "dir"}});
  parser.process(app);
  FrozenWallClock frozen;
  // Done before the ports and AppRoot are set up, so that they meet the frozen clock from the
  // start. The object is declared outside the block below and thus outlives everything built in
  // it.
  if (parser.isSet("frozen-clock")) Clock::setInstance(&frozen);
  FeaturePorts::provide();
  int code = 0;
  {
  AppRoot root;
  QTemporaryDir dir;
  // With --data the files stay after the run and a later one can use them again. Otherwise they go
  // into a temporary folder that is removed at the end.
  const QDir data(parser.isSet("data") ? parser.value("data") : dir.path());
  AppPaths::setRoot(data.filePath(QStringLiteral("app")));
  // Paths and preferences are set before the sign-in or any service runs, which keeps the
  // account's files inside the chosen folder.
  Preferences::setInstance(std::make_unique<Preferences>(data.filePath(QStringLiteral("prefs.json"))));
  BuildSettings::instance().applyTrustedCertificates();
  {
    // Lives in an inner block so that the client is gone before AppRoot is taken down.
    ClientNode node;
    const QString user = parser.value("user");
    const QString token = parser.value("token");
    if (parser.isSet("client")) node.client = std::make_unique<AiHostWebRtcClient>(parser.value("device"));

    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Holds the bytes of an unfinished line between reads, since one read may bring half a command
    // or several. After "{..}\n{.." the first command runs and the rest waits for its line break.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, &app, [input, pending, &node] {
      char buffer[65536];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      // End of input or a read error ends the process, so a node does not outlive the program that
      // drives it. The notifier is switched off first because a closed input stays readable and
      // would fire again and again.
      if (n <= 0) {
        input->setEnabled(false);
        QCoreApplication::quit();
        return;
      }
      pending->append(buffer, qsizetype(n));
      qsizetype end;
      while ((end = pending->indexOf('\n')) >= 0) {
        // A line that is not a JSON object gives an empty one, whose "cmd" matches no command.
        const QJsonObject command = QJsonDocument::fromJson(pending->left(end)).object();
        pending->remove(0, end + 1);
        const QString cmd = command.value("cmd").toString();
        if (cmd == u"quit") {
          QCoreApplication::quit();
        } else if (!node.client) {
          // A host understands only "quit"; any other line gets this event.
          nodePrint({{"event", "error"}, {"message", "not a client"}});
        } else if (cmd == u"connect") {
          fireAndForget(nodeConnect(node), QStringLiteral("ai_host_node.connect"));
        } else if (cmd == u"chat") {
          // Not waited for, so several chats can run at once and their replies may come in another
          // order. The id in each reply tells them apart.
          fireAndForget(nodeChat(node, command), QStringLiteral("ai_host_node.chat"));
        } else if (cmd == u"dispose") {
          fireAndForget(nodeDispose(node), QStringLiteral("ai_host_node.dispose"));
        }
      }
    });

    if (parser.isSet("host")) {
      fireAndForget(nodeHost(user, token), QStringLiteral("ai_host_node.host"));
    } else {
      // The strings are passed as parameters and not captured: the lambda object is a temporary
      // that is gone while the coroutine still runs, whereas parameters are kept in the
      // coroutine's own frame.
      fireAndForget(
          [](QString u, QString t) -> QCoro::Task<> {
            if (!co_await nodeSignIn(u, t)) nodePrint({{"event", "error"}, {"message", "the session was not stored"}});
            nodePrint({{"event", "ready"}});
          }(user, token),
          QStringLiteral("ai_host_node.sign_in"));
    }
    code = app.exec();
    if (node.client) node.client.reset();
  }
  }
  // Clears the pointer while the frozen clock still exists, as it is destroyed when main returns.
  Clock::setInstance(nullptr);
  return code;
}
