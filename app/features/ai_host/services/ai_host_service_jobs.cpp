// The host's jobs and the requests that change what this computer holds:
// model downloads, removals, install-and-run, and their local counterparts
// for this computer's own screens; the serve readiness steps and the quick
// probes of the local engines.
//
// Job details are the host's own sentences in English: they are relayed to
// every device of the account, whatever language this computer shows.

#include "features/ai_host/services/ai_host_service.h"

#include "core/config/build_settings.h"
#include "core/local_ai/local_mcp_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_host/services/engine_http.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "l10n/keys/ai.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

#include <cmath>
#include <exception>
#include <utility>

namespace {

constexpr Millis jobPullStartLimit{3600 * 1000};
// A download whose stream sends nothing for this long is given up.
constexpr Millis jobPullIdleLimit{600 * 1000};
constexpr Millis jobStarterPullLimit{1800 * 1000};
constexpr Millis jobDeleteLimit{30000};
constexpr Millis jobStartProbePause{2000};
constexpr int jobStartProbes = 10;

QString jobArg(const QJsonArray& arguments, qsizetype index) {
  const QJsonValue v = arguments.at(index);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

void jobPutNumber(OrderedJson& out, const char* key, double value) {
  if (value == std::trunc(value) && std::abs(value) < 9.0e15)
    out[key] = static_cast<qint64>(value);
  else
    out[key] = value;
}

QString jobFailureText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngineHttpError& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Anything else thrown carries no text of its own.
  }
  return QStringLiteral("unknown error");
}

QByteArray jobBody(const QJsonObject& body) { return QJsonDocument(body).toJson(QJsonDocument::Compact); }

const QString jobStagePulling = QStringLiteral("pulling");
const QString jobStageDone = QStringLiteral("done");
const QString jobStageReady = QStringLiteral("ready");
const QString jobStageError = QStringLiteral("error");
const QString jobStageNeedsInstall = QStringLiteral("needs_install");

}  // namespace

void AiHostService::installJobHandlers() {
  m_extensions.pullModel = [this](QJsonArray a) { return onPullModel(std::move(a), JobCaller::remote); };
  m_extensions.deleteModel = [this](QJsonArray a) { return onDeleteModel(std::move(a), JobCaller::remote); };
  m_extensions.installAndRun = [this](QJsonArray a) { return onInstallAndRun(std::move(a), JobCaller::remote); };
}

// ---- jobs -------------------------------------------------------------------

void AiHostService::publishJob(const QString& jobId, HostJobProgress job) {
  JobMap next = m_jobs.value();
  next.insert(jobId, std::move(job));
  m_jobs.setValue(std::move(next));
}

QCoro::Task<> AiHostService::progress(QString jobId, QString stage, QString detail) {
  if (!jobId.isEmpty()) publishJob(jobId, HostJobProgress::fromRelay(jobId, stage, detail));
  const RelayStep step{stage, detail, std::nullopt, false};
  co_await relayStep(jobId, step);
}

void AiHostService::publishStep(const QString& jobId, const QString& stage, const QString& text, std::optional<int> pct) {
  HostJobProgress job;
  job.backend = jobId;
  job.stage = stage;
  job.detail = text;
  job.percent = pct;
  job.at = QDateTime::currentDateTime();
  publishJob(jobId, std::move(job));
  if (!m_hub) return;
  const RelayStep step{stage, text, pct, pct.has_value()};
  const auto sending = m_jobRelays.find(jobId);
  if (sending != m_jobRelays.end() && sending->sending) {
    sending->pending = step;
    return;
  }
  fireAndForget(relayStep(jobId, step), QStringLiteral("ai_host.job"));
}

QCoro::Task<> AiHostService::relayStep(QString jobId, RelayStep step) {
  if (!m_hub) co_return;
  // One relay per job at a time: steps that come while one is on its way
  // leave only the newest, which goes next (devices keep the newest step of
  // a job only), so a chatty installer never queues thousands of sends.
  JobRelay& relay = m_jobRelays[jobId];
  if (relay.sending) {
    relay.pending = step;
    co_return;
  }
  relay.sending = true;
  const QPointer<AiHostService> self(this);
  RelayStep current = step;
  while (true) {
    const QPointer<HubConnection> hub(m_hub.get());
    if (hub) {
      QString detail = current.text;
      if (current.object) {
        OrderedJson object = OrderedJson::object();
        if (!current.text.isEmpty()) object["label"] = current.text.toStdString();
        if (current.pct) object["pct"] = *current.pct;
        detail = QString::fromUtf8(OrderedJsonIo::toBytes(object));
      }
      try {
        const QString method = QStringLiteral("HostJobProgress");
        const QJsonArray args{jobId, current.stage, detail};
        (void)co_await hub->invoke(method, args);
      } catch (...) {
        // The step stays here; the devices see the next one.
      }
    }
    if (!self) co_return;
    const auto now = m_jobRelays.find(jobId);
    if (now == m_jobRelays.end() || !now->pending || !m_hub) {
      m_jobRelays.remove(jobId);
      co_return;
    }
    current = *std::exchange(now->pending, std::nullopt);
  }
}

