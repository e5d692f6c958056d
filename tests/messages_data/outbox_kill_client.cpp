// A client that writes texts through the real outbox and message database
// and sends them over the direct-message hub of the test that started it,
// which kills it with SIGKILL at a step of a send. Its clock runs
// HALVIX_KILL_SKEW_MS off the machine's. It writes the texts given as its
// arguments, then connects and sends until its outbox is empty.
//
// On stdout: "writing <n>" before the n-th text is written and "written <n>"
// after; "<status> <client id>" for each send status; "done". At the step
// HALVIX_KILL_PAUSE names ("writing <n>" or "written <n>") it waits for a
// line on stdin, standing still, so a kill lands exactly there.

#include "support/fake_secure_store.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/data/chat_outbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The machine's clock, its wall time moved by a fixed amount.
class SkewedClock final : public Clock {
public:
  explicit SkewedClock(qint64 skewMs) : m_skewMs(skewMs) {}
  QDateTime nowUtc() const override { return m_real.nowUtc().addMSecs(m_skewMs); }
  qint64 monotonicMs() const override { return m_real.monotonicMs(); }
  QCoro::Task<> sleep(Millis duration) override { return m_real.sleep(duration); }
  ClockTimer startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) override {
    return m_real.startTimer(interval, repeat, context, std::move(callback));
  }

private:
  SystemClock m_real;
  qint64 m_skewMs;
};

void say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

// Says where it is; at the named step nothing runs until the test answers.
void step(const QString& line) {
  say(line);
  if (line != qEnvironmentVariable("HALVIX_KILL_PAUSE")) return;
  char answer[16];
  if (!std::fgets(answer, sizeof answer, stdin)) std::exit(3);
}

// Runs the event loop until `task` is done.
template <typename T>
T drive(QCoro::Task<T> task) {
  QEventLoop loop;
  auto out = std::make_shared<std::optional<T>>();
  auto failed = std::make_shared<bool>(false);
  const QPointer<QEventLoop> running(&loop);
  fireAndForget(
      [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o, std::shared_ptr<bool> f,
         QPointer<QEventLoop> l) -> QCoro::Task<> {
        try {
          *o = co_await std::move(t);
        } catch (...) {
          *f = true;
        }
        if (l) l->quit();
      }(std::move(task), out, failed, running),
      QStringLiteral("outbox_kill_client"));
  if (!*out && !*failed) loop.exec();
  if (*failed) std::exit(4);
  return std::move(**out);
}

QCoro::Task<bool> pause(Millis duration) {
  co_await delay(duration);
  co_return true;
}

QCoro::Task<bool> signIn(QString userId) {
  AuthSessionSave save;
  save.token = QStringLiteral("access-1");
  save.refreshToken = QStringLiteral("refresh-1");
  save.userId = userId;
  save.expireDateUtc = Clock::instance().nowUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  const bool saved = co_await AuthStorage::save(save);
  co_return saved;
}

QCoro::Task<bool> connectHub() {
  co_await DMSSignalRService::instance().connect();
  co_return DMSSignalRService::instance().connected();
}

QCoro::Task<bool> outboxEmpty(QString userId) {
  const QVariantList rows = co_await ChatLocalDb::outboxAll(userId);
  co_return rows.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The clock outlives the root: the account's services stop on its close
  // and may still start timers then.
  SkewedClock clock(qEnvironmentVariable("HALVIX_KILL_SKEW_MS").toLongLong());
  AppRoot root;
  const QString me = QStringLiteral("me");
  const QString peer = qEnvironmentVariable("HALVIX_KILL_PEER", QStringLiteral("peer"));

  BuildSettings::instance().setOverrides(QJsonObject{{"apiBaseUrl", qEnvironmentVariable("HALVIX_KILL_API")}});
  // The test's authority alone: the system's roots take longer to read than
  // the rest of a start, and only the loopback hub is talked to.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("HALVIX_KILL_CA")));
  QSslConfiguration::setDefaultConfiguration(tls);
  Clock::setInstance(&clock);
  AppEnv::reset();
  const QString folder = qEnvironmentVariable("HALVIX_KILL_ROOT");
  AppPaths::setRoot(folder);
  Preferences::setInstance(std::make_unique<Preferences>(QDir(folder).filePath(QStringLiteral("prefs.json"))));
  FakeSecureStore::install();
  CertPinning::setPinTable(QHash<QString, QStringList>{});
  ApiClient::setForegroundCheck([] { return true; });
  ChatDbFactory::selectDesktopSqlite();
  if (!drive(signIn(me))) return 2;

  ChatOutbox& outbox = ChatOutbox::instance();
  QObject::connect(&outbox, &ChatOutbox::sendStatusChanged, &outbox,
                   [](const QString& id, const QString&, const QString& status) { say(status + QLatin1Char(' ') + id); });
  const QStringList texts = app.arguments().mid(1);
  for (int n = 0; n < texts.size(); ++n) {
    step(QStringLiteral("writing %1").arg(n));
    const QVariantMap row{{"from", me},
                          {"to", peer},
                          {"body", texts.at(n)},
                          {"type", "text"},
                          {"timestamp", Clock::instance().nowUtc().toString(Qt::ISODateWithMs)}};
    const QString id = drive(outbox.enqueueText(texts.at(n), me, std::nullopt, peer, row));
    step(QStringLiteral("written %1").arg(n));
  }
  // The outbox flushes once its hub is up.
  if (!drive(connectHub())) return 5;
  while (!drive(outboxEmpty(me))) drive(pause(Millis(5)));
  say(QStringLiteral("done"));
  return 0;
}
