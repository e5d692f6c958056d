#include "core/services/cameras/local_ai_runner_service.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_texts.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/services/cameras/runner_output.h"
#include "core/services/cameras/runner_python.h"
#include "core/services/cameras/runner_subscription_token.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "l10n/keys/local.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>

#include <chrono>
#include <exception>
#include <utility>

namespace {

const char* const kScriptResource = ":/halvix/assets/scripts/local_ai_runner.py";

// A runner may work for hours; its end is awaited in long steps.
constexpr Millis kExitWaitStep{std::chrono::hours(1)};

QString runnerFailureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return HalvixTexts::current().text(tx::localAiRunnerStatusFailed);
  }
}

QCoro::Task<> endRun(std::shared_ptr<void> keep, ChildProcess* child) {
  co_await child->stopAsync();
  (void)keep;
}

}  // namespace

struct LocalAiRunnerService::Run {
  explicit Run(quint64 number) : generation(number) {}
  quint64 generation;
  ChildProcess child;
  RunnerLineSplitter lines;
  QStringList secrets;
  QStringDecoder outDecoder{QStringDecoder::Utf8};
  QStringDecoder errDecoder{QStringDecoder::Utf8};
  // Last, so that it goes first: no output reaches the service from a
  // process that is being taken down.
  QObject context;
};

LocalAiRunnerService::LocalAiRunnerService(AccountSession::Key)
    : m_status(HalvixTexts::current().text(tx::localAiRunnerStatusIdle)) {}

LocalAiRunnerService::~LocalAiRunnerService() {
  m_alive.reset();
  // The account is over: its runners end with it, stopped ones included.
  for (const auto& weak : m_runs)
    if (const auto run = weak.lock()) {
      QObject::disconnect(&run->child.process(), nullptr, &run->context, nullptr);
      run->child.stop();
    }
}

QStringList LocalAiRunnerService::commandLine(const QString& userId, const QString& apiUrl, bool withAuthToken,
                                              const QStringList& cameraIds) {
  QStringList args{QStringLiteral("--user-id"), userId, QStringLiteral("--token"), QStringLiteral("-"),
                   QStringLiteral("--api-url"), apiUrl};
  if (withAuthToken) args << QStringLiteral("--auth-token") << QStringLiteral("-");
  if (!cameraIds.isEmpty()) args << QStringLiteral("--camera-ids") << cameraIds.join(QLatin1Char(','));
  return args;
}

QString LocalAiRunnerService::shownArguments(const QStringList& arguments) {
  QStringList shown;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const bool secret = i > 0 && (arguments[i - 1] == QLatin1String("--token") ||
                                  arguments[i - 1] == QLatin1String("--auth-token"));
    shown << (secret ? QString::fromUtf8(kRedacted) : arguments[i]);
  }
  return shown.join(QLatin1Char(' '));
}

QString LocalAiRunnerService::scriptPath() {
  return QDir(QDir(AppPaths::supportDir()).filePath(QStringLiteral("local_ai_runner")))
      .filePath(QStringLiteral("local_ai_runner.py"));
}

QCoro::Task<> LocalAiRunnerService::startIfNeeded(bool force) {
  if (m_started && !force) co_return;
  m_started = true;
  co_await startRunner();
}

QCoro::Task<> LocalAiRunnerService::restart() {
  const std::weak_ptr<bool> alive = m_alive;
  co_await stop();
  if (!alive.lock()) co_return;
  co_await startIfNeeded(true);
}

QCoro::Task<> LocalAiRunnerService::stop() {
  if (!m_process) co_return;
  const std::shared_ptr<Run> run = std::exchange(m_process, nullptr);
  m_current = 0;
  // Terminate, and kill when it will not go; its exit still ends its run.
  std::shared_ptr<void> keep = run;
  fireAndForget(endRun(keep, &run->child), QStringLiteral("local_ai_runner.stop"));
  m_running.setValue(false);
  m_status.setValue(HalvixTexts::current().text(tx::localAiRunnerStatusStopped));
  appendLog(HalvixTexts::current().text(tx::localAiRunnerLogStopped));
}

void LocalAiRunnerService::clearLogs() { m_logs.setValue(QStringList()); }

