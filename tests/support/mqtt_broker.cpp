/*
 * Runs a real mosquitto in a temporary folder, with a TLS websocket listener and a plain TCP one
 * on loopback, and offers a small client on the Paho library to talk to it. The broker's
 * constructor writes the passwords and configuration and returns once both ports accept
 * connections; stop() and start() can then follow each other on the same ports. The client turns
 * asynchronous calls into blocking ones: callbacks set a flag that waitFor watches while Qt events
 * run. Incoming messages gather in an inbox under a mutex, as they arrive on the library's thread.
 */
#include "support/mqtt_broker.h"

#include "support/free_port.h"
#include "support/test_ca.h"

#include <MQTTAsync.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <stdexcept>

namespace {

void runPasswd(const QStringList& args) {
  const auto result = ChildProcess::run(QStringList{QStringLiteral("mosquitto_passwd")} + args, std::chrono::seconds(10));
  if (!result.succeeded())
    throw std::runtime_error(("broker: mosquitto_passwd failed: " + result.describe()).toStdString());
}

// A refused connection and one that takes longer than 200 ms both count as not accepting yet.
bool accepts(quint16 port) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  const bool ok = s.waitForConnected(200);
  s.abort();
  return ok;
}

// mosquitto drops root privileges to its own user, which cannot read the
// private test folder: name the user the test runs as.
QString currentUser() {
  if (const passwd* pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name);
  return QStringLiteral("root");
}

}  // namespace

MqttBroker::MqttBroker(const QList<Account>& accounts) {
  if (!m_dir.isValid()) throw std::runtime_error("broker: no temporary folder");
  const QDir dir(m_dir.path());
  const QString passwords = dir.filePath("passwords");
  bool first = true;
  for (const Account& a : accounts) {
    QStringList args{"-b"};
    // -c creates the file and would overwrite an existing one, so only the first account passes
    // it; the others are added to that file.
    if (first) args << "-c";
    args << passwords << a.user << a.password;
    runPasswd(args);
    first = false;
  }
  // An empty path is what makes writeConfig allow anonymous clients.
  m_passwordsPath = accounts.isEmpty() ? QString() : passwords;
  // Another broker of a test beside this one may have probed the same port
  // in the same instant: choose again when a listener could not be opened.
  for (int attempt = 1;; ++attempt) {
    m_wssPort = freeLoopbackPort();
    // Neither port is bound yet, so probing alone could pick the same one twice; passing the first
    // rules that out.
    m_tcpPort = freeLoopbackPort(m_wssPort);
    writeConfig();
    try {
      start();
      return;
    } catch (const std::runtime_error&) {
      // Only a port clash is worth another try. Other failures, and a clash on the fifth attempt,
      // go to the caller.
      if (attempt == 5 || !log().contains(QStringLiteral("Address already in use"))) throw;
      m_process.reset();
      // The log is searched again after the next attempt, and an old "Address already in use" in
      // it would make a different failure look like a clash.
      QFile::remove(QDir(m_dir.path()).filePath("broker.log"));
    }
  }
}

void MqttBroker::writeConfig() {
  const QDir dir(m_dir.path());
  const TestCa& ca = TestCa::instance();
  // With per_listener_settings false the one access rule holds for both listeners. The chained arg
  // calls fill the lowest markers left, so their order must follow the numbers: %1 to %3, then %4,
  // then %5 and %6, then %7.
  const QString config = QStringLiteral(
                             "user %1\n"
                             "per_listener_settings false\n"
                             "%2"
                             "persistence false\n"
                             "log_dest file %3\n"
                             "log_type all\n"
                             // Only an interface name keeps the websocket listener on loopback.
                             "listener %4 lo\n"
                             "protocol websockets\n"
                             "certfile %5\n"
                             "keyfile %6\n"
                             // This mosquitto does not start with websocket listeners alone.
                             "listener %7 127.0.0.1\n")
                             .arg(currentUser(),
                                  m_passwordsPath.isEmpty()
                                      ? QStringLiteral("allow_anonymous true\n")
                                      : QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(m_passwordsPath),
                                  dir.filePath("broker.log"))
                             .arg(m_wssPort)
                             .arg(ca.serverCertPath(), ca.serverKeyPath())
                             .arg(m_tcpPort);
  m_configPath = dir.filePath("mosquitto.conf");
  QFile f(m_configPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0)
    throw std::runtime_error("broker: cannot write the configuration");
}