QCoro::Task<> AiHostService::progressData(QString jobId, QString stage, QString label, std::optional<double> pct,
                                          std::optional<qint64> done, std::optional<qint64> total) {
  OrderedJson step = OrderedJson::object();
  if (!label.isEmpty()) step["label"] = label.toStdString();
  if (pct) jobPutNumber(step, "pct", *pct);
  if (done) step["done"] = *done;
  if (total) step["total"] = *total;
  const QString detail = QString::fromUtf8(OrderedJsonIo::toBytes(step));
  co_await progress(jobId, stage, detail);
}

void AiHostService::clearLocalJob(const QString& backendId) {
  if (!m_jobs.value().contains(backendId)) return;
  JobMap next = m_jobs.value();
  next.remove(backendId);
  m_jobs.setValue(std::move(next));
}

// ---- who may change this host ------------------------------------------------

QCoro::Task<bool> AiHostService::mayChangeHost(const QJsonArray& arguments, int argumentCount, JobCaller caller,
                                               const char* method) {
  if (caller == JobCaller::local) co_return true;
  // The hub names who asked after the call's own arguments.
  const QString requester = jobArg(arguments, argumentCount).trimmed();
  const bool own = co_await isOwnRequester(requester);
  if (!own) qDebug().noquote() << "[AiHostService]" << method << "refused: not from the owner's devices";
  co_return own;
}

// ---- model downloads --------------------------------------------------------

QCoro::Task<bool> AiHostService::ollamaPullStreaming(QString jobId, QString model) {
  const QPointer<AiHostService> self(this);
  const std::optional<LocalEngine> engine = m_endpoints->engine(QStringLiteral("ollama"));
  if (!engine || engine->pullPath.isEmpty()) co_return false;
  const QUrl url = engine->url(engine->pullPath);
  bool success = false;
  std::optional<QString> failure;
  {
    EngineStream stream;
    try {
      const QByteArray body = jobBody(QJsonObject{{"name", model}, {"stream", true}});
      const int status = co_await stream.open(url, body, jobPullStartLimit);
      if (status != 200) co_return false;
      std::optional<int> lastPercent;
      std::optional<QString> lastText;
      while (true) {
        const std::optional<QByteArray> raw = co_await stream.nextLine(jobPullIdleLimit);
        if (!self) co_return false;
        if (!raw) break;
        const std::optional<OllamaPullProgress> line = OllamaPullProgress::parseLine(*raw);
        if (!line) continue;
        if (line->isError) {
          const QString text = line->stepLabel();
          co_await progress(jobId, jobStageError, text);
          co_return false;
        }
        if (line->isSuccess) success = true;
        const QString text = OllamaPullProgress::humanizeStatus(line->status, model);
        const bool newPercent = line->percent && line->percent != lastPercent;
        if (newPercent || lastText != text) {
          if (line->percent) lastPercent = line->percent;
          lastText = text;
          const std::optional<double> pct =
              line->percent ? std::optional<double>(static_cast<double>(*line->percent)) : std::nullopt;
          const std::optional<qint64> done = line->completed;
          const std::optional<qint64> total = line->total;
          co_await progressData(jobId, jobStagePulling, text, pct, done, total);
          if (!self) co_return false;
        }
      }
    } catch (...) {
      failure = jobFailureText(std::current_exception());
    }
  }
  if (!self) co_return false;
  if (failure) {
    const QString text = *failure;
    co_await progress(jobId, jobStageError, text);
    co_return false;
  }
  co_return success;
}