void LocalAiRunnerService::appendLog(const QString& line) {
  m_logs.setValue(RunnerLog::appended(m_logs.value(), line));
  toDiagnostics(line);
}

void LocalAiRunnerService::toDiagnostics(const QString& text) {
  fireAndForget(DiagnosticLogService::instance().log(QStringLiteral("info"), text, std::nullopt,
                                                     QStringLiteral("local_ai_runner")),
                QStringLiteral("local_ai_runner.diagnostics"));
}

void LocalAiRunnerService::takeOutput(Run& run, const QString& piece) {
  QStringList lines = run.lines.feed(piece);
  if (lines.isEmpty()) return;
  for (QString& line : lines) line = maskRunnerLine(line, run.secrets);
  // The lines of one piece are one change of the log, and one record of
  // the diagnostic log.
  m_logs.setValue(RunnerLog::appended(m_logs.value(), lines));
  toDiagnostics(lines.join(QLatin1Char('\n')));
}

void LocalAiRunnerService::finish(quint64 generation, const QString& status) {
  if (!isCurrent(generation)) return;
  m_current = 0;
  if (m_process && m_process->generation == generation) m_process.reset();
  m_running.setValue(false);
  m_status.setValue(status);
}

std::optional<QString> LocalAiRunnerService::ensureRunnerScript() {
  const QString path = scriptPath();
  const QString folder = QFileInfo(path).absolutePath();
  QString failure;
  QFile asset(QString::fromLatin1(kScriptResource));
  QSaveFile out(path);
  if (!QDir().mkpath(folder)) {
    failure = folder;
  } else if (!asset.open(QIODevice::ReadOnly)) {
    failure = asset.errorString();
  } else if (!out.open(QIODevice::WriteOnly)) {
    failure = out.errorString();
  } else if (out.write(asset.readAll()) < 0 || !out.commit()) {
    failure = out.errorString();
  }
  if (failure.isEmpty()) return path;
  appendLog(HalvixTexts::current().text(tx::localAiRunnerLogScriptFailed, failure));
  return std::nullopt;
}

QCoro::Task<QStringList> LocalAiRunnerService::loadCachedCameraIds(QString userId) {
  QStringList ids;
  if (userId.isEmpty()) co_return ids;
  std::optional<QJsonObject> cached;
  try {
    cached = co_await AppDataCache::instance().readJson(QStringLiteral("cameras:") + userId);
  } catch (const std::exception& e) {
    // A cache entry that cannot be read means no cameras: the runner works without.
    qDebug().noquote() << "[LocalAiRunner] camera cache unreadable:" << e.what();
    co_return ids;
  }
  if (!cached) co_return ids;
  const QJsonValue items = cached->value(QLatin1String("items"));
  if (!items.isArray()) co_return ids;
  for (const QJsonValue& item : items.toArray()) {
    if (!item.isObject()) continue;
    const QJsonObject camera = item.toObject();
    QJsonValue value;
    for (const char* key : {"cameraId", "id", "Id"}) {
      value = camera.value(QLatin1String(key));
      if (!value.isUndefined() && !value.isNull()) break;
    }
    QString id = value.isString() ? value.toString()
                 : value.isDouble() ? QString::number(value.toDouble(), 'g', 17)
                                    : QString();
    id = id.trimmed();
    if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
  }
  co_return ids;
}