MqttBroker::~MqttBroker() { stop(); }

// Uses the configuration already written, so a broker started again after stop() has the same
// ports and accounts. Does nothing while one is running.
void MqttBroker::start() {
  if (isRunning()) return;
  m_process = std::make_unique<ChildProcess>();
  m_process->setChannelMode(QProcess::MergedChannels);
  if (!m_process->start({QStringLiteral("mosquitto"), QStringLiteral("-c"), m_configPath}))
    throw std::runtime_error(("broker: cannot start mosquitto: " + m_process->errorString()).toStdString());
  // The wait also ends when the process exits, so a bad configuration fails at once instead of
  // after ten seconds.
  const bool up = QTest::qWaitFor([this] { return !isRunning() || (accepts(m_wssPort) && accepts(m_tcpPort)); }, 10000);
  if (!up || !isRunning())
    throw std::runtime_error(("broker: mosquitto did not come up: " + log() +
                              QString::fromLocal8Bit(m_process->readAll()))
                                 .toStdString());
}

void MqttBroker::stop() {
  // A process held by SIGSTOP does not handle a request to terminate until it is continued, while
  // SIGKILL ends it even then.
  if (m_paused && isRunning()) ::kill(static_cast<pid_t>(m_process->process().processId()), SIGKILL);
  m_paused = false;
  m_process.reset();
}

// The kernel keeps the broker's sockets open while the process is stopped, so clients see silence
// rather than a closed connection.
void MqttBroker::pause() {
  if (!isRunning()) return;
  ::kill(static_cast<pid_t>(m_process->process().processId()), SIGSTOP);
  m_paused = true;
}

QString MqttBroker::wssUrl() const { return QStringLiteral("wss://127.0.0.1:%1/mqtt").arg(m_wssPort); }
QString MqttBroker::tcpUri() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_tcpPort); }