QCoro::Task<> AiHostService::onPullModel(QJsonArray arguments, JobCaller caller) {
  if (arguments.size() < 2) co_return;
  const QString engineId = jobArg(arguments, 0);
  const QString model = jobArg(arguments, 1).trimmed();
  const std::optional<LocalEngine> engine = m_endpoints->engine(engineId);
  if (!engine || engine->pullPath.isEmpty() || model.isEmpty()) co_return;
  const QPointer<AiHostService> self(this);
  const bool allowed = co_await mayChangeHost(arguments, 2, caller, "PullModel");
  if (!self || !allowed) co_return;

  publishChange({.busy = QStringLiteral("Downloading ") + model + QStringLiteral("…")});
  const QString starting = QStringLiteral("Starting download of ") + model + QStringLiteral("…");
  const std::optional<double> zero{0.0};
  co_await progressData(engineId, jobStagePulling, starting, zero);
  if (!self) co_return;
  const bool pulled = co_await ollamaPullStreaming(engineId, model);
  if (!self) co_return;
  publishChange({});
  if (pulled) {
    const QString text = QStringLiteral("Downloaded ") + model;
    const std::optional<double> all{100.0};
    co_await progressData(engineId, jobStageDone, text, all);
  } else {
    const QString text = QStringLiteral("Download of ") + model + QStringLiteral(" failed (check internet / disk space).");
    co_await progress(engineId, jobStageError, text);
  }
  if (!self) co_return;
  try {
    co_await registerHost();
  } catch (...) {
    // The registration shows its own failure in the status.
  }
}

// ---- install and run ----------------------------------------------------------

QCoro::Task<> AiHostService::publishManual(QString backendId) {
  const QString detail = QStringLiteral("Install ") + engineLabel(backendId) + QStringLiteral(" from ") +
                         engineDownloadUrl(backendId) + QStringLiteral(", then try again.");
  const QString stage = QStringLiteral("manual");
  co_await progress(backendId, stage, detail);
}

QCoro::Task<QString> AiHostService::runInstall(QString backendId) {
  const QPointer<AiHostService> self(this);
  if (m_extensions.installBackend) {
    const AiHostExtensions::ArgsHandler install = m_extensions.installBackend;
    const QJsonArray arguments{backendId};
    co_await install(arguments);
  } else {
    // No installer here: the user installs it by hand.
    co_await publishManual(backendId);
  }
  if (!self) co_return QString();
  co_return m_jobs.value().value(backendId).stage;
}

QCoro::Task<> AiHostService::onInstallAndRun(QJsonArray arguments, JobCaller caller) {
  if (arguments.isEmpty()) co_return;
  const QString engineId = jobArg(arguments, 0);
  const QString model = jobArg(arguments, 1).trimmed();
  const QPointer<AiHostService> self(this);
  const bool allowed = co_await mayChangeHost(arguments, 2, caller, "InstallAndRun");
  if (!self || !allowed) co_return;
  const QString label = engineLabel(engineId);
  const bool ollama = engineId == u"ollama";
  const std::optional<LocalEngine> engine = m_endpoints->engine(engineId);

  const QUrl tags = engine ? engine->url(engine->tagsPath) : QUrl();
  bool running = false;
  if (ollama && engine) running = (co_await probe(engineId, tags)).has_value();
  if (!self) co_return;
  if (!running) {
    const QString stage = co_await runInstall(engineId);
    if (!self) co_return;
    // The person here said no, or has a step to do by hand: that job stands.
    if (stage == u"declined" || stage == u"manual") co_return;
    if (ollama && engine) {
      for (int i = 0; i < jobStartProbes && !running; ++i) {
        running = (co_await probe(engineId, tags)).has_value();
        if (!self) co_return;
        if (!running) co_await delay(jobStartProbePause);
        if (!self) co_return;
      }
    } else if (stage != u"done" && stage != u"ready") {
      co_return;
    }
  }

  if (ollama && !model.isEmpty()) {
    if (!engine || engine->pullPath.isEmpty()) co_return;
    if (!running) {
      const QString text = QStringLiteral("Ollama did not start after install — open it once, then tap Install & Run again.");
      co_await progress(engineId, jobStageError, text);
      co_return;
    }
    publishChange({.busy = QStringLiteral("Downloading ") + model + QStringLiteral("…")});
    const QString starting = QStringLiteral("Starting download of ") + model + QStringLiteral("…");
    const std::optional<double> zero{0.0};
    co_await progressData(engineId, jobStagePulling, starting, zero);
    if (!self) co_return;
    const bool pulled = co_await ollamaPullStreaming(engineId, model);
    if (!self) co_return;
    publishChange({});
    const QString stage = pulled ? jobStageReady : jobStageError;
    const QString text = pulled ? model + QStringLiteral(" is ready on ") + label + u'.'
                                : QStringLiteral("Could not download ") + model + u'.';
    co_await progress(engineId, stage, text);
  } else if (running) {
    const QString text = label + QStringLiteral(" is ready.");
    co_await progress(engineId, jobStageReady, text);
  }
  if (!self) co_return;
  try {
    co_await registerHost();
  } catch (...) {
    // The registration shows its own failure in the status.
  }
}