QCoro::Task<> LocalAiRunnerService::startRunner() {
  if (m_running.value()) co_return;
  const std::weak_ptr<bool> alive = m_alive;
  const quint64 generation = ++m_generation;
  m_current = generation;
  const auto& texts = HalvixTexts::current();
  m_running.setValue(true);
  m_status.setValue(texts.text(tx::localAiRunnerStatusStarting));
  appendLog(texts.text(tx::localAiRunnerLogStarting));

  std::exception_ptr failure;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!alive.lock()) co_return;
    const QString userId = session.userId.value_or(QString()).trimmed();
    const QString accessToken = session.token.value_or(QString()).trimmed();
    if (userId.isEmpty()) {
      appendLog(HalvixTexts::current().text(tx::localAiRunnerLogNoSession));
      finish(generation, HalvixTexts::current().text(tx::localAiRunnerStatusMissingSession));
      co_return;
    }
    const QString subscriptionToken = co_await RunnerSubscriptionToken::current().ensureToken();
    if (!alive.lock()) co_return;
    const QStringList cameraIds = co_await loadCachedCameraIds(userId);
    if (!alive.lock()) co_return;
    const std::optional<QString> script = ensureRunnerScript();
    if (!script) {
      finish(generation, HalvixTexts::current().text(tx::localAiRunnerStatusScriptMissing));
      co_return;
    }
    const QStringList arguments = commandLine(userId, AppEnv::apiBaseUrl(), !accessToken.isEmpty(), cameraIds);
    const QString python = RunnerPython::pythonPath();
    if (!isCurrent(generation)) co_return;
    m_status.setValue(HalvixTexts::current().text(tx::localAiRunnerStatusRunning));
    appendLog(HalvixTexts::current().text(tx::localAiRunnerLogPython, python));
    appendLog(HalvixTexts::current().text(tx::localAiRunnerLogScript, *script));
    appendLog(HalvixTexts::current().text(tx::localAiRunnerLogArguments, shownArguments(arguments)));

    auto run = std::make_shared<Run>(generation);
    run->secrets = QStringList{subscriptionToken, accessToken};
    run->child.setEnvironment(RunnerPython::environment(python));
    const std::weak_ptr<Run> weakRun = run;
    const auto reader = [this, alive, weakRun](QProcess::ProcessChannel channel) {
      const auto live = weakRun.lock();
      if (!live || !alive.lock()) return;
      const QByteArray bytes = channel == QProcess::StandardOutput ? live->child.readAllStandardOutput()
                                                                   : live->child.readAllStandardError();
      QStringDecoder& decoder = channel == QProcess::StandardOutput ? live->outDecoder : live->errDecoder;
      takeOutput(*live, decoder.decode(bytes));
    };
    QObject::connect(&run->child.process(), &QProcess::readyReadStandardOutput, &run->context,
                     [reader] { reader(QProcess::StandardOutput); });
    QObject::connect(&run->child.process(), &QProcess::readyReadStandardError, &run->context,
                     [reader] { reader(QProcess::StandardError); });
    m_process = run;
    std::erase_if(m_runs, [](const std::weak_ptr<Run>& r) { return r.expired(); });
    m_runs.push_back(run);

    QStringList argv{python, *script};
    argv += arguments;
    const bool started = co_await run->child.startAsync(argv);
    if (!alive.lock()) co_return;
    if (!started) throw std::runtime_error(HalvixTexts::current().text(tx::localAiRunnerCannotStart, run->child.errorString()).toStdString());
    QJsonObject secrets{{QStringLiteral("token"), subscriptionToken}};
    if (!accessToken.isEmpty()) secrets.insert(QStringLiteral("authToken"), accessToken);
    run->child.write(QJsonDocument(secrets).toJson(QJsonDocument::Compact) + '\n');
    run->child.closeWriteChannel();

    while (!co_await run->child.waitForFinishedAsync(kExitWaitStep))
      if (!alive.lock()) co_return;
    if (!alive.lock()) co_return;
    takeOutput(*run, run->outDecoder.decode(run->child.readAllStandardOutput()));
    takeOutput(*run, run->errDecoder.decode(run->child.readAllStandardError()));
    const QString rest = run->lines.takeRest();
    if (!rest.isEmpty()) appendLog(maskRunnerLine(rest, run->secrets));
    const bool crashed = run->child.process().exitStatus() == QProcess::CrashExit;
    const int exitCode = run->child.process().exitCode();
    const int code = crashed && exitCode == 0 ? -1 : exitCode;
    appendLog(HalvixTexts::current().text(tx::localAiRunnerLogExited, code));
    finish(generation, code == 0 ? HalvixTexts::current().text(tx::localAiRunnerStatusCompleted)
                                 : HalvixTexts::current().text(tx::localAiRunnerStatusFailedExit, code));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.lock()) co_return;
  // The failure is the run's outcome: logged, masked, and shown as the status.
  const QString text = runnerFailureText(failure);
  qDebug().noquote() << "[LocalAiRunner] run failed:" << redactSensitive(text);
  appendLog(HalvixTexts::current().text(tx::localAiRunnerLogError, redactSensitive(text)));
  finish(generation, HalvixTexts::current().text(tx::localAiRunnerStatusFailed));
}