QString MqttBroker::log() const {
  QFile f(QDir(m_dir.path()).filePath("broker.log"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// --- MqttTestClient ----------------------------------------------------------

struct MqttTestClient::Op {
  // Written from the library's thread and read by the waiting one, hence atomic; 0 means no answer
  // yet.
  std::atomic<int> done{0};  // 1 success, -1 failure
};

struct MqttTestClient::Inbox {
  std::mutex mutex;
  QList<Message> messages;
};

namespace {
// The context must be a pointer to the done flag itself, not to its Op, because it is cast
// straight to the atomic.
void opSucceeded(void* context, MQTTAsync_successData*) { static_cast<std::atomic<int>*>(context)->store(1); }
void opFailed(void* context, MQTTAsync_failureData*) { static_cast<std::atomic<int>*>(context)->store(-1); }
}  // namespace

MqttTestClient::MqttTestClient(const QString& uri, const QString& user, const QString& password)
    : m_inbox(std::make_unique<Inbox>()) {
  // A broker drops an existing connection when another client arrives with the same id, so each
  // client in the process takes a new number: test-client-1, test-client-2.
  static std::atomic<int> next{0};
  const QByteArray id = "test-client-" + QByteArray::number(++next);
  MQTTAsync client = nullptr;
  if (MQTTAsync_create(&client, uri.toUtf8().constData(), id.constData(), MQTTCLIENT_PERSISTENCE_NONE, nullptr) !=
      MQTTASYNC_SUCCESS)
    throw std::runtime_error("test client: cannot create");
  m_client = client;
  // The inbox is passed as the context, so it has to outlive the client handle.
  MQTTAsync_setCallbacks(
      client, m_inbox.get(), nullptr,
      [](void* context, char* topic, int topicLen, MQTTAsync_message* m) -> int {
        auto* inbox = static_cast<Inbox*>(context);
        Message msg;
        // Paho gives a length of 0 when the topic holds no null characters, and the topic then
        // ends at its terminating null.
        msg.topic = topicLen > 0 ? QString::fromUtf8(topic, topicLen) : QString::fromUtf8(topic);
        msg.payload = QByteArray(static_cast<const char*>(m->payload), m->payloadlen);
        msg.qos = m->qos;
        msg.retained = m->retained != 0;
        {
          std::lock_guard lock(inbox->mutex);
          inbox->messages.append(msg);
        }
        // A handler that returns 1 has taken the message and must free both it and the topic;
        // returning 0 would have the library deliver it again.
        MQTTAsync_freeMessage(&m);
        MQTTAsync_free(topic);
        return 1;
      },
      nullptr);
  // The options hold bare pointers into these arrays, so they are named variables that last past
  // the connect call.
  const QByteArray u = user.toUtf8();
  const QByteArray p = password.toUtf8();
  MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
  options.cleansession = 1;
  options.username = u.constData();
  options.password = p.constData();
  options.connectTimeout = 5;
  Op* op = newOp();
  options.onSuccess = opSucceeded;
  options.onFailure = opFailed;
  options.context = &op->done;
  if (MQTTAsync_connect(client, &options) != MQTTASYNC_SUCCESS) throw std::runtime_error("test client: connect not started");
  waitFor(op, "connect");
}

MqttTestClient::~MqttTestClient() {
  MQTTAsync client = m_client;
  // The handle is destroyed here, before the members go, so no callback can reach a freed inbox or
  // operation.
  if (client) MQTTAsync_destroy(&client);
}

// Operations stay in m_ops after their wait is over, so an answer that comes after a timeout still
// writes to live memory.
MqttTestClient::Op* MqttTestClient::newOp() {
  m_ops.push_back(std::make_unique<Op>());
  return m_ops.back().get();
}

// The result of the wait is not needed: after five seconds without an answer the flag is still 0,
// which throws just as -1 does.
void MqttTestClient::waitFor(Op* op, const char* what) {
  (void)QTest::qWaitFor([op] { return op->done.load() != 0; }, 5000);
  if (op->done.load() != 1) throw std::runtime_error(std::string("test client: ") + what + " failed");
}

void MqttTestClient::subscribe(const QString& filter, int qos) {
  Op* op = newOp();
  MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
  options.onSuccess = opSucceeded;
  options.onFailure = opFailed;
  options.context = &op->done;
  if (MQTTAsync_subscribe(m_client, filter.toUtf8().constData(), qos, &options) != MQTTASYNC_SUCCESS)
    throw std::runtime_error("test client: subscribe not started");
  // Returning only after the broker has answered means that a message published next is not
  // missed.
  waitFor(op, "subscribe");
}

void MqttTestClient::publish(const QString& topic, const QByteArray& payload, int qos) {
  Op* op = newOp();
  MQTTAsync_message message = MQTTAsync_message_initializer;
  message.payload = const_cast<char*>(payload.constData());
  message.payloadlen = static_cast<int>(payload.size());
  message.qos = qos;
  MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
  options.onSuccess = opSucceeded;
  options.onFailure = opFailed;
  options.context = &op->done;
  if (MQTTAsync_sendMessage(m_client, topic.toUtf8().constData(), &message, &options) != MQTTASYNC_SUCCESS)
    throw std::runtime_error("test client: publish not started");
  // At QoS 0 the broker sends no acknowledgement, so the call returns once the library has taken
  // the message. At 1 or 2 it waits for the exchange to complete.
  if (qos > 0) waitFor(op, "publish");
}

// Searches what has already arrived as well as what comes during the wait, and gives the oldest
// message whose topic is exactly this one; wildcards are not expanded. The message stays in the
// inbox, so a second call returns the same one unless clear() came between. Empty on timeout.
std::optional<MqttTestClient::Message> MqttTestClient::waitForMessage(const QString& topic, Millis timeout) {
  std::optional<Message> found;
  (void)QTest::qWaitFor(
      [&] {
        std::lock_guard lock(m_inbox->mutex);
        for (const Message& m : m_inbox->messages)
          if (m.topic == topic) {
            found = m;
            return true;
          }
        return false;
      },
      static_cast<int>(timeout.count()));
  return found;
}

QList<MqttTestClient::Message> MqttTestClient::messages() const {
  // The list is copied under the lock, so the caller can read it while new messages arrive.
  std::lock_guard lock(m_inbox->mutex);
  return m_inbox->messages;
}

void MqttTestClient::clear() {
  std::lock_guard lock(m_inbox->mutex);
  m_inbox->messages.clear();
}