// ---- removals -----------------------------------------------------------------

QCoro::Task<> AiHostService::onDeleteModel(QJsonArray arguments, JobCaller caller) {
  if (arguments.size() < 2) co_return;
  const QString engineId = jobArg(arguments, 0);
  const QString model = jobArg(arguments, 1).trimmed();
  const std::optional<LocalEngine> engine = m_endpoints->engine(engineId);
  if (!engine || engine->deletePath.isEmpty() || model.isEmpty()) co_return;
  const QPointer<AiHostService> self(this);
  const bool allowed = co_await mayChangeHost(arguments, 2, caller, "DeleteModel");
  if (!self || !allowed) co_return;
  if (caller == JobCaller::remote) {
    // Another device asks to remove a model: the person here decides.
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    const QString title = t.text(tx::aiHostRemoveModelTitle);
    const QString body = t.text(tx::aiHostRemoteRemoveModelBody, model);
    const bool yes = co_await confirmOnDesktop(title, body);
    if (!self || !yes) co_return;
  }
  try {
    const QUrl url = engine->url(engine->deletePath);
    const QByteArray body = jobBody(QJsonObject{{"name", model}});
    (void)co_await EngineHttp::deleteJson(url, body, jobDeleteLimit);
  } catch (...) {
    // The model list of the registration shows whether it went.
  }
  if (!self) co_return;
  try {
    co_await registerHost();
  } catch (...) {
    // The registration shows its own failure in the status.
  }
}

// ---- local counterparts ---------------------------------------------------------

QCoro::Task<> AiHostService::pullModelLocal(QString engineId, QString model) {
  const QJsonArray arguments{engineId, model};
  co_await onPullModel(arguments, JobCaller::local);
}

QCoro::Task<> AiHostService::removeModelLocal(QString engineId, QString model) {
  const QJsonArray arguments{engineId, model};
  co_await onDeleteModel(arguments, JobCaller::local);
}

QCoro::Task<> AiHostService::installAndRunLocal(QString backendId) {
  const QJsonArray arguments{backendId, QStringLiteral("llama3.2")};
  co_await onInstallAndRun(arguments, JobCaller::local);
}

QCoro::Task<> AiHostService::setActiveModelLocal(QString engineId, QString model, bool on) {
  const QPointer<AiHostService> self(this);
  // Asked here, so on the owner's behalf.
  const std::optional<QString> owner = co_await m_session->get<AiUsageAccountant>().selfUserId();
  if (!self) co_return;
  const QJsonArray arguments{engineId, model, on, owner.value_or(QString())};
  co_await onKeepModelLoaded(arguments);
}

QCoro::Task<> AiHostService::loginCliLocal(QString backendId) {
  const QPointer<AiHostService> self(this);
  if (m_extensions.loginStart) {
    const AiHostExtensions::ArgsHandler login = m_extensions.loginStart;
    const QJsonArray arguments{backendId};
    co_await login(arguments);
    co_return;
  }
  co_await publishManual(backendId);
  if (!self) co_return;
  try {
    co_await registerHost();
  } catch (...) {
    // The registration shows its own failure in the status.
  }
}

QCoro::Task<bool> AiHostService::installBackendLocal(QString backendId) {
  const QPointer<AiHostService> self(this);
  const bool ported = static_cast<bool>(m_extensions.installBackend);
  const QString stage = co_await runInstall(backendId);
  if (!self) co_return false;
  if (!ported) {
    try {
      co_await registerHost();
    } catch (...) {
      // The registration shows its own failure in the status.
    }
  }
  co_return stage == u"done" || stage == u"ready";
}

QCoro::Task<> AiHostService::cancelVllmInstall() {
  const QPointer<AiHostService> self(this);
  if (m_extensions.cancelVllmInstall) {
    const auto cancel = m_extensions.cancelVllmInstall;
    co_await cancel();
    co_return;
  }
  // No install runs without an installer: there is nothing to roll back.
  const QString vllm = QStringLiteral("vllm");
  const QString installing = QStringLiteral("installing");
  const QString cancelling = QStringLiteral("Cancelling…");
  co_await progress(vllm, installing, cancelling);
  if (!self) co_return;
  const QString cancelled = QStringLiteral("cancelled");
  const QString rolledBack = QStringLiteral("Install cancelled and rolled back.");
  co_await progress(vllm, cancelled, rolledBack);
  if (!self) co_return;
  try {
    co_await registerHost();
  } catch (...) {
    // The registration shows its own failure in the status.
  }
}

// ---- serve switches' readiness ----------------------------------------------------

bool AiHostService::serveLlmEnabled() { return Preferences::instance().getBool(QStringLiteral("ai_host_serve_llm")).value_or(true); }
bool AiHostService::serveSttEnabled() { return Preferences::instance().getBool(QStringLiteral("ai_host_serve_stt")).value_or(false); }
bool AiHostService::serveTtsEnabled() { return Preferences::instance().getBool(QStringLiteral("ai_host_serve_tts")).value_or(false); }
bool AiHostService::serveMcpEnabled() { return Preferences::instance().getBool(QStringLiteral("ai_host_serve_mcp")).value_or(false); }

QCoro::Task<bool> AiHostService::ensureLlmReady() {
  const QPointer<AiHostService> self(this);
  const std::optional<LocalEngine> engine = m_endpoints->engine(QStringLiteral("ollama"));
  if (!engine) co_return false;
  const QUrl tags = engine->url(engine->tagsPath);
  const std::optional<QStringList> models = co_await probe(engine->id, tags);
  if (!self || !models) co_return false;
  if (!models->isEmpty()) co_return true;
  const QString starter = QStringLiteral("llama3.2:1b");
  publishChange({.busy = QStringLiteral("Downloading ") + starter + QStringLiteral("…")});
  try {
    const QUrl url = engine->url(engine->pullPath);
    const QByteArray body = jobBody(QJsonObject{{"name", starter}, {"stream", false}});
    (void)co_await EngineHttp::postJson(url, body, jobStarterPullLimit);
  } catch (...) {
    // The probe after it tells whether a model came.
  }
  if (!self) co_return false;
  publishChange({});
  const std::optional<QStringList> after = co_await probe(engine->id, tags);
  co_return after && !after->isEmpty();
}

QCoro::Task<bool> AiHostService::ensureSttReady() {
  if (m_extensions.ensureSttReady) {
    const auto ready = m_extensions.ensureSttReady;
    const bool ok = co_await ready();
    co_return ok;
  }
  const QPointer<AiHostService> self(this);
  const QString name = QStringLiteral("whisper-cli");
  const std::optional<QString> bin = co_await findSpeechProgram(name);
  if (!self) co_return false;
  const QString whisper = QStringLiteral("whisper");
  if (!bin) {
    const QString text =
        QStringLiteral("whisper.cpp not found. Install it (build whisper-cli) to serve speech-to-text on this computer.");
    co_await progress(whisper, jobStageNeedsInstall, text);
    co_return false;
  }
  if (!m_extensions.findWhisperModel || !m_extensions.downloadWhisperModel) {
    const WhisperInventory inventory = co_await whisperInventory();
    if (!self) co_return false;
    if (!inventory.models.isEmpty()) co_return true;
    const QString text = QStringLiteral(
        "No whisper model found. Put a ggml model in whisper.cpp's models folder to serve speech-to-text on this computer.");
    co_await progress(whisper, jobStageNeedsInstall, text);
    co_return false;
  }
  const auto findModel = m_extensions.findWhisperModel;
  const auto download = m_extensions.downloadWhisperModel;
  const std::optional<QString> model = co_await findModel();
  if (!self) co_return false;
  if (model) co_return true;
  const QString installing = QStringLiteral("installing");
  const QString announce = QStringLiteral("Downloading a multilingual whisper model (ggml-small)…");
  co_await progress(whisper, installing, announce);
  if (!self) co_return false;
  const std::function<void(int)> percent = [self, whisper, installing](int p) {
    if (self) fireAndForget(self->progress(whisper, installing, QString::number(p) + u'%'), QStringLiteral("ai_host.stt"));
  };
  const bool downloaded = co_await download(percent);
  if (!self) co_return false;
  if (!downloaded) {
    const QString text = QStringLiteral("Whisper model download failed (check internet).");
    co_await progress(whisper, jobStageError, text);
    co_return false;
  }
  forgetProgram(name);
  const QString text = QStringLiteral("Speech-to-text model installed.");
  co_await progress(whisper, jobStageDone, text);
  co_return true;
}

QCoro::Task<bool> AiHostService::ensureTtsReady() {
  if (m_extensions.ensureTtsReady) {
    const auto ready = m_extensions.ensureTtsReady;
    const bool ok = co_await ready();
    co_return ok;
  }
  const QPointer<AiHostService> self(this);
  for (const char* program : {"espeak-ng", "edge-tts"}) {
    const QString name = QString::fromLatin1(program);
    const std::optional<QString> found = co_await m_locator->find(name);
    if (!self) co_return false;
    if (found) co_return true;
  }
  const QString job = QStringLiteral("edge-tts");
  const QString text = QStringLiteral(
      "No text-to-speech engine found. Install espeak-ng or edge-tts to serve text-to-speech on this computer.");
  co_await progress(job, jobStageNeedsInstall, text);
  co_return false;
}

QCoro::Task<bool> AiHostService::ensureMcpReady() {
  const QPointer<AiHostService> self(this);
  const LocalMcpService::Progress report = [self](const QString& status, const QString& message) {
    if (self) fireAndForget(self->progress(QStringLiteral("local-mcp"), status, message), QStringLiteral("ai_host.mcp"));
  };
  const bool ready = co_await LocalMcpService::ensureReady(report);
  co_return ready;
}

// ---- quick reads and probes ------------------------------------------------------

QString AiHostService::localHostName() const { return m_platform ? m_platform->hostName() : QString(); }

QCoro::Task<QSet<QString>> AiHostService::probeLocalEngines() {
  const QPointer<AiHostService> self(this);
  QSet<QString> answered;
  QStringList order;
  QMap<QString, QStringList> found;
  for (const LocalEngine& engine : m_endpoints->engines()) {
    const QUrl tags = engine.url(engine.tagsPath);
    const std::optional<QStringList> models = co_await probe(engine.id, tags);
    if (!self) co_return answered;
    if (!models) continue;
    answered.insert(engine.id);
    order << engine.id;
    found.insert(engine.id, *models);
  }
  const AiHostStatus& now = m_status.value();
  QStringList backends = now.backends;
  QMap<QString, QStringList> byBackend = now.modelsByBackend;
  for (const QString& id : order) {
    if (!backends.contains(id)) backends << id;
    byBackend.insert(id, found.value(id));
  }
  publishChange({.backends = backends, .modelsByBackend = byBackend});
  co_return answered;
}

QCoro::Task<QSet<QString>> AiHostService::detectInstalledEngines() {
  const QPointer<AiHostService> self(this);
  const QStringList backends = m_status.value().backends;
  const QSet<QString> running(backends.begin(), backends.end());
  QSet<QString> installed;
  if (m_extensions.detectInstalledEngines) {
    const auto detect = m_extensions.detectInstalledEngines;
    installed = co_await detect(running);
    if (!self) co_return installed;
  }
  const AiHostStatus& now = m_status.value();
  publishChange({.error = now.error, .busy = now.busy, .installedEngines = installed});
  co_return installed;
}

QString AiHostService::engineLabel(const QString& engineId) {
  if (engineId == u"ollama") return QStringLiteral("Ollama");
  if (engineId == u"lmstudio") return QStringLiteral("LM Studio");
  if (engineId == u"vllm") return QStringLiteral("vLLM");
  if (engineId == u"claude-cli") return QStringLiteral("Claude Code");
  if (engineId == u"codex-cli") return QStringLiteral("Codex CLI");
  return engineId;
}

QString AiHostService::engineDownloadUrl(const QString& engineId) {
  struct Page {
    const char* engine;
    const char* setting;
    const char* fallback;
  };
  static constexpr Page pages[] = {
      {"ollama", "aiHostOllamaDownloadUrl", "https://ollama.com/download"},
      {"lmstudio", "aiHostLmStudioDownloadUrl", "https://lmstudio.ai/download"},
      {"vllm", "aiHostVllmDownloadUrl", "https://docs.vllm.ai/en/latest/getting_started/installation.html"},
      {"claude-cli", "aiHostClaudeCliDownloadUrl", "https://docs.anthropic.com/en/docs/claude-code/setup"},
      {"codex-cli", "aiHostCodexCliDownloadUrl", "https://github.com/openai/codex"},
  };
  for (const Page& p : pages)
    if (engineId == QLatin1String(p.engine))
      return BuildSettings::instance().string(QString::fromLatin1(p.setting), QString::fromLatin1(p.fallback));
  return {};
}
